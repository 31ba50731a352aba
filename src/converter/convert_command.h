#pragma once
// The Convert page's command: a whole 2.00 character migrated to the 2.10 layout. The command never
// opens a dialog; it talks to its surroundings through ConvertPort.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/finding.h"

namespace kormo {

// A 2.00 base file has at least this many lines.
inline constexpr std::size_t kMinBaseLines = 11;
// The keys of the seven data files in a 2.10 base file, in their order; the 2.00 base file names
// the same files on its lines 3 to 9 (from 0).
inline constexpr std::array<std::string_view, 7> kDataKeys = {
    "data02", "dataa1", "dataa2", "datab1", "datab2", "datac1", "datac2"};

// What the command needs from the window (or the terminal, or a test). Texts are UTF-8.
struct ConvertPort {
  virtual ~ConvertPort() = default;
  // The shared open dialog: the chosen base file, or nullopt when cancelled.
  virtual std::optional<std::filesystem::path> ChooseBaseFile() = 0;
  // Appends one entry to the report area. An entry may hold CR LF: it then shows as several lines.
  virtual void AppendReport(std::string_view entry) = 0;
  // Appends the findings of one line of a data file. By default one entry of the report area,
  // as ReportEntry (core/report_format.h) makes it; a port may print them in another form.
  virtual void AppendFindings(std::span<const Finding> findings);
  // The information dialog with OK / Cancel; true for OK.
  virtual bool Confirm(std::string_view text) = 0;
  // The plain message box.
  virtual void ShowMessage(std::string_view text) = 0;
  // In a dry run, each file a real run would write (an existing one would be replaced), in the
  // order it would write them.
  virtual void WouldWrite(const std::filesystem::path& path) { (void)path; }
  // The folder to write into, asked after the confirmation when the options name none; the
  // dialog starts in `start`, the base file's folder. nullopt: cancelled, nothing is written.
  // A port that cannot ask writes nothing.
  virtual std::optional<std::filesystem::path> ChooseDestinationFolder(
      const std::filesystem::path& start) {
    (void)start;
    return std::nullopt;
  }
  // How far the work is: `done` of `total` steps (each data file read, then each file written).
  virtual void Progress(std::size_t done, std::size_t total) {
    static_cast<void>(done);
    static_cast<void>(total);
  }
};

struct ConvertOptions {
  // Where the 2.10 base file and its data folder go (an empty path: the current folder); nullopt:
  // asked through the port after the confirmation, as the window does.
  std::optional<std::filesystem::path> destination_root;
  bool replace_gif = true;  // CheckReplaceGIF
  // Read and check everything as a run would, then ask nothing and write nothing: the files a run
  // would write go to the port's WouldWrite (none without a destination_root).
  bool dry_run = false;
};

enum class ConvertOutcome {
  kChooseCancelled,   // no file chosen
  kTooShort,          // fewer than 11 lines
  kRefused,           // a name would escape the destination, or a source would be overwritten
  kCancelled,         // Cancel at the confirmation or at the folder dialog
  kWritten,           // everything written
  kChecked,           // a dry run found nothing that stops a run
};

// BtnConvClick: asks for the base file, then ConvertCharacter.
ConvertOutcome BtnConvClick(ConvertPort& port, const ConvertOptions& options);

// The conversion of the chosen base file (from the dialog, a drop or the command line). The final
// message is the two lines of a finished conversion and a third naming the destination folder.
// File errors propagate (EFOpenError, EFCreateError); files written before the error stay. A stop
// requested by a signal throws EStopped naming the files written; the one at hand stays as it was.
ConvertOutcome ConvertCharacter(ConvertPort& port, const ConvertOptions& options,
                                const std::filesystem::path& base_file);

}  // namespace kormo
