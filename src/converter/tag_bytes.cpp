#include "converter/tag_bytes.h"

#include <array>
#include <iterator>
#include <string_view>

#include "text/cp932.h"

namespace kormo {
namespace {

constexpr std::size_t kRenameCount = std::size(kTagRenames);
static_assert(kTagFindingCount + kRenameCount <= 16);

}  // namespace

struct TagRows {
  // The rows as codes after their opening brace.
  std::array<std::string, kTagFindingCount> findings;
  std::array<std::string, kRenameCount> renames;
  std::array<std::string, kRenameCount> replacements;          // cp932
  std::array<std::int64_t, kRenameCount> replacement_depth{};  // "{" less "}" in each
  // Per code of the character after a brace, the findings (bit k) and renames (bit kTagFindingCount
  // + r) that have it there.
  std::array<std::uint16_t, 256> rows_by_second{};
};

namespace {

TagRows BuildTagRows() {
  TagRows t;
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    t.findings[k] = CodesOf(FoldedTagFinding(k).substr(1));
    t.rows_by_second[static_cast<unsigned char>(t.findings[k][0])] |= std::uint16_t(1u << k);
  }
  for (std::size_t r = 0; r < kRenameCount; ++r) {
    t.renames[r] = CodesOf(FoldedTagRename(r).substr(1));
    t.rows_by_second[static_cast<unsigned char>(t.renames[r][0])] |=
        std::uint16_t(1u << (kTagFindingCount + r));
    t.replacements[r] = EncodeCp932(kTagRenames[r].replacement);
    for (char c : t.replacements[r]) t.replacement_depth[r] += (c == '{') - (c == '}');
  }
  return t;
}

}  // namespace

const TagRows* BuildTagByteRows() {
  static const TagRows rows = BuildTagRows();
  return &rows;
}

TagRenameAt MatchTagsAtBrace(const TagRows& t, const CodeReader& reader, std::size_t b,
                             std::size_t brace_len, TagFindingSet& found) {
  const std::size_t after = b + brace_len;
  TagRenameAt rename;
  if (after >= reader.size()) return rename;
  std::size_t len = 0;
  const unsigned rows = t.rows_by_second[reader.At(after, len)];
  if (rows == 0) return rename;
  // The character after the brace matches; the rest of each row is matched from the next one.
  const std::size_t third = after + len;
  std::size_t end = 0;
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    if ((rows >> k) & 1u) {
      found[k] = found[k] || reader.Matches(third, std::string_view(t.findings[k]).substr(1), end);
    }
  }
  for (std::size_t r = 0; r < kRenameCount; ++r) {
    if (((rows >> (kTagFindingCount + r)) & 1u) != 0 &&
        reader.Matches(third, std::string_view(t.renames[r]).substr(1), end)) {
      rename.replacement = &t.replacements[r];
      rename.replacement_depth = t.replacement_depth[r];
      rename.end = end;
      return rename;
    }
  }
  return rename;
}

}  // namespace kormo
