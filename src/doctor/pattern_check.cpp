#include "doctor/pattern_check.h"

#include <cstddef>
#include <string>

#include "text/utf8.h"
#include "text/message_language.h"

namespace kormo {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The number written in p[from, to), saturating; digits only.
unsigned long long NumberIn(std::u16string_view p, std::size_t from, std::size_t to) {
  unsigned long long n = 0;
  for (std::size_t k = from; k < to; ++k) {
    n = n > 100000000ULL ? n : n * 10 + static_cast<unsigned long long>(p[k] - u'0');
  }
  return n;
}

// True when a counted quantifier ("{2}", "{2,}", "{2,5}") starts at `i`; `end` is then the
// position after its "}", and `backwards` tells a range whose least count is above its most.
// Any other "{" is a literal (a tag, mostly).
bool CountedQuantifierAt(std::u16string_view p, std::size_t i, std::size_t& end, bool& backwards) {
  std::size_t k = i + 1;
  const std::size_t digits_start = k;
  while (k < p.size() && IsDigit(p[k])) ++k;
  if (k == digits_start) return false;
  const std::size_t digits_end = k;
  std::size_t most_start = 0;
  if (k < p.size() && p[k] == u',') {
    ++k;
    most_start = k;
    while (k < p.size() && IsDigit(p[k])) ++k;
  }
  if (k >= p.size() || p[k] != u'}') return false;
  backwards = most_start != 0 && k > most_start &&
              NumberIn(p, digits_start, digits_end) > NumberIn(p, most_start, k);
  end = k + 1;
  return true;
}

}  // namespace

std::vector<Problem> CheckPattern(std::u16string_view p) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  // Where each kind was first seen; kNone: not seen.
  std::size_t unclosed_paren = kNone;
  std::size_t stray_paren = kNone;
  std::size_t unclosed_bracket = kNone;
  std::size_t dangling_quantifier = kNone;
  std::size_t backwards_range = kNone;
  std::size_t trailing_backslash = kNone;
  std::size_t negated_wildcard = kNone;
  const bool leading_star = !p.empty() && p[0] == u'*';
  std::vector<std::size_t> open_parens;

  std::size_t depth = 0;
  bool repeatable = false;        // something stands before, which a quantifier may repeat
  bool modifier_allowed = false;  // right after a quantifier: "?" (lazy) or "+" (possessive)
  std::size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    if (c == u'\\') {
      if (i + 1 == p.size()) {
        trailing_backslash = i;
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
      if (k < p.size() && p[k] == u'!' && negated_wildcard == kNone) negated_wildcard = i;
      if (k < p.size() && p[k] == u'^') ++k;
      if (k < p.size() && p[k] == u']') ++k;
      while (k < p.size() && p[k] != u']') k += (p[k] == u'\\' && k + 1 < p.size()) ? 2 : 1;
      if (k >= p.size()) {
        unclosed_bracket = i;
        break;
      }
      i = k + 1;
      repeatable = true;
      modifier_allowed = false;
      continue;
    }
    std::size_t counted_end = 0;
    bool backwards = false;
    const bool counted = c == u'{' && CountedQuantifierAt(p, i, counted_end, backwards);
    if (backwards && backwards_range == kNone) backwards_range = i;
    if (c == u'*' || c == u'+' || c == u'?' || counted) {
      if (modifier_allowed && (c == u'?' || c == u'+')) {
        modifier_allowed = false;
      } else if (!repeatable) {
        if (!(i == 0 && leading_star) && dangling_quantifier == kNone) dangling_quantifier = i;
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
        open_parens.push_back(i);
        repeatable = false;
        // "(?:", "(?=", "(?!": the "?" opens a kind of group, it repeats nothing.
        if (i + 1 < p.size() && p[i + 1] == u'?') ++i;
        break;
      case u')':
        if (depth == 0) {
          if (stray_paren == kNone) stray_paren = i;
        } else {
          --depth;
          open_parens.pop_back();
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
  if (depth > 0) unclosed_paren = open_parens.front();

  std::vector<Problem> problems;
  // Column and end column (1-based) of one character at `at`, or of the `length` from there.
  const auto add = [&](Severity severity, std::string_view code, std::string message,
                       std::size_t at, std::size_t length = 1) {
    problems.push_back({severity, code, std::move(message), at + 1, at + 1 + length});
  };
  if (unclosed_paren != kNone) {
    add(Severity::kError, "regex-paren",
        Msg("正規表現の ( が閉じていません", "a '(' of the regular expression is not closed"),
        unclosed_paren);
  } else if (stray_paren != kNone) {
    add(Severity::kError, "regex-paren",
        Msg("正規表現の ) に対応する ( がありません", "a ')' of the regular expression has no '('"),
        stray_paren);
  }
  if (unclosed_bracket != kNone) {
    add(Severity::kError, "regex-bracket",
        Msg("正規表現の [ が閉じていません", "a '[' of the regular expression is not closed"),
        unclosed_bracket);
  }
  if (dangling_quantifier != kNone) {
    add(Severity::kError, "regex-quantifier",
        Msg("正規表現の繰り返し (* + ? {n}) の前に繰り返すものがありません",
            "a repeat (* + ? {n}) of the regular expression has nothing before it to repeat"),
        dangling_quantifier);
  }
  if (backwards_range != kNone) {
    std::size_t end = backwards_range;
    while (end < p.size() && p[end] != u'}') ++end;
    add(Severity::kError, "regex-range",
        Msg("正規表現の繰り返し " +
                Utf16ToUtf8(p.substr(backwards_range, end + 1 - backwards_range)) +
                " の最小回数が最大回数より大きくなっています",
            "the repeat " + Utf16ToUtf8(p.substr(backwards_range, end + 1 - backwards_range)) +
                " of the regular expression has its least count above its most"),
        backwards_range, end + 1 - backwards_range);
  }
  if (trailing_backslash != kNone) {
    add(Severity::kError, "regex-backslash",
        Msg("正規表現が \\ で終わっています", "the regular expression ends with a \\"),
        trailing_backslash);
  }
  if (negated_wildcard != kNone) {
    add(Severity::kWarning, "wildcard-negation",
        Msg("ワイルドカードの [! が残っています (正規表現の否定は [^)",
            "a wildcard's [! is left (a regular expression negates with [^)"),
        negated_wildcard, 2);
  }
  if (leading_star) {
    add(Severity::kError, "wildcard-star",
        Msg("ワイルドカードの * で始まっています (正規表現では .*)",
            "starts with a wildcard's * (a regular expression says .*)"),
        0);
  }
  return problems;
}

}  // namespace kormo
