/*
 * Follows one 2.00 base file through its life: Lines200 supplies its lines, ReadBase200 turns them
 * into a Base200, and Base210Lines lays that out as alternating key and value lines. IsBase210 and
 * FindKey210 are then tried on such 2.10 lines and on damaged forms of them. Japanese text goes
 * through EncodeCp932 first, since names and keys are held and compared here as cp932 bytes.
 */
#include "character/base_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp932.h"

namespace kormo {
namespace {

// Eleven lines whose position alone gives their meaning: header, name, folder, seven data names,
// bitmap. The spaces around the name and the backslash after the folder are there so that the
// first test can see both stripped.
std::vector<std::string> Lines200() {
  return {"any header", EncodeCp932(u"  ひなた  "),
          "Hinata\\",   "talk.txt",
          "greet.txt",  "time.txt",
          "event.txt",  "word.txt",
          "reply.txt",  "learn.txt",
          "hinata.GIF"};
}

TEST(ReadBase200, TakesTheFixedLines) {
  const std::optional<Base200> base = ReadBase200(Lines200());
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(base->name, EncodeCp932(u"ひなた"));
  EXPECT_EQ(base->folder, "Hinata");
  EXPECT_EQ(base->data_names[0], "talk.txt");
  // Index 6 is the last of the seven data names, taken from the tenth line.
  EXPECT_EQ(base->data_names[6], "learn.txt");
  EXPECT_EQ(base->bitmap, "hinata.GIF");
  EXPECT_FALSE(base->balloon);

  // Ten lines, with the bitmap missing, are one too few: the read gives no value at all rather
  // than a Base200 with a gap.
  std::vector<std::string> short_by_one = Lines200();
  short_by_one.pop_back();
  EXPECT_FALSE(ReadBase200(short_by_one).has_value());
}

TEST(ReadBase200, SeesBalloonSettingsOnlyWhenAllThreeLinesHoldSomething) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool balloon;
  };
  const Case cases[] = {{"none", {}, false},
                        {"two lines", {"a", "b"}, false},
                        {"one empty", {"a", "", "c"}, false},
                        {"all three", {"a", "b", "c"}, true},
                        {"and more", {"a", "b", "c", ""}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = Lines200();
    lines.insert(lines.end(), c.extra.begin(), c.extra.end());
    // The dereference needs a value, which the eleven fixed lines provide in every case.
    EXPECT_EQ(ReadBase200(lines)->balloon, c.balloon);
  }
}

TEST(Base210Lines, WritesTheKeysInTheirOrderWithKmdNames) {
  Base200 base = *ReadBase200(Lines200());
  base.data_names[1] = "sub\\greet";  // no extension: one is added
  // Twelve pairs make 24 lines. A .txt ending becomes .kmd, a name without an ending gains one,
  // and a subfolder stays in front. The value of transparentbitmap has no line in the 2.00 text.
  const std::vector<std::string> expected = {"version",
                                             "210",
                                             "name",
                                             EncodeCp932(u"ひなた"),
                                             "folder",
                                             "Hinata",
                                             "defaultbitmap",
                                             "hinata.GIF",
                                             "transparentbitmap",
                                             "false",
                                             "data02",
                                             "talk.kmd",
                                             "dataa1",
                                             "sub\\greet.kmd",
                                             "dataa2",
                                             "time.kmd",
                                             "datab1",
                                             "event.kmd",
                                             "datab2",
                                             "word.kmd",
                                             "datac1",
                                             "reply.kmd",
                                             "datac2",
                                             "learn.kmd"};
  EXPECT_EQ(Base210Lines(base), expected);
  EXPECT_EQ(expected.size(), kBaseLines210);
}

TEST(IsBase210, TellsTheTwoLayoutsApart) {
  const std::vector<std::string> written = Base210Lines(*ReadBase200(Lines200()));
  // Dropping the first pair, "version" and "210", leaves "name" as the first line.
  std::vector<std::string> without_version(written.begin() + 2, written.end());
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool is_210;
  };
  // A first line of "version" is enough, whatever its letter case, trailing space or value.
  // Without it other keys must be found on the key lines: name, folder and data02 together pass,
  // name and folder alone do not.
  const Case cases[] = {
      {"as Convert writes it", written, true},
      {"version in capitals", {"VERSION ", "200"}, true},
      {"version alone", {"version"}, true},
      {"its first key lost", without_version, true},
      {"full-width keys",
       {"x", "", EncodeCp932(u"ｎａｍｅ"), "", EncodeCp932(u"ｆｏｌｄｅｒ"), "", "data02", ""},
       true},
      {"a 2.00 base file", Lines200(), false},
      {"two keys only", {"x", "", "name", "", "folder", ""}, false},
      {"empty", {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBase210(c.lines), c.is_210);
  }
}

TEST(FindKey210, FindsAKeyAndOneMeantInFullWidth) {
  // The data keys run data02, dataa1, dataa2, datab1, so datab1 is 3 after the first.
  EXPECT_EQ(FindKey210("datab1").index, kFirstDataKey + 3);
  EXPECT_FALSE(FindKey210("datab1").full_width);
  const KeyOnLine full = FindKey210(EncodeCp932(u"ｄａｔａａ１"));
  EXPECT_EQ(full.index, kFirstDataKey + 1);
  EXPECT_TRUE(full.full_width);
  EXPECT_EQ(FindKey210("DATAA1").index, kKeys210.size());  // letter case counts
  // A key is matched whole, so the beginning of "transparentbitmap" is a miss. A miss gives
  // kKeys210.size(), one past the last key, which must be ruled out before the index is used.
  EXPECT_EQ(FindKey210("transparent").index, kKeys210.size());
}

}  // namespace
}  // namespace kormo
