// PBKDF2-HMAC-SHA1 on both engines, bit for bit against OpenSSL's PKCS5_PBKDF2_HMAC and the
// published test vectors.
#include "crypto/PBKDF2.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace qvs {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Copies the characters byte for byte, so passwords and salts with zero bytes reach the function
// whole.
TBytes Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Reads two hex digits per byte; the i + 1 bound skips a trailing odd digit.
TBytes FromHex(std::string_view hex) {
  TBytes v;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) v.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return v;
}

// Every byte comes from the caller's seeded generator, so inputs repeat from run to run.
TBytes Random(std::size_t n, std::mt19937& g) {
  TBytes v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(g());
  return v;
}

TBytes Derive(const TBytes& password, const TBytes& salt, unsigned iterations, std::size_t size, TPBKDF2Engine engine) {
  // The output starts filled with 0xEE, so any byte an engine leaves unwritten shows up as a
  // mismatch instead of passing on zeroed memory.
  TBytes out(size, 0xEE);
  PBKDF2HMACSHA1(password, salt, iterations, out, engine);
  return out;
}

TBytes OpenSSLDerive(const TBytes& password, const TBytes& salt, unsigned iterations, std::size_t size) {
  TBytes out(size);
  // PKCS5_PBKDF2_HMAC returns 1 on success. Checking it inside the helper reports a failed
  // reference call in the test that asked for it.
  EXPECT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                              salt.data(), static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha1(),
                              static_cast<int>(size), out.data()),
            1);
  return out;
}

// The engines this machine can run; the SHA instructions only where the processor has them.
std::vector<std::pair<TPBKDF2Engine, const char*>> Engines() {
  // OpenSSL and Automatic are always listed, and the instruction engine only when the processor
  // reports support. The same loops therefore run on any machine and test whatever it can run.
  std::vector<std::pair<TPBKDF2Engine, const char*>> e{{TPBKDF2Engine::OpenSSL, "OpenSSL"},
                                                        {TPBKDF2Engine::Automatic, "Automatic"}};
  if (HasSHAInstructions()) e.emplace_back(TPBKDF2Engine::SHAInstructions, "SHA instructions");
  return e;
}

TEST(PBKDF2, GivesThePublishedVectors) {
  struct TCase {
    std::string Password, Salt;
    unsigned Iterations;
    const char* Hex;
  };
  const TCase cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& [engine, name] : Engines())
    for (const auto& c : cases) {
      // The key length comes from each hex string: 20 bytes for the first three rows, 25 for the
      // long one and 16 for the one with zero bytes. Key sizes that are not a whole output block
      // are thereby covered too.
      const TBytes expected = FromHex(c.Hex);
      EXPECT_EQ(Derive(Bytes(c.Password), Bytes(c.Salt), c.Iterations, expected.size(), engine), expected)
          << name << ": " << c.Password << " / " << c.Iterations;
    }
}

// Password lengths around the 64-byte block (longer ones are hashed first), salt lengths around
// the padding's limits (55, 56 and 64 bytes with the block number added), key lengths around the
// 20-byte output blocks, and odd block counts (the SHA instructions take blocks two at a time).
TEST(PBKDF2, MatchesOpenSSLBitForBit) {
  // The fixed seed makes every run draw the same passwords and salts, so a failure can be
  // reproduced.
  std::mt19937 g(20261213);
  const std::size_t passwords[] = {0, 1, 16, 63, 64, 65, 200};
  const std::size_t salts[] = {0, 8, 16, 51, 52, 59, 60, 64, 123, 200};
  const std::size_t sizes[] = {1, 19, 20, 21, 34, 40, 41, 66, 100};
  const unsigned iterations[] = {1, 2, 3, 17, 1000};
  // n counts the 7 × 10 × 9 = 630 combinations. Its remainder by 5 cycles the iteration count
  // through 1, 2, 3, 17 and 1000, so each size meets several counts without running all of them at
  // 1000.
  int n = 0;
  for (std::size_t p : passwords)
    for (std::size_t s : salts)
      for (std::size_t size : sizes) {
        const TBytes password = Random(p, g), salt = Random(s, g);
        const unsigned it = iterations[n++ % std::size(iterations)];
        // The reference is computed once per combination and compared with each engine. ASSERT_EQ
        // ends the test at the first mismatch instead of reporting hundreds.
        const TBytes expected = OpenSSLDerive(password, salt, it, size);
        for (const auto& [engine, name] : Engines())
          ASSERT_EQ(Derive(password, salt, it, size, engine), expected)
              << name << ": password " << p << ", salt " << s << ", size " << size << ", iterations " << it;
      }
}

// Zero iterations are refused with std::invalid_argument. An empty output span is accepted without
// a throw. Asking for the instruction engine on a processor without it also throws instead of
// running another engine.
TEST(PBKDF2, RefusesZeroIterationsAndLeavesAnEmptyKeyAlone) {
  const TBytes password = Bytes("pw"), salt = Bytes("salt");
  TBytes out(20);
  EXPECT_THROW(PBKDF2HMACSHA1(password, salt, 0, out), std::invalid_argument);
  EXPECT_NO_THROW(PBKDF2HMACSHA1(password, salt, 1000, std::span<std::uint8_t>()));
  if (!HasSHAInstructions()) {
    EXPECT_THROW(PBKDF2HMACSHA1(password, salt, 1, out, TPBKDF2Engine::SHAInstructions), std::invalid_argument);
  }
}

}  // namespace
}  // namespace qvs
