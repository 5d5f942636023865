// WinZip AES checked against 7-Zip as the independent implementation, both ways: 7-Zip encrypts and
// the module decrypts the entry's bytes; the module encrypts and 7-Zip extracts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "TempFolder.h"
#include "ZipArchive.h"
#include "crypto/WinZipAES.h"

namespace qvs {
namespace {

using test::TTempFolder;

// Copies a string into bytes for comparisons with the module's results.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each seed gives fixed content, so runs repeat and the two interoperability tests use different
// data.
std::vector<std::uint8_t> RandomContent(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(g());
  return v;
}

// Loads the whole archive so the first AES entry can be picked out of its bytes.
std::vector<std::uint8_t> ReadBytes(const std::string& path) { return Bytes(test::ReadWholeFile(path)); }

// Each row pairs 7-Zip's method name with the module's strength and the salt size: 8, 12 and 16
// bytes for the three key lengths.
struct TStrengthCase {
  const char* SevenZipMethod;
  TWinZipAESStrength Strength;
  std::size_t SaltSize;
};
const TStrengthCase kStrengths[] = {
    {"AES128", TWinZipAESStrength::AES128, 8},
    {"AES192", TWinZipAESStrength::AES192, 12},
    {"AES256", TWinZipAESStrength::AES256, 16},
};

// 7-Zip is a test dependency that the setup script installs: its absence is a failure, not a skip.
void Require7Zip() { ASSERT_TRUE(test::ProgramAvailable("7z")) << "7z not found: install p7zip-full (scripts/setup.sh)"; }

TEST(WinZipAES, StrengthFollowsThePasswordLength) {
  const std::pair<std::size_t, TWinZipAESStrength> cases[] = {
      {0, TWinZipAESStrength::AES128},  {16, TWinZipAESStrength::AES128}, {31, TWinZipAESStrength::AES128},
      {32, TWinZipAESStrength::AES192}, {47, TWinZipAESStrength::AES192}, {48, TWinZipAESStrength::AES256},
      {200, TWinZipAESStrength::AES256}};
  for (const auto& [length, strength] : cases) EXPECT_EQ(WinZipAESStrengthFor(length), strength) << length;
  for (const auto& c : kStrengths) {
    EXPECT_EQ(WinZipAESSaltSize(c.Strength), c.SaltSize);
    EXPECT_EQ(WinZipAESOverhead(c.Strength), c.SaltSize + 12);
  }
}

TEST(WinZipAES, DecryptsWhat7ZipEncrypted) {
  Require7Zip();
  TTempFolder folder;
  // Over 256 blocks, so the little-endian counter carries into its second byte.
  const auto content = RandomContent(5000, 7);
  const std::string plainPath = folder.Write("data.bin", std::string(content.begin(), content.end()));
  for (const auto& c : kStrengths) {
    SCOPED_TRACE(c.SevenZipMethod);
    const std::string archive = folder.File(std::string(c.SevenZipMethod) + ".zip");
    const std::string password = "Correct horse 42";
    // -mx0 stores the file without compression, so the entry's data is exactly salt, verification
    // value, encrypted content and code. Exit status 0 means 7-Zip succeeded.
    ASSERT_EQ(test::RunProgram({"7z", "a", "-tzip", std::string("-mem=") + c.SevenZipMethod, "-mx0",
                                "-p" + password, archive, plainPath})
                  .ExitStatus,
              0);
    const test::TZipAESEntry entry = test::ReadFirstAESEntry(ReadBytes(archive));
    ASSERT_EQ(entry.Strength, static_cast<std::uint8_t>(c.Strength));
    ASSERT_EQ(entry.ActualMethod, 0) << "-mx0 stores the data";
    // For AES256, for example: 5000 + 16 + 12 = 5028 bytes.
    ASSERT_EQ(entry.Data.size(), content.size() + c.SaltSize + 12);

    const TWinZipAESResult r = WinZipAESDecrypt(entry.Data, password, c.Strength);
    ASSERT_EQ(r.Outcome, TWinZipAESOutcome::OK);
    EXPECT_EQ(r.Plain, content);

    // A wrong password is refused by the verification value (or, once in 65536, by the code).
    const TWinZipAESResult wrong = WinZipAESDecrypt(entry.Data, "correct horse 42", c.Strength);
    EXPECT_NE(wrong.Outcome, TWinZipAESOutcome::OK);
    EXPECT_TRUE(wrong.Plain.empty());

    // A changed byte of the encrypted data or of the authentication code is detected.
    for (std::size_t at : {c.SaltSize + 2 + 100, entry.Data.size() - 1}) {
      auto damaged = entry.Data;
      damaged[at] ^= 0x01;
      const TWinZipAESResult d = WinZipAESDecrypt(damaged, password, c.Strength);
      EXPECT_EQ(d.Outcome, TWinZipAESOutcome::Damaged) << at;
      EXPECT_TRUE(d.Plain.empty());
    }
    // SaltSize + 11 is one byte short of the overhead, so not even empty content fits, and the
    // result is TooShort.
    const auto cut = std::span(entry.Data).first(c.SaltSize + 11);
    EXPECT_EQ(WinZipAESDecrypt(cut, password, c.Strength).Outcome, TWinZipAESOutcome::TooShort);
  }
}

TEST(WinZipAES, SevenZipExtractsWhatTheModuleEncrypted) {
  Require7Zip();
  TTempFolder folder;
  const auto content = RandomContent(4200, 11);
  // The CRC-32 of the plain content goes into the archive, so 7-Zip's own check after decrypting
  // has a value to compare.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, content.data(), static_cast<uInt>(content.size())));
  // Passwords whose lengths select the three strengths.
  const std::string passwords[] = {"sixteen chars!!!", std::string(40, 'k'), std::string(50, 'z') + "#1"};
  // The lengths 16, 40 and 52 fall in the three ranges checked above, one per strength.
  for (const std::string& password : passwords) {
    const TWinZipAESStrength strength = WinZipAESStrengthFor(password.size());
    SCOPED_TRACE(static_cast<int>(strength));
    const auto block = WinZipAESEncrypt(content, password);
    // The block holds salt, verification value, encrypted content and code, with no archive
    // framing yet.
    ASSERT_EQ(block.size(), content.size() + WinZipAESOverhead(strength));
    const std::string archive = folder.Write(
        "ours" + std::to_string(static_cast<int>(strength)) + ".zip",
        [&] {
          // MakeAESArchive wraps the block with the entry name, the strength byte, the CRC and the
          // plain size.
          const auto a = test::MakeAESArchive("data.bin", static_cast<std::uint8_t>(strength), block, crc,
                                              static_cast<std::uint32_t>(content.size()));
          return std::string(a.begin(), a.end());
        }());
    // -so writes the extracted file to standard output, captured and compared byte for byte. With
    // a wrong password the exit status must be non-zero.
    const test::TProgramResult extracted = test::RunProgram({"7z", "x", "-so", "-p" + password, archive});
    ASSERT_EQ(extracted.ExitStatus, 0);
    EXPECT_EQ(Bytes(extracted.Output), content);
    EXPECT_NE(test::RunProgram({"7z", "x", "-so", "-pnot the password", archive}).ExitStatus, 0);
  }
}

// The same text and password give different blocks because each call draws a new salt, yet both
// decrypt with the password alone.
TEST(WinZipAES, EncryptionUsesAFreshSaltEachTime) {
  const auto plain = Bytes("the same text");
  const auto a = WinZipAESEncrypt(plain, "password");
  const auto b = WinZipAESEncrypt(plain, "password");
  EXPECT_NE(a, b);
  EXPECT_EQ(WinZipAESDecrypt(a, "password").Plain, plain);
  EXPECT_EQ(WinZipAESDecrypt(b, "password").Plain, plain);
  // An empty text still carries salt, verification value and code.
  const auto empty = WinZipAESEncrypt({}, "password");
  // "password" has 8 characters and so gets AES128: 8 bytes of salt, 2 of verification value and
  // 10 of code, with no content bytes.
  EXPECT_EQ(empty.size(), 8u + 2 + 10);
  const auto r = WinZipAESDecrypt(empty, "password");
  EXPECT_EQ(r.Outcome, TWinZipAESOutcome::OK);
  EXPECT_TRUE(r.Plain.empty());
}

}  // namespace
}  // namespace qvs
