#pragma once
// WinZip AES encryption as published for the ZIP AES extension (the "AE" format): the key and the
// authentication key are derived from the password by PBKDF2 with HMAC-SHA1 over 1000 iterations,
// the data is encrypted by AES in counter mode with a little-endian counter starting at 1, and a
// 10-byte HMAC-SHA1 authentication code covers the encrypted bytes. An encrypted block is
//   salt (8, 12 or 16 bytes), password verification value (2), encrypted bytes, authentication code (10).

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qvs {

// Key strengths, with the numbers the ZIP extra field stores for them.
enum class TWinZipAESStrength : std::uint8_t { AES128 = 1, AES192 = 2, AES256 = 3 };

// The strength a password of this many characters gets: up to 31 AES-128, 32 to 47 AES-192, 48 or
// more AES-256.
TWinZipAESStrength WinZipAESStrengthFor(std::size_t passwordLength);
std::size_t WinZipAESSaltSize(TWinZipAESStrength strength);  // 8, 12, 16
std::size_t WinZipAESKeySize(TWinZipAESStrength strength);   // 16, 24, 32
inline constexpr std::size_t kWinZipAESVerifierSize = 2;
inline constexpr std::size_t kWinZipAESMACSize = 10;
inline constexpr int kWinZipAESIterations = 1000;
// Bytes an encrypted block holds besides the encrypted data.
inline std::size_t WinZipAESOverhead(TWinZipAESStrength strength) {
  return WinZipAESSaltSize(strength) + kWinZipAESVerifierSize + kWinZipAESMACSize;
}

// The crypto library failed (it cannot run out of anything the caller controls).
class EWinZipAESError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The keys PBKDF2 derives from a password and a salt: the AES key, the HMAC key and the verification
// value. Deriving them is the whole cost of a small block (1000 HMAC-SHA1 rounds per 20 bytes).
struct TWinZipAESKeys {
  TWinZipAESStrength Strength = TWinZipAESStrength::AES128;
  std::array<std::uint8_t, 32> EncryptionKey{};
  std::array<std::uint8_t, 32> AuthenticationKey{};
  std::array<std::uint8_t, kWinZipAESVerifierSize> Verifier{};
};
TWinZipAESKeys DeriveWinZipAESKeys(std::string_view password, std::span<const std::uint8_t> salt,
                                   TWinZipAESStrength strength);

// Encrypts with the given salt (of the strength's size); throws EWinZipAESError when the crypto
// library fails or the salt has the wrong size.
std::vector<std::uint8_t> WinZipAESEncrypt(std::span<const std::uint8_t> plain, std::string_view password,
                                           TWinZipAESStrength strength, std::span<const std::uint8_t> salt);
// Encrypts with a fresh random salt and the strength the password's length gives.
std::vector<std::uint8_t> WinZipAESEncrypt(std::span<const std::uint8_t> plain, std::string_view password);

enum class TWinZipAESOutcome {
  OK,
  TooShort,       // fewer bytes than salt, verification value and authentication code
  WrongPassword,  // the verification value does not match
  Damaged,        // the authentication code does not match the encrypted bytes
  Failed,         // the crypto library failed
};

struct TWinZipAESResult {
  TWinZipAESOutcome Outcome = TWinZipAESOutcome::Failed;
  std::vector<std::uint8_t> Plain;  // empty unless Outcome is OK
};

// Decrypts a block; the plain bytes only when the password verifies and the authentication code
// matches.
TWinZipAESResult WinZipAESDecrypt(std::span<const std::uint8_t> block, std::string_view password,
                                  TWinZipAESStrength strength);
// With the strength the password's length gives.
TWinZipAESResult WinZipAESDecrypt(std::span<const std::uint8_t> block, std::string_view password);

// Fills the bytes from the crypto library's random generator; throws EWinZipAESError when it fails.
void RandomBytes(std::span<std::uint8_t> bytes);

}  // namespace qvs
