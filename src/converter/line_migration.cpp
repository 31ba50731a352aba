#include "converter/line_migration.h"

#include "converter/brace_count.h"
#include "converter/condition_line.h"
#include "converter/gif_rule.h"
#include "converter/line_report.h"
#include "converter/reference_migration.h"
#include "converter/tag_bytes.h"
#include "text/cp932.h"

namespace kormo {

void LineMigration::AtGif(std::size_t i) {
  out_.append(text_.substr(copied_, i + 1 - copied_));
  out_.append("bmp");
  copied_ = i + 4;
}

void LineMigration::Finish(std::size_t end, LineFindings& report) {
  report = 0;
  if (recoded_) {
    out_.resize(out_start_);
    ReferenceMigrateLine(text_.substr(begin_, end - begin_), out_, report);
    if (gif_) ReplaceGifFrom(out_, out_start_);
    return;
  }
  out_.append(text_.substr(copied_, end - copied_));
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    if (found_[k]) AddLineFinding(report, k);
  }
  bool unbalanced = depth_ != 0;
  // A rewritten condition line is counted again.
  if (RewriteConditionLineInBytes(out_, out_start_, gif_)) {
    unbalanced = BracesUnbalanced(std::string_view(out_).substr(out_start_));
  }
  if (unbalanced) AddLineFinding(report, kBracesFinding);
}

// Every needle and search begins with "{" or "｛" and holds no other, so matches never overlap.
void LineMigration::AtBrace(std::size_t b, std::size_t brace_len) {
  const TagRenameAt rename = MatchTagsAtBrace(tags_, reader_, b, brace_len, found_);
  if (rename.replacement == nullptr) return;
  out_.append(text_.substr(copied_, b - copied_));
  out_.append(*rename.replacement);
  // The walk counts the ASCII braces of the characters replaced; the replacement's count instead
  // ("｛$" becomes "{$:").
  depth_ += rename.replacement_depth;
  for (std::size_t i = b; i < rename.end;) {
    std::size_t char_len = 0;
    const std::uint8_t code = reader_.At(i, char_len);
    if (char_len == 1) depth_ -= (code == '{') - (code == '}');
    i += char_len;
  }
  copied_ = rename.end;
}

}  // namespace kormo
