// The Encrypt page's batch over real files in a scratch folder, and the file-list file.
#include "crypt/encrypt_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kormo::BtnEncryptClick;
using kormo::EncryptRequest;
using kormo::TCryptMode;

struct RecordingPort final : kormo::EncryptPort {
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
};

class EncryptBatch : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    kormo::testing::WriteRaw(dir_ / name, bytes);
  }
  std::string Read(const std::string& name) const { return kormo::testing::ReadRaw(dir_ / name); }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  EncryptRequest Request(std::vector<std::string> names, TCryptMode mode,
                         std::string key = "A") const {
    EncryptRequest r;
    for (const std::string& n : names) r.items.push_back(n.empty() ? n : Path(n));
    r.mode = mode;
    r.key = std::move(key);
    return r;
  }

  kormo::testing::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
  RecordingPort port_;
};

const std::string kDone(kormo::kEncryptDoneText);

// Asks to stop once `stop_after` items are done; records the progress reported.
struct StoppingPort final : kormo::EncryptPort {
  std::size_t stop_after = 0;
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  std::vector<std::size_t> progress;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void Progress(std::size_t done, std::size_t total) override {
    EXPECT_EQ(total, 3u);
    progress.push_back(done);
  }
  bool CancelRequested() override { return progress.size() >= stop_after; }
};

TEST_F(EncryptBatch, StopsBetweenItemsLeavingTheRestUntouched) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) Write(name, "text\r\n");
  StoppingPort port;
  port.stop_after = 2;
  EXPECT_FALSE(BtnEncryptClick(port, Request({"a.txt", "b.txt", "c.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_EQ(port.progress, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(Exists("a.bak") && Exists("b.bak"));
  EXPECT_FALSE(Exists("c.bak"));
  EXPECT_EQ(Read("c.txt"), "text\r\n");
  EXPECT_EQ(port.statuses.back(), "中止しました: 変換済み 2 / 3");
  EXPECT_TRUE(port.messages.empty());

  StoppingPort at_once;  // asked before the first item: nothing is touched
  EXPECT_FALSE(BtnEncryptClick(at_once, Request({"c.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_FALSE(Exists("c.bak"));
}

TEST_F(EncryptBatch, EmptyListOnlySetsTheStatus) {
  EXPECT_FALSE(BtnEncryptClick(port_, Request({}, TCryptMode::cmEncrypt)));
  EXPECT_EQ(port_.statuses, std::vector<std::string>{"項目がありません"});
  EXPECT_TRUE(port_.messages.empty());
}

TEST_F(EncryptBatch, EnciphersEachFileAndKeepsItsBytesAsBackup) {
  // Mixed line breaks, a TAB and no final break: the backup keeps them all, byte for byte.
  const std::string text = "abc\nx\ty\r\rlast";
  Write("one.txt", text);
  Write("two.dat", "");
  Write("two.bak", "an older backup");
  ASSERT_TRUE(BtnEncryptClick(port_, Request({"one.txt", "two.dat"}, TCryptMode::cmEncrypt)));

  EXPECT_EQ(Read("one.txt"), "encryptedD\r\nfgh\r\n}\t~\r\n\r\nqfxy\r\n");
  EXPECT_EQ(Read("one.bak"), text);
  EXPECT_EQ(Read("two.dat"), "");  // no lines: no header either
  EXPECT_EQ(Read("two.bak"), "");
  EXPECT_EQ(port_.statuses, (std::vector<std::string>{"Encrypting: " + Path("one.txt"),
                                                      "Encrypting: " + Path("two.dat"), kDone}));
  EXPECT_EQ(port_.messages, std::vector<std::string>{kDone});
  EXPECT_EQ(kDone, "暗号化が終了しました\r\n拡張子 .bak のファイルがバックアップです");

  RecordingPort back;
  ASSERT_TRUE(BtnEncryptClick(back, Request({"one.txt"}, TCryptMode::cmDecrypt)));
  EXPECT_EQ(Read("one.txt"), "abc\r\nx\ty\r\n\r\nlast\r\n");
  EXPECT_EQ(back.statuses.front(), "Encrypting: " + Path("one.txt"));  // the same words both ways
  EXPECT_EQ(back.messages, std::vector<std::string>{kDone});
}

// A name on disk need not be UTF-8: the status shows its invalid bytes as U+FFFD, as Convert's
// report does, and the file is still found by its bytes.
TEST_F(EncryptBatch, StatusShowsANameThatIsNotUtf8Cleaned) {
  Write("\x95\x5C.txt", "abc");
  ASSERT_TRUE(BtnEncryptClick(port_, Request({"\x95\x5C.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_EQ(port_.statuses.front(), "Encrypting: " + Path("\xEF\xBF\xBD\\.txt"));
  EXPECT_EQ(Read("\x95\x5C.bak"), "abc");
}

// A file of several megabytes is worked through in pieces: lines longer than a piece, and a CR LF
// across the cut between two pieces of 1 MiB, come out as from the whole text at once.
TEST_F(EncryptBatch, ALargeFileComesOutAsTheWholeText) {
  std::string text;
  for (int i = 0; text.size() < (5u << 20); ++i) {
    text += std::string(static_cast<std::size_t>(i * 7919 % 3000), static_cast<char>(33 + i % 200));
    text += i % 5 == 0 ? "\n" : i % 7 == 0 ? "\r" : "\r\n";
  }
  text[(1u << 20) - 1] = '\r';
  text[1u << 20] = '\n';
  text += std::string(3u << 20, '\xE0');  // a last line without a break, longer than a piece
  for (TCryptMode mode : {TCryptMode::cmEncrypt, TCryptMode::cmDecrypt}) {
    kormo::TCrypt crypt(mode);
    crypt.SetKey("Key");
    // Deciphering needs the header of the key in front.
    const std::string input =
        mode == TCryptMode::cmEncrypt ? text : crypt.HeaderLine() + "\r\n" + text;
    Write("big.txt", input);
    ASSERT_TRUE(BtnEncryptClick(port_, Request({"big.txt"}, mode, "Key")));
    EXPECT_TRUE(Read("big.txt") == crypt.CryptText(input)) << "mode " << static_cast<int>(mode);
    EXPECT_TRUE(Read("big.bak") == input);
  }
}

// Every name in the folder with its bytes (a link as "-> target"), to show that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      files[name] = "(not a file)";
    }
  }
  return files;
}

// "A" enciphers "f" to "encryptedD\r\nk\r\n"; "B" gives the header "encryptedE".
TEST_F(EncryptBatch, ABatchWithAnyProblemWritesNothingAndListsThemAll) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> items;
    TCryptMode mode;
    std::string key;
    std::vector<std::string> problems;  // a part of each message, in order
  };
  const std::string nul("a\r\n\0b\r\n", 7);
  const Case cases[] = {
      {"decrypt with a wrong key",
       {{"w.txt", "encryptedD\r\nk\r\n"}},
       {"w.txt"},
       TCryptMode::cmDecrypt,
       "B",
       {"w.txt は別のキーで暗号化されています"}},
      {"decrypt a plain file",
       {{"p.txt", "first\r\nfgh\r\n"}},
       {"p.txt"},
       TCryptMode::cmDecrypt,
       "A",
       {"p.txt は暗号化されたファイルではありません"}},
      {"decrypt a header of the empty key with a key",
       {{"e.txt", "encrypted\r\nx\r\n"}},
       {"e.txt"},
       TCryptMode::cmDecrypt,
       "A",
       {"e.txt は別のキーで"}},
      {"encrypt twice with one key",
       {{"t.txt", "encryptedD\r\nk\r\n"}},
       {"t.txt"},
       TCryptMode::cmEncrypt,
       "A",
       {"t.txt はこのキーですでに暗号化されています"}},
      {"encrypt a header without a line break",
       {{"t.txt", "encryptedD"}},
       {"t.txt"},
       TCryptMode::cmEncrypt,
       "A",
       {"すでに暗号化"}},
      {"the same file twice, spelt two ways",
       {{"u.txt", "u\r\n"}},
       {"u.txt", "./u.txt"},
       TCryptMode::cmEncrypt,
       "A",
       {"./u.txt はリストの前の項目"}},
      {"a.txt and a.htm share a.bak",
       {{"a.txt", "t\r\n"}, {"a.htm", "h\r\n"}},
       {"a.txt", "a.htm"},
       TCryptMode::cmEncrypt,
       "A",
       {"a.htm のバックアップ"}},
      {"an item that is another item's backup",
       {{"b.txt", "t\r\n"}, {"b.bak", "h\r\n"}},
       {"b.txt", "b.bak"},
       TCryptMode::cmEncrypt,
       "A",
       {"b.bak はバックアップ先", "b.txt のバックアップ"}},
      {"missing, empty item, folder, NUL, its own backup, all at once",
       {{"first.txt", "1\r\n"}, {"nul.txt", nul}, {"old.bak", "keep\r\n"}, {"last.txt", "3\r\n"}},
       {"first.txt", "missing.txt", "", "sub.d", "nul.txt", "old.bak", "last.txt"},
       TCryptMode::cmEncrypt,
       "A",
       {"missing.txt は開けません", "ファイル  は開けません", "sub.d は通常のファイルではない",
        "nul.txt は NUL", "old.bak はバックアップ先"}},
      // Found after megabytes of the file.
      {"late NUL byte",
       {{"late.txt", std::string(3 << 20, 'x') + '\0'}},
       {"late.txt"},
       TCryptMode::cmEncrypt,
       "A",
       {"late.txt は NUL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub.d");
    for (const auto& [name, bytes] : c.files) Write(name, bytes);
    const auto before = Snapshot(dir_);
    EncryptRequest request = Request({}, c.mode, c.key);
    for (const std::string& item : c.items)
      request.items.push_back(item.empty() ? item : Path(item));
    const kormo::EncryptPlan plan = kormo::PlanEncryptBatch(request);
    RecordingPort port;
    try {
      BtnEncryptClick(port, request);
      ADD_FAILURE() << "not refused";
    } catch (const kormo::EBatchRefused& e) {
      EXPECT_EQ(e.problems(), plan.problems);
      ASSERT_EQ(e.problems().size(), c.problems.size()) << e.what();
      for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_NE(e.problems()[i].find(c.problems[i]), std::string::npos) << e.problems()[i];
      }
      std::string expected_text(kormo::kBatchRefusedText);
      for (const std::string& p : e.problems()) expected_text += "\n" + p;
      EXPECT_EQ(e.what(), expected_text);
    }
    EXPECT_EQ(Snapshot(dir_), before);
    EXPECT_EQ(port.statuses, std::vector<std::string>{"変換していません (問題 " +
                                                      std::to_string(c.problems.size()) + " 件)"});
    EXPECT_TRUE(port.messages.empty());
  }
}

TEST_F(EncryptBatch, AHardLinkIsTheSameFile) {
  Write("one.txt", "1\r\n");
  fs::create_directories(dir_ / "sub");
  fs::create_hard_link(dir_ / "one.txt", dir_ / "sub" / "two.txt");
  const auto plan =
      kormo::PlanEncryptBatch(Request({"one.txt", "sub/two.txt"}, TCryptMode::cmEncrypt));
  ASSERT_EQ(plan.problems.size(), 1u);
  EXPECT_NE(plan.problems[0].find("と同じファイルです"), std::string::npos) << plan.problems[0];
}

// The plan of a sound batch: every item with its backup, nothing written yet.
TEST_F(EncryptBatch, PlanNamesEveryFileAndItsBackup) {
  Write("a.txt", "x\r\n");
  Write("b", "y\r\n");
  const auto before = Snapshot(dir_);
  const auto plan = kormo::PlanEncryptBatch(Request({"a.txt", "b"}, TCryptMode::cmEncrypt));
  EXPECT_TRUE(plan.problems.empty());
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[0].item, Path("a.txt"));
  EXPECT_EQ(plan.files[0].backup, dir_ / "a.bak");
  EXPECT_EQ(plan.files[1].backup, dir_ / "b.bak");
  EXPECT_EQ(Snapshot(dir_), before);
  EXPECT_TRUE(kormo::PlanEncryptBatch(Request({}, TCryptMode::cmEncrypt)).files.empty());
}

TEST_F(EncryptBatch, WhatStillPasses) {
  struct Case {
    const char* name;
    std::string before;
    TCryptMode mode;
    std::string key;
    std::string after;
  };
  const Case cases[] = {
      {"an empty file, enciphered", "", TCryptMode::cmEncrypt, "A", ""},
      {"an empty file, deciphered", "", TCryptMode::cmDecrypt, "A", ""},
      {"a file of another key is enciphered again", "encryptedE\r\nk\r\n", TCryptMode::cmEncrypt,
       "A", "encryptedD\r\njshw~uyjiJ\r\np\r\n"},
      {"the empty key deciphers what it once enciphered", "encrypted\r\nx\r\n",
       TCryptMode::cmDecrypt, "", "x\r\n"},
      {"a header ending the file", "encryptedD", TCryptMode::cmDecrypt, "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("f.txt", c.before);
    RecordingPort port;
    EXPECT_TRUE(BtnEncryptClick(port, Request({"f.txt"}, c.mode, c.key)));
    EXPECT_EQ(Read("f.txt"), c.after);
    EXPECT_EQ(Read("f.bak"), c.before);
  }
}

// Encrypt, decrypt with two wrong keys, encrypt again, decrypt with the right key: the refused
// runs write nothing, so the plain text comes back and the ".bak" keeps it throughout.
TEST_F(EncryptBatch, WrongKeysLoseNothing) {
  const std::string plain = "first line\r\nsecond\r\n";
  Write("f.txt", plain);
  ASSERT_TRUE(BtnEncryptClick(port_, Request({"f.txt"}, TCryptMode::cmEncrypt, "right")));
  const std::string enciphered = Read("f.txt");
  for (const char* wrong : {"wrong1", "wrong2"}) {
    EXPECT_THROW(BtnEncryptClick(port_, Request({"f.txt"}, TCryptMode::cmDecrypt, wrong)),
                 kormo::EBatchRefused);
    EXPECT_EQ(Read("f.txt"), enciphered);
    EXPECT_EQ(Read("f.bak"), plain);
  }
  EXPECT_THROW(BtnEncryptClick(port_, Request({"f.txt"}, TCryptMode::cmEncrypt, "right")),
               kormo::EBatchRefused);
  EXPECT_EQ(Read("f.bak"), plain);
  ASSERT_TRUE(BtnEncryptClick(port_, Request({"f.txt"}, TCryptMode::cmDecrypt, "right")));
  EXPECT_EQ(Read("f.txt"), plain);
}

TEST_F(EncryptBatch, KeyErrorsComeBeforeAnyFile) {
  Write("a.txt", "a\r\n");
  struct Case {
    const char* name;
    std::string key;
    TCryptMode mode;
    bool empty_key;  // EEmptyKey, else EInvalidKey
  };
  const Case cases[] = {
      {"LF", "a\nb", TCryptMode::cmEncrypt, false},
      {"CR", "a\rb", TCryptMode::cmDecrypt, false},
      {"NUL", std::string("a\0b", 3), TCryptMode::cmEncrypt, false},
      {"empty, enciphering", "", TCryptMode::cmEncrypt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing item would be a problem too: the key is refused first, alone.
    const EncryptRequest r = Request({"a.txt", "missing.txt"}, c.mode, c.key);
    RecordingPort port;
    if (c.empty_key) {
      EXPECT_THROW(BtnEncryptClick(port, r), kormo::EEmptyKey);
      EXPECT_THROW(kormo::PlanEncryptBatch(r), kormo::EEmptyKey);
      EXPECT_THROW(kormo::CheckEncryptKey(r), kormo::EEmptyKey);
    } else {
      EXPECT_THROW(BtnEncryptClick(port, r), kormo::EInvalidKey);
      EXPECT_THROW(kormo::CheckEncryptKey(r), kormo::EInvalidKey);
    }
    EXPECT_EQ(port.statuses, std::vector<std::string>{"変換していません"});
  }
  EXPECT_EQ(Read("a.txt"), "a\r\n");
  EXPECT_FALSE(Exists("a.bak"));
}

// The backup holds the plain text: it is as private as the file, whatever stood at its name before
// (a wider older backup, a link pointing elsewhere).
TEST_F(EncryptBatch, BackupsAreAsPrivateAsTheirFileAndReplaceALink) {
  struct Case {
    const char* name;
    unsigned mode;
    bool old_backup;  // an older a.bak of mode 0644 first
  };
  const Case cases[] = {
      {"0600", 0600, false}, {"0640", 0640, false}, {"0600 over a 0644 backup", 0600, true},
      {"0460", 0460, false}, {"0604", 0604, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "a.bak");
    Write("a.txt", "plain\r\n");
    ASSERT_EQ(chmod(Path("a.txt").c_str(), c.mode), 0);
    if (c.old_backup) {
      Write("a.bak", "old");
      ASSERT_EQ(chmod(Path("a.bak").c_str(), 0644), 0);
    }
    ASSERT_TRUE(BtnEncryptClick(port_, Request({"a.txt"}, TCryptMode::cmEncrypt)));
    struct stat st {};
    ASSERT_EQ(stat(Path("a.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(Read("a.bak"), "plain\r\n");
    chmod(Path("a.txt").c_str(), 0600);
  }

  // A link at the backup's name: replaced by the backup, its target untouched.
  fs::create_directories(dir_ / "elsewhere");
  Write("elsewhere/target.txt", "not yours");
  Write("b.txt", "plain\r\n");
  fs::create_symlink(dir_ / "elsewhere" / "target.txt", dir_ / "b.bak");
  ASSERT_TRUE(BtnEncryptClick(port_, Request({"b.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_FALSE(fs::is_symlink(dir_ / "b.bak"));
  EXPECT_EQ(Read("b.bak"), "plain\r\n");
  EXPECT_EQ(Read("elsewhere/target.txt"), "not yours");
}

// Run as root (as CI is), the backup also takes the file's owner and group.
TEST_F(EncryptBatch, BackupTakesTheOwnerWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  Write("a.txt", "plain\r\n");
  ASSERT_EQ(chown(Path("a.txt").c_str(), 4321, 4322), 0);
  ASSERT_EQ(chmod(Path("a.txt").c_str(), 0640), 0);
  ASSERT_TRUE(BtnEncryptClick(port_, Request({"a.txt"}, TCryptMode::cmEncrypt)));
  struct stat st {};
  ASSERT_EQ(stat(Path("a.bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(EncryptBatch, HeaderKeyOfTheRequestIsUsed) {
  Write("a.txt", "x\r\n");
  EncryptRequest r = Request({"a.txt"}, TCryptMode::cmEncrypt, "abc");
  r.header_key = "Key";
  ASSERT_TRUE(BtnEncryptClick(port_, r));
  EXPECT_EQ(Read("a.txt").substr(0, 14), "encryptedpcd\r\n");
}

TEST_F(EncryptBatch, FileListReadsAndSavesByTheLineRules) {
  Write("list.txt", "a.txt\r\n\r\nb c.txt\nlast");
  std::vector<std::string> items = {"stale item"};
  items = kormo::ReadFileList(Path("list.txt"));  // replaces the list
  EXPECT_EQ(items, (std::vector<std::string>{"a.txt", "", "b c.txt", "last"}));

  kormo::SaveFileList(Path("saved.txt"), items);
  EXPECT_EQ(Read("saved.txt"), "a.txt\r\n\r\nb c.txt\r\nlast\r\n");
  kormo::SaveFileList(Path("empty.txt"), {});
  EXPECT_EQ(Read("empty.txt"), "");
  EXPECT_TRUE(kormo::ReadFileList(Path("empty.txt")).empty());

  EXPECT_THROW(kormo::ReadFileList(Path("missing.txt")), kormo::EFOpenError);
  EXPECT_THROW(kormo::SaveFileList(Path("no/such/folder/list.txt"), items), kormo::EFCreateError);
}

}  // namespace
