// One 2.00 line to its 2.10 form: tag renames, findings, condition lines, braces, ".gif".
#include "converter/migrate_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "converter/brace_count.h"
#include "converter/byte_blocks.h"
#include "converter/comma_text.h"
#include "converter/condition_line.h"
#include "converter/gif_rule.h"
#include "converter/migrate_line_internal.h"
#include "converter/reference_migration.h"
#include "converter/wildcard_rows.h"
#include "core/fold_table.h"
#include "text/cp932.h"
#include "text/line_list.h"

namespace {

using kormo::DecodeCp932;
using kormo::EncodeCp932;

using kormo::LineFindings;

// The line's findings, as indexes of line_report.h.
constexpr std::size_t kAutoStudy = 0;
constexpr std::size_t kTopic = 1;
constexpr std::size_t kLike = 2;
constexpr std::size_t kBraces = kormo::kBracesFinding;

// Builds the expected set through AddLineFinding, so the tables below name findings by index and
// do not depend on how LineFindings stores them.
LineFindings Report(std::initializer_list<std::size_t> findings) {
  LineFindings r = 0;
  for (std::size_t k : findings) kormo::AddLineFinding(r, k);
  return r;
}

TEST(MigrateLine, RewritesTagsAndReportsFindings) {
  struct Case {
    const char* name;
    std::u16string_view in;
    std::u16string_view out;
    LineFindings report;
  };
  // The rename is not idempotent: "{$:name}" gains a second colon, so a line must be migrated only
  // once. A condition line goes through the tag renames as well as the wildcard rules: "{$a}*"
  // becomes "{$:a}.*". The last case holds 表, whose second byte is 0x5C; escaping by bytes would
  // take it for a backslash and split the character.
  const Case cases[] = {
      {"ellipsis tag", u"{…}", u"{...}", {}},
      {"SSound renamed", u"{ssound:a}", u"{SoundS:a}", {}},
      {"variable gains a colon", u"{$name}", u"{$:name}", {}},
      {"already migrated gains another", u"{$:name}", u"{$::name}", {}},
      {"RandomB", u"{RandomB:x}", u"{RandomB::x}", {}},
      {"RandomV in any case", u"{randomv}", u"{RandomV:}", {}},
      {"full-width variable", u"｛＄ｎａｍｅ}", u"{$:ｎａｍｅ}", {}},
      {"topic reported, kept", u"{topic}", u"{topic}", Report({kTopic})},
      {"full-width topic", u"｛ＴＯＰＩＣ｝", u"｛ＴＯＰＩＣ｝", Report({kTopic})},
      {"like and a stray brace", u"{Like}{", u"{Like}{", Report({kLike, kBraces})},
      {"three findings in table order", u"{Like}{Topic}{AutoStudy}", u"{Like}{Topic}{AutoStudy}",
       Report({kAutoStudy, kTopic, kLike})},
      {"unbalanced braces", u"a}", u"a}", Report({kBraces})},
      {"reversed braces balance", u"}{", u"}{", {}},
      {"full-width braces do not count", u"｛a", u"｛a", {}},
      {"empty", u"", u"", {}},
      {"plain text", u"こんにちは、世界", u"こんにちは、世界", {}},
      {"wildcards", u"\"*hello?*\",\"reply\"", u"\".*hello..*\",\"reply\"", {}},
      {"three fields", u"\"(a+b)\",\"x\",\"y\"", u"\"\\(a\\+b\\)\",\"x\",\"y\"", {}},
      {"full-width parentheses", u"\"（ａ）\",\"r\"", u"\"\\(ａ\\)\",\"r\"", {}},
      {"bracketed question mark", u"\"[?]ok\",\"r\"", u"\"\\?ok\",\"r\"", {}},
      {"negated class", u"\"[!ab]c\",\"r\"", u"\"[^ab]c\",\"r\"", {}},
      {"four fields kept", u"\"a\",\"b\",\"c\",\"d\"", u"\"a\",\"b\",\"c\",\"d\"", {}},
      {"unquoted start kept", u"say \"a*\",\"b\"", u"say \"a*\",\"b\"", {}},
      {"renames, then the condition", u"\"{$a}*\",\"{topic}\"", u"\"{$:a}.*\",\"{topic}\"",
       Report({kTopic})},
      {"trail byte 0x5C is no backslash", u"\"表?\",\"応答\"", u"\"表.\",\"応答\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = EncodeCp932(c.in);
    // Starting with bits set shows that MigrateLine overwrites the report and does not merely add
    // to what the caller passed in.
    LineFindings report = 0xFF;
    kormo::MigrateLine(line, report);
    EXPECT_EQ(line, EncodeCp932(c.out));
    EXPECT_EQ(report, c.report);
  }
}

TEST(MigrateLine, KeepsBytesThatAreNoCharacter) {
  struct Case {
    const char* name;
    std::string line;
    LineFindings report;
  };
  // A lead byte takes the next byte with it even where the pair is undefined. In "{\x85}" the
  // closing brace belongs to 0x85, so one open brace is left and the line is reported; in "\x85{"
  // no brace is left to count. The NUL case needs the explicit length 3, since a plain literal
  // would end at the NUL.
  const Case cases[] = {
      {"lone lead byte last", "abc\x85", {}},
      {"undefined pair with trail {", "\x85{", {}},
      {"lead byte before a blank", "\x85 x", {}},
      {"single bytes 0x80 0xA0 0xFD-0xFF", "\x80\xA0\xFD\xFE\xFF", {}},
      {"trail byte } inside a character", "\x83}", {}},
      {"trail bytes | and \\", "\x83|\x95\\", {}},
      {"undefined pair beside a real brace", "{\x85}", Report({kBraces})},
      {"NUL inside", std::string("a\0b", 3), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.line;
    LineFindings report = 0;
    kormo::MigrateLine(line, report);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(report, c.report);
  }
}

// A line no rule touches comes back byte for byte, whatever its bytes, as long as it holds none
// of the characters that have two codes (those come back with the code Windows chooses).
TEST(MigrateLine, UntouchedLinesComeBackByteForByte) {
  std::mt19937 rng(2024);
  int checked = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line(rng() % 24, ' ');
    for (char& c : line) {
      unsigned char b = 0;
      // Draws from 1 to 255 and repeats while the byte could lead one of the recoded rows, since
      // such characters may come back with another code even when no rule applies.
      do {
        b = static_cast<unsigned char>(rng() % 255 + 1);
      } while (kormo::IsRecodedRowLead(b));
      c = static_cast<char>(b);
    }
    // Folding turns a full-width opening brace into the ASCII one, so a single search finds both
    // widths.
    const std::u16string folded = kormo::FoldChars(DecodeCp932(line));
    if (folded.find(u'{') != std::u16string::npos) continue;  // a tag rule may apply
    if (!line.empty() && line[0] == '"') continue;            // a condition line
    ++checked;
    std::string migrated = line;
    LineFindings report = 0;
    kormo::MigrateLine(migrated, report);
    ASSERT_EQ(migrated, line) << "round " << round;
    // A closing brace can still occur in the lines that remain, so the brace finding is expected
    // even though the bytes stay the same.
    ASSERT_EQ(report, kormo::BracesUnbalanced(line) ? Report({kBraces}) : Report({}));
  }
  // Most of the value of this test would be lost if the two skips above dropped nearly all rounds;
  // this keeps a minimum of lines that were really compared.
  EXPECT_GT(checked, 1000);
}

TEST(MigrateLine, RecodesCharactersWithTwoCodesAsWindowsDoes) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The first three lines match no tag rule, so the recoding must also happen where nothing is
  // renamed. The last one has a rename and a recoded character in the same line.
  const Case cases[] = {
      {"NEC row 13 form of U+2252", "\x87\x90", "\x81\xE0"},
      {"IBM form of U+2160", "a\xFA\x4A", "a\x87\x54"},
      {"NEC-selected IBM form of U+7E8A", "\xED\x40", "\xFA\x5C"},
      {"beside a tag", "{$x}\xED\x40", "{$:x}\xFA\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.in;
    LineFindings report = 0;
    kormo::MigrateLine(line, report);
    EXPECT_EQ(line, c.out);
  }
}

// MigrateLine leaves a line that no rule changes as it is, without the way through wide text,
// when the line holds no byte of the rows 0x87, 0xED, 0xEE, 0xFA-0xFC. That holds only if every
// other character comes back from wide text with its own code.
TEST(MigrateLine, OnlyTheRecodedRowsChangeOnTheWayThroughWideText) {
  auto recoded_row = [](unsigned b) {
    return kormo::IsRecodedRowLead(static_cast<unsigned char>(b));
  };
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (recoded_row(lead)) continue;
    for (unsigned trail = 0; trail < 256; ++trail) {
      // When `lead` is a single-byte character, `trail` starts a character of its own, so the
      // recoded rows have to be left out in this position too.
      if (recoded_row(trail)) continue;
      // The list form makes a string of exactly two bytes, also when one of them is 0.
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(EncodeCp932(DecodeCp932(pair)), pair) << std::hex << lead << " " << trail;
    }
  }
}

// The plain reference: the line through wide text, each rule's rows one after another.
void PlainMigrateLine(std::string& line, LineFindings& report) {
  // The reference writes to a separate string; swapping gives it the in-place shape of
  // MigrateLine, so the comparisons can call both alike.
  std::string out;
  kormo::ReferenceMigrateLine(line, out, report);
  line.swap(out);
}

// Pieces of lines for the comparisons with the plain algorithm: every kind of byte the rules
// look at, in both widths, and bytes that are no character.
const std::vector<std::string>& LinePieces() {
  // The pieces are joined without regard to character boundaries. A lone "\x85" or "\xFA"
  // therefore takes the first byte of the piece after it: followed by "}", it hides a brace that
  // would otherwise count. The quote and comma pieces let condition lines arise by chance.
  static const std::vector<std::string> pieces = {"{",
                                                  "}",
                                                  "$",
                                                  "a",
                                                  " ",
                                                  ",",
                                                  "\"",
                                                  "*",
                                                  "?",
                                                  "[",
                                                  "]",
                                                  "(",
                                                  "+",
                                                  "\\",
                                                  ":",
                                                  EncodeCp932(u"｛"),
                                                  EncodeCp932(u"＄"),
                                                  EncodeCp932(u"…"),
                                                  EncodeCp932(u"あ"),
                                                  EncodeCp932(u"表"),
                                                  EncodeCp932(u"？"),
                                                  "ssound:",
                                                  "SSound:",
                                                  "RandomB",
                                                  "randomv",
                                                  "topic",
                                                  "Like",
                                                  "autostudy",
                                                  "\x87\x90",
                                                  "\xED\x40",
                                                  "\x85",
                                                  "\x80",
                                                  "\x85{",
                                                  EncodeCp932(u"｝"),
                                                  ".gif",
                                                  "?GIF",
                                                  "\r",
                                                  "\n",
                                                  "o",
                                                  "\xFA"};
  return pieces;
}

std::string RandomLine(std::mt19937& rng, std::size_t max_pieces) {
  const std::vector<std::string>& pieces = LinePieces();
  std::string line;
  // The count runs from 0 to `max_pieces` - 1, so empty lines are among the results.
  for (std::size_t k = rng() % max_pieces; k > 0; --k) line += pieces[rng() % pieces.size()];
  return line;
}

TEST(MigrateLine, AgreesWithThePlainAlgorithmOnRandomLines) {
  std::mt19937 rng(99);
  for (int round = 0; round < 30000; ++round) {
    // Short lines, and lines long enough to be scanned in blocks of 64 bytes.
    const std::string line = RandomLine(rng, round % 4 == 0 ? 120 : 12);
    std::string want = line;
    LineFindings want_report = 0;
    PlainMigrateLine(want, want_report);
    std::string got = line;
    LineFindings got_report = 0;
    kormo::MigrateLine(got, got_report);
    ASSERT_EQ(got, want) << "round " << round << ": " << line;
    ASSERT_EQ(got_report, want_report) << "round " << round << ": " << line;
    // Appended behind what the buffer holds, with the ".gif" rule run on the result.
    std::string appended = "kept";
    kormo::MigrateLineAppend(line, kormo::GifRule::kToBmp, appended, got_report);
    // The ".gif" rule has to see the migrated line, not the source. In a condition line "a?GIF"
    // first becomes "a.GIF" through the wildcard rule, and only then is there an extension to turn
    // into "a.bmp". The prefix "kept" shows that earlier content of the buffer is neither searched
    // nor changed.
    ASSERT_EQ(appended, "kept" + kormo::ReplaceGifWithBmp(want))
        << "round " << round << ": " << line;
    ASSERT_EQ(got_report, want_report) << "round " << round << ": " << line;
  }
}

// Long lines are scanned in blocks of 64 bytes: every rule must work wherever a block ends.
TEST(MigrateLine, RulesHoldAcrossEveryBlockEdge) {
  // In the last snippet, read on its own, 0x88 pairs with 0x88, the third 0x88 takes "{", the next
  // "}" is a real brace, and the last "}" belongs to the 0x88 before it. One closing brace counts,
  // so a scan that loses the pairing at a block end reports something else.
  const std::string snippets[] = {
      EncodeCp932(u"｛$x}"), "\x88\x9F{$y}", EncodeCp932(u"表{Topic}"), "\xED\x40", "a.GIF",
      "\x88\x88\x88{}\x88}"};
  // A run of 0x88 bytes pairs up from its start, so its length decides how the snippet is read:
  // after two bytes the snippet starts fresh, after three its first byte becomes the second half
  // of a character. That state has to be carried from one block to the next.
  const std::string fillers[] = {"a", "\x88", EncodeCp932(u"あ")};
  for (const std::string& snippet : snippets) {
    for (const std::string& filler : fillers) {
      // Offsets up to 139 move the snippet across the block ends at 64 and 128. With the two-byte
      // filler an odd offset is rounded up to the next even length.
      for (std::size_t offset = 0; offset < 140; ++offset) {
        std::string line;
        while (line.size() < offset) line += filler;
        // The filler added after the snippet brings the line to at least 150 bytes beyond the
        // offset, so the snippet is not merely handled as the short rest of a line.
        line += snippet;
        while (line.size() < offset + 150) line += filler;
        std::string want = line;
        LineFindings want_report = 0;
        PlainMigrateLine(want, want_report);
        std::string got;
        LineFindings got_report = 0;
        kormo::MigrateLineAppend(line, kormo::GifRule::kToBmp, got, got_report);
        ASSERT_EQ(got, kormo::ReplaceGifWithBmp(want)) << offset << " " << line;
        ASSERT_EQ(got_report, want_report) << offset << " " << line;
      }
    }
  }
}

// A whole text migrated line by line, each line's end found by the migration itself, and the
// text migrated whole in pieces cut anywhere, give the same as splitting the text first.
TEST(TextMigration, WalksATextAsItsLinesSplit) {
  std::mt19937 rng(5);
  const char* breaks[] = {"\r\n", "\r", "\n"};
  // Writes findings in the same "index:report|" form as the two loops below, so that one string
  // comparison covers the line numbers, the findings and their order.
  struct Reports : kormo::MigrationReport {
    void LineReport(std::size_t index, LineFindings report) override {
      text += std::to_string(index) + ":" + std::to_string(report) + "|";
    }
    std::string text;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t k = rng() % 8; k > 0; --k) {
      for (char c : RandomLine(rng, round % 3 == 0 ? 200 : 40)) {
        // RandomLine can itself contain line break bytes. They are dropped so that breaks come
        // only from the list above.
        if (c != '\r' && c != '\n') text += c;
      }
      // The last line goes without a break about half the time, which covers texts that end in the
      // middle of a line.
      if (k > 1 || rng() % 2 == 0) text += breaks[rng() % 3];
    }
    std::string want;
    std::string want_reports;
    LineFindings report = 0;
    std::size_t index = 0;
    // This is the expected result: split first, then migrate each line alone. A break of any of
    // the three kinds comes out as "\r\n", and a last line without one gains it.
    kormo::ForEachLine(text, [&](std::string_view line) {
      kormo::MigrateLineAppend(line, kormo::GifRule::kToBmp, want, report);
      want += "\r\n";
      if (report != 0) want_reports += std::to_string(index) + ":" + std::to_string(report) + "|";
      ++index;
    });
    SCOPED_TRACE(::testing::Message() << "round " << round);

    std::string got;
    std::string got_reports;
    index = 0;
    for (std::size_t i = 0; i < text.size(); ++index) {
      // The return value is the number of source bytes the line took, without its break. Stepping
      // over the break is left to the caller.
      i += kormo::MigrateFirstLineAppend(std::string_view(text).substr(i), kormo::GifRule::kToBmp,
                                         got, report);
      // "\r\n" has to be passed as one break; taken as two it would add an empty line and shift
      // the later line numbers. Both checks guard the end of the text, and a text that ends in a
      // break starts no further line.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      got += "\r\n";
      if (report != 0) got_reports += std::to_string(index) + ":" + std::to_string(report) + "|";
    }
    ASSERT_EQ(got, want);
    ASSERT_EQ(got_reports, want_reports);

    // In pieces: what a call leaves is given again with the next piece.
    kormo::TextMigration migration(kormo::GifRule::kToBmp);
    Reports reports;
    std::string whole;
    std::string pending;
    for (std::size_t i = 0; i < text.size();) {
      // Pieces of 1 to 90 bytes can end inside a line, between "\r" and "\n", or between the two
      // bytes of a character.
      const std::size_t piece = std::min<std::size_t>(rng() % 90 + 1, text.size() - i);
      pending.append(text, i, piece);
      i += piece;
      // Migrate returns how many bytes it has dealt with. Only those are removed, and the rest
      // stays in front of the next piece. The flag is true with the last piece, when no more bytes
      // can complete the line. Line numbers must run on through the whole text, because the
      // reports are compared with those of the split text.
      pending.erase(0, migration.Migrate(pending, i == text.size(), whole, reports));
    }
    ASSERT_EQ(whole, want);
    ASSERT_EQ(reports.text, want_reports);
  }
}

// The vector form of the block classes against the byte-by-byte one.
TEST(ClassifyBlock, AgreesWithTheBytewiseForm) {
  std::mt19937 rng(3);
  // Uniformly random bytes rarely hit a given class, so odd rounds draw from the bytes that
  // matter. Among them are the edges of the CP932 lead ranges 0x81 to 0x9F and 0xE0 to 0xFC, with
  // their neighbours 0x80, 0xA0 and 0xFD, where a range comparison off by one would show.
  const unsigned char picks[] = {'{',  '}',  '.',  '\r', '\n', 0x6F, 0x81, 0x87, 0xED, 0xEE,
                                 0xEF, 0xFA, 0xFC, 0xFD, 0x80, 0x9F, 0xA0, 0xE0, 0xDF, 'a'};
  for (int round = 0; round < 20000; ++round) {
    unsigned char block[64];
    for (unsigned char& b : block) {
      b = round % 2 == 0 ? static_cast<unsigned char>(rng()) : picks[rng() % std::size(picks)];
    }
    const kormo::BlockBits got = kormo::ClassifyBlock(block);
    const kormo::BlockBits want = kormo::ClassifyBlockBytewise(block);
    ASSERT_EQ(got.lead, want.lead);
    ASSERT_EQ(got.open, want.open);
    ASSERT_EQ(got.close, want.close);
    ASSERT_EQ(got.events, want.events);
    ASSERT_EQ(got.breaks, want.breaks);
    ASSERT_EQ(got.x6f, want.x6f);
    ASSERT_EQ(got.x81, want.x81);
  }
}

// The block scan's second-byte bits against the byte-by-byte rule: byte j is a second byte when
// byte j - 1 is a lead byte that is not one itself.
TEST(TrailBits, AgreesWithTheByteByByteRule) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 100000; ++round) {
    std::uint64_t lead = rng();
    if (round % 3 == 1) lead |= rng();  // long runs
    if (round % 3 == 2) lead &= rng();  // short runs
    const std::uint64_t carry_in = rng() & 1u;
    // With lead bits 0 to 2 set and no carry, byte 0 leads, byte 1 is its second byte, byte 2
    // leads again and byte 3 is second: bits 1 and 3. With a carry, byte 0 is already a second
    // byte, byte 1 leads and byte 2 is second: bits 0 and 2.
    std::uint64_t want = 0;
    bool second = carry_in != 0;
    for (int j = 0; j < 64; ++j) {
      if (second) want |= std::uint64_t{1} << j;
      second = ((lead >> j) & 1u) != 0 && !second;
    }
    std::uint64_t carry = carry_in;
    ASSERT_EQ(kormo::TrailBits(lead, carry), want) << std::hex << lead << " " << carry_in;
    // After 64 steps `second` describes the first byte of the following block, which is what the
    // carry has to hand over to the next call.
    ASSERT_EQ(carry, second ? 1u : 0u) << std::hex << lead << " " << carry_in;
  }
}

TEST(ConvertConditionLine, Cases) {
  struct Case {
    const char* name;
    std::u16string_view in;
    std::u16string_view out;
  };
  // Only lines of two or three fields that start with a quote are rewritten, and their last field
  // is not converted. Other lines stay as they are, even if they hold wildcards. A rewritten line
  // gets its separators normalized, so the blanks after a comma disappear. Quotes inside a field
  // are not doubled again: the field a"b is written as "a"b".
  const Case cases[] = {
      {"two fields", u"\"*hello?*\",\"reply\"", u"\".*hello..*\",\"reply\""},
      {"three fields, last kept", u"\"a*\",\"b?\",\"c*\"", u"\"a.*\",\"b.\",\"c*\""},
      {"blanks and a comma between", u"\"x y\",  \"z\"", u"\"x y\",\"z\""},
      {"quote ends a field early", u"\"ab\"cd", u"\"ab\",\"cd\""},
      {"doubled quote written back single", u"\"a\"\"b\",\"r\"\"s\"", u"\"a\"b\",\"r\"s\""},
      {"unquoted second field", u"\"a\",b c", u"\"a\",\"b\",\"c\""},
      {"empty middle field", u"\"a\",,\"c\"", u"\"a\",\"\",\"c\""},
      {"one field kept", u"\"a*\"", u"\"a*\""},
      {"trailing comma is no field", u"\"a*\",", u"\"a*\","},
      {"four fields kept", u"\"a\",\"b\",\"c\",\"d\"", u"\"a\",\"b\",\"c\",\"d\""},
      {"not quoted first", u"a*,b", u"a*,b"},
      {"blank before the quote", u" \"a*\",\"b\"", u" \"a*\",\"b\""},
      {"empty", u"", u""},
      {"quote closes before a letter", u"\"a*,\"b", u"\"a.*,\",\"b\""},
      {"unclosed quote runs to the end", u"\"a*,b", u"\"a*,b"},
      {"unclosed second field", u"\"a*\",\"b, c", u"\"a.*\",\"b, c\""},
      {"Japanese fields", u"\"表示*\",\"はい\"", u"\"表示.*\",\"はい\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string line(c.in);
    kormo::ConvertConditionLine(line);
    EXPECT_EQ(line, c.out);
  }
}

TEST(WildcardToRegex, Cases) {
  struct Case {
    const char* name;
    std::u16string_view in;
    std::u16string_view out;
  };
  // The order of the rules shows in two cases. "\(" gives "\\\(": the given backslash is doubled
  // and the parenthesis gets one of its own, which must not be doubled in turn. "[?]" has to be
  // recognized before the plain question mark, or it would end as "[.]"; a "[.]" already in the
  // source stays as it is.
  const Case cases[] = {
      {"backslash", u"a\\b", u"a\\\\b"},
      {"yen sign", u"￥", u"\\\\"},
      {"question mark", u"a?", u"a."},
      {"full-width question mark", u"？", u"."},
      {"bracketed question mark", u"[?]", u"\\?"},
      {"full-width bracketed question mark", u"［？］", u"\\?"},
      {"parentheses and plus", u"(a+b)", u"\\(a\\+b\\)"},
      {"full-width parentheses and plus", u"（ａ＋ｂ）", u"\\(ａ\\+ｂ\\)"},
      {"star", u"*a*", u".*a.*"},
      {"full-width star", u"＊", u".*"},
      {"question mark then star", u"?*", u"..*"},
      {"negated class", u"[!ab]", u"[^ab]"},
      {"full-width negated class", u"［！ab]", u"[^ab]"},
      {"dot and others pass", u".^$|{}[a]", u".^$|{}[a]"},
      {"empty", u"", u""},
      {"kanji with trail 0x5C", u"表", u"表"},
      {"bracketed dot the author wrote stays", u"a[.]b", u"a[.]b"},
      {"escaped character keeps one backslash", u"\\(", u"\\\\\\("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kormo::WildcardToRegex(c.in), c.out);
  }
}

TEST(SplitCommaText, Cases) {
  using Fields = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    Fields fields;
  };
  // A comma ends the field before it, so ",a" starts with an empty field while "a," has just one.
  // In "a\x85,b" the comma still separates, because 0x2C cannot be a second byte in CP932; "|" and
  // the backslash can. The control byte literals are written in parts since a hex escape would
  // otherwise also read the following "a" or "b" as digits.
  const Case cases[] = {
      {"empty middle field", "a,,b", {"a", "", "b"}},
      {"trailing comma", "a,", {"a"}},
      {"quoted with blank", "\"x y\", \"z\"", {"x y", "z"}},
      {"quote ends the field", "\"ab\"cd", {"ab", "cd"}},
      {"doubled quotes", "\"a\"\"b\"\"\"", {"a\"b\""}},
      {"blanks separate", "a b\tc", {"a", "b", "c"}},
      {"control bytes are blanks",
       "\x01"
       "a\x1F,\x02"
       "b",
       {"a", "b"}},
      {"empty quoted field", "\"\",x", {"", "x"}},
      {"leading comma", ",a", {"", "a"}},
      {"only blanks", " \t ", {}},
      {"empty", "", {}},
      {"unclosed quote", "\"ab,c", {"ab,c"}},
      {"double-byte stepped whole", "\x95\\,\x83|", {"\x95\\", "\x83|"}},
      {"lead byte before a comma", "a\x85,b", {"a\x85", "b"}},
      {"quoted double-byte", "\"\x82\xA0\",x", {"\x82\xA0", "x"}},
      {"blank then comma", "a ,b", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kormo::SplitCommaText(c.text), c.fields);
  }
}

TEST(BracesUnbalanced, Cases) {
  struct Case {
    const char* name;
    std::string line;
    bool unbalanced;
  };
  // Only the totals count, not the order, so "}{" is balanced. In "{\x85}}" the first closing
  // brace belongs to 0x85 and the second one closes the pair.
  const Case cases[] = {
      {"empty", "", false},
      {"pair", "{a}", false},
      {"reversed", "}{", false},
      {"open", "{{}", true},
      {"close", "}", true},
      {"trail byte {", "\x83{", false},
      {"trail byte } beside a brace", "{\x83}", true},
      {"undefined pair with trail }", "{\x85}}", false},
      {"full-width braces", "\x81o\x81p", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kormo::BracesUnbalanced(c.line), c.unbalanced);
  }
}

TEST(BracesUnbalanced, CountsTheBracesOfTheWideText) {
  std::mt19937 rng(7);
  const unsigned char bytes[] = {'{', '}', 'a', 0x81, 0x85, 0x95, 0xE0, 0xFC, 0x7B, 0x40, 0xFD};
  for (int round = 0; round < 20000; ++round) {
    std::string line(rng() % 10, ' ');
    for (char& c : line) c = static_cast<char>(bytes[rng() % std::size(bytes)]);
    long depth = 0;
    // The decoded text decides which bytes are braces: a brace taken as a second byte does not
    // appear as one here, and full-width braces are different characters.
    for (char16_t c : DecodeCp932(line)) depth += (c == u'{') - (c == u'}');
    ASSERT_EQ(kormo::BracesUnbalanced(line), depth != 0) << "round " << round;
  }
}

TEST(ReplaceGifWithBmp, Cases) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The search can work on bytes: "." is 0x2E, below the range of second bytes, so a dot is a
  // character of its own even after a lone lead byte. Letter case is ignored but width is not,
  // unlike in the tag rules. Both extensions have four bytes, so the length stays the same.
  const Case cases[] = {
      {"upper case", "face.GIF", "face.bmp"},
      {"mixed case, twice", "a.Gif b.gIf", "a.bmp b.bmp"},
      {"at the start", ".gif", ".bmp"},
      {"cut short", "a.gi", "a.gi"},
      {"other extension", "a.png", "a.png"},
      {"after a double-byte character", "\x8a\xe7.gif", "\x8a\xe7.bmp"},
      {"after a lone lead byte", "\x85.gif", "\x85.bmp"},
      {"trail byte in the way", "\x83g.gif", "\x83g.bmp"},
      {"full-width letters stay", "\x81\x44\x82\x87\x82\x89\x82\x86",
       "\x81\x44\x82\x87\x82\x89\x82\x86"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kormo::ReplaceGifWithBmp(c.in), c.out);
    // The in-place form is held to the same table, so the two cannot drift apart on these cases.
    std::string in_place = c.in;
    kormo::ReplaceGifWithBmpInPlace(in_place);
    EXPECT_EQ(in_place, c.out);
  }
}

}  // namespace
