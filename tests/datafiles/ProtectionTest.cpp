/*
 * Checks the protection helpers for data files: format names, pass-phrase keys and text digests,
 * hexadecimal digest parsing, and the MetaData path. That path compresses, encrypts and
 * MIME-Base64-encodes memory image bytes, then reverses the steps. UnprotectMetaData is driven
 * with every compression and encryption pair, and with damaged inputs whose exact error text is
 * checked. Its result is cut or zero-filled to the size asked for, and MetaDataListing and
 * MemoryImageTextFromMetaData turn those bytes into per-family listing text.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "crypto/Base64.h"
#include "crypto/WinZipAES.h"
#include "datafiles/MemoryImages.h"
#include "datafiles/Protection.h"

namespace qvs {
namespace {

// DigestToText writes upper-case hexadecimal, as the SHA-256 expectation below shows, so the text
// is folded to lower case to compare with the lower-case fixture strings.
std::string Hex(const TKV6Digest& d) {
  std::string s = DigestToText(d);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::uint8_t> Images(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // Byte i is (i*7+3) mod 256, so bytes differ from their index and a shift by one position
  // changes the content; since 7 is odd, any 256 consecutive bytes hold each value once.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(FormatTables, NamesAreReadWithoutRegardToCase) {
  // Hash and encoding names that are not known map to an Unknown enumerator (MD5, YAML), while
  // unknown compression and encryption names give std::nullopt (LZMA, Unkn.).
  EXPECT_EQ(HashFormatFromName("sha256"), hfSHA256);
  EXPECT_EQ(HashFormatFromName("TEST"), hfTest);
  EXPECT_EQ(HashFormatFromName("None"), hfNone);
  EXPECT_EQ(HashFormatFromName("MD5"), hfUnknown);
  EXPECT_EQ(CompressionFormatFromName("zip"), cfZIP);
  EXPECT_EQ(CompressionFormatFromName("tEsT"), cfTest);
  EXPECT_EQ(CompressionFormatFromName("LZMA"), std::nullopt);
  EXPECT_EQ(EncryptionFormatFromName("aes256"), nfAES256);
  EXPECT_EQ(EncryptionFormatFromName("Unkn."), std::nullopt);
  EXPECT_EQ(EncodingFormatFromName("json (F)"), efJSONFormatted);
  EXPECT_EQ(EncodingFormatFromName("Legacy"), efLegacy);
  EXPECT_EQ(EncodingFormatFromName("YAML"), efUnknown);
}

// The expected keys and digest come from an independent computation (tests/datafiles/data/
// make_kvx_fixtures.py, Python's hashlib and hmac).
TEST(KeyFromPassPhrase, MatchesAnIndependentComputation) {
  EXPECT_EQ(Hex(KeyFromPassPhrase("secret")), "493628c9204b92c37c4fba44852303a713b60451dac6a086d8fc108349f19941");
  // The rounds use the phrase as given, so blanks and controls around it change the key.
  EXPECT_EQ(Hex(KeyFromPassPhrase(" secret\t")), "8379a7651de015b397211fef6c1e2ccfc8691317107ec253d7c127555446870d");
  // Only a leading blank differs, and that alone gives another key.
  EXPECT_NE(KeyFromPassPhrase(" secret"), KeyFromPassPhrase("secret"));
  EXPECT_EQ(EmptyPassPhraseKey(), KeyFromPassPhrase(""));
  EXPECT_EQ(DigestToText(DigestOfText("Body text", hfSHA256, EmptyPassPhraseKey())),
            "958E8F1F366224CA56D686CBADF04CC577A532B08DC4CEF626948C59FBF31A91");
}

TEST(DigestOfText, TestDigestIsTheLengthAndOtherFormatsAreZero) {
  // With hfTest the digest holds the text length low byte first: 1000 = 3*256 + 232, so byte 0 is
  // 232, byte 1 is 3 and every later byte is zero.
  const TKV6Digest test = DigestOfText(std::string(1000, 'x'), hfTest, {});
  EXPECT_EQ(test[0], 232);
  EXPECT_EQ(test[1], 3);
  for (std::size_t i = 2; i < test.size(); ++i) EXPECT_EQ(test[i], 0) << i;
  // Formats that make no digest give an all-zero digest.
  EXPECT_EQ(DigestOfText("text", hfNone, EmptyPassPhraseKey()), TKV6Digest{});
  EXPECT_EQ(DigestOfText("text", hfUnknown, EmptyPassPhraseKey()), TKV6Digest{});
}

TEST(DigestTextToBytes, ReadsHexadecimalPairs) {
  // 64 hexadecimal characters fill all 32 digest bytes; byte i comes from characters 2i and 2i+1,
  // so byte 10 is characters 20 and 21, "aa".
  const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  std::string upper = lower;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(DigestTextToBytes(lower), DigestTextToBytes(upper));
  EXPECT_EQ(DigestTextToBytes(lower)[10], 0xaa);

  // Ten characters fill only the first five bytes; the remaining bytes stay zero.
  TKV6Digest five{};
  five[0] = 0x01;
  five[1] = 0x23;
  five[2] = 0x45;
  five[3] = 0x67;
  five[4] = 0x89;
  EXPECT_EQ(DigestTextToBytes("0123456789"), five);
  EXPECT_EQ(DigestTextToBytes("01234567890"), five) << "an odd last character is ignored";
  // In "zz1g" each z reads as 0, giving byte 0x00, and "1g" reads as 1 and 0, giving 0x10.
  EXPECT_EQ(DigestTextToBytes("zz1g")[0], 0x00);
  EXPECT_EQ(DigestTextToBytes("zz1g")[1], 0x10) << "characters that are not digits count as 0";
  EXPECT_EQ(DigestTextToBytes(lower + "ffff"), DigestTextToBytes(lower)) << "only the first 32 bytes count";
  EXPECT_TRUE(DigestsEqual(DigestTextToBytes(lower), DigestTextToBytes(upper)));
  EXPECT_FALSE(DigestsEqual(DigestTextToBytes(lower), five));
}

TEST(MetaData, EveryProtectionDecodesBackToTheImages) {
  const auto images = Images(384);
  // Each of the nine compression and encryption pairs must round-trip 384 bytes, and the size
  // passed decides the length of what comes back.
  for (auto compression : {cfNone, cfTest, cfZIP}) {
    for (auto encryption : {nfNone, nfTest, nfAES256}) {
      SCOPED_TRACE(CompressionFormatText(compression) + "/" + EncryptionFormatText(encryption));
      const std::string text = ProtectMetaData(images, compression, encryption);
      const TMetaDataDecoding d = UnprotectMetaData(text, compression, encryption, 384);
      ASSERT_TRUE(d.OK) << d.Error;
      EXPECT_EQ(d.Bytes, images);
      // Shorter results are zero-filled to the family's size; longer ones cut.
      const TMetaDataDecoding longer = UnprotectMetaData(text, compression, encryption, 701);
      ASSERT_TRUE(longer.OK);
      EXPECT_EQ(longer.Bytes.size(), 701u);
      // Byte 384 is the first one past the decoded data, so it is zero fill.
      EXPECT_EQ(longer.Bytes[384], 0);
      EXPECT_EQ(UnprotectMetaData(text, compression, encryption, 100).Bytes,
                std::vector<std::uint8_t>(images.begin(), images.begin() + 100));
    }
  }
}

TEST(MetaData, TheProtectedTextIsMIMEBase64OfTheEncryptedBlock) {
  const auto images = Images(384);
  const std::string text = ProtectMetaData(images, cfZIP, nfAES256);
  // MIME Base64 breaks lines after 76 characters with CRLF, so characters 76 and 77 are the first
  // line break; Base64Decode accepts these breaks below.
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  const auto block = Base64Decode(text);
  ASSERT_TRUE(block);
  // A 32-character password: AES-192 with a 12-byte salt.
  const TWinZipAESResult inner = WinZipAESDecrypt(*block, std::string(32, '?'), TWinZipAESStrength::AES192);
  // Only the layout is checked: the block is long enough to parse as AES-192 data. Whether the
  // password matches is not asserted.
  EXPECT_NE(inner.Outcome, TWinZipAESOutcome::TooShort);
  // The "Test" encryption swaps the case of letters and nothing else.
  const std::vector<std::uint8_t> letters = {'a', 'Z', '0', 0xE4, '{'};
  // Without compression the decoded Base64 is the encrypted bytes themselves, so the case swap is
  // visible directly; 0xE4 and '{' pass unchanged.
  const auto swapped = Base64Decode(ProtectMetaData(letters, cfNone, nfTest));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(*swapped, (std::vector<std::uint8_t>{'A', 'z', '0', 0xE4, '{'}));
}

TEST(MetaData, DamagedTextsSayWhyTheyDoNotDecode) {
  const auto images = Images(384);
  const std::string good = ProtectMetaData(images, cfZIP, nfAES256);
  auto block = *Base64Decode(good);
  auto damaged = block;
  // Flipping one bit in the middle of the ciphertext must be reported as damage.
  damaged[damaged.size() / 2] ^= 1;
  // Encrypted under another 32-character password with no compression step, so only the password
  // check can fail.
  const std::string otherPassword = Base64Encode(WinZipAESEncrypt(images, "another password of 32 chars!!!!"));
  const std::vector<std::uint8_t> notZlib(100, 'x');
  struct Case {
    std::string Text;
    TKV6CompressionFormat Compression;
    TKV6EncryptionFormat Encryption;
    const char* Error;
  };
  // Each case must fail with this exact text and no bytes. Five bytes are too few for the
  // encrypted header, and 100 'x' bytes are not a zlib stream. 2^20 + 1 bytes are refused as too
  // large.
  const Case cases[] = {
      {"not base64 !", cfZIP, nfAES256, "Base64 text does not decode or is too large"},
      {Base64Encode(damaged), cfZIP, nfAES256, "encrypted data is damaged"},
      {otherPassword, cfNone, nfAES256, "encrypted with another password"},
      {Base64Encode(std::vector<std::uint8_t>(5, 1)), cfZIP, nfAES256, "encrypted data is too short"},
      {Base64Encode(notZlib), cfZIP, nfNone, "compressed data is damaged"},
      {Base64Encode(std::vector<std::uint8_t>((1 << 20) + 1, 0)), cfNone, nfNone,
       "Base64 text does not decode or is too large"},
  };
  for (const auto& c : cases) {
    const TMetaDataDecoding d = UnprotectMetaData(c.Text, c.Compression, c.Encryption, 384);
    EXPECT_FALSE(d.OK) << c.Error;
    EXPECT_EQ(d.Error, c.Error);
    EXPECT_TRUE(d.Bytes.empty());
  }
  // A compressed bomb inflates no further than the bytes that are kept.
  std::vector<std::uint8_t> zeros(50 << 20, 0);
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  std::vector<std::uint8_t> bomb(size);
  // compress2 at level 9 writes 50 MiB of zeros as a small zlib stream; size is updated from the
  // bound to the real length before the resize.
  ASSERT_EQ(compress2(bomb.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
  bomb.resize(size);
  // Asking for only 670 bytes must give exactly 670 zeros and OK, not a size failure.
  const TMetaDataDecoding d = UnprotectMetaData(Base64Encode(bomb), cfZIP, nfNone, 670);
  ASSERT_TRUE(d.OK) << d.Error;
  EXPECT_EQ(d.Bytes, std::vector<std::uint8_t>(670, 0));
}

TEST(MetaData, ListingFollowsTheFamily) {
  const auto bytes = Images(701);
  // The Pel3a listing equals the two-image text built from the first kFirstImageSize bytes and
  // from kSecondImageSize bytes starting at offset 128.
  const std::string pel = MetaDataListing(lcPel3a, bytes);
  EXPECT_EQ(pel, TKV6Pel1Pel3LoggerMemoryImages::MemoryImageText(std::span(bytes).first<kFirstImageSize>(),
                                                                 std::span(bytes).subspan<128, kSecondImageSize>()));
  // Families 3 and 4 list their own range in lines of sixteen bytes, the last one shorter.
  const std::string dravel = MetaDataListing(lcDravel, bytes);
  EXPECT_EQ(std::count(dravel.begin(), dravel.end(), '\n'), 44);
  // Offset 0x02b0 is 688, and its first byte is (688*7+3) mod 256 = 4819 mod 256 = 211 = 0xd3.
  // Thirteen bytes remain on that line, ending at byte 700.
  EXPECT_NE(dravel.find("02b0  " + std::string("d3 da e1 e8 ef f6 fd 04 0b 12 19 20 27 \r\n")), std::string::npos);
  const std::string sorn = MetaDataListing(lcSorn4, bytes);
  EXPECT_EQ(std::count(sorn.begin(), sorn.end(), '\n'), 42);
  // Families without a known layout list nothing.
  EXPECT_EQ(MetaDataListing(lcUnknown, bytes), "");
  EXPECT_EQ(MetaDataListing(lcNone, bytes), "");

  // Decoding and listing in one call gives the same text as listing the plain bytes.
  EXPECT_EQ(MemoryImageTextFromMetaData(ProtectMetaData(bytes, cfZIP, nfAES256), lcDravel, cfZIP, nfAES256), dravel);
  EXPECT_EQ(MemoryImageTextFromMetaData("", lcPel1Pel3, cfZIP, nfAES256), "");
  // Undecodable MetaData gives a one-line message carrying the decoder's reason, while empty
  // MetaData gives empty text.
  EXPECT_EQ(MemoryImageTextFromMetaData("@@", lcPel1Pel3, cfZIP, nfAES256),
            "MetaData could not be decoded: Base64 text does not decode or is too large\r\n");
}

}  // namespace
}  // namespace qvs
