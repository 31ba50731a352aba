// kormo-cli check, run as a user would: the findings on stdout in both forms, the summary on
// stderr, the exit status, and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kormo::testing::Listing;
using kormo::testing::RunCli;
using kormo::testing::TempDir;
using kormo::testing::WriteRaw;

// A 2.10 character "alice.kmc" in `dir` with its data files in "Chara"; `talk` is data02's text.
void WriteCharacter(const fs::path& dir, const std::string& talk) {
  // Keys and values stand on alternate lines. Every line ends in CR LF, so that the base file
  // itself gives no line-break finding.
  std::string base =
      "version\r\n210\r\nname\r\nAlice\r\nfolder\r\nChara\r\ndefaultbitmap\r\n"
      "a.bmp\r\ntransparentbitmap\r\nfalse\r\n";
  // The position in this list decides the file name: data02 comes first and so is d0.kmd, the file
  // the tests look for in the findings.
  const char* keys[] = {"data02", "dataa1", "dataa2", "datab1", "datab2", "datac1", "datac2"};
  // The bound must equal the number of keys above.
  for (int i = 0; i < 7; ++i) {
    const std::string name = "d" + std::to_string(i) + ".kmd";
    base += std::string(keys[i]) + "\r\n" + name + "\r\n";
    // The other six files hold sound text, so that every finding comes from `talk`.
    WriteRaw(dir / "Chara" / name, i == 0 ? talk : "\\0hi\\e\r\n");
  }
  WriteRaw(dir / "alice.kmc", base);
}

TEST(CheckCli, ListsFindingsAndExitsWithItsOwnStatus) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "ok\r\n{a\r\n\"*x\",\"r\"\n");
  const std::vector<std::string> before = Listing(tmp.path() / "Chara");
  // The command runs inside the temporary folder, which is why the paths in the output are
  // relative.
  const auto r = RunCli({"check", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out,
            "Chara/d0.kmd:2:1: error: {} の数が合っていません [braces]\n"
            "Chara/d0.kmd:3:1: note: lines not ended by CR LF (1 with LF alone; the first is line "
            "3) [line-breaks]\n"
            "Chara/d0.kmd:3:2: error: field 1: starts with a wildcard's * (a regular expression "
            "says .*) [wildcard-star]\n");
  // The noun follows its count: "2 errors" and "0 warnings", but "1 note".
  EXPECT_EQ(r.err, "alice.kmc: 2 errors, 0 warnings, 1 note\n");
  EXPECT_EQ(Listing(tmp.path() / "Chara"), before);  // nothing written
  EXPECT_EQ(Listing(tmp.path()), (std::vector<std::string>{"Chara", "alice.kmc"}));
}

// The end column is one past the last character flagged: a brace at column 1 gives 1 and 2. The
// object takes one line, so the output can be read line by line.
TEST(CheckCli, JsonGivesOneObjectAFinding) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "{a\r\n");
  const auto r = RunCli({"check", "--diagnostics", "json", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out,
            "{\"version\":1,\"path\":\"Chara/d0.kmd\",\"line\":1,\"column\":1,\"end_column\":2,"
            "\"severity\":\"error\",\"code\":\"braces\",\"message\":\"{} の数が合っていません\","
            "\"more_lines\":[]}\n");
}

// The image name gives the warning and the lone LF the note. Only errors fail the check unless
// --fail-on says otherwise.
TEST(CheckCli, WarningsAndNotesExitZero) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "\\0{face.gif}\\e\n");
  const auto r = RunCli({"check", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "alice.kmc: 0 errors, 1 warning, 1 note\n");

  // Writes over the same character with sound text: stdout is then empty, but the summary line is
  // still printed.
  WriteCharacter(tmp.path(), "\\0hi\\e\r\n");
  const auto clean = RunCli({"check", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "alice.kmc: no problems found\n");
}

// The base file that cannot be opened comes first, and the one after it is still checked. Its 2
// wins over the 4 that alice.kmc would give by itself.
TEST(CheckCli, AnUnreadableBaseFileFailsAfterTheOthers) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "{a\r\n");
  const auto r = RunCli({"check", "missing.kmc", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "Chara/d0.kmd:1:1: error: {} の数が合っていません [braces]\n");
  EXPECT_EQ(r.err,
            "kormo-cli: ファイル missing.kmc は開けません: No such file or directory\n"
            "alice.kmc: 1 error, 0 warnings, 0 notes\n");
}

TEST(CheckCli, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string said;  // a piece of the first line on stderr
  };
  // No a.kmc is created here. Status 1, and not the 2 of a file that cannot be opened, shows that
  // the options are judged before any file is. In "gif,nope" only the unknown name is reported.
  const Case cases[] = {
      {{"check"}, "BASEFILE is required"},
      {{"check", "--diagnostics", "xml", "a.kmc"}, "--diagnostics"},
      {{"check", "--ignore", "brace", "a.kmc"}, "no code 'brace'; did you mean 'braces'?"},
      {{"check", "--select", "gif,nope", "a.kmc"}, "--select: no code 'nope'"},
      {{"check", "--fail-on", "info", "a.kmc"}, "--fail-on"},
      {{"check", "--color", "yes", "a.kmc"}, "--color"},
      {{"check", "--explain", "double-colonn"}, "did you mean 'double-colon'?"},
      {{"check", "--dry-run", "a.kmc"}, "--dry-run goes with --fix"},
      {{"check", "--diff", "--diagnostics", "json", "a.kmc"}, "--diff prints a diff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    // Only the first line counts, so a piece that turns up in text further down does not pass.
    // With no line break in stderr the whole of it is searched.
    EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.said), std::string::npos) << r.err;
  }
}

// --select and --ignore choose the codes; --fail-on sets the severity that fails; -q leaves the
// summary out.
TEST(CheckCli, ChoosesCodesAndTheSeverityThatFails) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "{a\r\n\\0{face.gif}\\e\r\n");
  struct Case {
    std::vector<std::string> options;
    int exit_code;
    std::string codes;  // the codes on stdout, in order
    // Defaults to true, so only the -q case has to give it.
    bool summary = true;
  };
  // --ignore wins over --select: with "braces,gif" selected and "braces" ignored, "gif" is left, a
  // warning, and the exit is 0. --fail-on takes in what is more severe as well, so "note" fails on
  // a warning. Repeated --ignore options add up, and a value may follow "=" or a blank.
  const Case cases[] = {
      {{}, 4, "braces gif"},
      {{"--ignore", "braces"}, 0, "gif"},
      {{"--ignore", "braces", "--fail-on", "warning"}, 4, "gif"},
      {{"--select", "gif", "--fail-on=note"}, 4, "gif"},
      {{"--select", "braces,gif", "--ignore", "braces"}, 0, "gif"},
      {{"--ignore=gif", "--ignore=braces", "-q"}, 0, "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("alice.kmc");
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto r = RunCli(args, "", {}, tmp.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    std::string codes;
    // Each finding ends in its code, as in " [braces]". The search stops at the blank, so the code
    // starts two further on and its length is the place of "]" less `at` less 2. This relies on
    // the messages in these cases holding no " [" of their own.
    for (std::size_t at = r.out.find(" ["); at != std::string::npos;
         at = r.out.find(" [", at + 1)) {
      codes += (codes.empty() ? "" : " ") + r.out.substr(at + 2, r.out.find(']', at) - at - 2);
    }
    EXPECT_EQ(codes, c.codes);
    // stderr must be empty exactly when no summary is expected.
    EXPECT_EQ(r.err.empty(), !c.summary) << r.err;
  }
}

TEST(CheckCli, ExplainsACodeAndListsThemAll) {
  const auto r = RunCli({"check", "--explain", "double-colon"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "double-colon (error, --fix): a 2.10 tag with its colon doubled");
  EXPECT_NE(r.out.find("Fix: "), std::string::npos);
  const auto help = RunCli({"check", "-h"});
  // The lines are compared with their padding and line break, so a change to the column widths of
  // the help shows up here.
  for (const char* line :
       {"  braces               error         braces that do not balance\n",
        "  gif                  warning, fix  an image name still ending in .gif\n"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
}

// A 2.00 character that Convert would refuse to write beside itself: check names the reason in
// its own form, fails on the link's error, and writes nothing anywhere. Convert looks at what it
// writes only once what it reads is sound, and so does check.
TEST(CheckCli, NamesWhatConvertWouldRefuse) {
  // A second folder, so that the links below lead truly outside the character's own.
  TempDir tmp;
  TempDir outside;
  WriteRaw(outside / "secret.txt", "\\0secret\\e\r\n");
  WriteRaw(outside / "victim", "keep me\r\n");
  std::string base = "2.00\r\nAlice\r\nChara\r\n";
  for (int i = 0; i < 7; ++i) {
    base += "d" + std::to_string(i) + ".txt\r\n";
    // d1.txt is left out because a link takes that name below, and create_symlink fails on a name
    // already in use.
    if (i != 1) WriteRaw(tmp / "Chara" / ("d" + std::to_string(i) + ".txt"), "\\0hi\\e\r\n");
  }
  WriteRaw(tmp / "alice.txt", base + "a.bmp\r\n");
  fs::create_symlink(outside / "secret.txt", tmp / "Chara/d1.txt");
  // Converting d2.txt would write to this name; a write that followed the link would replace the
  // text of `victim`.
  fs::create_symlink(outside / "victim", tmp / "Chara/d2.kmd");
  const std::vector<std::string> before = Listing(tmp.path() / "Chara");
  const auto linked = RunCli({"check", "alice.txt"}, "", {}, tmp.path());
  EXPECT_EQ(linked.exit_code, 4) << linked.err;
  EXPECT_NE(linked.out.find("alice.txt:5:1: error: "), std::string::npos) << linked.out;
  EXPECT_NE(linked.out.find(" -> " + (outside / "secret.txt").string() + " [data-link-outside]\n"),
            std::string::npos)
      << linked.out;
  // Convert lists every reason at once: the link at an output name shows beside the input's.
  EXPECT_NE(linked.out.find("d2.kmd"), std::string::npos) << linked.out;
  EXPECT_EQ(Listing(tmp.path() / "Chara"), before);

  // With the link among the input files gone, only the one at an output name is left, which is a
  // warning and not an error.
  fs::remove(tmp / "Chara/d1.txt");
  WriteRaw(tmp / "Chara/d1.txt", "\\0hi\\e\r\n");
  const auto planned = RunCli({"check", "alice.txt"}, "", {}, tmp.path());
  EXPECT_EQ(planned.exit_code, 0) << planned.err;  // a warning: the character itself is sound
  EXPECT_NE(planned.out.find("d2.kmd"), std::string::npos) << planned.out;
  EXPECT_NE(planned.out.find("[convert-refused]\n"), std::string::npos) << planned.out;
  // Neither run may have written through the link.
  EXPECT_EQ(kormo::testing::ReadRaw(outside / "victim"), "keep me\r\n");

  for (const char* code : {"data-link-outside", "convert-refused"}) {
    const auto explained = RunCli({"check", "--explain", code});
    EXPECT_EQ(explained.exit_code, 0) << code;
    EXPECT_NE(explained.out.find("Fix: "), std::string::npos) << code;
  }
}

// Text of the character's own that a message quotes (an unknown key, a name leading out of the
// folder), and a file name holding a line break, reach the terminal with their control
// characters escaped: no colour, no title, no line of their own.
TEST(CheckCli, ControlCharactersInMessagesAndNamesAreEscaped) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "ok\r\n");
  std::string base = kormo::testing::ReadRaw(tmp / "alice.kmc");
  // An unknown key holding the terminal sequence that sets a window title. The "v" line is its
  // value and keeps the keys and values in step.
  base += "k\x1b]0;title\x07\r\nv\r\n";
  WriteRaw(tmp / "a\nb.kmc", base);
  // The folder name leads out by ".." and carries the sequence for red text, so the message about
  // it has a control character to escape.
  const std::string kmc200 = "2.00\r\nAlice\r\n..\\\x1b[31mX\r\nd0.txt\r\n";
  WriteRaw(tmp / "old.txt", kmc200 +
                                "d1.txt\r\nd2.txt\r\nd3.txt\r\nd4.txt\r\nd5.txt\r\n"
                                "d6.txt\r\na.bmp\r\n");
  for (const char* form : {"gnu", "json"}) {
    SCOPED_TRACE(form);
    const auto r =
        RunCli({"check", "--diagnostics", form, "a\nb.kmc", "old.txt"}, "", {}, tmp.path());
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    // The characters are escaped and the rest of the key is kept: the word itself must still be
    // there.
    EXPECT_NE(r.out.find("title"), std::string::npos) << r.out;
    std::istringstream lines(r.out);
    std::size_t count = 0;
    // Every line must start as a finding does. A raw line break from the file name or a message
    // would leave a line that starts some other way. In the text form the name with the break is
    // quoted and shows it as \n, while old.txt stays bare.
    for (std::string line; std::getline(lines, line); ++count) {
      if (std::string(form) == "json") {
        EXPECT_TRUE(line.starts_with('{')) << line;
      } else {
        EXPECT_TRUE(line.rfind("\"a\\nb.kmc\":", 0) == 0 || line.rfind("old.txt:", 0) == 0) << line;
      }
    }
    // With no output the loop would check nothing and pass, so at least two findings are asked
    // for.
    EXPECT_GE(count, 2u);
  }
}

TEST(CheckCli, ColorsOnlyWhenAsked) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "{a\r\n");
  const auto always = RunCli({"check", "--color=always", "alice.kmc"}, "", {}, tmp.path());
  // The place is bold and the severity bold red, each reset at once; the message and its code stay
  // plain.
  EXPECT_EQ(
      always.out,
      "\x1b[1mChara/d0.kmd:1:1:\x1b[0m \x1b[1;31merror:\x1b[0m {} の数が合っていません [braces]\n");
  // Not a terminal: auto is plain, and NO_COLOR does not stop --color=always.
  const auto plain = RunCli({"check", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  const auto no_color =
      RunCli({"check", "--color=always", "alice.kmc"}, "", {"NO_COLOR=1"}, tmp.path());
  EXPECT_EQ(no_color.out, always.out);
}

}  // namespace

namespace {

TEST(CheckCli, DiffShowsTheFixesAndWritesNothing) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "ok\r\n{$name}\r\n{a\r\n\\0{face.gif}\\e\n");
  const std::vector<std::string> before = Listing(tmp.path() / "Chara");
  // Must stay equal to the text given to WriteCharacter above, as the file is compared with it at
  // the end.
  const std::string old_bytes = "ok\r\n{$name}\r\n{a\r\n\\0{face.gif}\\e\n";
  // Both ways of asking must give the same diff, status and summary.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--diff", "alice.kmc"},
        {"check", "--fix", "--dry-run", "alice.kmc"}}) {
    const auto r = RunCli(args, "", {}, tmp.path());
    EXPECT_EQ(r.exit_code, 4) << r.err;  // the unbalanced brace is no fix's
    EXPECT_EQ(r.out,
              "--- a/Chara/d0.kmd\n+++ b/Chara/d0.kmd\n@@ -1,4 +1,4 @@\n ok\n-{$name}\n+{$:name}\n"
              " {a\n-\\0{face.gif}\\e\u240a\n+\\0{face.bmp}\\e\n");
    EXPECT_EQ(r.err, "alice.kmc: 1 file can be fixed\n");
  }
  // With these three codes ignored no change is left to show. The open brace is still there, but
  // it is not something --fix can change.
  const auto ignoring =
      RunCli({"check", "--diff", "--ignore", "old-syntax,gif,line-breaks", "alice.kmc"}, "", {},
             tmp.path());
  EXPECT_EQ(ignoring.out, "");
  EXPECT_EQ(ignoring.err, "alice.kmc: nothing to fix\n");
  EXPECT_EQ(Listing(tmp.path() / "Chara"), before);
  // The names alone would not show a rewritten file, so its bytes are compared too, read in binary
  // mode to keep the line endings as they are.
  std::ifstream in(tmp.path() / "Chara" / "d0.kmd", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old_bytes);
}

}  // namespace

namespace {

// Gives the bytes unchanged, or an empty string when the file cannot be opened.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CheckCli, FixRewritesTheFlaggedLinesThenListsWhatIsLeft) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "ok\r\n{$name}{RandomB::a|b}\r\n{a\r\n\\0{face.gif}\\e\n");
  const auto r = RunCli({"check", "--fix", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 4) << r.err;
  EXPECT_EQ(r.out, "Chara/d0.kmd:3:1: error: {} の数が合っていません [braces]\n");
  EXPECT_EQ(r.err, "alice.kmc: fixed 1 file; 1 error, 0 warnings, 0 notes\n");
  EXPECT_EQ(Read(tmp.path() / "Chara" / "d0.kmd"),
            "ok\r\n{$:name}{RandomB:a|b}\r\n{a\r\n\\0{face.bmp}\\e\r\n");
  // A second run has nothing to fix; --ignore keeps a code's lines as they are.
  const auto again = RunCli({"check", "--fix", "alice.kmc"}, "", {}, tmp.path());
  // No "fixed" part in the summary, as this run changed no file.
  EXPECT_EQ(again.err, "alice.kmc: 1 error, 0 warnings, 0 notes\n");
  // Starts again with sound braces, so that the ignored image name is all that is left and the
  // status is 0.
  WriteCharacter(tmp.path(), "{$name}\r\nface.gif\r\n");
  const auto ignoring =
      RunCli({"check", "--fix", "--ignore", "gif", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(ignoring.exit_code, 0) << ignoring.err;
  EXPECT_EQ(Read(tmp.path() / "Chara" / "d0.kmd"), "{$:name}\r\nface.gif\r\n");
}

TEST(CheckCli, FixWritesNothingThroughALinkInTheCharacter) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "ok\r\n");
  // The link's target has a line that --fix would change, so a write through the link would show.
  WriteRaw(tmp.path() / "elsewhere.kmd", "{$name}\r\n");
  // The plain file has to go first, as create_symlink does not replace an existing name.
  fs::remove(tmp.path() / "Chara" / "d3.kmd");
  fs::create_symlink(tmp.path() / "elsewhere.kmd", tmp.path() / "Chara" / "d3.kmd");
  // A second file that needs a change and is no link, to show that it is held back along with the
  // linked one.
  WriteRaw(tmp.path() / "Chara" / "d0.kmd", "{$name}\r\n");
  const auto r = RunCli({"check", "--fix", "alice.kmc"}, "", {}, tmp.path());
  // Status 2, not 4: the writing was refused, which is more than findings being left over.
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("d3.kmd"), std::string::npos) << r.err;
  // All or nothing: the file that could be written was not either.
  EXPECT_EQ(Read(tmp.path() / "Chara" / "d0.kmd"), "{$name}\r\n");
  EXPECT_EQ(Read(tmp.path() / "elsewhere.kmd"), "{$name}\r\n");
}

}  // namespace
