#include "doctor/pattern_check.h"

#include <cstddef>

namespace kormo {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// True when a counted quantifier ("{2}", "{2,}", "{2,5}") starts at `i`; `end` is then the
// position after its "}". Any other "{" is a literal (a tag, mostly).
bool CountedQuantifierAt(std::u16string_view p, std::size_t i, std::size_t& end) {
  std::size_t k = i + 1;
  const std::size_t digits_start = k;
  while (k < p.size() && IsDigit(p[k])) ++k;
  if (k == digits_start) return false;
  if (k < p.size() && p[k] == u',') {
    ++k;
    while (k < p.size() && IsDigit(p[k])) ++k;
  }
  if (k >= p.size() || p[k] != u'}') return false;
  end = k + 1;
  return true;
}

}  // namespace

std::vector<Problem> CheckPattern(std::u16string_view p) {
  bool unclosed_paren = false;
  bool stray_paren = false;
  bool unclosed_bracket = false;
  bool dangling_quantifier = false;
  bool trailing_backslash = false;
  bool negated_wildcard = false;
  const bool leading_star = !p.empty() && p[0] == u'*';

  std::size_t depth = 0;
  bool repeatable = false;        // something stands before, which a quantifier may repeat
  bool modifier_allowed = false;  // right after a quantifier: "?" (lazy) or "+" (possessive)
  std::size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    if (c == u'\\') {
      if (i + 1 == p.size()) {
        trailing_backslash = true;
        break;
      }
      i += 2;
      repeatable = true;
      modifier_allowed = false;
      continue;
    }
    if (c == u'[') {
      // A character class: "]" right after "[" or "[^" belongs to it; "\" escapes inside.
      std::size_t k = i + 1;
      if (k < p.size() && p[k] == u'!') negated_wildcard = true;
      if (k < p.size() && p[k] == u'^') ++k;
      if (k < p.size() && p[k] == u']') ++k;
      while (k < p.size() && p[k] != u']') k += (p[k] == u'\\' && k + 1 < p.size()) ? 2 : 1;
      if (k >= p.size()) {
        unclosed_bracket = true;
        break;
      }
      i = k + 1;
      repeatable = true;
      modifier_allowed = false;
      continue;
    }
    std::size_t counted_end = 0;
    const bool counted = c == u'{' && CountedQuantifierAt(p, i, counted_end);
    if (c == u'*' || c == u'+' || c == u'?' || counted) {
      if (modifier_allowed && (c == u'?' || c == u'+')) {
        modifier_allowed = false;
      } else if (!repeatable) {
        if (!(i == 0 && leading_star)) dangling_quantifier = true;
      } else {
        modifier_allowed = true;
      }
      repeatable = false;
      i = counted ? counted_end : i + 1;
      continue;
    }
    modifier_allowed = false;
    switch (c) {
      case u'(':
        ++depth;
        repeatable = false;
        // "(?:", "(?=", "(?!": the "?" opens a kind of group, it repeats nothing.
        if (i + 1 < p.size() && p[i + 1] == u'?') ++i;
        break;
      case u')':
        if (depth == 0) {
          stray_paren = true;
        } else {
          --depth;
        }
        repeatable = true;
        break;
      case u'|':
      case u'^':
        repeatable = false;
        break;
      default:
        repeatable = true;
        break;
    }
    ++i;
  }
  if (depth > 0) unclosed_paren = true;

  std::vector<Problem> problems;
  if (unclosed_paren || stray_paren) {
    problems.push_back({Severity::kError, "regex-paren",
                        unclosed_paren ? "正規表現の ( が閉じていません"
                                       : "正規表現の ) に対応する ( がありません"});
  }
  if (unclosed_bracket) {
    problems.push_back({Severity::kError, "regex-bracket", "正規表現の [ が閉じていません"});
  }
  if (dangling_quantifier) {
    problems.push_back({Severity::kError, "regex-quantifier",
                        "正規表現の繰り返し (* + ? {n}) の前に繰り返すものがありません"});
  }
  if (trailing_backslash) {
    problems.push_back({Severity::kError, "regex-backslash", "正規表現が \\ で終わっています"});
  }
  if (negated_wildcard) {
    problems.push_back({Severity::kWarning, "wildcard-negation",
                        "ワイルドカードの [! が残っています (正規表現の否定は [^)"});
  }
  if (leading_star) {
    problems.push_back({Severity::kError, "wildcard-star",
                        "ワイルドカードの * で始まっています (正規表現では .*)"});
  }
  return problems;
}

}  // namespace kormo
