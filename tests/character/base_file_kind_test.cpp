// Which page a base file handed to the window goes to.
#include "character/base_file_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "text/file_error.h"

namespace kormo {
namespace {

TEST(KindOfBaseFile, TellsTheLayoutFromTheNameAndTheFirstLine) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    BaseFileKind kind;
  };
  // The .kmc extension decides by itself, in either case of letters, even over a first line of
  // "anything". Under other names the content decides: " Version " matches despite its blanks and
  // capital, while "version2" does not and counts as 2.00, as an empty file does.
  const Case cases[] = {
      {"2.10 as Convert writes it", "hinata.kmc", "version\r\n210\r\nname\r\n", BaseFileKind::k210},
      {"upper-case extension", "HINATA.KMC", "anything\r\n", BaseFileKind::k210},
      {"2.10 form under another name", "base.txt", " Version \r\n210\r\n", BaseFileKind::k210},
      {"2.10 form, its first key lost", "base.txt",
       "name\r\nひなた\r\nfolder\r\nHinata\r\ndefaultbitmap\r\nf.bmp\r\n", BaseFileKind::k210},
      {"2.00 base file", "hinata.txt", "ver200\r\nひなた\r\nHinata\\\r\n", BaseFileKind::k200},
      {"empty file", "empty.txt", "", BaseFileKind::k200},
      {"a line that only starts like it", "v.txt", "version2\r\n", BaseFileKind::k200},
      {"a data file", "talk.kmd", "{Like}hello\r\n", BaseFileKind::kNotABaseFile},
      {"an image", "face.txt", std::string("GIF89a\0\0\x01", 9), BaseFileKind::kNotABaseFile},
  };
  const testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / c.file;
    // Two cases share the name base.txt, so each file is checked right after it is written, before
    // a later case replaces it.
    testing::WriteRaw(path, c.bytes);
    EXPECT_EQ(KindOfBaseFile(path), c.kind);
  }
}

// A missing file and a folder both end in an exception rather than in kNotABaseFile, so callers
// must handle the two outcomes separately.
TEST(KindOfBaseFile, RefusesWhatCannotBeRead) {
  const testing::TempDir dir;
  EXPECT_THROW(KindOfBaseFile(dir.path() / "missing.txt"), EFOpenError);
  EXPECT_THROW(KindOfBaseFile(dir.path()), EFOpenError);  // a folder
  EXPECT_EQ(NotABaseFileText("/x/face.gif"),
            "ファイル /x/face.gif は人格基本ファイルではありません");
}

}  // namespace
}  // namespace kormo
