/*
 * Splits cp932 text into fields in one forward pass, writing into strings that the caller can keep
 * from call to call.
 */
#include "converter/comma_text.h"

#include <algorithm>

#include "text/cp932.h"

namespace kormo {
namespace {

bool IsBlank(char c) {
  const auto b = static_cast<unsigned char>(c);
  // NUL is not a blank, so it stays in a field.
  return b >= 0x01 && b <= 0x20;
}

}  // namespace

std::size_t SplitCommaTextInto(std::string_view text, std::vector<std::string>& fields,
                               std::vector<std::size_t>* starts) {
  std::size_t count = 0;
  auto next_field = [&]() -> std::string& {
    // Strings from an earlier call are used up before the vector grows.
    if (count == fields.size()) fields.emplace_back();
    std::string& f = fields[count++];
    f.clear();
    return f;
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string& field = next_field();
    // Offsets are appended, so the caller clears `starts` between calls.
    if (starts != nullptr) starts->push_back(text[i] == '"' ? i + 1 : i);
    if (text[i] == '"') {
      // A trail byte is never 0x22, so a byte-wise scan cannot stop inside a character.
      ++i;
      for (;;) {
        // Turns npos, no quote left, into the end of the text.
        const std::size_t quote = std::min(text.find('"', i), n);
        field.append(text.substr(i, quote - i));
        i = quote;
        if (i == n) break;  // no closing quote: the field runs to the end
        if (i + 1 < n && text[i + 1] == '"') {
          field.push_back('"');
          i += 2;
          continue;
        }
        ++i;
        break;
      }
    } else {
      const std::size_t start = i;
      while (i < n && text[i] != ',' && !IsBlank(text[i])) i += Cp932CharLength(text, i);
      field.assign(text.substr(start, i - start));
    }
    while (i < n && IsBlank(text[i])) ++i;
    // At most one comma is taken per field: in "a,,b" the second is still there and makes the
    // empty field, while after "a," nothing is left to start one.
    if (i < n && text[i] == ',') {
      ++i;
      while (i < n && IsBlank(text[i])) ++i;
    }
  }
  return count;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> fields;
  fields.resize(SplitCommaTextInto(text, fields));
  return fields;
}

}  // namespace kormo
