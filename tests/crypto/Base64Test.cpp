/*
 * Checks Base64 encoding and decoding: the RFC 4648 vectors both ways, MIME line breaking, refusal
 * of malformed input, tolerance of blanks and missing padding, and a limit on the decoded size
 * that refuses longer results.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/Base64.h"

namespace qvs {
namespace {

// Turns the decoded bytes back into a string so they compare with the plain text, zero bytes
// included.
std::string Text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(Base64, EncodesAndDecodesTheRFC4648Vectors) {
  using namespace std::string_literals;
  // The last row is a std::string literal, so its zero byte stays part of the input. Its all-ones
  // bits exercise "/", the highest symbol.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00"s, "//4A"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(plain), encoded) << encoded;
    const auto back = Base64Decode(encoded);
    ASSERT_TRUE(back) << encoded;
    EXPECT_EQ(Text(*back), plain) << encoded;
  }
}

TEST(Base64, MIMELinesHoldSeventySixCharacters) {
  const std::string plain(200, 'x');  // 268 characters: three full lines and 40 more
  const std::string mime = Base64Encode(plain, TBase64Lines::MIME);
  // 268 characters plus one CR LF after each of the three full 76-character lines; there is no
  // break after the final 40.
  EXPECT_EQ(mime.size(), 268u + 3 * 2);
  EXPECT_EQ(mime.substr(76, 2), "\r\n");
  EXPECT_EQ(mime.substr(154, 2), "\r\n");
  EXPECT_NE(mime.substr(mime.size() - 2), "\r\n");
  // 57 bytes encode to exactly 76 characters, one full line, and no break follows it.
  EXPECT_EQ(Base64Encode(std::string(57, 'x'), TBase64Lines::MIME).find('\r'), std::string::npos);  // exactly 76
  const auto back = Base64Decode(mime);
  ASSERT_TRUE(back);
  EXPECT_EQ(Text(*back), plain);
}

// "Z" and "Zm9vY" leave a lone character that cannot make a byte. "Zg===" and "Z===" carry too
// much padding. "Zg=a" has data after padding. "!" and 0x80 are outside the alphabet.
TEST(Base64, RefusesWhatIsNotBase64) {
  const char* bad[] = {"Zm9v!", "Zg=a", "Z", "Zm9vY", "Zg===", "Z===", "Zm9v\x80"};
  for (const char* b : bad) EXPECT_FALSE(Base64Decode(b)) << b;
  // Skipped between characters: blanks, tabs and line breaks; the padding may be left out.
  ASSERT_TRUE(Base64Decode(" Zm9v\r\nYm\tE= "));
  EXPECT_EQ(Text(*Base64Decode(" Zm9v\r\nYm\tE= ")), "fooba");
  EXPECT_EQ(Text(*Base64Decode("Zm9vYmE")), "fooba");
}

// The limit applies to decoded bytes: "Zm9vYmFy" decodes to 6 bytes, so 6 passes and 5 fails. 4000
// characters decode to 3000 bytes, one over 2999.
TEST(Base64, RefusesTextsThatDecodeToMoreThanTheLimit) {
  EXPECT_TRUE(Base64Decode("Zm9vYmFy", 6));
  EXPECT_FALSE(Base64Decode("Zm9vYmFy", 5));
  EXPECT_FALSE(Base64Decode(std::string(4000, 'A'), 2999));
}

}  // namespace
}  // namespace qvs
