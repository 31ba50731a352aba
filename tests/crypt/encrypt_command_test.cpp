// The Encrypt page's batch over real files in a scratch folder, and the file-list file.
#include "crypt/encrypt_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  void SetUp() override {
    char tmpl[] = "/tmp/kormo-encrypt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  EncryptRequest Request(std::vector<std::string> names, TCryptMode mode,
                         std::string key = "A") const {
    EncryptRequest r;
    for (const std::string& n : names) r.items.push_back(n.empty() ? n : Path(n));
    r.mode = mode;
    r.key = std::move(key);
    return r;
  }

  fs::path dir_;
  RecordingPort port_;
};

const std::string kDone(kormo::kEncryptDoneText);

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
    Write("big.txt", text);
    ASSERT_TRUE(BtnEncryptClick(port_, Request({"big.txt"}, mode, "Key")));
    kormo::TCrypt crypt(mode);
    crypt.SetKey("Key");
    EXPECT_TRUE(Read("big.txt") == crypt.CryptText(text)) << "mode " << static_cast<int>(mode);
    EXPECT_TRUE(Read("big.bak") == text);
  }
}

TEST_F(EncryptBatch, SpecifiedEdgeCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // before
    std::vector<std::string> items;
    TCryptMode mode;
    std::string key;
    std::vector<std::pair<std::string, std::string>> expected;  // after
  };
  const Case cases[] = {
      {"a.txt and a.htm share a.bak: it holds the second",
       {{"a.txt", "t\r\n"}, {"a.htm", "h\r\n"}},
       {"a.txt", "a.htm"},
       TCryptMode::cmEncrypt,
       "A",
       {{"a.txt", "encryptedD\r\ny\r\n"}, {"a.htm", "encryptedD\r\nm\r\n"}, {"a.bak", "h\r\n"}}},
      {"the same file twice: the backup holds the once-enciphered text",
       {{"f.txt", "a\r\n"}},
       {"f.txt", "f.txt"},
       TCryptMode::cmEncrypt,
       "A",
       {{"f.txt", "encryptedD\r\njshw~uyjiI\r\nk\r\n"}, {"f.bak", "encryptedD\r\nf\r\n"}}},
      {"decrypting a plain file drops its first line, the backup keeps it",
       {{"p.txt", "first\r\nfgh\r\n"}},
       {"p.txt"},
       TCryptMode::cmDecrypt,
       "A",
       {{"p.txt", "abc\r\n"}, {"p.bak", "first\r\nfgh\r\n"}}},
      {"empty key: header only, lines unchanged",
       {{"e.txt", "one\r\ntwo\r\n"}},
       {"e.txt"},
       TCryptMode::cmEncrypt,
       "",
       {{"e.txt", "encrypted\r\none\r\ntwo\r\n"}, {"e.bak", "one\r\ntwo\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, bytes] : c.files) Write(name, bytes);
    RecordingPort port;
    EXPECT_TRUE(BtnEncryptClick(port, Request(c.items, c.mode, c.key)));
    for (const auto& [name, bytes] : c.expected) EXPECT_EQ(Read(name), bytes) << name;
    EXPECT_EQ(port.messages, std::vector<std::string>{kDone});
  }
}

TEST_F(EncryptBatch, AFailingItemStopsTheBatchThere) {
  struct Case {
    const char* name;
    std::string bad_name;   // the middle item; "" is an empty item
    std::string bad_bytes;  // written when `write_bad`
    bool write_bad;
    const char* message_part;  // in what()
    const char* no_backup;     // must not appear
  };
  const Case cases[] = {
      {"missing file", "missing.txt", "", false, "は開けません", "missing.bak"},
      {"empty item", "", "", false, "は開けません", ".bak"},
      {"a folder", "sub.d", "", false, "は開けません", "sub.bak"},
      {"NUL byte", "nul.txt", std::string("before\r\n\0after\r\n", 16), true, "NUL", "nul.bak"},
      // Found after megabytes of the file have gone to the backup and the result.
      {"late NUL byte", "late.txt", std::string(3 << 20, 'x') + '\0', true, "NUL", "late.bak"},
      {"already a .bak", "old.bak", "keep me\r\n", true, "バックアップ先", "old.bak.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("first.txt", "1\r\n");
    Write("last.txt", "3\r\n");
    fs::remove(dir_ / "first.bak");
    fs::remove(dir_ / "last.bak");
    if (c.bad_name == "sub.d") fs::create_directories(dir_ / c.bad_name);
    if (c.write_bad) Write(c.bad_name, c.bad_bytes);
    RecordingPort port;
    try {
      BtnEncryptClick(port, Request({"first.txt", c.bad_name, "last.txt"}, TCryptMode::cmEncrypt));
      ADD_FAILURE() << "no error";
    } catch (const kormo::EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      if (!c.bad_name.empty()) {
        EXPECT_NE(std::string(e.what()).find(Path(c.bad_name)), std::string::npos);
      }
    }
    EXPECT_EQ(Read("first.txt"), "encryptedD\r\n6\r\n");
    EXPECT_EQ(Read("first.bak"), "1\r\n");
    if (c.write_bad) {
      EXPECT_EQ(Read(c.bad_name), c.bad_bytes);
    }
    EXPECT_FALSE(Exists(c.no_backup));
    EXPECT_EQ(Read("last.txt"), "3\r\n");
    EXPECT_FALSE(Exists("last.bak"));
    for (const std::string& name : Listing()) {
      EXPECT_EQ(name.find(".kormo-"), std::string::npos) << "temporary file left: " << name;
    }
    EXPECT_EQ(port.statuses.size(), 2u);  // first, then the failing one; no completion text
    EXPECT_TRUE(port.messages.empty());
  }
}

TEST_F(EncryptBatch, AKeyThatWouldBreakTheHeaderIsRefusedBeforeAnyFile) {
  Write("a.txt", "a\r\n");
  for (const std::string& key :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    for (TCryptMode mode : {TCryptMode::cmEncrypt, TCryptMode::cmDecrypt}) {
      RecordingPort port;
      EXPECT_THROW(BtnEncryptClick(port, Request({"a.txt"}, mode, key)), kormo::EInvalidKey);
      EXPECT_TRUE(port.statuses.empty());
    }
  }
  EXPECT_EQ(Read("a.txt"), "a\r\n");
  EXPECT_FALSE(Exists("a.bak"));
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
