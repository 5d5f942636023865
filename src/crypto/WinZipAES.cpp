/*
 * Implements WinZip AE encryption of a block of data: keys from PBKDF2, AES in counter mode built
 * on ECB, and the first bytes of an HMAC-SHA1 over the ciphertext. Encryption lays out salt,
 * password verifier, ciphertext and authentication code in that order. Decryption reads the same
 * layout and checks the verifier, then the code, and only then decrypts. Both directions get their
 * keys from DeriveWinZipAESKeys.
 */
#include "crypto/WinZipAES.h"

#include "crypto/PBKDF2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

namespace qvs {
namespace {

struct TCipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

const EVP_CIPHER* ECBCipher(TWinZipAESStrength strength) {
  switch (strength) {
    case TWinZipAESStrength::AES128: return EVP_aes_128_ecb();
    case TWinZipAESStrength::AES192: return EVP_aes_192_ecb();
    case TWinZipAESStrength::AES256: return EVP_aes_256_ecb();
  }
  // This line is reached only for a value outside the three enumerators.
  return nullptr;
}

// AES in counter mode with the AE format's counter: a 16-byte little-endian number starting at 1,
// one per block. The key stream is made many blocks at a time through the library's ECB mode.
bool CounterModeXor(const TWinZipAESKeys& keys, std::span<std::uint8_t> data) {
  std::unique_ptr<EVP_CIPHER_CTX, TCipherFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), ECBCipher(keys.Strength), nullptr, keys.EncryptionKey.data(), nullptr) != 1)
    return false;
  // Padding is turned off because the counters are always whole 16-byte blocks.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  constexpr std::size_t kBlocks = 64;
  std::array<std::uint8_t, 16 * kBlocks> counters{}, stream{};
  std::array<std::uint8_t, 16> counter{};
  // The counter is little-endian: byte 0 is the lowest, so it starts at 1, and the loop below
  // carries into a higher byte only when a byte wraps to 0.
  counter[0] = 1;
  for (std::size_t at = 0; at < data.size(); at += sizeof counters) {
    // Each pass handles up to 1024 bytes (64 blocks). A last piece of 20 bytes still encrypts two
    // counter blocks but uses only 20 stream bytes.
    const std::size_t n = std::min(sizeof counters, data.size() - at);
    const std::size_t blocks = (n + 15) / 16;
    for (std::size_t b = 0; b < blocks; ++b) {
      std::copy(counter.begin(), counter.end(), counters.begin() + 16 * b);
      for (auto& byte : counter)
        if (++byte != 0) break;
    }
    int outLength = 0;
    if (EVP_EncryptUpdate(ctx.get(), stream.data(), &outLength, counters.data(), static_cast<int>(16 * blocks)) != 1)
      return false;
    for (std::size_t i = 0; i < n; ++i) data[at + i] ^= stream[i];
  }
  return true;
}

bool AuthenticationCode(const TWinZipAESKeys& keys, std::span<const std::uint8_t> encrypted,
                        std::array<std::uint8_t, kWinZipAESMACSize>& code) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
  unsigned int macLength = 0;
  // The HMAC key is as long as the AES key and comes from the second part of the derived bytes.
  if (!HMAC(EVP_sha1(), keys.AuthenticationKey.data(), static_cast<int>(WinZipAESKeySize(keys.Strength)),
            encrypted.data(), encrypted.size(), mac.data(), &macLength) ||
      macLength < kWinZipAESMACSize)
    return false;
  std::copy_n(mac.begin(), kWinZipAESMACSize, code.begin());
  return true;
}

}  // namespace

TWinZipAESStrength WinZipAESStrengthFor(std::size_t passwordLength) {
  // Strength follows password length: up to 31 characters give AES-128, 32 to 47 give AES-192, and
  // 48 or more give AES-256.
  if (passwordLength < 32) return TWinZipAESStrength::AES128;
  if (passwordLength < 48) return TWinZipAESStrength::AES192;
  return TWinZipAESStrength::AES256;
}

std::size_t WinZipAESSaltSize(TWinZipAESStrength strength) {
  switch (strength) {
    case TWinZipAESStrength::AES128: return 8;
    case TWinZipAESStrength::AES192: return 12;
    case TWinZipAESStrength::AES256: return 16;
  }
  return 16;
}

std::size_t WinZipAESKeySize(TWinZipAESStrength strength) {
  switch (strength) {
    case TWinZipAESStrength::AES128: return 16;
    case TWinZipAESStrength::AES192: return 24;
    case TWinZipAESStrength::AES256: return 32;
  }
  return 32;
}

TWinZipAESKeys DeriveWinZipAESKeys(std::string_view password, std::span<const std::uint8_t> salt,
                                   TWinZipAESStrength strength) {
  const std::size_t keySize = WinZipAESKeySize(strength);
  // The buffer is sized for the largest strength; for AES-128 only 2 * 16 bytes plus the verifier
  // are derived and used.
  std::array<std::uint8_t, 2 * 32 + kWinZipAESVerifierSize> derived{};
  const std::size_t derivedSize = 2 * keySize + kWinZipAESVerifierSize;
  // PBKDF2 errors are rethrown as EWinZipAESError, so callers handle a single exception type.
  try {
    PBKDF2HMACSHA1(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()), salt,
                   kWinZipAESIterations, std::span(derived).first(derivedSize));
  } catch (const std::exception& e) {
    throw EWinZipAESError(std::string("PBKDF2 key derivation failed: ") + e.what());
  }
  TWinZipAESKeys keys;
  keys.Strength = strength;
  // The derived bytes are split in order: encryption key, then authentication key, then verifier.
  std::copy_n(derived.begin(), keySize, keys.EncryptionKey.begin());
  std::copy_n(derived.begin() + keySize, keySize, keys.AuthenticationKey.begin());
  std::copy_n(derived.begin() + 2 * keySize, kWinZipAESVerifierSize, keys.Verifier.begin());
  OPENSSL_cleanse(derived.data(), derived.size());
  return keys;
}

std::vector<std::uint8_t> WinZipAESEncrypt(std::span<const std::uint8_t> plain, std::string_view password,
                                           TWinZipAESStrength strength, std::span<const std::uint8_t> salt) {
  // The salt length is checked against the strength because decryption locates the verifier by
  // that size.
  if (salt.size() != WinZipAESSaltSize(strength)) throw EWinZipAESError("WinZip AES salt of the wrong size");
  const TWinZipAESKeys keys = DeriveWinZipAESKeys(password, salt, strength);
  std::vector<std::uint8_t> block;
  block.reserve(plain.size() + WinZipAESOverhead(strength));
  block.insert(block.end(), salt.begin(), salt.end());
  block.insert(block.end(), keys.Verifier.begin(), keys.Verifier.end());
  const std::size_t dataAt = block.size();
  block.insert(block.end(), plain.begin(), plain.end());
  const auto data = std::span(block).subspan(dataAt);
  std::array<std::uint8_t, kWinZipAESMACSize> code{};
  // Encryption happens in place inside the output block, and the code is computed over the
  // ciphertext, not the plain text.
  if (!CounterModeXor(keys, data) || !AuthenticationCode(keys, data, code))
    throw EWinZipAESError("AES encryption failed");
  block.insert(block.end(), code.begin(), code.end());
  return block;
}

std::vector<std::uint8_t> WinZipAESEncrypt(std::span<const std::uint8_t> plain, std::string_view password) {
  const TWinZipAESStrength strength = WinZipAESStrengthFor(password.size());
  std::array<std::uint8_t, 16> salt{};
  const auto s = std::span(salt).first(WinZipAESSaltSize(strength));
  // The salt is fresh random bytes of the strength's size, at most 16.
  RandomBytes(s);
  return WinZipAESEncrypt(plain, password, strength, s);
}

TWinZipAESResult WinZipAESDecrypt(std::span<const std::uint8_t> block, std::string_view password,
                                  TWinZipAESStrength strength) {
  TWinZipAESResult r;
  const std::size_t saltSize = WinZipAESSaltSize(strength);
  // A block shorter than the fixed overhead is rejected before any key is derived.
  if (block.size() < WinZipAESOverhead(strength)) {
    r.Outcome = TWinZipAESOutcome::TooShort;
    return r;
  }
  try {
    const TWinZipAESKeys keys = DeriveWinZipAESKeys(password, block.first(saltSize), strength);
    // A verifier mismatch reports a wrong password without computing the code or decrypting
    // anything.
    if (!std::equal(keys.Verifier.begin(), keys.Verifier.end(), block.begin() + saltSize)) {
      r.Outcome = TWinZipAESOutcome::WrongPassword;
      return r;
    }
    const auto encrypted =
        block.subspan(saltSize + kWinZipAESVerifierSize, block.size() - WinZipAESOverhead(strength));
    std::array<std::uint8_t, kWinZipAESMACSize> code{};
    if (!AuthenticationCode(keys, encrypted, code)) return r;
    // The code is compared in constant time and before any decryption, so damaged data is never
    // returned as plain text.
    if (CRYPTO_memcmp(code.data(), block.data() + block.size() - kWinZipAESMACSize, kWinZipAESMACSize) != 0) {
      r.Outcome = TWinZipAESOutcome::Damaged;
      return r;
    }
    r.Plain.assign(encrypted.begin(), encrypted.end());
    if (!CounterModeXor(keys, r.Plain)) {
      r.Plain.clear();
      return r;
    }
    r.Outcome = TWinZipAESOutcome::OK;
  } catch (const EWinZipAESError&) {
    r.Plain.clear();
    r.Outcome = TWinZipAESOutcome::Failed;
  }
  return r;
}

TWinZipAESResult WinZipAESDecrypt(std::span<const std::uint8_t> block, std::string_view password) {
  // The strength is inferred from the password length, as in the encrypting overload.
  return WinZipAESDecrypt(block, password, WinZipAESStrengthFor(password.size()));
}

void RandomBytes(std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // RAND_bytes takes an int length, so a larger request is refused rather than cut short.
  if (bytes.size() > INT_MAX || RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw EWinZipAESError("the random generator failed");
}

}  // namespace qvs
