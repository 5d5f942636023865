// User records: the encoded line, its limits, the texts kept out of the executable, and the
// encryption checked against 7-Zip as an independent implementation of the WinZip AES format.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TempFolder.h"
#include "ZipArchive.h"
#include "access/PasswordRules.h"
#include "access/UserRecord.h"
#include "crypto/Base64.h"
#include "crypto/WinZipAES.h"

namespace qvs {
namespace {

TEST(UserRecord, EncodedLinesDecodeToTheSameRecord) {
  const TUserRecord cases[] = {
      {"Ann Smith", "ann", "Secret12!!", 1},
      {"", "bob", "pw", 2},                                // empty first field
      {"O'Neil, \"Pat\"", "pat x", "p,w\"x", 3},           // quotes, commas and blanks in fields
      {"Zoë Müller", "zoë", "Ünïcode1", 4},                // UTF-8 text
      {std::string(100, 'n'), std::string(50, 'u'), std::string(40, 'p'), 1},  // 196 characters of comma text
  };
  for (const TUserRecord& r : cases) {
    SCOPED_TRACE(r.UserName);
    const std::string line = EncodeUserRecord(r);
    EXPECT_EQ(line.find_first_of("\r\n "), std::string::npos);
    ASSERT_TRUE(Base64Decode(line).has_value());
    const TDecodedUserRecord d = DecodeUserRecord(line);
    ASSERT_EQ(d.Outcome, TRecordDecodeOutcome::OK);
    EXPECT_EQ(d.Record, r);
    // The padding and the salt are random: the same record never gives the same line twice.
    EXPECT_NE(EncodeUserRecord(r), line);
  }
}

TEST(UserRecord, CommaTextUpToTheLimitSurvivesAndLongerDoesNot) {
  // "n…,u,p,1": the proper name fills the comma text to the length asked for.
  auto withCommaText = [](std::size_t length) {
    TUserRecord r{"", "u", "p", 1};
    r.ProperName.assign(length - UserRecordCommaText(r).size(), 'n');
    EXPECT_EQ(UserRecordCommaText(r).size(), length);
    return r;
  };
  const TUserRecord fits = withCommaText(kMaxRecordCommaText);
  const TDecodedUserRecord d = DecodeUserRecord(EncodeUserRecord(fits));
  ASSERT_EQ(d.Outcome, TRecordDecodeOutcome::OK);
  EXPECT_EQ(d.Record, fits);
  // One character more pushes the encrypted data past the 255 bytes that are decrypted.
  EXPECT_NE(DecodeUserRecord(EncodeUserRecord(withCommaText(kMaxRecordCommaText + 1))).Outcome,
            TRecordDecodeOutcome::OK);
}

TEST(UserRecord, LevelFieldReadsAsANumberFromZeroToFive) {
  const std::pair<std::vector<std::string>, TAccessLevel> cases[] = {
      {{"n", "u", "p", "0"}, 0}, {{"n", "u", "p", "3"}, 3},  {{"n", "u", "p", "5"}, 5},
      {{"n", "u", "p", "6"}, 0}, {{"n", "u", "p", "-1"}, 0}, {{"n", "u", "p", "two"}, 0},
      {{"n", "u", "p", ""}, 0},  {{"n", "u", "p"}, 0},       {{"n", "u", "p", "2x"}, 0},
  };
  for (const auto& [fields, level] : cases) EXPECT_EQ(UserRecordFromFields(fields).Level, level) << fields.size();
  const TUserRecord shortRecord = UserRecordFromFields({"only a name"});
  EXPECT_EQ(shortRecord.ProperName, "only a name");
  EXPECT_EQ(shortRecord.UserName, "");
  EXPECT_EQ(shortRecord.Password, "");
}

TEST(UserRecord, LinesThatDoNotDecodeSayWhy) {
  const std::string good = EncodeUserRecord({"Ann", "ann", "pw", 1});
  const auto bytes = *Base64Decode(good);
  auto encode = [](std::vector<std::uint8_t> b) { return Base64Encode(b); };
  std::vector<std::uint8_t> flipped = bytes;
  flipped[bytes.size() / 2] ^= 0x40;
  const std::pair<std::string, TRecordDecodeOutcome> cases[] = {
      {"", TRecordDecodeOutcome::TooShort},
      {"not base64 at all!", TRecordDecodeOutcome::NotBase64},
      {good.substr(0, 20), TRecordDecodeOutcome::TooShort},
      {good.substr(0, good.size() - 8), TRecordDecodeOutcome::Damaged},  // cut: the code no longer matches
      {encode(flipped), TRecordDecodeOutcome::Damaged},
      {EncodeUserRecord({"Ann", "ann", "pw", 1}, "another key 1234"), TRecordDecodeOutcome::WrongKey},
      {std::string(1 << 20, 'A'), TRecordDecodeOutcome::TooLong},
      // Decrypts, but holds fewer characters than its padding.
      {encode(WinZipAESEncrypt(std::vector<std::uint8_t>(20, 'x'), AccessKey())), TRecordDecodeOutcome::TooShort},
  };
  for (const auto& [line, outcome] : cases) {
    const TDecodedUserRecord d = DecodeUserRecord(line);
    EXPECT_EQ(d.Outcome, outcome) << line.substr(0, 40);
    EXPECT_EQ(d.Record, TUserRecord{}) << "no fields from a line that does not decode";
  }
  // Blanks and a CR around a line are not part of it.
  EXPECT_EQ(DecodeUserRecord("  " + good + "\r").Outcome, TRecordDecodeOutcome::OK);
}

TEST(UserRecord, BuiltInAccountAndAccessKeyHaveTheirLengthsAndStayOutOfTheExecutable) {
  const TUserRecord builtIn = BuiltInAccount();
  EXPECT_EQ(builtIn.ProperName.size(), 23u);
  EXPECT_EQ(builtIn.UserName.size(), 4u);
  EXPECT_EQ(builtIn.Password.size(), 8u);
  EXPECT_EQ(builtIn.Level, kLevelTop);
  EXPECT_EQ(AccessKey().size(), 16u);
  // The built-in password passes the default rules, so it can be typed into any dialog.
  EXPECT_EQ(PasswordRuleViolation({}, builtIn.Password), "");

  std::ifstream exe("/proc/self/exe", std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(exe)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 10000u);
  for (const std::string& secret : {AccessKey(), builtIn.Password, builtIn.ProperName})
    EXPECT_EQ(image.find(secret), std::string::npos) << "a secret text stands in the executable as it is";
}

// 7-Zip is a test dependency that the setup script installs: its absence is a failure.
void Require7Zip() { ASSERT_TRUE(test::ProgramAvailable("7z")) << "7z not found: install p7zip-full (scripts/setup.sh)"; }

TEST(UserRecord, SevenZipDecryptsALineAndALineFromSevenZipDecodes) {
  Require7Zip();
  test::TTempFolder folder;
  const TUserRecord record{"Ann Smith", "ann", "Secret12!!", 2};

  // Ours to 7-Zip: the line's bytes are the entry's data; the extracted text is the padded comma text.
  const auto block = *Base64Decode(EncodeUserRecord(record));
  const std::size_t plainSize = block.size() - WinZipAESOverhead(TWinZipAESStrength::AES128);
  // The CRC is of the plain text, which only a decryption gives: take it from our own decryption.
  const auto plain = WinZipAESDecrypt(block, AccessKey()).Plain;
  ASSERT_EQ(plain.size(), plainSize);
  const auto crc = static_cast<std::uint32_t>(crc32(0, plain.data(), static_cast<uInt>(plain.size())));
  const auto archive = test::MakeAESArchive("record.txt", 1, block, crc, static_cast<std::uint32_t>(plainSize));
  const std::string archivePath = folder.Write("ours.zip", std::string(archive.begin(), archive.end()));
  const test::TProgramResult extracted = test::RunProgram({"7z", "x", "-so", "-p" + AccessKey(), archivePath});
  ASSERT_EQ(extracted.ExitStatus, 0);
  ASSERT_EQ(extracted.Output.size(), plainSize);
  EXPECT_EQ(extracted.Output.substr(16, extracted.Output.size() - 32), UserRecordCommaText(record));
  for (std::size_t i = 0; i < 16; ++i) {
    for (const char c : {extracted.Output[i], extracted.Output[extracted.Output.size() - 1 - i]}) {
      EXPECT_GE(static_cast<unsigned char>(c), 32);
      EXPECT_LE(static_cast<unsigned char>(c), 127);
    }
  }

  // 7-Zip to ours: 7-Zip encrypts a padded comma text; its entry's bytes in Base64 are a line.
  const std::string padded = "0123456789abcdef" + UserRecordCommaText(record) + "fedcba9876543210";
  const std::string plainPath = folder.Write("record.txt", padded);
  const std::string theirs = folder.File("theirs.zip");
  ASSERT_EQ(test::RunProgram({"7z", "a", "-tzip", "-mem=AES128", "-mx0", "-p" + AccessKey(), theirs, plainPath})
                .ExitStatus,
            0);
  std::ifstream in(theirs, std::ios::binary);
  const std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const test::TZipAESEntry entry = test::ReadFirstAESEntry(zip);
  ASSERT_EQ(entry.Strength, 1);
  const TDecodedUserRecord d = DecodeUserRecord(Base64Encode(entry.Data));
  ASSERT_EQ(d.Outcome, TRecordDecodeOutcome::OK);
  EXPECT_EQ(d.Record, record);
}

}  // namespace
}  // namespace qvs
