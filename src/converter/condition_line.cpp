/*
 * Rewrites a quoted line of two or three fields, turning all but the last into patterns by the
 * wildcard rules and quoting each field again. One path takes wide text through cp932, the other
 * works on bytes at the end of a buffer. Both share one scratch set per thread, and a line that
 * does not qualify is left alone.
 */
#include "converter/condition_line.h"

#include <vector>

#include "converter/comma_text.h"
#include "converter/folded_replace.h"
#include "converter/wildcard_rows.h"
#include "text/cp932.h"

namespace kormo {
namespace {

// Buffers reused from line to line, so that rewriting does not allocate per line.
struct Scratch {
  std::string ansi;
  std::vector<std::string> fields;
  std::u16string field;
  std::u16string joined;
  FoldedText pattern;
};

Scratch& GetScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// The fields of a condition line; 0 when `line` is none.
std::size_t ConditionFields(std::string_view line, Scratch& s) {
  if (line.empty() || line[0] != '"') return 0;
  const std::size_t count = SplitCommaTextInto(line, s.fields);
  // `fields` may hold leftovers from a longer line, so callers go by this count, not its size.
  return count == 2 || count == 3 ? count : 0;
}

}  // namespace

void ConvertConditionLine(std::u16string& line) {
  if (line.empty() || line[0] != u'"') return;
  Scratch& s = GetScratch();
  s.ansi.clear();
  EncodeCp932Append(line, s.ansi);
  const std::size_t count = ConditionFields(s.ansi, s);
  if (count == 0) return;
  s.joined.clear();
  for (std::size_t f = 0; f < count; ++f) {
    if (f > 0) s.joined += u',';
    s.joined += u'"';
    // Of three fields, 0 and 1 become patterns and 2 is copied.
    if (f + 1 < count) {
      s.field.clear();
      DecodeCp932Append(s.fields[f], s.field);
      s.pattern.Adopt(s.field);
      ApplyWildcardRows(s.pattern);
      s.joined += s.pattern.text();
    } else {
      DecodeCp932Append(s.fields[f], s.joined);
    }
    s.joined += u'"';
  }
  line.swap(s.joined);
}

bool RewriteConditionLineInBytes(std::string& out, std::size_t start, bool gif) {
  if (out.size() == start || out[start] != '"') return false;
  Scratch& s = GetScratch();
  // Copied out first, because the line is then cut from `out` and rebuilt in its place.
  s.ansi.assign(out, start);
  const std::size_t count = ConditionFields(s.ansi, s);
  if (count == 0) return false;
  out.resize(start);
  for (std::size_t f = 0; f < count; ++f) {
    if (f > 0) out += ',';
    out += '"';
    if (f + 1 < count) {
      AppendWildcardRegex(s.fields[f], gif, out);
    } else {
      out += s.fields[f];
    }
    out += '"';
  }
  return true;
}

}  // namespace kormo
