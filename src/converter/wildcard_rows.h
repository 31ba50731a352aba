#pragma once
// The wildcard rows of a condition line's pattern fields: the 2.00 wildcards written as the
// regular expression 2.10 reads. The rows are the rule; the wide form and the byte form below both
// read them.

#include <string>
#include <string_view>

#include "converter/folded_replace.h"

namespace kormo {

// Each needle (folded: it matches its full-width form too) with its replacement. One pass over the
// pattern, the first row that matches at a place winning, replacements never scanned again. Row by
// row in the order "\" doubled, "?" made ".", a "[.]" then made "\?", "(" ")" "+" escaped, "*"
// made ".*", "[!" made "[^" gives the same result, except that a "[.]" the author wrote (a literal
// dot) stays instead of becoming "\?".
inline constexpr ReplaceRow kWildcardRows[] = {
    {u"\\", u"\\\\"}, {u"[?]", u"\\?"}, {u"?", u"."},  {u"(", u"\\("},
    {u")", u"\\)"},   {u"+", u"\\+"},   {u"*", u".*"}, {u"[!", u"[^"},
};

// The rows on a pattern.
// Example: WildcardToRegex(u"*hi?") == u".*hi."
std::u16string WildcardToRegex(std::u16string_view pattern);

// The rows on the text of `pattern`, its folded copy matching.
void ApplyWildcardRows(FoldedText& pattern);

// The rows on a cp932 field whose characters come back from wide text byte for byte, appended to
// `out`: matched on the characters' folded codes; every character no row takes is copied as its
// bytes. Gives the bytes of WildcardToRegex on the field's wide text. With `gif`, the ".gif" rule
// (gif_rule.h) takes the ".gif" a replacement ending in "." makes with the letters after it.
void AppendWildcardRegex(std::string_view field, bool gif, std::string& out);

}  // namespace kormo
