#pragma once
// One line's migration on its cp932 bytes, fed by the block walk (block_walk.h) as it passes over
// the line: tag renames and findings at its braces, the ".gif" rule, the brace count; the renamed
// line goes to `out` as the walk goes. At its end a condition line is rewritten, and a line holding
// a character Windows re-codes is done again the reference way instead.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/folded_codes.h"
#include "converter/gif_rule.h"
#include "converter/line_report.h"
#include "converter/tag_bytes.h"
#include "converter/tag_rules.h"
#include "text/cp932.h"

namespace kormo {

class LineMigration {
 public:
  // `text` bounds what is read: the line's characters, and at most the bytes after it, which no
  // row can take (a line ends at CR, LF or the end of `text`, and no row holds CR or LF).
  LineMigration(std::string_view text, std::string& out, bool gif)
      : text_(text), reader_(text), tags_(TagByteRows()), out_(out), gif_(gif) {}

  // Starts the line at byte `line_begin`.
  void Begin(std::size_t line_begin) {
    begin_ = line_begin;
    copied_ = line_begin;
    out_start_ = out_.size();
    found_ = {};
    depth_ = 0;
    recoded_ = false;
  }

  // Adds the count of the walk's braces to the line's ("{" less "}").
  void AddDepth(std::int64_t d) { depth_ += d; }

  // A byte of the line where a rule may apply: "{", ".", 0x6F, or a lead byte of a re-coded row.
  // `starts` says whether it starts a character. Braces are counted by the walk.
  void AtEvent(std::size_t i, bool starts) {
    if (recoded_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    switch (p[i]) {
      case '{':
        if (starts && i >= copied_) AtBrace(i, 1);
        return;
      case '.':
        if (gif_ && GifAt(text_, i)) AtGif(i);
        return;
      case 0x6F:
        // Not starting a character, it follows a lead byte that does; with 0x81 that is "｛".
        if (!starts && i > begin_ && p[i - 1] == 0x81 && i - 1 >= copied_) AtBrace(i - 1, 2);
        return;
      default:  // a lead byte of a re-coded row, starting a character of two bytes
        recoded_ = starts && i + 1 < text_.size() && IsTrailByte(p[i + 1]);
        return;
    }
  }

  // Ends the line before byte `end`: its bytes finished in `out`, its findings in `report`.
  void Finish(std::size_t end, LineFindings& report);

 private:
  void AtBrace(std::size_t b, std::size_t brace_len);
  void AtGif(std::size_t i);

  std::string_view text_;
  CodeReader reader_;
  const TagRows& tags_;
  std::string& out_;
  bool gif_;
  std::size_t begin_ = 0;      // the line's first byte
  std::size_t copied_ = 0;     // bytes of the text already in `out`
  std::size_t out_start_ = 0;  // where the line starts in `out`
  TagFindingSet found_{};
  std::int64_t depth_ = 0;  // ASCII "{" less ASCII "}" of the renamed line
  bool recoded_ = false;    // the line holds a character Windows re-codes
};

}  // namespace kormo
