// The Encrypt page's batch over real files in a scratch folder, and the file-list file.
#include "crypt/encrypt_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "text/faulty_file_system.h"
#include "text/stop_request.h"

namespace {

namespace fs = std::filesystem;
using kormo::EncryptRequest;
using kormo::RunEncryptBatch;
using kormo::TCryptMode;

struct RecordingPort final : kormo::EncryptPort {
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
};

class EncryptBatch : public testing::Test {
 public:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    kormo::testing::WriteRaw(dir_ / name, bytes);
  }
  std::string Read(const std::string& name) const { return kormo::testing::ReadRaw(dir_ / name); }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  EncryptRequest Request(const std::vector<std::string>& names, TCryptMode mode,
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

// Every name in the folder with its bytes (a link as "-> target"), to show that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = kormo::testing::ReadAll(in);
    } else {
      files[name] = "(not a file)";
    }
  }
  return files;
}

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

// Nothing is replaced before every item is ready, so a stop while the batch prepares changes no
// file and leaves no backup.
TEST_F(EncryptBatch, AStopWhilePreparingChangesNothing) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) Write(name, "text\r\n");
  const auto before = Snapshot(dir_);
  StoppingPort port;
  port.stop_after = 2;
  EXPECT_FALSE(RunEncryptBatch(port, Request({"a.txt", "b.txt", "c.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_EQ(port.progress, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(Snapshot(dir_), before);  // no backup, no temporary file either
  EXPECT_EQ(port.statuses.back(), "中止しました: 変換済み 0 / 3");
  EXPECT_TRUE(port.messages.empty());

  // A signal while the last item is prepared: EStopped naming no item done.
  kormo::FaultyFileSystem faulty;
  kormo::ScopedFileSystem scope(faulty);
  RecordingPort clean;
  ASSERT_TRUE(RunEncryptBatch(clean, Request({"a.txt", "b.txt", "c.txt"}, TCryptMode::cmEncrypt)));
  std::size_t last_write = 0;
  for (std::size_t i = 0; i < faulty.calls().size(); ++i) {
    if (faulty.calls()[i].op == "Write") last_write = i;
  }
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) Write(name, "text\r\n");
  for (const char* name : {"a.bak", "b.bak", "c.bak"}) fs::remove(dir_ / name);
  faulty.Reset();
  faulty.RequestStopAt(last_write, SIGTERM);
  try {
    RunEncryptBatch(port_, Request({"a.txt", "b.txt", "c.txt"}, TCryptMode::cmEncrypt));
    ADD_FAILURE() << "not stopped";
  } catch (const kormo::EStopped& e) {
    EXPECT_TRUE(e.done().empty());
  }
  kormo::ClearStopRequest();
  EXPECT_EQ(Snapshot(dir_), before);
}

TEST_F(EncryptBatch, EmptyListOnlySetsTheStatus) {
  EXPECT_FALSE(RunEncryptBatch(port_, Request({}, TCryptMode::cmEncrypt)));
  EXPECT_EQ(port_.statuses, std::vector<std::string>{"項目がありません"});
  EXPECT_TRUE(port_.messages.empty());
}

TEST_F(EncryptBatch, EnciphersEachFileAndKeepsItsBytesAsBackup) {
  // Mixed line breaks, a TAB and no final break: the backup keeps them all, byte for byte.
  const std::string text = "abc\nx\ty\r\rlast";
  Write("one.txt", text);
  Write("two.dat", "");
  Write("two.bak", "an older backup");
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"one.txt", "two.dat"}, TCryptMode::cmEncrypt)));

  EXPECT_EQ(Read("one.txt"), "encryptedD\r\nfgh\r\n}\t~\r\n\r\nqfxy\r\n");
  EXPECT_EQ(Read("one.bak"), text);
  EXPECT_EQ(Read("two.dat"), "");  // no lines: no header either
  EXPECT_EQ(Read("two.bak"), "");
  EXPECT_EQ(port_.statuses, (std::vector<std::string>{"Encrypting: " + Path("one.txt"),
                                                      "Encrypting: " + Path("two.dat"), kDone}));
  EXPECT_EQ(port_.messages, std::vector<std::string>{kDone});
  EXPECT_EQ(kDone, "暗号化が終了しました\r\n拡張子 .bak のファイルがバックアップです");

  RecordingPort back;
  ASSERT_TRUE(RunEncryptBatch(back, Request({"one.txt"}, TCryptMode::cmDecrypt)));
  EXPECT_EQ(Read("one.txt"), "abc\r\nx\ty\r\n\r\nlast\r\n");
  // Decrypting says so: the words of encrypting would tell the user the opposite.
  EXPECT_EQ(back.statuses, (std::vector<std::string>{
                               "Decrypting: " + Path("one.txt"),
                               "復号が終了しました\r\n拡張子 .bak のファイルがバックアップです"}));
  EXPECT_EQ(back.messages, std::vector<std::string>{back.statuses.back()});
}

// A name on disk need not be UTF-8: the status shows it quoted with its invalid bytes escaped, as
// Convert's report does, and the file is still found by its bytes.
TEST_F(EncryptBatch, StatusShowsANameThatIsNotUtf8Cleaned) {
  Write("\x95\x5C.txt", "abc");
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"\x95\x5C.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_EQ(port_.statuses.front(), "Encrypting: \"" + Path("\\225\\\\.txt") + "\"");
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
    ASSERT_TRUE(RunEncryptBatch(port_, Request({"big.txt"}, mode, "Key")));
    EXPECT_TRUE(Read("big.txt") == crypt.CryptText(input)) << "mode " << static_cast<int>(mode);
    EXPECT_TRUE(Read("big.bak") == input);
  }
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
      RunEncryptBatch(port, request);
      ADD_FAILURE() << "not refused";
    } catch (const kormo::EPlanRefused& e) {
      EXPECT_EQ(e.problems(), plan.problems);
      ASSERT_EQ(e.problems().size(), c.problems.size()) << e.what();
      for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_NE(e.problems()[i].message.find(c.problems[i]), std::string::npos)
            << e.problems()[i].message;
      }
      EXPECT_EQ(e.heading(), kormo::BatchRefusedText());
      EXPECT_FALSE(e.reported());
      std::string expected_text(kormo::BatchRefusedText());
      for (const kormo::PlanProblem& p : e.problems()) expected_text += "\n" + p.message;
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
  EXPECT_NE(plan.problems[0].message.find("と同じファイルです"), std::string::npos)
      << plan.problems[0].message;
}

// Two items whose backups land on one file by way of a link to their folder: the file system
// tells where a backup really lands, and is asked through the port.
TEST_F(EncryptBatch, BackupsMeetingThroughALinkedFolderAreOne) {
  Write("a.txt", "t\r\n");
  Write("a.htm", "h\r\n");
  fs::create_directory_symlink(dir_, dir_ / "same");
  kormo::FaultyFileSystem faulty;
  kormo::ScopedFileSystem scope(faulty);
  const auto plan =
      kormo::PlanEncryptBatch(Request({"a.txt", "same/a.htm"}, TCryptMode::cmEncrypt));
  ASSERT_EQ(plan.problems.size(), 1u);
  EXPECT_NE(plan.problems[0].message.find("same/a.htm のバックアップ"), std::string::npos)
      << plan.problems[0].message;
  EXPECT_TRUE(faulty.Ran("ResolveLinks"));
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
    EXPECT_TRUE(RunEncryptBatch(port, Request({"f.txt"}, c.mode, c.key)));
    EXPECT_EQ(Read("f.txt"), c.after);
    EXPECT_EQ(Read("f.bak"), c.before);
  }
}

// Encrypt, decrypt with two wrong keys, encrypt again, decrypt with the right key: the refused
// runs write nothing, so the plain text comes back and the ".bak" keeps it throughout.
TEST_F(EncryptBatch, WrongKeysLoseNothing) {
  const std::string plain = "first line\r\nsecond\r\n";
  Write("f.txt", plain);
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"f.txt"}, TCryptMode::cmEncrypt, "right")));
  const std::string enciphered = Read("f.txt");
  for (const char* wrong : {"wrong1", "wrong2"}) {
    EXPECT_THROW(RunEncryptBatch(port_, Request({"f.txt"}, TCryptMode::cmDecrypt, wrong)),
                 kormo::EPlanRefused);
    EXPECT_EQ(Read("f.txt"), enciphered);
    EXPECT_EQ(Read("f.bak"), plain);
  }
  EXPECT_THROW(RunEncryptBatch(port_, Request({"f.txt"}, TCryptMode::cmEncrypt, "right")),
               kormo::EPlanRefused);
  EXPECT_EQ(Read("f.bak"), plain);
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"f.txt"}, TCryptMode::cmDecrypt, "right")));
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
      EXPECT_THROW(RunEncryptBatch(port, r), kormo::EEmptyKey);
      EXPECT_THROW(kormo::PlanEncryptBatch(r), kormo::EEmptyKey);
      EXPECT_THROW(kormo::CheckEncryptKey(r), kormo::EEmptyKey);
    } else {
      EXPECT_THROW(RunEncryptBatch(port, r), kormo::EInvalidKey);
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
      {"0700", 0700, false}, {"0604", 0604, false},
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
    ASSERT_TRUE(RunEncryptBatch(port_, Request({"a.txt"}, TCryptMode::cmEncrypt)));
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
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"b.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_FALSE(fs::is_symlink(dir_ / "b.bak"));
  EXPECT_EQ(Read("b.bak"), "plain\r\n");
  EXPECT_EQ(Read("elsewhere/target.txt"), "not yours");
}

// A POSIX ACL that shuts a user out (here u:nobody:--- on a 0644 file): enciphering keeps it on
// the file and gives it to the ".bak", which holds the plain text; deciphering keeps it on the
// file, which holds the plain text again. Skipped where the file system takes no ACL.
TEST_F(EncryptBatch, AnAclThatShutsAUserOutStaysOnTheFileAndItsBackup) {
  // The kernel's form of an ACL: a version, then (tag, permissions, id) entries.
  std::string acl;
  auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // version
  const std::uint32_t kAnyone = 0xFFFFFFFF;
  const std::uint32_t entries[][3] = {{0x01, 6, kAnyone},   // the owner: rw-
                                      {0x02, 0, 65534},     // nobody: ---
                                      {0x04, 4, kAnyone},   // the group: r--
                                      {0x10, 4, kAnyone},   // the mask: r--
                                      {0x20, 4, kAnyone}};  // others: r--
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  Write("f.txt", "plain text\r\n");
  ASSERT_EQ(::chmod((dir_ / "f.txt").c_str(), 0644), 0);
  if (::setxattr((dir_ / "f.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) !=
      0) {
    GTEST_SKIP() << "no ACL here: " << std::strerror(errno);
  }
  auto acl_of = [this](const char* name) {
    std::string value(256, '\0');
    const ssize_t n =
        ::getxattr((dir_ / name).c_str(), "system.posix_acl_access", value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return value;
  };
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"f.txt"}, TCryptMode::cmEncrypt)));
  EXPECT_EQ(Read("f.bak"), "plain text\r\n");
  EXPECT_EQ(acl_of("f.bak"), acl);
  EXPECT_EQ(acl_of("f.txt"), acl);
  fs::remove(dir_ / "f.bak");
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"f.txt"}, TCryptMode::cmDecrypt)));
  EXPECT_EQ(Read("f.txt"), "plain text\r\n");
  EXPECT_EQ(acl_of("f.txt"), acl);
  EXPECT_EQ(acl_of("f.bak"), acl);
}

// Run as root (as CI is), the backup also takes the file's owner and group.
TEST_F(EncryptBatch, BackupTakesTheOwnerWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  Write("a.txt", "plain\r\n");
  ASSERT_EQ(chown(Path("a.txt").c_str(), 4321, 4322), 0);
  ASSERT_EQ(chmod(Path("a.txt").c_str(), 0640), 0);
  ASSERT_TRUE(RunEncryptBatch(port_, Request({"a.txt"}, TCryptMode::cmEncrypt)));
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
  ASSERT_TRUE(RunEncryptBatch(port_, r));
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

// Sets the inode flags of `path` (FS_IOC_SETFLAGS, as chattr does); false where the file system
// or the user cannot.
bool SetInodeFlags(const fs::path& path, int add, int remove = 0) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = (flags | add) & ~remove;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

// What only the file system shows (the mode bits, flags, a folder at a backup's name, the key or
// the list among the items) is refused by the plan too: the first item, which could be done, is
// left alone, the refusal names every problem, and the dry run says the same.
TEST_F(EncryptBatch, ThePlanRefusesWhatTheWritesWouldMeet) {
  struct Case {
    const char* name;
    std::function<bool(EncryptBatch&, EncryptRequest&)> setup;  // false: cannot run here
    std::vector<std::string> problems;                          // a part of each message
  };
  const bool root = geteuid() == 0;
  const Case cases[] = {
      {"a read-only second item (root too)",
       [](EncryptBatch& t, EncryptRequest&) { return chmod(t.Path("b.txt").c_str(), 0444) == 0; },
       {"b.txt は読み取り専用"}},
      {"a folder at the second item's backup, and a read-only third item",
       [](EncryptBatch& t, EncryptRequest& r) {
         fs::create_directory(t.dir_ / "b.bak");
         t.Write("c.txt", "c\r\n");
         r.items.push_back(t.Path("c.txt"));
         return chmod(t.Path("c.txt").c_str(), 0400) == 0;
       },
       {"b.bak を作成できません: Is a directory", "c.txt は読み取り専用"}},
      {"an immutable second item",
       [](EncryptBatch& t, EncryptRequest&) {
         return SetInodeFlags(t.dir_ / "b.txt", FS_IMMUTABLE_FL);
       },
       {"b.txt は変更できない属性"}},
      {"an append-only second item",
       [](EncryptBatch& t, EncryptRequest&) {
         return SetInodeFlags(t.dir_ / "b.txt", FS_APPEND_FL);
       },
       {"b.txt は追記しかできない属性"}},
      {"an immutable old backup",
       [](EncryptBatch& t, EncryptRequest&) {
         t.Write("b.bak", "old\r\n");
         return SetInodeFlags(t.dir_ / "b.bak", FS_IMMUTABLE_FL);
       },
       {"b.bak は変更できない属性"}},
      {"a folder that takes no new backup",
       [root](EncryptBatch& t, EncryptRequest&) {
         // Root writes into any folder but one flagged immutable.
         return root ? SetInodeFlags(t.dir_ / "sub", FS_IMMUTABLE_FL)
                     : chmod((t.dir_ / "sub").c_str(), 0555) == 0;
       },
       {"sub/b.bak を作成できません"}},
      {"the key file and the list file among the items, and the list as a backup",
       [](EncryptBatch& t, EncryptRequest& r) {
         t.Write("key.txt", "A\r\n");
         t.Write("list.txt", "x\r\n");
         t.Write("l.txt", "l\r\n");
         r.key_file = t.Path("key.txt");
         r.list_file = t.dir_ / "." / "l.bak";  // another spelling of the same file
         fs::rename(t.dir_ / "list.txt", t.dir_ / "l.bak");
         r.items.insert(r.items.end(), {t.Path("key.txt"), t.Path("l.txt")});
         return true;
       },
       {"key.txt はキーのファイルと同じファイル", "l.txt のバックアップ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    Write("a.txt", "a\r\n");
    Write("sub/b.txt", "b\r\n");
    Write("b.txt", "b\r\n");
    EncryptRequest request = Request({"a.txt", "b.txt"}, TCryptMode::cmEncrypt);
    if (std::string(c.name).find("folder that takes") != std::string::npos) {
      request.items[1] = Path("sub/b.txt");
    }
    const bool ran = c.setup(*this, request);
    if (ran) {
      const auto before = Snapshot(dir_);
      RecordingPort dry;
      std::string dry_refusal;
      try {
        EncryptRequest dry_request = request;
        dry_request.dry_run = true;
        RunEncryptBatch(dry, dry_request);
      } catch (const kormo::EPlanRefused& e) {
        dry_refusal = e.what();
      }
      RecordingPort port;
      try {
        RunEncryptBatch(port, request);
        ADD_FAILURE() << "not refused";
      } catch (const kormo::EPlanRefused& e) {
        EXPECT_EQ(e.what(), dry_refusal);
        ASSERT_EQ(e.problems().size(), c.problems.size()) << e.what();
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
          EXPECT_NE(e.problems()[i].message.find(c.problems[i]), std::string::npos)
              << e.problems()[i].message;
        }
      }
      EXPECT_EQ(port.statuses, dry.statuses);
      EXPECT_EQ(Snapshot(dir_), before);
    }
    for (const char* name : {"b.txt", "b.bak", "sub"}) {
      SetInodeFlags(dir_ / name, 0, FS_IMMUTABLE_FL | FS_APPEND_FL);
    }
    chmod((dir_ / "sub").c_str(), 0755);  // so that the next case can clear the folder
    if (!ran) GTEST_LOG_(INFO) << "skipped here: " << c.name;
  }
}

// Lines appended to an item after it was checked stop the batch before any file is replaced, at
// whatever point they come: before the item is read, while it is read, or after it is ready and
// another item is at hand. Nothing is lost and no plain text lands after ciphertext.
TEST_F(EncryptBatch, AFileChangedAfterTheCheckStopsTheBatchBeforeAnyReplace) {
  const std::string text = "line 1\r\nline 2\r\n";
  const auto append = [this](const char* name) {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::app) << "line 3\r\n";
  };
  kormo::FaultyFileSystem faulty;
  kormo::ScopedFileSystem scope(faulty);
  RecordingPort clean;
  Write("a.txt", text);
  Write("b.txt", text);
  ASSERT_TRUE(RunEncryptBatch(clean, Request({"a.txt", "b.txt"}, TCryptMode::cmEncrypt)));
  std::size_t first_read = 0, second_item = 0;
  for (std::size_t i = 0; i < faulty.calls().size(); ++i) {
    const auto& call = faulty.calls()[i];
    if (first_read == 0 && call.op == "Read" && call.path == Path("a.txt")) first_read = i;
    if (second_item == 0 && call.op == "Stat" && call.path == Path("b.txt") && first_read != 0) {
      second_item = i;
    }
  }
  ASSERT_NE(second_item, 0u) << faulty.Describe();
  struct Case {
    const char* name;
    std::size_t at;  // the call before which a.txt grows
  };
  const Case cases[] = {{"before it is read", 0},
                        {"while it is read", first_read + 1},
                        {"while the next item is prepared", second_item}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("a.txt", text);
    Write("b.txt", text);
    fs::remove(dir_ / "a.bak");
    fs::remove(dir_ / "b.bak");
    faulty.Reset();
    if (c.at == 0) {
      // Between the plan and the first write: the port's first status comes then.
      struct AppendingPort final : kormo::EncryptPort {
        std::function<void()> on_first;
        void SetStatus(std::string_view) override {
          if (on_first) std::exchange(on_first, nullptr)();
        }
        void ShowMessage(std::string_view) override {}
      } port;
      port.on_first = [&] { append("a.txt"); };
      EXPECT_THROW(RunEncryptBatch(port, Request({"a.txt", "b.txt"}, TCryptMode::cmEncrypt)),
                   kormo::EFileChanged);
    } else {
      faulty.ActAt(c.at, [&] { append("a.txt"); });
      RecordingPort port;
      try {
        RunEncryptBatch(port, Request({"a.txt", "b.txt"}, TCryptMode::cmEncrypt));
        ADD_FAILURE() << "not stopped";
      } catch (const kormo::EFileChanged& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ファイル " + Path("a.txt") + " は確認のあとで変更されたため変換を中止しました");
      }
      EXPECT_TRUE(port.messages.empty());
    }
    EXPECT_EQ(Read("a.txt"), text + "line 3\r\n");
    EXPECT_EQ(Read("b.txt"), text);
    EXPECT_EQ(Snapshot(dir_).size(), 2u);  // no backup, no temporary file
  }
}

// A list holding NUL is refused, not cut at the NUL; with the NUL separator it is the list.
TEST_F(EncryptBatch, FileListWithNul) {
  const std::string bytes("a.txt\0sub dir/b\nc.txt\0\0last", 27);
  Write("list", bytes);
  try {
    kormo::ReadFileList(Path("list"));
    ADD_FAILURE() << "not refused";
  } catch (const kormo::EListHasNul& e) {
    EXPECT_EQ(std::string(e.what()),
              "ファイルリスト " + Path("list") + " は NUL バイトを含むため読み込めません");
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"find -print0", bytes, {"a.txt", "sub dir/b\nc.txt", "", "last"}},
      {"a final NUL ends the last name", std::string("x\0y\0", 4), {"x", "y"}},
      {"empty", "", {}},
      {"one name without NUL", "only", {"only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("list", c.bytes);
    EXPECT_EQ(kormo::ReadFileList(Path("list"), kormo::ListSeparator::kNul), c.items);
  }
  EXPECT_THROW(kormo::FileListFromBytes(std::string(kormo::kMaxListFileSize + 1, 'x'),
                                        kormo::ListSeparator::kLineBreak, "big"),
               kormo::EListTooLarge);
}

}  // namespace

namespace {

// Two batches over the same list at once, as two windows or two shells would run them: each
// either enciphers every file or changes nothing, neither takes away the other's temporary
// files, and the files end enciphered once, their .bak holding the plain text.
TEST_F(EncryptBatch, TwoRunsOnTheSameListAtOnce) {
  const std::vector<std::string> names = {"f0.txt", "f1.txt", "f2.txt"};
  fs::create_directory(dir_ / "ref");
  for (const std::string& n : names) Write("ref/" + n, "plain " + n + "\r\nline two\r\n");
  std::vector<std::string> ref_names;
  ref_names.reserve(names.size());
  for (const std::string& n : names) ref_names.push_back("ref/" + n);
  RecordingPort ref_port;
  ASSERT_TRUE(RunEncryptBatch(ref_port, Request(ref_names, TCryptMode::cmEncrypt)));

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    for (const std::string& n : names) {
      Write(n, Read("ref/" + n.substr(0, n.size() - 4) + ".bak"));
      fs::remove(dir_ / (n.substr(0, n.size() - 4) + ".bak"));
    }
    const EncryptRequest request = Request(names, TCryptMode::cmEncrypt);
    std::string errors[2];
    bool written[2] = {false, false};
    std::latch start(2);
    auto run = [&](int i) {
      RecordingPort port;
      start.arrive_and_wait();
      try {
        written[i] = RunEncryptBatch(port, request);
      } catch (const std::exception& e) {
        errors[i] = e.what();
      }
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
    EXPECT_TRUE(written[0] || written[1]) << errors[0] << "\n" << errors[1];
    for (int i = 0; i < 2; ++i) {
      // The one that lost saw the files changed or enciphered already, and said so.
      if (!written[i]) {
        EXPECT_NE(errors[i].find("ファイル"), std::string::npos) << errors[i];
      }
      EXPECT_EQ(errors[i].find("No such file"), std::string::npos) << errors[i];
    }
    for (const std::string& n : names) {
      const std::string stem = n.substr(0, n.size() - 4);
      EXPECT_EQ(Read(n), Read("ref/" + n)) << n;
      EXPECT_EQ(Read(stem + ".bak"), Read("ref/" + stem + ".bak")) << n;
    }
    for (const auto& [name, bytes] : Snapshot(dir_)) {
      EXPECT_EQ(name.find("~kormo-"), std::string::npos) << "left behind: " << name;
    }
  }
}

}  // namespace
