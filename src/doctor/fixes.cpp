/*
 * Turns a diagnosis into per-file fixes and applies them to bytes in memory. FixesOf filters the
 * findings and groups their codes by file and line; FixText then walks a file's bytes, counting
 * lines from 1, and passes each named line through FixLine once per code. Line numbers are the
 * only link between the two halves, so the bytes must be the ones that were diagnosed. Tag fixes
 * go through FixTags, which searches decoded, folded text but edits the original bytes.
 */
#include "doctor/fixes.h"

#include <algorithm>
#include <iterator>

#include "converter/gif_rule.h"
#include "converter/tag_rules.h"
#include "core/fold_table.h"
#include "doctor/codes.h"
#include "text/cp932.h"
#include "text/line_list.h"
#include "text/line_splitter.h"
#include "text/trim.h"

namespace kormo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Edit {
  std::size_t from;  // byte offsets in the line
  std::size_t to;
  std::string with;
};

// The 2.10 tag rows mended on one line. The line is matched folded, as the migration matches, and
// each edit replaces the bytes of the matched characters, so that every other byte stays.
std::string FixTags(std::string_view line, bool old_syntax, bool double_colon,
                    CharacterLayout layout) {
  // FoldChars must keep one unit per unit, because positions found in the folded text index
  // `offset`. For "あ{$b}" the offsets are 0, 2, 3, 4, 5 and the end 6, so "{$" at units 1 to 3 is
  // bytes 2 to 4.
  std::u16string wide;
  std::vector<std::size_t> offset;  // byte offset of each unit, and the end
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t length = Cp932CharLength(line, i);
    const std::size_t before = wide.size();
    DecodeCp932Append(line.substr(i, length), wide);
    // An undefined pair decodes to two units, one for each byte.
    for (std::size_t u = before; u < wide.size(); ++u) offset.push_back(i + (u - before));
    i += length;
  }
  // The end entry lets a match that reaches the end of the line look up its end offset.
  offset.push_back(line.size());
  const std::u16string folded = FoldChars(wide);
  std::vector<Edit> edits;
  for (std::size_t r = 0; r < std::size(kTagRenames); ++r) {
    const TagRename& row = kTagRenames[r];
    const std::u16string_view needle = FoldedTagRename(r);
    const std::u16string replacement = FoldChars(row.replacement);
    const bool adds_colon = replacement.size() == needle.size() + 1 && replacement.back() == u':';
    for (std::size_t at = folded.find(needle); at != std::u16string::npos;
         at = folded.find(needle, at + 1)) {
      const std::u16string_view rest = std::u16string_view(folded).substr(at);
      // Copying unit by unit into char keeps the text only for ASCII spellings.
      std::string with(row.replacement.begin(), row.replacement.end());
      if (layout == CharacterLayout::k200) {
        // The migration will add the colon: the 2.00 form is what it must find.
        if (adds_colon && double_colon && rest.starts_with(replacement)) {
          // Takes in the whole run of colons: "{$::a" becomes "{$a", not "{$:a".
          std::size_t end = at + replacement.size();
          while (end < folded.size() && folded[end] == u':') ++end;
          edits.push_back(
              {offset[at], offset[end], std::string(row.needle.begin(), row.needle.end())});
        }
      } else if (!rest.starts_with(replacement)) {
        // The needle also begins the finished form, so only a match where the replacement does not
        // stand is old: "{$a}" becomes "{$:a}", and a second run leaves that alone.
        if (old_syntax) edits.push_back({offset[at], offset[at + needle.size()], with});
      } else if (adds_colon && double_colon && rest.substr(replacement.size()).starts_with(u":")) {
        // Any number of extra colons collapses in one edit: "{$:::a" becomes "{$:a".
        std::size_t end = at + replacement.size();
        while (end < folded.size() && folded[end] == u':') ++end;
        edits.push_back({offset[at], offset[end], with});
      }
    }
  }
  // Edits are applied from the end of the line backwards, so a replacement of another length does
  // not shift the offsets of those still to come.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.from > b.from; });
  std::string out(line);
  std::size_t limit = out.size();
  for (const Edit& e : edits) {
    if (e.to > limit) continue;  // overlapping a later edit: the rows make none, but be safe
    out.replace(e.from, e.to - e.from, e.with);
    limit = e.from;
  }
  return out;
}

}  // namespace

std::string FixLine(std::string_view line, std::string_view code, CharacterLayout layout) {
  if (code == "old-syntax") return FixTags(line, true, false, layout);
  if (code == "double-colon") return FixTags(line, false, true, layout);
  if (code == "gif" || code == "base-gif") return ReplaceGifWithBmp(line);
  if (code == "name-trailing-blank") {
    const std::string trimmed = TrimRight(line);
    // A line of nothing but blanks is kept, so this fix never empties a line.
    return trimmed.empty() ? std::string(line) : trimmed;
  }
  return std::string(line);
}

std::string FixText(std::string_view bytes, const FileFixes& fixes) {
  std::string out;
  out.reserve(bytes.size());
  if (bytes.starts_with(kBom)) {
    if (!fixes.bom) out += kBom;
    bytes.remove_prefix(kBom.size());
  }
  std::size_t line_no = 1;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = FindLineBreak(bytes, i);
    std::string_view line = bytes.substr(i, end - i);
    const std::size_t next = SkipLineBreak(bytes, end);
    const std::string_view brk = bytes.substr(end, next - end);
    const auto codes = fixes.lines.find(line_no);
    if (codes != fixes.lines.end() && line.find('\0') == std::string_view::npos) {
      std::string fixed(line);
      // The codes run in the set's alphabetical order, each on the result of the one before.
      for (const std::string& code : codes->second) fixed = FixLine(fixed, code, fixes.layout);
      out += fixed;
    } else {
      out += line;
    }
    // A last line without a break gets none, and a line holding a NUL keeps its own break even
    // under line_breaks.
    out += fixes.line_breaks && !brk.empty() && line.find('\0') == std::string_view::npos ? "\r\n"
                                                                                          : brk;
    i = next;
    ++line_no;
  }
  return out;
}

std::map<std::filesystem::path, FileFixes> FixesOf(const Diagnosis& diagnosis,
                                                   const std::set<std::string>& wanted) {
  // Collected in a pass of its own, because a file's "utf8" finding may come after its line
  // findings.
  std::set<std::filesystem::path> utf8;
  for (const Finding& f : diagnosis.findings) {
    if (f.code == "utf8") utf8.insert(f.path);
  }
  std::map<std::filesystem::path, FileFixes> out;
  for (const Finding& f : diagnosis.findings) {
    const CodeInfo* info = FindCode(f.code);
    if (info == nullptr || !info->fixable || !wanted.contains(f.code)) continue;
    // This creates the entry even when the line fix is then left out for UTF-8; FixText returns
    // such a file's bytes unchanged.
    FileFixes& fixes = out[f.path];
    fixes.layout = diagnosis.layout;
    if (f.code == "bom") {
      fixes.bom = true;
    } else if (f.code == "line-breaks") {
      fixes.line_breaks = true;
    } else if (f.line && !utf8.contains(f.path)) {
      fixes.lines[*f.line].insert(f.code);
      // A merged finding stands for several lines, and each of them needs the code.
      for (const std::size_t line : f.more_lines) fixes.lines[line].insert(f.code);
    }
  }
  return out;
}

}  // namespace kormo
