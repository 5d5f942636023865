#pragma once
// One user of the access files and the line that stores it.
//
// A line is the record's four fields as comma text (proper name, user name, password, level),
// wrapped in 16 random characters on each side, cut to 255 characters, encrypted in the WinZip AES
// format with the access key as password (AES-128 for the 16-character key) and written as Base64
// without line breaks. Only the first 255 encrypted bytes are ever decrypted, so a record decodes
// only while its comma text stays within kMaxRecordCommaText characters; the places where users
// are created or edited refuse longer entries.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "access/AccessLevels.h"

namespace qvs {

struct TUserRecord {
  std::string ProperName;  // shown as "Name"
  std::string UserName;
  std::string Password;
  TAccessLevel Level = kLevelLowest;

  friend bool operator==(const TUserRecord&, const TUserRecord&) = default;
};

// Characters of random padding on each side of the comma text, the cap on the padded text, and the
// longest comma text that survives the round trip (255 bytes - 20 bytes of AES overhead - 32).
inline constexpr std::size_t kRecordPadding = 16;
inline constexpr std::size_t kRecordPlainCap = 255;
inline constexpr std::size_t kMaxRecordCommaText = 203;

// The four fields as the comma text a line holds.
std::string UserRecordCommaText(const TUserRecord& record);
// The record that comma-text fields give: missing fields are empty; the level is read as a number
// with 0 as default, and a value outside 0..5 reads as 0.
TUserRecord UserRecordFromFields(const std::vector<std::string>& fields);

// The 16-character key both access files are encrypted with, built from stored pieces.
std::string AccessKey();
// The built-in account: level 5, a 23-character proper name, a 4-character user name and an
// 8-character password, built from stored pieces. It is never written to a file.
TUserRecord BuiltInAccount();

// Encodes a record as one line (random padding and a random salt, so each call differs).
// Throws EWinZipAESError when the random generator or the cipher fails.
std::string EncodeUserRecord(const TUserRecord& record, std::string_view key = {});

// Why a line did not decode.
enum class TRecordDecodeOutcome {
  OK,
  NotBase64,    // a character outside the Base64 alphabet, or wrong padding
  TooShort,     // fewer bytes than the encryption's own overhead, or fewer than the padding
  TooLong,      // far longer than any record (only the first 255 bytes could ever be decrypted)
  WrongKey,     // the password verification value does not match: another key wrote it
  Damaged,      // the authentication code does not match: the line was changed or cut
  Failed,       // the crypto library failed
};

struct TDecodedUserRecord {
  TRecordDecodeOutcome Outcome = TRecordDecodeOutcome::Failed;
  TUserRecord Record;  // only when Outcome is OK
};

// Decodes a line (surrounding blanks and a CR are ignored). Never throws. `key` empty: AccessKey().
TDecodedUserRecord DecodeUserRecord(std::string_view line, std::string_view key = {});

// "not Base64", "too short", "too long", "written with another key", "damaged", "not decrypted".
std::string RecordDecodeOutcomeText(TRecordDecodeOutcome outcome);

}  // namespace qvs
