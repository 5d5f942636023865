/*
 * Builds user records, turns them into stored lines and reads them back. Encoding puts the
 * record's comma text between two runs of kRecordPadding random printable characters, encrypts it
 * with WinZip AES under the access key, and Base64-encodes the result; decoding reverses these
 * steps. When no key is given, the key is assembled from masked pieces, and the same kind of
 * pieces also makes up the built-in Top-level account. Decoding checks the line's length before
 * any work and cleanses the plain bytes once they are parsed.
 */
#include "access/UserRecord.h"

#include <openssl/crypto.h>

#include <array>
#include <charconv>

#include "core/CommaText.h"
#include "core/TextForms.h"
#include "crypto/Base64.h"
#include "crypto/WinZipAES.h"

namespace qvs {
namespace {

// The secret texts are kept in the program only as masked pieces, so that they do not show up as
// plain strings in the executable; they are put together when asked for.
template <std::size_t N>
struct TMaskedPiece {
  // Byte i is stored XORed with mask + 7*i, kept to 8 bits; with mask 0x35 the first three bytes
  // use 0x35, 0x3C and 0x43.
  std::array<unsigned char, N - 1> Bytes{};
  unsigned char Mask = 0;
  consteval TMaskedPiece(const char (&text)[N], unsigned char mask) : Mask(mask) {
    for (std::size_t i = 0; i + 1 < N; ++i)
      Bytes[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ (mask + 7 * i));
  }
  // Applies the same XOR sequence again, which restores the text because XOR with one value twice
  // cancels out.
  void AppendTo(std::string& out) const {
    for (std::size_t i = 0; i < Bytes.size(); ++i)
      out += static_cast<char>(Bytes[i] ^ static_cast<unsigned char>(Mask + 7 * i));
  }
};

constexpr TMaskedPiece kKeyA("tQ7#v", 0x35);
constexpr TMaskedPiece kKeyB("S2m!L", 0x6B);
constexpr TMaskedPiece kKeyC("w9@xRb", 0x1D);
constexpr TMaskedPiece kNameA("QVS Built-in", 0x47);
constexpr TMaskedPiece kNameB(" Maintainer", 0x2C);
constexpr TMaskedPiece kUserA("qv", 0x51);
constexpr TMaskedPiece kUserB("sm", 0x13);
constexpr TMaskedPiece kPassA("Mq7!", 0x62);
constexpr TMaskedPiece kPassB("vS2x", 0x39);

// A random character of the padding: a random byte kept when it lies in 32..127.
void AppendRandomPadding(std::string& out, std::size_t count) {
  std::array<std::uint8_t, 64> pool{};
  // Starting at pool.size() forces a refill on the first pass; bytes outside 32..127 are skipped,
  // so one call may refill the pool several times.
  std::size_t used = pool.size();
  while (count > 0) {
    if (used == pool.size()) {
      RandomBytes(pool);
      used = 0;
    }
    const std::uint8_t b = pool[used++];
    if (b >= 32 && b <= 127) {
      out += static_cast<char>(b);
      --count;
    }
  }
}

}  // namespace

// Joins the three key pieces in order; a different order gives a different key, under which
// existing lines would not decrypt.
std::string AccessKey() {
  std::string key;
  kKeyA.AppendTo(key);
  kKeyB.AppendTo(key);
  kKeyC.AppendTo(key);
  return key;
}

TUserRecord BuiltInAccount() {
  TUserRecord r;
  kNameA.AppendTo(r.ProperName);
  kNameB.AppendTo(r.ProperName);
  kUserA.AppendTo(r.UserName);
  kUserB.AppendTo(r.UserName);
  kPassA.AppendTo(r.Password);
  kPassB.AppendTo(r.Password);
  r.Level = kLevelTop;
  return r;
}

std::string UserRecordCommaText(const TUserRecord& record) {
  // The level is written as decimal text, which UserRecordFromFields parses back.
  return ToCommaText({record.ProperName, record.UserName, record.Password, std::to_string(record.Level)});
}

TUserRecord UserRecordFromFields(const std::vector<std::string>& fields) {
  TUserRecord r;
  r.ProperName = CommaValue(fields, 0);
  r.UserName = CommaValue(fields, 1);
  r.Password = CommaValue(fields, 2);
  const std::string level = Trim(CommaValue(fields, 3));
  int value = 0;
  const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), value);
  // A level that is not a whole number in 0..5, such as "7", "2x" or empty, becomes 0, the level
  // of nobody logged in.
  if (ec != std::errc() || end != level.data() + level.size() || value < kLevelLowest || value > kLevelTop) value = 0;
  r.Level = value;
  return r;
}

std::string EncodeUserRecord(const TUserRecord& record, std::string_view key) {
  const std::string accessKey = key.empty() ? AccessKey() : std::string(key);
  std::string plain;
  plain.reserve(2 * kRecordPadding + 64);
  AppendRandomPadding(plain, kRecordPadding);
  plain += UserRecordCommaText(record);
  AppendRandomPadding(plain, kRecordPadding);
  // Caps the plain text at kRecordPlainCap, the same bound DecodeUserRecord applies to the decoded
  // bytes.
  if (plain.size() > kRecordPlainCap) plain.resize(kRecordPlainCap);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
  const std::vector<std::uint8_t> block = WinZipAESEncrypt(bytes, accessKey);
  OPENSSL_cleanse(plain.data(), plain.size());
  return Base64Encode(block);
}

TDecodedUserRecord DecodeUserRecord(std::string_view line, std::string_view key) {
  TDecodedUserRecord result;
  const std::string accessKey = key.empty() ? AccessKey() : std::string(key);
  const std::string text = Trim(line);
  // Only the first 255 bytes are decrypted; a longer line cannot hold a record, and its length is
  // refused before anything is decoded (a line may be megabytes of rubbish).
  constexpr std::size_t kMaxLineChars = 2048;
  if (text.size() > kMaxLineChars) {
    result.Outcome = TRecordDecodeOutcome::TooLong;
    return result;
  }
  std::optional<std::vector<std::uint8_t>> bytes = Base64Decode(text);
  if (!bytes) {
    result.Outcome = TRecordDecodeOutcome::NotBase64;
    return result;
  }
  if (bytes->size() > kRecordPlainCap) bytes->resize(kRecordPlainCap);
  TWinZipAESResult plain = WinZipAESDecrypt(*bytes, accessKey);
  switch (plain.Outcome) {
    case TWinZipAESOutcome::OK: break;
    case TWinZipAESOutcome::TooShort: result.Outcome = TRecordDecodeOutcome::TooShort; return result;
    case TWinZipAESOutcome::WrongPassword: result.Outcome = TRecordDecodeOutcome::WrongKey; return result;
    case TWinZipAESOutcome::Damaged: result.Outcome = TRecordDecodeOutcome::Damaged; return result;
    case TWinZipAESOutcome::Failed: result.Outcome = TRecordDecodeOutcome::Failed; return result;
  }
  // The plain text must hold both paddings; with fewer bytes, the slice below would begin after
  // its own end.
  if (plain.Plain.size() < 2 * kRecordPadding) {
    OPENSSL_cleanse(plain.Plain.data(), plain.Plain.size());
    result.Outcome = TRecordDecodeOutcome::TooShort;
    return result;
  }
  // Drops kRecordPadding bytes from each end, leaving the comma text that UserRecordCommaText
  // wrote.
  std::string fieldsText(plain.Plain.begin() + kRecordPadding, plain.Plain.end() - kRecordPadding);
  OPENSSL_cleanse(plain.Plain.data(), plain.Plain.size());
  result.Record = UserRecordFromFields(FromCommaText(fieldsText));
  OPENSSL_cleanse(fieldsText.data(), fieldsText.size());
  result.Outcome = TRecordDecodeOutcome::OK;
  return result;
}

std::string RecordDecodeOutcomeText(TRecordDecodeOutcome outcome) {
  switch (outcome) {
    case TRecordDecodeOutcome::OK: return "decoded";
    case TRecordDecodeOutcome::NotBase64: return "not Base64";
    case TRecordDecodeOutcome::TooShort: return "too short";
    case TRecordDecodeOutcome::TooLong: return "too long";
    case TRecordDecodeOutcome::WrongKey: return "written with another key";
    case TRecordDecodeOutcome::Damaged: return "damaged";
    case TRecordDecodeOutcome::Failed: return "not decrypted";
  }
  // Reached only for a value outside the enumerators, since every named outcome returns inside the
  // switch.
  return "not decrypted";
}

}  // namespace qvs
