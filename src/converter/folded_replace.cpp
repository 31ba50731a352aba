/*
 * Replaces text by searching a folded copy while editing the original, so that characters outside
 * a match keep their spelling. Reset or Adopt loads the text and its folded copy; both replacing
 * methods then build new versions of the two side by side and swap them in, so calls can follow
 * one another without folding the whole text again.
 */
#include "converter/folded_replace.h"

#include <cstdint>
#include <utility>

#include "core/fold_table.h"

namespace kormo {

void FoldedText::Reset(std::u16string_view text) {
  text_.assign(text);
  FoldCharsInto(text_, folded_);
}

// Swaps instead of copying: `text` is left with what this object held before.
void FoldedText::Adopt(std::u16string& text) {
  text_.swap(text);
  FoldCharsInto(text_, folded_);
}

bool FoldedText::FoldedContains(std::u16string_view folded_needle) const {
  // The needle must come folded already; an empty one counts as absent, though find would report
  // it at 0.
  return !folded_needle.empty() && folded_.find(folded_needle) != std::u16string::npos;
}

bool FoldedText::Replace(std::u16string_view needle, std::u16string_view replacement) {
  if (needle.empty() || needle.size() > folded_.size()) return false;
  FoldCharsInto(needle, needle_);
  std::size_t hit = folded_.find(needle_);
  if (hit == std::u16string::npos) return false;

  // Folding maps each unit to one unit, so the text and its folded copy have the same length and a
  // match in one is the same stretch of the other. The result is built in one pass.
  const std::u16string_view text(text_);
  const std::u16string_view folded(folded_);
  out_text_.clear();
  out_folded_.clear();
  std::size_t copied = 0;
  while (hit != std::u16string::npos) {
    out_text_.append(text.substr(copied, hit - copied));
    out_text_.append(replacement);
    out_folded_.append(folded.substr(copied, hit - copied));
    for (char16_t c : replacement) out_folded_.push_back(FoldChar(c));
    // The search goes on behind the match in the old text, so a replacement is not searched again:
    // "a" to "aa" turns "aba" into "aabaa" and ends.
    copied = hit + needle_.size();
    hit = folded_.find(needle_, copied);
  }
  out_text_.append(text.substr(copied));
  out_folded_.append(folded.substr(copied));
  text_.swap(out_text_);
  folded_.swap(out_folded_);
  return true;
}

// Works in one pass from the left; where several rows match at one place, the earliest row wins.
// Rows "ab" to "x" and "a" to "y" turn "aab" into "yx". Needles are compared as they stand, so
// they must be folded already.
bool FoldedText::ReplaceFirstOf(std::span<const ReplaceRow> rows) {
  const std::u16string_view folded(folded_);
  // First characters of the needles, to pass over most places with one test.
  std::uint64_t ascii_firsts[2] = {0, 0};
  bool other_firsts = false;
  for (const auto& row : rows) {
    if (!row.first.empty()) {
      const char16_t c = row.first[0];
      if (c < 128) {
        // One bit for each ASCII character: "a" (97) is bit 33 of word 1.
        ascii_firsts[c >> 6] |= std::uint64_t{1} << (c & 63);
      } else {
        // All other first characters share this flag, so the row loop still has to decide.
        other_firsts = true;
      }
    }
  }
  auto may_start = [&](char16_t c) {
    return c < 128 ? ((ascii_firsts[c >> 6] >> (c & 63)) & 1) != 0 : other_firsts;
  };

  bool any = false;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < folded.size()) {
    if (!may_start(folded[i])) {
      ++i;
      continue;
    }
    const std::u16string_view* replacement = nullptr;
    std::size_t matched = 0;
    for (const auto& row : rows) {
      if (!row.first.empty() && folded.substr(i, row.first.size()) == row.first) {
        replacement = &row.second;
        matched = row.first.size();
        break;
      }
    }
    if (replacement == nullptr) {
      ++i;
      continue;
    }
    // Without a match the output buffers and the text stay untouched.
    if (!any) {
      any = true;
      out_text_.clear();
      out_folded_.clear();
    }
    out_text_.append(text_, copied, i - copied);
    out_text_.append(*replacement);
    out_folded_.append(folded_, copied, i - copied);
    for (char16_t c : *replacement) out_folded_.push_back(FoldChar(c));
    i += matched;
    copied = i;
  }
  if (!any) return false;
  out_text_.append(text_, copied);
  out_folded_.append(folded_, copied);
  text_.swap(out_text_);
  folded_.swap(out_folded_);
  return true;
}

void FoldedReplace(std::u16string& text, std::u16string_view needle,
                   std::u16string_view replacement) {
  FoldedText folded;
  folded.Adopt(text);
  folded.Replace(needle, replacement);
  // Needed even when nothing matched, since Adopt took the characters out of `text`.
  text.swap(folded.text());
}

}  // namespace kormo
