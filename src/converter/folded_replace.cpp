#include "converter/folded_replace.h"

#include <utility>

#include "core/fold_table.h"

namespace kormo {

void FoldedText::Reset(std::u16string_view text) {
  text_.assign(text);
  FoldCharsInto(text_, folded_);
}

void FoldedText::Adopt(std::u16string& text) {
  text_.swap(text);
  FoldCharsInto(text_, folded_);
}

bool FoldedText::FoldedContains(std::u16string_view folded_needle) const {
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
    copied = hit + needle_.size();
    hit = folded_.find(needle_, copied);
  }
  out_text_.append(text.substr(copied));
  out_folded_.append(folded.substr(copied));
  text_.swap(out_text_);
  folded_.swap(out_folded_);
  return true;
}

bool FoldedText::ReplaceFirstOf(
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> rows) {
  auto matches_at = [this](std::size_t i, std::u16string_view needle) {
    if (needle.empty() || needle.size() > folded_.size() - i) return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
      if (folded_[i + k] != FoldChar(needle[k])) return false;
    }
    return true;
  };
  bool any = false;
  out_text_.clear();
  out_folded_.clear();
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < folded_.size()) {
    const std::pair<std::u16string_view, std::u16string_view>* hit = nullptr;
    for (const auto& row : rows) {
      if (matches_at(i, row.first)) {
        hit = &row;
        break;
      }
    }
    if (hit == nullptr) {
      ++i;
      continue;
    }
    any = true;
    out_text_.append(text_, copied, i - copied);
    out_text_.append(hit->second);
    out_folded_.append(folded_, copied, i - copied);
    for (char16_t c : hit->second) out_folded_.push_back(FoldChar(c));
    i += hit->first.size();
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
  text.swap(folded.text());
}

}  // namespace kormo
