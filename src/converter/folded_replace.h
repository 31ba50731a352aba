#pragma once
// Replace-all under folding: matches are found on folded copies (case- and width-insensitive),
// everything outside the matches is copied from the unfolded text.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kormo {

// A needle and what replaces it.
using ReplaceRow = std::pair<std::u16string_view, std::u16string_view>;

// Replaces every non-overlapping folded occurrence of `needle` in `text`, left to right, by
// `replacement` (inserted unchanged, never scanned again). An empty needle matches nothing.
// Linear in the text's length however many matches there are.
// Example: text u"a{$b{$", needle u"{$", replacement u"{$:" gives u"a{$:b{$:"
void FoldedReplace(std::u16string& text, std::u16string_view needle,
                   std::u16string_view replacement);

// A text kept together with its folded copy, for running several folded replacements in a row
// with one fold of the text. Buffers are reused across Reset calls.
class FoldedText {
 public:
  // Takes `text` and folds it once.
  void Reset(std::u16string_view text);
  // Swaps `text` in (its old content is lost) and folds it once.
  void Adopt(std::u16string& text);

  // FoldedReplace on the text, the folded copy kept in step. Returns true when anything matched.
  bool Replace(std::u16string_view needle, std::u16string_view replacement);
  // One left-to-right pass over the text trying several needles at each position, the first that
  // matches winning; `rows` pairs each needle (folded already) with its replacement. Same rules as
  // Replace otherwise.
  // Example: rows {"[?]", "\\?"}, {"?", "."} on u"[?]?" give u"\\?."
  bool ReplaceFirstOf(std::span<const ReplaceRow> rows);
  bool ReplaceFirstOf(std::initializer_list<ReplaceRow> rows) {
    return ReplaceFirstOf(std::span<const ReplaceRow>(rows.begin(), rows.size()));
  }
  // True when the folded copy holds `folded_needle` (which must be folded already).
  bool FoldedContains(std::u16string_view folded_needle) const;

  const std::u16string& text() const { return text_; }
  // Changing the text through this leaves folded() stale until the next Reset or Adopt.
  std::u16string& text() { return text_; }
  const std::u16string& folded() const { return folded_; }

 private:
  std::u16string text_;
  std::u16string folded_;
  std::u16string out_text_;    // scratch for the next text
  std::u16string out_folded_;  // scratch for the next folded copy
  std::u16string needle_;      // the folded needle
};

}  // namespace kormo
