/*
 * Turns an --encoding name into the encodings a command reads and writes, and brings UTF-8 input
 * to cp932 piece by piece. AddEncoding's check refuses an unknown name while the command line is
 * parsed, so ChooseEncodings can take a name that does not parse as one that was not given.
 * Utf8Reader and LooksLikeUtf8 both cut their bytes with CompletePrefix, so a character split
 * between two pieces does not count as invalid UTF-8.
 */
#include "cli/encoding.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iterator>

#include "cli/cli.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The length of the front of `bytes` that ends with a whole character: a sequence cut at the end
// is left for later.
std::size_t CompletePrefix(std::string_view bytes) {
  const std::size_t n = bytes.size();
  // A sequence is at most 4 bytes: look back over up to 3 continuation bytes for its lead byte.
  for (std::size_t back = 1; back <= std::min<std::size_t>(4, n); ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte
    // For the bytes 61 E3 81 the lead byte E3 is found at back 2 and wants 3 bytes, so 1 is
    // returned and the other two wait; once 82 has followed, E3 is found at back 3 and all 4 bytes
    // count as whole.
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

}  // namespace

std::optional<Encoding> ParseEncoding(std::string_view name) {
  const std::string n = AsciiLower(name);
  if (std::find(std::begin(kCp932Names), std::end(kCp932Names), n) != std::end(kCp932Names)) {
    return Encoding::kCp932;
  }
  if (std::find(std::begin(kUtf8Names), std::end(kUtf8Names), n) != std::end(kUtf8Names)) {
    return Encoding::kUtf8;
  }
  return std::nullopt;
}

void AddEncoding(CLI::App& command, std::string& name) {
  command
      .add_option(
          "-e,--encoding", name,
          "the text's encoding: cp932 (or ms932, sjis, shift_jis, shift-jis, windows-31j) or utf-8")
      ->option_text("ENC")
      ->check([](const std::string& value) -> std::string {
        return ParseEncoding(value) ? ""
                                    : Tr("unknown encoding " + value + " (use cp932 or utf-8)",
                                         "不明なエンコーディングです: " + value +
                                             " (cp932 か utf-8 を指定してください)");
      });
}

TextEncodings ChooseEncodings(const std::string& name, bool output_to_terminal) {
  TextEncodings e;
  if (const std::optional<Encoding> given = ParseEncoding(name)) {
    e.given = true;
    e.in = e.out = *given;
  } else if (output_to_terminal) {
    e.out = Encoding::kUtf8;
  }
  return e;
}

std::string Utf8Reader::Take(std::string& buffer, bool at_end) {
  std::string_view text = buffer;
  if (!started_) {
    // The mark may still be coming in a later piece.
    if (!at_end && text.size() < kUtf8Bom.size() && kUtf8Bom.substr(0, text.size()) == text) {
      // `buffer` stays as it is, so the caller has to append the next piece to it; an empty buffer
      // ends here too.
      return "";
    }
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    started_ = true;
  }
  const std::size_t whole = at_end ? text.size() : CompletePrefix(text);
  const std::string_view piece = text.substr(0, whole);
  if (!Utf8ToUtf16(piece))
    throw EFailure(Tr("the input is not valid UTF-8", "入力が UTF-8 として正しくありません"));
  std::string cp932 = Utf8ToCp932(piece);
  // Only now, as `piece` points into `buffer`. A dropped mark goes too: with 3 mark bytes and 5 of
  // text, 4 of them whole, 8 - (5 - 4) = 7 bytes are erased.
  buffer.erase(0, buffer.size() - (text.size() - whole));
  return cp932;
}

bool LooksLikeUtf8(std::string_view bytes) {
  bytes = bytes.substr(0, CompletePrefix(bytes));
  const bool multi_byte = std::any_of(bytes.begin(), bytes.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return multi_byte && Utf8ToUtf16(bytes).has_value();
}

void HintIfUtf8(std::string_view bytes) {
  if (LooksLikeUtf8(bytes))
    Say(Tr("the input looks like UTF-8, not cp932: --encoding utf-8?",
           "入力は cp932 ではなく UTF-8 のようです: --encoding utf-8 では?"));
}

}  // namespace kormo::cli
