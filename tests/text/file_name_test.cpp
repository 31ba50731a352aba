/*
 * Checks path helpers that split and edit cp932 byte strings, turn them into host paths, or judge
 * whether a name leads out of a folder. Apart from the program-directory test, the tests walk a
 * table, and SCOPED_TRACE puts the row's name into a failure message. The rule behind many rows is
 * that byte 0x5C separates folders only when it is not the second byte of a double-byte character,
 * so a helper has to read the text by character, not by byte.
 */
#include "text/file_name.h"
#include "text/file_name_internal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kormo {
namespace {

// Double-byte characters whose second byte is 0x5C, the code of "\".
#define HYO "\x95\x5C"  // 表
// Macros rather than constants, so that the compiler joins them to neighbouring literals. Escapes
// are decoded before the joining, so a hex digit that follows in the next literal cannot be drawn
// into \x5C.
#define SO "\x83\x5C"   // ソ
#define NO "\x94\x5C"   // 能

TEST(FileName, DirectoryAndNameParts) {
  struct Case {
    const char* name;
    std::string path, directory, file;
  };
  // In these rows directory followed by file gives back the path: the separator or drive colon
  // stays with the directory part. In the last row 0x82 is a lead byte and takes the backslash as
  // its second byte, so no separator is left and the whole string is the name.
  const Case cases[] = {
      {"empty", "", "", ""},
      {"bare name", "file.txt", "", "file.txt"},
      {"full path", "C:\\dir\\file.txt", "C:\\dir\\", "file.txt"},
      {"drive only", "C:file", "C:", "file"},
      {"trailing separator", "C:\\dir\\", "C:\\dir\\", ""},
      {"relative", "chara\\talk.txt", "chara\\", "talk.txt"},
      {"trail 0x5C is no separator", HYO SO ".txt", "", HYO SO ".txt"},
      {"folder ending in trail 0x5C", "C:\\" NO "\\" HYO, "C:\\" NO "\\", HYO},
      {"undefined pair with trail 0x5C", "a\\\x85\x5C", "a\\", "\x85\x5C"},
      {"lone lead before separator stays a pair", "\x82\\x", "", "\x82\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DirectoryPart(c.path), c.directory);
    EXPECT_EQ(NamePart(c.path), c.file);
  }
}

TEST(FileName, ChangeExtension) {
  struct Case {
    const char* name;
    std::string path, ext, result;
  };
  // Only a dot after the last separator or drive colon starts an extension, and the new one brings
  // its own dot. In "a." HYO the final 0x5C belongs to the character, so the dot is still in the
  // name and the result is a.bak; taken for a separator, it would give the old path with .bak
  // appended.
  const Case cases[] = {
      {"dotted folder", "C:\\dir.old\\file", ".bak", "C:\\dir.old\\file.bak"},
      {"plain", "a.txt", ".bak", "a.bak"},
      {"last dot only", "a.b.c", ".kmd", "a.b.kmd"},
      {"no extension", "file", ".bak", "file.bak"},
      {"empty", "", ".bak", ".bak"},
      {"empty extension removes it", "a.txt", "", "a"},
      {"drive", "C:file", ".bak", "C:file.bak"},
      {"dot after drive", "C:.x", ".bak", "C:.bak"},
      {"trail 0x5C after the dot", "a." HYO, ".bak", "a.bak"},
      {"trail 0x5C in the folder", "d.x\\" SO "\\f", ".bak", "d.x\\" SO "\\f.bak"},
      {"double-byte name", "\x83\x66\x81\x5B\x83\x5E.txt", ".kmd", "\x83\x66\x81\x5B\x83\x5E.kmd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangeExtension(c.path, c.ext), c.result);
  }
}

TEST(FileName, TrailingSeparator) {
  struct Case {
    const char* name;
    std::string path, with, without;
  };
  // Adding does nothing when a real separator already ends the path, and removing takes off one at
  // most. A test of the last byte alone would go wrong for a path ending in HYO: no separator
  // added, and half a character cut off on removal.
  const Case cases[] = {
      {"empty", "", "\\", ""},
      {"separator only", "\\", "\\", ""},
      {"folder", "C:\\dir", "C:\\dir\\", "C:\\dir"},
      {"folder with separator", "C:\\dir\\", "C:\\dir\\", "C:\\dir"},
      {"two separators: one removed", "dir\\\\", "dir\\\\", "dir\\"},
      {"drive", "C:", "C:\\", "C:"},
      {"folder ending in trail 0x5C", "C:\\" HYO, "C:\\" HYO "\\", "C:\\" HYO},
      {"folder ending in trail 0x5C with separator", "C:\\" NO "\\", "C:\\" NO "\\", "C:\\" NO},
      {"two trail-0x5C characters", SO HYO, SO HYO "\\", SO HYO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithTrailingSeparator(c.path), c.with);
    EXPECT_EQ(WithoutTrailingSeparator(c.path), c.without);
  }
}

TEST(FileName, ToHostPath) {
  struct Case {
    const char* name;
    std::string cp932;
    std::string host;  // UTF-8 bytes
  };
  // Bytes that cannot be decoded pass through unchanged: the 0x5C in the pair 0x85 0x5C stays,
  // while the separators around the pair become slashes. 0xB1 is a whole character by itself, so
  // the backslash after it is a separator.
  const Case cases[] = {
      {"relative", "Chara\\talk.txt", "Chara/talk.txt"},
      {"trail 0x5C is no separator", HYO "\\" SO ".txt", "表/ソ.txt"},
      {"half-width kana", "\xB1\\x", "ｱ/x"},
      {"duplicate code decodes to its character", "\xED\x40", "纊"},
      {"undefined pair keeps its bytes", "a\\\x85\x5C\\b", "a/\x85\x5C/b"},
      {"lone lead byte kept", "x\x82", "x\x82"},
      {"absolute", "\\dir\\", "/dir/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHostPath(c.cp932).string(), c.host);
  }
}

TEST(FileName, ChangeHostExtension) {
  struct Case {
    const char* name;
    std::string path, ext, result;
  };
  // Only a slash separates here. In "a.x\b" the extension therefore runs from the dot to the end,
  // where ChangeExtension would take b as the name and append to it.
  const Case cases[] = {
      {"plain", "/d/a.txt", ".bak", "/d/a.bak"},
      {"dotted folder", "/d.old/file", ".bak", "/d.old/file.bak"},
      {"relative bare name", "a", ".bak", "a.bak"},
      {"last dot only", "/d/a.b.c", ".bak", "/d/a.b.bak"},
      {"UTF-8 name", "/d/表.txt", ".bak", "/d/表.bak"},
      {"backslash is an ordinary byte on the host", "/d/a.x\\b", ".bak", "/d/a.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangeHostExtension(c.path, c.ext).string(), c.result);
  }
}

TEST(FileName, ProgramDirectoryHoldsTheRunningProgram) {
  const std::filesystem::path dir = ProgramDirectory();
  EXPECT_TRUE(dir.is_absolute());
  // Holds only while the test binary is built under the name file_name_test.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "file_name_test"));
}

TEST(FileName, EscapesFolderOnlyForNamesLeadingOut) {
  struct Case {
    const char* name;
    std::string text;
    bool escapes;
  };
  // A dot-dot counts only as a whole part between separators of either kind, and then even where
  // the path would come back inside, as in a/../b.
  const Case cases[] = {
      {"empty", "", false},
      {"plain", "Chara\\talk.txt", false},
      {"dots inside a name", "a..b\\..c", false},
      {"absolute", "\\etc", true},
      {"absolute with slash", "/etc", true},
      {"drive", "c:talk.txt", true},
      {"dot-dot alone", "..", true},
      {"dot-dot between slashes", "a/../b", true},
      {"dot-dot last", "a\\..", true},
      {"trail 0x5C before dots is no separator", HYO "..", false},
      {"trail 0x5C then a real separator", HYO "\\..", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapesFolder(c.text), c.escapes);
  }
}

}  // namespace
}  // namespace kormo
