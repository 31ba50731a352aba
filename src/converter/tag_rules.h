#pragma once
// The tag rules of the migration from 2.00 to 2.10, as data: the tags renamed, and the tags that
// were abolished or changed their meaning, which the author must look at. Tags match without
// regard to case or width ("｛ｔｏｐｉｃ" is "{Topic"). The migration reads these rows in both its
// forms (wide text and bytes); the diagnosis reads them too. A new rename is one row here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

struct TagRename {
  std::u16string_view needle;  // begins with "{" and holds no other
  std::u16string_view replacement;
};

// Running the rows one after another gives the same as one pass trying them all at each place:
// no two needles match at the same place, and no replacement makes or breaks a match of another
// row.
inline constexpr TagRename kTagRenames[] = {
    {u"{\u2026}", u"{...}"},     {u"{SSound:", u"{SoundS:"},  {u"{$", u"{$:"},
    {u"{RandomB", u"{RandomB:"}, {u"{RandomV", u"{RandomV:"},
};

enum class TagChange : std::uint8_t { kAbolished, kChanged };

struct TagFinding {
  std::u16string_view tag;  // what is searched: begins with "{" and holds no other
  TagChange change;
  std::u16string_view message;  // the report's text
  std::string_view code;        // for scripts
};

// In the order the report lists them.
inline constexpr TagFinding kTagFindings[] = {
    {u"{AutoStudy", TagChange::kAbolished, u"廃止されたタグ{AutoStudy}", "abolished-tag"},
    {u"{Topic", TagChange::kAbolished, u"廃止されたタグ{Topic}", "abolished-tag"},
    {u"{Like", TagChange::kChanged, u"仕様が変更されたタグ{Like}", "changed-tag"},
};

inline constexpr std::size_t kTagFindingCount = std::size(kTagFindings);
using TagFindingSet = std::array<bool, kTagFindingCount>;

// The tag findings of a cp932 line, before its renames: indexes into kTagFindings, in order.
// Example: TagFindingsOf("{like}{topic}") == {1, 2}
std::vector<std::size_t> TagFindingsOf(std::string_view line);

// The rows folded, for matching on folded text: kTagFindings[k].tag folded, kTagRenames[r].needle
// folded.
std::u16string_view FoldedTagFinding(std::size_t k);
std::u16string_view FoldedTagRename(std::size_t r);

}  // namespace kormo
