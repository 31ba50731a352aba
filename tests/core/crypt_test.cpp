// The line cipher: byte rotation, the key stream per line, the header line and the header key.
#include "core/crypt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kormo::LineList;
using kormo::TCrypt;
using kormo::TCryptMode;

// Returns the 224 byte values 32 to 255 that the cipher rotates among. The counter is an int
// because an 8-bit one would wrap to 0 after 255 and the loop would not end.
std::string AllAlphabetBytes() {
  std::string s;
  for (int c = 32; c <= 255; ++c) s += static_cast<char>(c);
  return s;
}

// The rotation works modulo 224 on the values 32 to 255. Encrypting 253 with 5 gives 258, which
// wraps to 258 - 224 = 34, and decrypting 34 with 5 gives 29, which wraps back to 29 + 224 = 253.
// Bytes below 32 come back unchanged whatever the stream value.
TEST(TCrypt, CryptCharRotatesWithinTheAlphabet) {
  struct Case {
    const char* name;
    TCryptMode mode;
    int c, k, expected;
  };
  const Case cases[] = {
      {"a+5", TCryptMode::cmEncrypt, 97, 5, 102},
      {"b+5", TCryptMode::cmEncrypt, 98, 5, 103},
      {"c+5", TCryptMode::cmEncrypt, 99, 5, 104},
      {"wraps past 255", TCryptMode::cmEncrypt, 253, 5, 34},
      {"255+1 is 32", TCryptMode::cmEncrypt, 255, 1, 32},
      {"unwraps below 32", TCryptMode::cmDecrypt, 34, 5, 253},
      {"32-1 is 255", TCryptMode::cmDecrypt, 32, 1, 255},
      {"decrypt plain", TCryptMode::cmDecrypt, 104, 5, 99},
      {"stream 0 encrypt", TCryptMode::cmEncrypt, 200, 0, 200},
      {"stream 0 decrypt", TCryptMode::cmDecrypt, 200, 0, 200},
      {"TAB kept encrypt", TCryptMode::cmEncrypt, 9, 19, 9},
      {"TAB kept decrypt", TCryptMode::cmDecrypt, 9, 19, 9},
      {"NUL kept", TCryptMode::cmEncrypt, 0, 7, 0},
      {"31 kept", TCryptMode::cmDecrypt, 31, 3, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No key is set here, since CryptChar takes the stream value as an argument.
    TCrypt crypt(c.mode);
    EXPECT_EQ(crypt.CryptChar(static_cast<std::uint8_t>(c.c), static_cast<std::uint8_t>(c.k)),
              c.expected);
  }
}

// Deciphering needs every stream value to be reversible. Stream values are key bytes modulo 20, so
// 0 to 19 covers them all.
TEST(TCrypt, CryptCharIsABijectionOnTheAlphabetForEveryStreamValue) {
  TCrypt enc(TCryptMode::cmEncrypt);
  TCrypt dec(TCryptMode::cmDecrypt);
  for (int k = 0; k < 20; ++k) {
    for (int c = 0; c < 256; ++c) {
      const auto e = enc.CryptChar(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(k));
      // Bytes below 32 and the rest must not mix. Otherwise enciphering could turn a letter into
      // CR or LF and change how a text splits into lines.
      ASSERT_EQ(e < 32, c < 32) << c << " " << k;
      ASSERT_EQ(dec.CryptChar(e, static_cast<std::uint8_t>(k)), c) << c << " " << k;
    }
  }
}

// The stream value for position j is key[j % key.size()] % 20. For "ABC" the bytes 65, 66 and 67
// give 5, 6 and 7, so "aaa" becomes "fgh". In the TAB row, "a" takes 5, the TAB uses up 6
// unchanged, the next "a" takes 7 and gives "h", and "b" starts over with 5 and gives "g".
TEST(TCrypt, CryptLineFollowsTheKeyStream) {
  struct Case {
    const char* name;
    std::string key, line, expected;
  };
  const Case cases[] = {
      // "ABC" gives the stream 5, 6, 7: positions 1, 2, 3, 1, 2, 3, 1.
      {"three-byte key, seven-byte line", "ABC", "aaaaaaa", "fghfghf"},
      {"empty line", "ABC", "", ""},
      {"empty key", "", "any line", "any line"},
      // 'P' (80), 'd' (100), 0xA0 and 0xF0 are multiples of 20: stream value 0.
      {"key bytes that are multiples of 20", "Pd\xA0\xF0", "wxyz", "wxyz"},
      // A double-byte key contributes both bytes: 0x8C % 20 = 0, 0xAE % 20 = 14.
      {"double-byte key", "\x8C\xAE", "aaa", "aoa"},
      // Bytes below 32 keep their place and use up a stream position.
      {"TAB in the line", "ABC", "a\tab", "f\thg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCrypt enc(TCryptMode::cmEncrypt);
    enc.SetKey(c.key);
    EXPECT_EQ(enc.CryptLine(c.line), c.expected);
    // Deciphering starts from the expected text, not from the output of enc, so each direction is
    // held to the table by itself and two errors that cancel out would still show.
    TCrypt dec(TCryptMode::cmDecrypt);
    dec.SetKey(c.key);
    EXPECT_EQ(dec.CryptLine(c.expected), c.line);
  }
}

// A new key must replace the whole stream of the old one. "A" is 65 and shifts by 5, "B" is 66 and
// shifts by 6, and the empty key afterwards must leave no shift behind.
TEST(TCrypt, SetKeyCanChangeTheKey) {
  TCrypt enc(TCryptMode::cmEncrypt);
  enc.SetKey("A");
  EXPECT_EQ(enc.CryptLine("a"), "f");
  enc.SetKey("B");
  EXPECT_EQ(enc.CryptLine("a"), "g");
  enc.SetKey("");
  EXPECT_EQ(enc.CryptLine("a"), "a");
}

// Long lines go through the block-wise path; every byte must still be CryptChar of its own
// stream value, and deciphering must give the list back.
TEST(TCrypt, EveryByteFollowsTheStreamAndRoundTrips) {
  std::string long_key;
  for (int i = 0; i < 300; ++i) long_key += static_cast<char>(i * 7 + 1);
  // The key lengths are 0, 1, 3, 13, 6, 16, 17 and 300 bytes. They cover keys that repeat many
  // times within a line, keys on both sides of 16 bytes, and one longer than all lines but the
  // last.
  const std::vector<std::string> keys = {"",
                                         "k",
                                         "ABC",
                                         "SilverFernKey",
                                         "\xFF\x80\x9F\xE0 \x01",
                                         "0123456789abcdef",
                                         "0123456789abcdefg",
                                         long_key};
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  std::string mixed;
  // The i / 7 term shifts the pattern as it goes, so the bytes do not simply repeat every 256
  // positions. At 10000 bytes the line also makes the 300-byte key wrap many times.
  for (int i = 0; i < 10000; ++i) mixed += static_cast<char>((i * 131 + i / 7) & 0xFF);
  // The lines are handed over as a vector, not split from a text, so every_byte and mixed can
  // carry CR, LF and NUL inside one line. The runs of 15, 16 and 17 bytes stand just below, at and
  // just above a length of 16.
  const LineList plain(std::vector<std::string>{
      AllAlphabetBytes(), every_byte, "", "\tindented\tline\t", std::string(15, '\xFF'),
      std::string(16, ' '), std::string(17, '\xF0'),
      "\x82\xA0\x82\xA2 {\x95\x5C|} \x83\x7B\tand more text", mixed});
  for (const std::string& key : keys) {
    SCOPED_TRACE(testing::Message() << "key of " << key.size() << " bytes");
    // Both modes run on the same plain lines, since deciphering must also follow the stream on
    // bytes that were never enciphered.
    for (TCryptMode mode : {TCryptMode::cmEncrypt, TCryptMode::cmDecrypt}) {
      TCrypt crypt(mode);
      crypt.SetKey(key);
      for (const std::string& in : plain.lines()) {
        const std::string out = crypt.CryptLine(in);
        ASSERT_EQ(out.size(), in.size());
        // The test on key.empty() keeps key.size() from being a zero divisor. The empty key is
        // checked after the loop instead, where the line must come back unchanged.
        for (std::size_t j = 0; j < in.size() && !key.empty(); ++j) {
          // The inner cast comes before the modulo because char may be signed. Key byte 0xFF must
          // count as 255 and give 255 % 20 = 15, whereas as -1 it would give -1.
          const auto k =
              static_cast<std::uint8_t>(static_cast<std::uint8_t>(key[j % key.size()]) % 20);
          ASSERT_EQ(static_cast<std::uint8_t>(out[j]),
                    crypt.CryptChar(static_cast<std::uint8_t>(in[j]), k))
              << "byte " << j << " of a line of " << in.size();
        }
        if (key.empty()) {
          EXPECT_EQ(out, in);
        }
      }
    }
    TCrypt enc(TCryptMode::cmEncrypt);
    enc.SetKey(key);
    // CryptList changes the list in place, so it works on a copy and plain stays for the
    // comparison. The round trip also needs the header that enc puts in front to be removed by
    // dec.
    LineList list = plain;
    enc.CryptList(list);
    TCrypt dec(TCryptMode::cmDecrypt);
    dec.SetKey(key);
    dec.CryptList(list);
    EXPECT_EQ(list, plain);
  }
}

// The header is "encrypted" followed by the key, enciphered as a line under the header key. With
// stream values 3, 5 and 8, "abc" becomes "dgk". A 14-byte key is one longer than "SilverFernKey",
// so its last "a" takes 3 again and ends in "d".
TEST(TCrypt, HeaderIsTheMarkerAndTheKeyUnderTheHeaderKey) {
  struct Case {
    const char* name;
    std::string header_key, key, header;
  };
  const Case cases[] = {
      // "SilverFernKey" gives the stream 3 5 8 18 1 14 10 1 14 10 15 1 1.
      {"short key", "SilverFernKey", "abc", "encrypteddgk"},
      {"key longer than the header key wraps", "SilverFernKey", std::string(14, 'a'),
       "encrypteddfisbokbokpbbd"},
      {"empty key", "SilverFernKey", "", "encrypted"},
      {"other header key", "Key", "abc", "encryptedpcd"},
      {"empty header key means the default", "", "abc", "encrypteddgk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCrypt enc(TCryptMode::cmEncrypt, c.header_key);
    enc.SetKey(c.key);
    // The two lines are equal so that the test can see the stream restart on each line: if it ran
    // on from the first, their results would differ.
    LineList list(std::vector<std::string>{"abc", "abc"});
    enc.CryptList(list);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Get(0), c.header);
    // The header does not disturb the user key: both lines restart the same stream.
    EXPECT_EQ(list.Get(1), list.Get(2));
    // This instance has the default header key. An equal result shows that the header key affects
    // the header only and not how the lines are enciphered.
    TCrypt plain_enc(TCryptMode::cmEncrypt);
    plain_enc.SetKey(c.key);
    EXPECT_EQ(list.Get(1), plain_enc.CryptLine("abc"));
    // HeaderLine is that line in both directions.
    TCrypt dec(TCryptMode::cmDecrypt, c.header_key);
    dec.SetKey(c.key);
    EXPECT_EQ(enc.HeaderLine(), c.header);
    EXPECT_EQ(dec.HeaderLine(), c.header);
  }
}

// Under "SilverFernKey" the key "abc" has the header "encrypteddgk".
TEST(TCrypt, MatchHeaderReadsTheFirstLine) {
  using kormo::HeaderMatch;
  struct Case {
    const char* name;
    std::string start;
    HeaderMatch match;
  };
  // The first line ends at CR LF, LF, CR or the end of the text, and must equal the whole header
  // to be kThisKey. A complete marker with any other rest is kOtherKey, even when the header is
  // merely cut short. Without the full marker at the very start the text is kPlain, and an empty
  // text has its own answer.
  const Case cases[] = {
      {"empty text", "", HeaderMatch::kEmpty},
      {"this key, CR LF", "encrypteddgk\r\nxyz", HeaderMatch::kThisKey},
      {"this key, lone LF", "encrypteddgk\n", HeaderMatch::kThisKey},
      {"this key, lone CR", "encrypteddgk\r", HeaderMatch::kThisKey},
      {"this key, nothing after it", "encrypteddgk", HeaderMatch::kThisKey},
      {"longer first line", "encrypteddgkz\r\n", HeaderMatch::kOtherKey},
      {"another key", "encryptedEgk\r\n", HeaderMatch::kOtherKey},
      {"the empty key's header", "encrypted\r\n", HeaderMatch::kOtherKey},
      {"cut short", "encrypteddg", HeaderMatch::kOtherKey},
      {"plain text", "plain\r\nencrypteddgk\r\n", HeaderMatch::kPlain},
      {"marker not at the start", " encrypteddgk\r\n", HeaderMatch::kPlain},
      {"a part of the marker", "encrypt", HeaderMatch::kPlain},
  };
  // The answer depends on the key and not on the direction, so one table serves both modes.
  for (TCryptMode mode : {TCryptMode::cmEncrypt, TCryptMode::cmDecrypt}) {
    TCrypt crypt(mode);
    crypt.SetKey("abc");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(crypt.MatchHeader(c.start), c.match);
    }
  }
  // The empty key adds nothing to the marker, so its header is "encrypted" alone. "encryptedD"
  // then belongs to another key: "A" is 65, and the first header stream value 3 makes it 68, "D".
  TCrypt empty_key(TCryptMode::cmDecrypt);
  empty_key.SetKey("");
  EXPECT_EQ(empty_key.MatchHeader("encrypted\r\nx"), HeaderMatch::kThisKey);
  EXPECT_EQ(empty_key.MatchHeader("encryptedD\r\nx"), HeaderMatch::kOtherKey);
}

// An empty list gets no header, but a list with one empty line does. Deciphering drops the first
// line without checking it, so a caller who must tell a wrong key or a plain text apart has to ask
// MatchHeader beforehand.
TEST(TCrypt, CryptListEdges) {
  struct Case {
    const char* name;
    TCryptMode mode;
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {"encrypt empty list stays empty", TCryptMode::cmEncrypt, {}, {}},
      {"decrypt empty list stays empty", TCryptMode::cmDecrypt, {}, {}},
      {"encrypt one empty line", TCryptMode::cmEncrypt, {""}, {"encryptedD", ""}},
      {"decrypt drops a first line that is no header",
       TCryptMode::cmDecrypt,
       {"plain", "fgh"},
       {"abc"}},
      {"decrypt of the header alone", TCryptMode::cmDecrypt, {"encryptedD"}, {}},
      // Enciphering twice: the old header is a line like any other.
      {"encrypt an enciphered list",
       TCryptMode::cmEncrypt,
       {"encryptedD", "f"},
       {"encryptedD", "jshw~uyjiI", "k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCrypt crypt(c.mode);
    crypt.SetKey("A");  // stream value 5
    LineList list(c.in);
    crypt.CryptList(list);
    EXPECT_EQ(list.lines(), c.out);
  }
}

// A text fed in pieces gives what the whole text gives through the list of its lines, wherever
// the cuts fall: inside a line, between CR and LF, next to a NUL.
TEST(CryptTextStream, AnyCutGivesTheWholeTextsResult) {
  // The texts mix CR LF, lone CR and lone LF, with and without a break at the end. The one with a
  // NUL is given its length, 9, because a string built from the bare literal would stop at the
  // NUL.
  const std::vector<std::string> texts = {
      "",
      "a",
      "abc\r\n",
      "a\r\r\nb",
      "a\n\r\nb\n",
      "\r\n\r\n",
      "x\r",
      "\n",
      std::string("ab\r\n\0cd\r\n", 9),
      "\t0123456789abcdefghijklmnopq\r\n\x82\xA0 second line longer than a block\rz",
  };
  for (const std::string& text : texts) {
    for (TCryptMode mode : {TCryptMode::cmEncrypt, TCryptMode::cmDecrypt}) {
      for (const char* key : {"Ab3", ""}) {
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\" mode " << static_cast<int>(mode)
                                        << " key \"" << key << "\"");
        TCrypt crypt(mode);
        crypt.SetKey(key);
        // The list route sets the expected result: split into lines, run CryptList, join again.
        // CryptText must agree with it before any cuts are tried.
        LineList list;
        list.SetText(text);
        crypt.CryptList(list);
        const std::string expected = list.Text();
        ASSERT_EQ(crypt.CryptText(text), expected);
        // Feeds the text in the pieces between the cuts and collects the output. The cuts must
        // ascend and stay within the text, since cut - from is unsigned. Each call makes its own
        // stream, so nothing carries over from one set of cuts to the next.
        auto fed = [&](const std::vector<std::size_t>& cuts) {
          kormo::CryptTextStream stream(crypt);
          std::string out;
          std::size_t from = 0;
          for (std::size_t cut : cuts) {
            stream.Feed(std::string_view(text).substr(from, cut - from), out);
            from = cut;
          }
          stream.Feed(std::string_view(text).substr(from), out);
          // Finish has to come after the last piece. Until then a text such as "x\r" could still
          // go on with LF, and the two would form one break.
          stream.Finish(out);
          return out;
        };
        std::vector<std::size_t> every_byte;
        // Cuts at 0 and at text.size() are included, so the first and the last piece are empty and
        // must have no effect.
        for (std::size_t i = 0; i <= text.size(); ++i) every_byte.push_back(i);
        EXPECT_EQ(fed(every_byte), expected) << "one byte at a time, empty pieces between";
        // Tries each way to split the text into three pieces, empty ones included. For "a" the
        // cuts are (0,0), (0,1) and (1,1).
        for (std::size_t i = 0; i <= text.size(); ++i) {
          for (std::size_t j = i; j <= text.size(); ++j) {
            ASSERT_EQ(fed({i, j}), expected) << "cut at " << i << " and " << j;
          }
        }
      }
    }
  }
}

// An unset variable and an empty one both give the default. Another value is converted from UTF-8
// to cp932, and a change must show on the next call within the same process.
TEST(TCrypt, HeaderKeyComesFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const Case cases[] = {
      {"unset", nullptr, "SilverFernKey"},
      {"empty", "", "SilverFernKey"},
      {"ascii", "OtherKey", "OtherKey"},
      {"utf-8 made cp932", "鍵key", "\x8C\xAEkey"},
  };
  const char* saved = std::getenv("KORMO_HEADER_KEY");
  // The value is copied because setenv and unsetenv may invalidate the pointer from getenv. After
  // this, saved only tells whether the variable was set.
  const std::string saved_value = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value == nullptr) {
      unsetenv("KORMO_HEADER_KEY");
    } else {
      setenv("KORMO_HEADER_KEY", c.value, 1);
    }
    EXPECT_EQ(kormo::HeaderKeyFromEnvironment(), c.expected);
  }
  // Puts the environment back for tests that run later in this process. A variable that was unset
  // is removed again rather than left empty.
  if (saved) {
    setenv("KORMO_HEADER_KEY", saved_value.c_str(), 1);
  } else {
    unsetenv("KORMO_HEADER_KEY");
  }
}

}  // namespace
