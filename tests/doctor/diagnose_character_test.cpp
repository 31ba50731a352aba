// The diagnosis of whole characters written into temporary folders: a clean character gives no
// finding, each planted problem gives exactly its finding, and Convert's output diagnoses clean.
#include "doctor/diagnose_character.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "converter/convert_command.h"
#include "fake_convert_port.h"
#include "fixtures.h"
#include "temp_dir.h"
#include "text/cp932.h"
#include "text/file_error.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::kormo::testing::ReadRaw;
using ::kormo::testing::TempDir;
using ::kormo::testing::WriteRaw;

// Builds a small character in memory as a map of path to raw bytes, plants a problem in it, writes
// it to a temporary folder, diagnoses it there and compares the findings as short strings.
// Clean210 and Clean200 give the starting maps, SetLine, AddLine and the cases' lambdas change
// them, and Write puts the result on disk. Brief keeps the order of the findings, so the expected
// lists check order as well as content. The line numbers in those lists rest on the exact lines of
// the clean maps: changing a clean map shifts them.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

using kormo::testing::Cp932;

// A character as files below its folder: relative path -> bytes. A value of "<dir>" is a folder.
using Files = std::map<std::string, std::string>;

// Keys stand on the odd lines and their values on the even ones, 24 lines in all. The cases below
// count on these places: 6 is the folder, 8 the default image, 10 transparentbitmap's value, 12
// the file of data02, 14 that of dataa1 and 24 that of datac2.
std::vector<std::string> Base210Lines() {
  return {"version",       "210",      "name",
          "Alice",         "folder",   "Chara",
          "defaultbitmap", "face.bmp", "transparentbitmap",
          "false",         "data02",   "d02.kmd",
          "dataa1",        "da1.kmd",  "dataa2",
          "da2.kmd",       "datab1",   "db1.kmd",
          "datab2",        "db2.kmd",  "datac1",
          "dc1.kmd",       "datac2",   "dc2.kmd"};
}

// A 2.10 character with no problem at all: base file "alice.kmc", data files in "Chara".
Files Clean210() {
  Files files;
  files["alice.kmc"] = Crlf(Base210Lines());
  // The lines hold correct 2.10 forms of what the planted cases get wrong: escaped parentheses and
  // plus, a [^ab] negation, {$:name}, {RandomB:...} and {...}. A check that is too eager fails on
  // the clean character first.
  files["Chara/d02.kmd"] =
      Crlf({Cp932(u"\\0こんにちは、{$:name}さん。\\e"), "\".*hello..*\",\"\\0hi\\e\"",
            "\"\\(a\\+b\\)\",\"[^ab]c\",\"{RandomB:x|y}\"", "{SoundS:ding.wav}{...}{RandomV:1|2}"});
  for (const char* name : {"da1", "da2", "db1", "db2", "dc1", "dc2"}) {
    files[std::string("Chara/") + name + ".kmd"] = Crlf({"\\0line\\e", "face.bmp"});
  }
  return files;
}

// A 2.00 character: base file "alice.txt", data files in "Chara".
Files Clean200() {
  Files files;
  files["alice.txt"] = Crlf({"Kormo 2.00", " Alice ", "Chara\\", "d02.txt", "da1.txt", "da2.txt",
                             "db1.txt", "db2.txt", "dc1.txt", "dc2.txt", "face.gif"});
  // The same characters mean other things here than in 2.10: * and ? are wildcards, [!ab] is a
  // negation and (a+b) needs no escapes. The tags have no colon after their names.
  files["Chara/d02.txt"] = Crlf({Cp932(u"\\0こんにちは、{$name}さん。\\e"),
                                 "\"*hello?*\",\"\\0hi\\e\"", "\"(a+b)\",\"[!ab]c\",\"r\"",
                                 "{SSound:ding.wav}{RandomBx|y}" + Cp932(u"{…}") + "face.gif"});
  for (const char* name : {"da1", "da2", "db1", "db2", "dc1", "dc2"}) {
    files[std::string("Chara/") + name + ".txt"] = Crlf({"\\0line\\e"});
  }
  return files;
}

void Write(const fs::path& root, const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (bytes == "<dir>") {
      fs::create_directories(root / name);
    } else {
      // Nothing here creates the folder "Chara" for the data files, so WriteRaw has to make the
      // parents of the path it is given.
      WriteRaw(root / name, bytes);
    }
  }
}

// Findings as "FILE:LINE:SEVERITY:CODE", FILE relative to `root`, LINE "-" for the whole file.
std::vector<std::string> Brief(const Diagnosis& d, const fs::path& root) {
  // Indexed by the numeric value of Severity, so the order must follow the enumerators: error 0,
  // warning 1, note 2.
  static const char* const kSeverity[] = {"error", "warning", "note"};
  std::vector<std::string> out;
  for (const Finding& f : d.findings) {
    // A merged finding appears once, with its first line; more_lines is not shown. Tests that care
    // about the other lines must look at the Finding itself.
    out.push_back(f.path.lexically_relative(root).generic_string() + ":" +
                  (f.line ? std::to_string(*f.line) : "-") + ":" +
                  kSeverity[static_cast<int>(f.severity)] + ":" + f.code);
  }
  return out;
}

// Replaces the 1-based line `line` of a CR LF file.
void SetLine(Files& files, const std::string& name, std::size_t line, const std::string& text) {
  std::string& bytes = files[name];
  std::size_t start = 0;
  for (std::size_t i = 1; i < line; ++i) start = bytes.find("\r\n", start) + 2;
  const std::size_t end = bytes.find("\r\n", start);
  bytes.replace(start, end - start, text);
}

// Appends raw bytes, so Japanese text must already be in Cp932 and the file must end with a line
// break, or the text joins the last line. On the 24 lines of the 2.10 base file the first added
// line is 25.
void AddLine(Files& files, const std::string& name, const std::string& text) {
  files[name] += text + "\r\n";
}

TEST(DiagnoseCharacter, CleanCharactersGiveNoFinding) {
  using V = std::vector<std::string>;
  for (const auto& [base, files, expected] :
       {std::tuple{"alice.kmc", Clean210(), V{}},
        std::tuple{"alice.txt", Clean200(), V{"alice.txt:-:note:layout-200"}}}) {
    SCOPED_TRACE(base);
    TempDir dir;
    Write(dir.path(), files);
    std::vector<std::string> progress;
    // The callback records the calls as text, which checks their number, order and total at once:
    // the total is already 8 at the first call, for both layouts.
    const Diagnosis d = DiagnoseCharacter(dir / base, [&](std::size_t done, std::size_t total) {
      progress.push_back(std::to_string(done) + "/" + std::to_string(total));
    });
    EXPECT_EQ(Brief(d, dir.path()), expected);
    EXPECT_EQ(d.Count(Severity::kError) + d.Count(Severity::kWarning), 0u);
    // the base file, then each of the seven data files
    EXPECT_EQ(progress,
              (std::vector<std::string>{"1/8", "2/8", "3/8", "4/8", "5/8", "6/8", "7/8", "8/8"}));
  }
}

// A clean character (2.10 unless `base` is the 2.00 base file) with one problem planted, and the
// findings it must give, in brief.
struct PlantedCase {
  const char* name;
  // Changes the clean files in memory, before anything is written.
  std::function<void(Files&)> plant;
  // The whole list in the diagnosis's own order; an empty list means that the planted text must
  // pass.
  std::vector<std::string> expected;
  // Chooses both the clean character to start from and the file to diagnose. It stands last with a
  // default, so that the 2.10 cases can leave it out of their braces.
  const char* base = "alice.kmc";
};

// A case's plant: `text` as a line added to the end of a data file.
std::function<void(Files&)> DataLine(const std::string& text) {
  // Captures the text by copy, because the function runs later, when the argument no longer
  // exists.
  return [text](Files& f) { AddLine(f, "Chara/da1.kmd", text); };
}

// Every case gets a fresh folder and a fresh clean character, so no plant can affect the next
// case.
void ExpectFindings(const PlantedCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  // The comparison goes through std::string, since comparing the two const char* values would
  // compare addresses.
  Files files = std::string(c.base) == "alice.txt" ? Clean200() : Clean210();
  c.plant(files);
  Write(dir.path(), files);
  EXPECT_EQ(Brief(DiagnoseCharacter(dir / c.base), dir.path()), c.expected);
}

// Besides the planted faults, the table holds limits of the checks. Text after a NUL or in an
// enciphered file is not diagnosed, so the "{{{" there adds no braces finding. An open parenthesis
// in the last field of a condition passes, while the same one in an earlier field is an error.
TEST(DiagnoseCharacter, EachPlantedProblemGivesItsFinding) {
  const auto data = DataLine;
  const PlantedCase cases[] = {
      // The 2.10 base file.
      {"pair missing",
       [](Files& f) {
         std::vector<std::string> lines = Base210Lines();
         // Cuts the last pair, datac2 and its file name. No line is left to point at, so the
         // finding is for the whole file.
         lines.resize(22);
         f["alice.kmc"] = Crlf(lines);
       },
       {"alice.kmc:-:error:base-key-missing"}},
      {"unknown key",
       [](Files& f) { SetLine(f, "alice.kmc", 9, "transparent"); },
       {"alice.kmc:-:error:base-key-missing", "alice.kmc:9:error:base-key-unknown"}},
      {"keys out of order",
       [](Files& f) {
         SetLine(f, "alice.kmc", 3, "folder");
         SetLine(f, "alice.kmc", 4, "Chara");
         SetLine(f, "alice.kmc", 5, "name");
         SetLine(f, "alice.kmc", 6, "Alice");
       },
       {"alice.kmc:5:error:base-key-order"}},
      {"key twice",
       [](Files& f) {
         AddLine(f, "alice.kmc", "name");
         AddLine(f, "alice.kmc", "Bob");
       },
       {"alice.kmc:25:error:base-key-twice"}},
      {"version not 210",
       [](Files& f) { SetLine(f, "alice.kmc", 2, "200"); },
       {"alice.kmc:2:error:base-version"}},
      // The 2.00 base file.
      {"2.00 base too short",
       [](Files& f) {
         // The missing file names are covered by the one error for the whole file; no data file
         // gets a finding of its own.
         f["alice.txt"] = Crlf({"Kormo 2.00", "Alice", "Chara"});
       },
       {"alice.txt:-:note:layout-200", "alice.txt:-:error:base-too-short"},
       "alice.txt"},
      // The data files named by the base file.
      {"data file missing",
       [](Files& f) { f.erase("Chara/d02.kmd"); },
       {"alice.kmc:12:error:data-missing"}},
      {"data file a folder",
       [](Files& f) { f["Chara/d02.kmd"] = "<dir>"; },
       {"alice.kmc:12:error:data-not-regular"}},
      {"name leaves the folder",
       [](Files& f) { SetLine(f, "alice.kmc", 12, "..\\..\\d02.kmd"); },
       {"alice.kmc:12:error:name-escapes"}},
      {"folder leaves",
       [](Files& f) { SetLine(f, "alice.kmc", 6, "..\\Chara"); },
       {"alice.kmc:6:error:name-escapes"}},
      {"name empty",
       [](Files& f) { SetLine(f, "alice.kmc", 12, ""); },
       {"alice.kmc:12:error:data-name-empty"}},
      {"name in another case",
       [](Files& f) {
         // Both the stem and the extension change case on disk while the base file still says
         // d02.kmd. The finding is a warning, as one file still matches when case is ignored.
         f["Chara/D02.KMD"] = f["Chara/d02.kmd"];
         f.erase("Chara/d02.kmd");
       },
       {"alice.kmc:12:warning:name-case"}},
      {"name in another full-width case",
       [](Files& f) {
         // The base file has a full-width small d and the disk a full-width capital one, so the
         // comparison must fold full-width letters too, not just ASCII. The map's names are UTF-8,
         // while the base file's text is Cp932.
         SetLine(f, "alice.kmc", 12, Cp932(u"ｄ02.kmd"));
         f["Chara/Ｄ02.kmd"] = f["Chara/d02.kmd"];
         f.erase("Chara/d02.kmd");
       },
       {"alice.kmc:12:warning:name-case"}},
      {"name in two other cases",
       [](Files& f) {
         // Two files match and neither is spelt as the base file says, so there is no single
         // answer and the warning becomes an error. The case needs a file system that tells upper
         // from lower case, or the two would be one file.
         f["Chara/D02.kmd"] = f["Chara/d02.kmd"];
         f["Chara/d02.KMD"] = f["Chara/d02.kmd"];
         f.erase("Chara/d02.kmd");
       },
       {"alice.kmc:12:error:name-case-several"}},
      {"folder in another case",
       [](Files& f) {
         Files moved;
         for (auto& [name, bytes] : f) {
           // Moves the files to "chara/"; substr(6) cuts off the six bytes of "Chara/".
           moved[name.rfind("Chara/", 0) == 0 ? "chara/" + name.substr(6) : name] = bytes;
         }
         f = moved;
         SetLine(f, "alice.kmc", 14, "DA1.kmd");
       },
       // One finding for the folder; the data files in it are looked up as spelt.
       {"alice.kmc:6:warning:folder-case", "alice.kmc:14:warning:name-case"}},
      {"base file first, then the data files",
       [](Files& f) {
         // The brace is in the file of dataa1 and the missing file belongs to datac2, a later key.
         // The missing file still comes first, as the findings of the base file go before those of
         // the data files.
         AddLine(f, "Chara/da1.kmd", "{");
         f.erase("Chara/dc2.kmd");
       },
       {"alice.kmc:24:error:data-missing", "Chara/da1.kmd:3:error:braces"}},
      {"two keys, one file",
       [](Files& f) { SetLine(f, "alice.kmc", 14, "D02.kmd"); },
       {"alice.kmc:14:warning:data-shared"}},
      {"two keys, one file in full width",
       [](Files& f) {
         // The two names differ just in the case of a full-width letter, so they count as one
         // file. The finding is on the second key that names it.
         SetLine(f, "alice.kmc", 12, Cp932(u"ａ.kmd"));
         SetLine(f, "alice.kmc", 14, Cp932(u"Ａ.kmd"));
         f["Chara/ａ.kmd"] = f["Chara/d02.kmd"];
       },
       {"alice.kmc:14:warning:data-shared"}},
      {"two names that differ in a trail byte",  // 0x8341 and 0x8361: no letters
       [](Files& f) {
         // The trail bytes 0x41 and 0x61 are "A" and "a" in ASCII. Folding case byte by byte would
         // make these two names one and report data-shared; folding must go by whole characters.
         SetLine(f, "alice.kmc", 12, Cp932(u"ア.kmd"));
         SetLine(f, "alice.kmc", 14, Cp932(u"ヂ.kmd"));
         f["Chara/ア.kmd"] = f["Chara/d02.kmd"];
         f["Chara/ヂ.kmd"] = f["Chara/da1.kmd"];
       },
       {}},
      // Lines of a data file.
      {"unbalanced braces", data("\\0{$:name\\e"), {"Chara/da1.kmd:3:error:braces"}},
      {"abolished tag", data("{AutoStudy}"), {"Chara/da1.kmd:3:error:abolished-tag"}},
      {"abolished tag, full width",
       data(Cp932(u"｛ＴＯＰＩＣ｝")),
       {"Chara/da1.kmd:3:error:abolished-tag"}},
      {"changed tag", data("{like:x}"), {"Chara/da1.kmd:3:warning:changed-tag"}},
      {"2.00 name tag", data("{$name}"), {"Chara/da1.kmd:3:error:old-syntax"}},
      {"2.00 name tag, full width",
       data(Cp932(u"｛＄ｎａｍｅ｝")),
       {"Chara/da1.kmd:3:error:old-syntax"}},
      {"2.00 name tag after a 2.10 one", data("{$:a}{$b}"), {"Chara/da1.kmd:3:error:old-syntax"}},
      {"2.00 sound tag", data("{ssound:a.wav}"), {"Chara/da1.kmd:3:error:old-syntax"}},
      {"2.00 RandomB", data("{RandomBa|b}"), {"Chara/da1.kmd:3:error:old-syntax"}},
      {"2.00 RandomV", data("{randomv1|2}"), {"Chara/da1.kmd:3:error:old-syntax"}},
      {"2.00 ellipsis", data(Cp932(u"{…}")), {"Chara/da1.kmd:3:error:old-syntax"}},
      {"condition of four fields",
       data("\"a\",\"b\",\"c\",\"d\""),
       {"Chara/da1.kmd:3:error:condition-fields"}},
      {"condition of one field", data("\"a\""), {"Chara/da1.kmd:3:error:condition-fields"}},
      {"pattern paren", data("\"(abc\",\"r\""), {"Chara/da1.kmd:3:error:regex-paren"}},
      {"pattern bracket", data("\"a\",\"[abc\",\"r\""), {"Chara/da1.kmd:3:error:regex-bracket"}},
      {"pattern quantifier", data("\"+abc\",\"r\""), {"Chara/da1.kmd:3:error:regex-quantifier"}},
      {"pattern backslash", data("\"abc\\\",\"r\""), {"Chara/da1.kmd:3:error:regex-backslash"}},
      {"last field is no pattern", data("\"a\",\"(\""), {}},
      {"wildcard negation", data("\"[!a]b\",\"r\""), {"Chara/da1.kmd:3:warning:wildcard-negation"}},
      {"wildcard star", data("\"*abc\",\"r\""), {"Chara/da1.kmd:3:error:wildcard-star"}},
      {"gif name", data("\\0{face.GIF}\\e"), {"Chara/da1.kmd:3:warning:gif"}},
      {"lone lead byte", data("ab\x81 c"), {"Chara/da1.kmd:3:error:cp932"}},
      {"undefined pair", data("ab\x85\x40"), {"Chara/da1.kmd:3:error:cp932"}},
      {"NUL",
       [](Files& f) { f["Chara/da1.kmd"] = "ok\r\nab\0{cd\r\n{{{\r\n"s; },
       {"Chara/da1.kmd:2:error:nul"}},
      {"NUL on a line of its own",
       [](Files& f) { f["Chara/da1.kmd"] = "ok\r\n\0"s; },
       {"Chara/da1.kmd:2:error:nul"}},
      // Whole data files.
      {"enciphered",
       [](Files& f) { f["Chara/da1.kmd"] = "encryptedXYZ\r\n{{{\r\n"; },
       {"Chara/da1.kmd:-:note:encrypted"}},
      {"empty", [](Files& f) { f["Chara/da1.kmd"] = ""; }, {"Chara/da1.kmd:-:warning:data-empty"}},
      {"LF breaks",
       [](Files& f) { f["Chara/da1.kmd"] = "a\nb\r\nc\rd"; },
       {"Chara/da1.kmd:1:note:line-breaks"}},
      // The 2.00 syntax is right in a 2.00 character; its patterns are wildcards.
      {"2.00 braces",
       [](Files& f) { AddLine(f, "Chara/da1.txt", "{a"); },
       {"alice.txt:-:note:layout-200", "Chara/da1.txt:2:error:braces"},
       "alice.txt"},
  };
  for (const PlantedCase& c : cases) ExpectFindings(c);
}

// Each case a wrong verdict or a miss of the earlier diagnosis: the finding names the cause, once,
// on a line of the file, and nothing follows from it.
TEST(DiagnoseCharacter, NamesTheCauseOnce) {
  const auto data = DataLine;
  // Like DataLine, but replaces a line of the 2.10 base file, so the other line numbers stay as
  // they are.
  const auto base_line = [](std::size_t line, const std::string& text) {
    return [line, text](Files& f) { SetLine(f, "alice.kmc", line, text); };
  };
  const PlantedCase cases[] = {
      {"migrated twice",
       data("{$::name}{RandomB::a|b}{RandomV::1|2}"),
       {"Chara/da1.kmd:3:error:double-colon", "Chara/da1.kmd:3:error:double-colon",
        "Chara/da1.kmd:3:error:double-colon"}},
      {"a plain first line that starts with encrypted",
       [](Files& f) {
         f["Chara/da1.kmd"] =
             Crlf({Cp932(u"encryptedな気分です。"), "a", "b", "c", "d", "e", "{f", "g"});
       },
       {"Chara/da1.kmd:1:warning:encrypted-lookalike", "Chara/da1.kmd:7:error:braces"}},
      {"folder missing",
       [](Files& f) {
         // Without its files the folder is never created. The one finding for it stands in for
         // seven missing data files.
         Files kept;
         for (auto& [name, bytes] : f) {
           if (name.rfind("Chara/", 0) != 0) kept[name] = bytes;
         }
         f = kept;
       },
       {"alice.kmc:6:error:folder-missing"}},
      {"a key without its value on the last line",
       [](Files& f) {
         std::vector<std::string> lines = Base210Lines();
         lines.pop_back();
         f["alice.kmc"] = Crlf(lines);
       },
       {"alice.kmc:23:error:base-value-missing"}},
      {"NUL in the base file",
       [](Files& f) { f["alice.kmc"].insert(f["alice.kmc"].find("Chara") + 5, 1, '\0'); },
       {"alice.kmc:6:error:nul"}},
      {"2.00 base file named .kmc",
       [](Files& f) {
         const Files old = Clean200();
         // Throws away the 2.10 files it was given. The layout is told from the content, not from
         // the extension, and the warning about the name takes the place of the usual layout note.
         f = old;
         f["alice.kmc"] = f["alice.txt"];
         f.erase("alice.txt");
       },
       {"alice.kmc:-:warning:layout-200-kmc"}},
      {"2.00 topic tag is left to the author, no error",
       [](Files& f) { AddLine(f, "Chara/da1.txt", "{Topic}"); },
       {"alice.txt:-:note:layout-200", "Chara/da1.txt:2:warning:abolished-tag"},
       "alice.txt"},
      {"2.00 line already in the 2.10 form",
       [](Files& f) { AddLine(f, "Chara/da1.txt", "{$:name}"); },
       {"alice.txt:-:note:layout-200", "Chara/da1.txt:2:error:double-colon"},
       "alice.txt"},
      {"misspelt tags",
       data("{RandmB:a|b}{SoundZ:x.wav}{RnadomV:1|2}"),
       {"Chara/da1.kmd:3:warning:unknown-tag", "Chara/da1.kmd:3:warning:unknown-tag",
        "Chara/da1.kmd:3:warning:unknown-tag"}},
      {"a known tag in another case is no misspelling", data("{randomb:a|b}{SOUNDS:x.wav}"), {}},
      {"} before {", data("}a{"), {"Chara/da1.kmd:3:error:brace-order"}},
      {"backwards quantifier", data("\"x{2,1}\",\"r\""), {"Chara/da1.kmd:3:error:regex-range"}},
      {"defaultbitmap gif", base_line(8, "face.gif"), {"alice.kmc:8:warning:base-gif"}},
      {"transparentbitmap neither", base_line(10, "yes"), {"alice.kmc:10:error:base-transparent"}},
      {"a name that is not Shift_JIS",
       base_line(4, "\x85\x40"),
       {"alice.kmc:4:error:name-encoding"}},
      {"a base file saved as UTF-8", base_line(4, "ひなた"), {"alice.kmc:4:error:utf8"}},
      {"a data file saved as UTF-8",
       [](Files& f) {
         f["Chara/da1.kmd"] = Crlf({"\\0ok", "{あ}", "こんにちは"});
       },
       {"Chara/da1.kmd:2:error:utf8"}},
      {"BOM in the base file",
       [](Files& f) { f["alice.kmc"] = "\xEF\xBB\xBF" + f["alice.kmc"]; },
       {"alice.kmc:1:error:bom"}},
      {"BOM in a data file",
       [](Files& f) { f["Chara/da1.kmd"] = "\xEF\xBB\xBF" + f["Chara/da1.kmd"]; },
       {"Chara/da1.kmd:1:error:bom"}},
      {"trailing blank in a name",
       base_line(12, "d02.kmd "),
       {"alice.kmc:12:warning:name-trailing-blank"}},
      {"full-width key",
       base_line(13, Cp932(u"ｄａｔａａ１")),
       {"alice.kmc:13:error:base-key-fullwidth"}},
  };
  for (const PlantedCase& c : cases) ExpectFindings(c);
}

// What Convert's plan refuses for a 2.00 character written beside its base file, each found by
// Convert's own dry run and named where the base file names the file.
TEST(DiagnoseCharacter, ReportsWhatConvertWouldRefuse) {
  // A second temporary folder, so that links into it really leave the character's folder. It must
  // outlive the cases, whose lambdas hold it by reference.
  TempDir outside;
  WriteRaw(outside / "secret.txt", "\\0secret\\e\r\n");
  WriteRaw(outside / "victim", "keep me\r\n");
  struct Case {
    const char* name;
    std::function<void(Files&)> plant;
    // Runs after the files are written, for what the map of bytes cannot express, namely symbolic
    // links.
    std::function<void(const fs::path&)> plant_on_disk;
    std::vector<std::string> expected;
  };
  // An empty std::function would throw when called, so cases without a link pass a function that
  // does nothing.
  const auto none = [](const fs::path&) {};
  const auto link = [&outside](const char* at, const char* to) {
    return [&outside, at, to](const fs::path& root) {
      // Creating a link fails where a file already exists. Removing a path that does not exist is
      // no error, which the case of da1.kmd relies on.
      fs::remove(root / at);
      fs::create_symlink(outside / to, root / at);
    };
  };
  const Case cases[] = {
      {"a data file linked outside the folder",
       [](Files&) {},
       link("Chara/da1.txt", "secret.txt"),
       {"alice.txt:-:note:layout-200", "alice.txt:5:error:data-link-outside"}},
      {"two names, one .kmd",
       [](Files& f) {
         SetLine(f, "alice.txt", 6, "da1.dat");
         f["Chara/da1.dat"] = Crlf({"x"});
       },
       none,
       {"alice.txt:-:note:layout-200", "alice.txt:6:warning:convert-refused"}},
      {"a data file named as its output",
       [](Files& f) {
         // The source already has the name its output would get, so converting beside the base
         // file would write over it.
         SetLine(f, "alice.txt", 5, "da1.kmd");
         f["Chara/da1.kmd"] = Crlf({"x"});
       },
       none,
       {"alice.txt:-:note:layout-200", "alice.txt:5:warning:convert-refused"}},
      {"a data folder named like the .kmc",
       [](Files& f) {
         Files moved;
         for (auto& [name, bytes] : f) {
           moved[name.starts_with("Chara/") ? "alice.kmc/" + name.substr(6) : name] = bytes;
         }
         f = moved;
         // The folder now has the name of the new base file, alice.kmc. The clash concerns the
         // base file's own output, so the finding has no line.
         SetLine(f, "alice.txt", 3, "alice.kmc\\");
       },
       none,
       {"alice.txt:-:note:layout-200", "alice.txt:-:warning:convert-refused"}},
      {"a link at an output name",
       [](Files&) {},
       link("Chara/da1.kmd", "victim"),
       {"alice.txt:-:note:layout-200", "alice.txt:5:warning:convert-refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files files = Clean200();
    c.plant(files);
    Write(dir.path(), files);
    c.plant_on_disk(dir.path());
    const Diagnosis d = DiagnoseCharacter(dir / "alice.txt");
    EXPECT_EQ(Brief(d, dir.path()), c.expected);
    // In Convert's words: the link's finding says where it leads.
    if (std::string(c.name) == "a data file linked outside the folder") {
      // The layout note comes first, so the link's finding is the last one.
      EXPECT_NE(d.findings.back().message.find("-> " + (outside / "secret.txt").string()),
                std::string::npos)
          << d.findings.back().message;
    }
  }
  // The diagnosis must not write through the link at the output name: the file it leads to still
  // has its bytes.
  EXPECT_EQ(ReadRaw(outside / "victim"), "keep me\r\n");
}

TEST(DiagnoseCharacter, FindingsSayWhereOnTheLine) {
  struct Case {
    const char* name;
    std::string line;
    std::string code;
    std::size_t column;
    // One past the last column, counted from 1. In "あい{$::x}" the brace is column 3 and the second
    // colon column 6, so the range is 3 to 7. In ".GIF" after seven characters it is 8 to 12. An
    // undecodable byte counts as one column, so the bad pair after "あ" is 2 to 4.
    std::size_t end_column;
  };
  const Case cases[] = {
      // Columns count characters: "あい" is two, whatever their bytes.
      {"after double-byte characters", Cp932(u"あい{$::x}"), "double-colon", 3, 7},
      {"invalid bytes", Cp932(u"あ") + "\x85\x40", "cp932", 2, 4},
      {"stray brace", Cp932(u"あ}{"), "brace-order", 2, 3},
      {"pattern in the second field", Cp932(u"\"あ\",\"b(\",\"r\""), "regex-paren", 7, 8},
      {"misspelt tag", "ab{RandmB:x|y}", "unknown-tag", 3, 10},
      {"gif", Cp932(u"顔は face.GIF"), "gif", 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files files = Clean210();
    // Replaces the whole file, so the line under test is the only one and no other text can add a
    // finding.
    files["Chara/da1.kmd"] = c.line + "\r\n";
    Write(dir.path(), files);
    const Diagnosis d = DiagnoseCharacter(dir / "alice.kmc");
    ASSERT_EQ(d.findings.size(), 1u) << Brief(d, dir.path())[0];
    EXPECT_EQ(d.findings[0].code, c.code);
    EXPECT_EQ(d.findings[0].column, c.column);
    EXPECT_EQ(d.findings[0].end_column, c.end_column);
  }
}

TEST(DiagnoseCharacter, ConvertedCharacterDiagnosesClean) {
  testing::FakeConvertPort port;
  TempDir in;
  TempDir out;
  Write(in.path(), Clean200());
  // Converts into a separate folder, so the diagnosis sees nothing but the output. The clean 2.00
  // data also has a line ending in face.gif; no gif warning is expected for it afterwards, just
  // the one for the image in the base file.
  ASSERT_EQ(ConvertCharacter(port, {out.path(), true}, in / "alice.txt"), ConvertOutcome::kWritten);
  const Diagnosis d = DiagnoseCharacter(out / "alice.kmc");
  EXPECT_EQ(d.layout, CharacterLayout::k210);
  // Convert copies the default image's name as it is: only that is left to the author.
  EXPECT_EQ(Brief(d, out.path()), std::vector<std::string>{"alice.kmc:8:warning:base-gif"});
}

// The sample's committed 2.10 output keeps what the migration leaves to the author, and nothing
// else: no 2.00 syntax is left in it.
TEST(DiagnoseCharacter, ConvertedSampleGivesOnlyWhatTheMigrationLeaves) {
  // The expected list below is in the order of the diagnosis, not sorted: word.kmd comes before
  // event.kmd.
  const fs::path root = kormo::testing::ExamplesFolder() / "expected-2.10";
  EXPECT_EQ(
      Brief(DiagnoseCharacter(root / "hinata.kmc"), root),
      (std::vector<std::string>{
          "Hinata/reply.kmd:1:warning:changed-tag", "Hinata/reply.kmd:3:error:condition-fields",
          "Hinata/word.kmd:1:error:abolished-tag", "Hinata/event.kmd:1:error:abolished-tag",
          "Hinata/event.kmd:2:error:braces"}));
}

TEST(DiagnoseCharacter, MergesTheSameFindingOfAFileAndStopsAtTooMany) {
  TempDir dir;
  Files files = Clean210();
  // 1,500 lines with the same finding: one finding that names the other lines.
  files["Chara/db1.kmd"] = "";
  for (std::size_t i = 0; i < 1500; ++i) files["Chara/db1.kmd"] += "{\r\n";
  // Findings that differ (the bytes each names) stop at the cap.
  files["Chara/db2.kmd"] = "";
  // Five lines more than the cap, so the cap has to take effect.
  for (std::size_t i = 0; i < kMaxFindingsPerFile + 5; ++i) {
    const auto pair = [](std::size_t n) {
      // An undefined pair: lead byte 0x85 and a trail byte from 0x40 to 0x7E, which can never be a
      // CR or LF. The two pairs of a line work as two digits in base 63, so i = 64 gives 0x41
      // twice, and no line repeats below 63 * 63 = 3969. Equal lines would be merged and the cap
      // not reached as planned.
      return std::string{'\x85', static_cast<char>(0x40 + n % 63)};
    };
    files["Chara/db2.kmd"] += pair(i) + pair(i / 63) + "\r\n";
  }
  AddLine(files, "Chara/da1.kmd", Cp932(u"{あ"));
  Write(dir.path(), files);
  const Diagnosis d = DiagnoseCharacter(dir / "alice.kmc");
  // The line's text is kept under its path and line number, decoded from Cp932 and without the CR
  // LF.
  EXPECT_EQ(d.line_texts.at({dir / "Chara/da1.kmd", 3}), "{あ");
  std::vector<const Finding*> db1;
  std::size_t db2_lines = 0;
  for (const Finding& f : d.findings) {
    if (f.path == dir / "Chara/db1.kmd") db1.push_back(&f);
    // The conditional covers the whole && expression. A finding without a line is left out, so one
    // for the whole file does not count towards the cap.
    db2_lines += f.path == dir / "Chara/db2.kmd" && f.line ? 1 : 0;
  }
  ASSERT_EQ(db1.size(), 1u);
  EXPECT_EQ(db1[0]->line, 1u);
  // The first of the 1,500 lines is the finding's own line; the rest are here.
  ASSERT_EQ(db1[0]->more_lines.size(), 1499u);
  EXPECT_EQ(db1[0]->more_lines.back(), 1500u);
  EXPECT_EQ(db2_lines, kMaxFindingsPerFile);
  EXPECT_EQ(d.Count(Severity::kNote), 1u);
  // The total of errors includes the capped findings of db2.kmd, so it changes with
  // kMaxFindingsPerFile.
  EXPECT_EQ(SummaryText(d), "エラー 2501 件、警告 0 件、メモ 1 件");
}

TEST(DiagnoseCharacter, NulFindingNamesItsLineAndColumn) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t line;
    std::string column;
  };
  const Case cases[] = {
      {"first byte", "\0ab"s, 1, "1"},
      {"inside a line", "ok\r\nab\0{cd\r\n"s, 2, "3"},
      {"after a double-byte character", Cp932(u"あ") + "\0"s, 1, "2"},
      {"on a line of its own", "ok\r\n\0"s, 2, "1"},
      {"after a lone CR", "ok\r\0"s, 2, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files files = Clean210();
    files["Chara/da1.kmd"] = c.bytes;
    Write(dir.path(), files);
    const Diagnosis d = DiagnoseCharacter(dir / "alice.kmc");
    // Looks the finding up by its code, so the test does not depend on what else is found in these
    // bytes.
    const auto nul = std::find_if(d.findings.begin(), d.findings.end(),
                                  [](const Finding& f) { return f.code == "nul"; });
    // Must stop the test here, because the lines below dereference the iterator.
    ASSERT_NE(nul, d.findings.end());
    EXPECT_EQ(nul->line, c.line);
    EXPECT_EQ(std::to_string(nul->column), c.column);
    EXPECT_EQ(nul->message, "NUL 文字があります。エンジンはここから先を読みません");
  }
}

// A data file that is missing or is a folder becomes a finding, but without a base file there is
// nothing to diagnose, so the caller gets an exception.
TEST(DiagnoseCharacter, ABaseFileThatCannotBeReadThrows) {
  TempDir dir;
  fs::create_directories(dir / "folder.kmc");
  EXPECT_THROW(DiagnoseCharacter(dir / "missing.kmc"), EFOpenError);
  EXPECT_THROW(DiagnoseCharacter(dir / "folder.kmc"), EFOpenError);
  // Opening a pipe for reading normally waits until someone opens it for writing, and no one does
  // here. The file's type has to be handled without such a wait, or the test would hang rather
  // than fail.
  ASSERT_EQ(::mkfifo((dir / "pipe.kmc").c_str(), 0600), 0);
  EXPECT_THROW(DiagnoseCharacter(dir / "pipe.kmc"), EFOpenError);
}

}  // namespace
}  // namespace kormo
