#pragma once
// The ConvertPort of the tests: answers the confirmation and the folder dialog as told (OK and
// no folder by default) and records every entry, question, message and dry-run line it is given.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/convert_command.h"
#include "text/write_plan.h"

namespace kormo::testing {

struct FakeConvertPort final : ConvertPort {
  bool answer = true;                           // the confirmation's answer
  std::optional<std::filesystem::path> folder;  // the folder dialog's answer
  std::function<void()> at_confirm;             // runs while the confirmation is shown

  std::vector<std::string> report;
  std::vector<std::string> asked;
  std::vector<std::string> messages;
  std::vector<std::string> would;                    // "write <path>" / "replace <path> <backup>"
  std::vector<std::filesystem::path> folder_starts;  // where each folder dialog opened
  std::size_t confirmed_before_folder = 0;  // confirmations asked before the last folder dialog
  std::optional<EPlanRefused> refusal;      // the run's refusal (ConvertOrRefusal)

  void AppendReport(std::string_view entry) override { report.emplace_back(entry); }
  bool Confirm(std::string_view text) override {
    asked.emplace_back(text);
    if (at_confirm) at_confirm();
    return answer;
  }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void WouldWrite(const std::filesystem::path& path) override {
    would.push_back("write " + path.string());
  }
  void WouldReplace(const std::filesystem::path& path,
                    const std::filesystem::path& backup) override {
    would.push_back("replace " + path.string() + " " + backup.string());
  }
  std::optional<std::filesystem::path> ChooseDestinationFolder(
      const std::filesystem::path& start) override {
    folder_starts.push_back(start);
    confirmed_before_folder = asked.size();
    return folder;
  }
};

// ConvertCharacter's outcome, or nullopt when it refused the run (EPlanRefused, then kept in
// port.refusal). Other errors pass.
inline std::optional<ConvertOutcome> ConvertOrRefusal(FakeConvertPort& port,
                                                      const ConvertOptions& options,
                                                      const std::filesystem::path& base_file) {
  try {
    return ConvertCharacter(port, options, base_file);
  } catch (const EPlanRefused& e) {
    port.refusal = e;
    return std::nullopt;
  }
}

}  // namespace kormo::testing
