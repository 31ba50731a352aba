#pragma once
// The encodings kormo-cli reads and writes text in: cp932, the character files' own, and UTF-8,
// a terminal's. The option that chooses one, the reading of UTF-8 as the text areas would hold it,
// and the hint when cp932 input looks like UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
}  // namespace CLI

namespace kormo::cli {

enum class Encoding { kCp932, kUtf8 };

// The names of the encodings: cp932 and its aliases, then UTF-8's.
inline constexpr std::string_view kCp932Names[] = {"cp932",     "ms932",     "sjis",
                                                   "shift_jis", "shift-jis", "windows-31j"};
inline constexpr std::string_view kUtf8Names[] = {"utf-8", "utf8"};

// One of those names in any letter case; else nullopt.
std::optional<Encoding> ParseEncoding(std::string_view name);

// -e/--encoding ENC, bound to `name` (empty when not given); an unknown name is a usage error.
void AddEncoding(CLI::App& command, std::string& name);

// How a command reads its text and writes its result. Without --encoding it reads cp932 and
// writes cp932 to a file or a pipe, UTF-8 to a terminal, where the text is for reading.
struct TextEncodings {
  bool given = false;  // --encoding was on the command line
  Encoding in = Encoding::kCp932;
  Encoding out = Encoding::kCp932;
};
TextEncodings ChooseEncodings(const std::string& name, bool output_to_terminal);

// UTF-8 read piece by piece, made cp932 as the text areas would hold it (characters cp932 lacks
// become "?"); a leading byte-order mark is dropped. Throws EFailure for invalid UTF-8.
class Utf8Reader {
 public:
  // Takes the complete characters from the front of `buffer` (all of it `at_end`) as cp932.
  std::string Take(std::string& buffer, bool at_end);

 private:
  bool started_ = false;
};

// True when `bytes` (perhaps cut in the middle of a character at its end) hold a character of
// more than one byte and are valid UTF-8 throughout: cp932 text hardly ever is.
bool LooksLikeUtf8(std::string_view bytes);

// Tells the user on stderr that cp932 input looks like UTF-8, when it does.
void HintIfUtf8(std::string_view bytes);

}  // namespace kormo::cli
