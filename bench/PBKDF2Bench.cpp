// The key derivation of one access file record (PBKDF2-HMAC-SHA1, 1000 iterations, a 16-character
// password, an 8-byte salt, 34 bytes of keys) by four means side by side: OpenSSL's
// PKCS5_PBKDF2_HMAC (what the access files used before), an HMAC over copied EVP contexts, and the
// crypto module's two engines (OpenSSL's SHA-1 block function, the processor's SHA instructions).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstring>
#include <string>

#include "crypto/PBKDF2.h"

namespace qvs {
namespace {

// Fixed inputs for every variant. The 16-byte password is shorter than SHA-1's 64-byte block, so
// it serves as the HMAC key as it is. The 34 key bytes take two 20-byte SHA-1 blocks, the second
// cut to 14 bytes.
const std::string kPassword = "0123456789abcdef";
const std::array<std::uint8_t, 8> kSalt{1, 2, 3, 4, 5, 6, 7, 8};
constexpr unsigned kIterations = 1000;
constexpr std::size_t kKeys = 34;

void BM_PBKDF2_PKCS5(benchmark::State& state) {
  std::array<std::uint8_t, kKeys> out{};
  for (auto _ : state) {
    // Reference variant: each call derives the full 34 bytes from scratch, keying included.
    PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()), kSalt.data(), kSalt.size(), kIterations,
                      EVP_sha1(), kKeys, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PBKDF2_PKCS5)->Unit(benchmark::kMicrosecond);

// HMAC with the keyed inner and outer digest contexts made once and copied for each iteration.
void BM_PBKDF2_EVPCopiedContexts(benchmark::State& state) {
  std::array<std::uint8_t, kKeys> out{};
  EVP_MD_CTX* inner = EVP_MD_CTX_new();
  EVP_MD_CTX* outer = EVP_MD_CTX_new();
  EVP_MD_CTX* work = EVP_MD_CTX_new();
  for (auto _ : state) {
    // The key is zero-padded to 64 bytes and XORed with 0x36 for the inner pad. XORing the same
    // buffer with 0x36 ^ 0x5C then undoes 0x36 and applies 0x5C, giving the outer pad. The inner
    // and outer contexts keep the state after absorbing their pads.
    std::array<std::uint8_t, 64> pad{};
    std::memcpy(pad.data(), kPassword.data(), kPassword.size());
    for (auto& b : pad) b ^= 0x36;
    EVP_DigestInit_ex(inner, EVP_sha1(), nullptr);
    EVP_DigestUpdate(inner, pad.data(), pad.size());
    for (auto& b : pad) b ^= 0x36 ^ 0x5C;
    EVP_DigestInit_ex(outer, EVP_sha1(), nullptr);
    EVP_DigestUpdate(outer, pad.data(), pad.size());
    // Each HMAC copies a keyed context into work instead of rehashing a pad. Passing u as both
    // data and mac relies on data being consumed by the inner digest before mac is written at the
    // end.
    auto hmac = [&](const std::uint8_t* data, std::size_t n, std::uint8_t* mac) {
      std::array<std::uint8_t, 20> h{};
      unsigned len = 0;
      EVP_MD_CTX_copy_ex(work, inner);
      EVP_DigestUpdate(work, data, n);
      EVP_DigestFinal_ex(work, h.data(), &len);
      EVP_MD_CTX_copy_ex(work, outer);
      EVP_DigestUpdate(work, h.data(), h.size());
      EVP_DigestFinal_ex(work, mac, &len);
    };
    for (std::uint8_t block = 1; block <= 2; ++block) {
      // The first HMAC input is the 8 salt bytes followed by the block index as a 4-byte
      // big-endian number: bytes 8 to 10 stay zero and byte 11 holds 1 or 2.
      std::array<std::uint8_t, 12> first{};
      std::memcpy(first.data(), kSalt.data(), kSalt.size());
      first[11] = block;
      std::array<std::uint8_t, 20> u{}, t{};
      hmac(first.data(), first.size(), u.data());
      t = u;
      // The remaining 999 chained HMACs are each XORed into t, giving 1000 iterations in all.
      for (unsigned i = 1; i < kIterations; ++i) {
        hmac(u.data(), u.size(), u.data());
        for (std::size_t k = 0; k < t.size(); ++k) t[k] ^= u[k];
      }
      // Block 1 fills bytes 0 to 19 and block 2 copies 34 - 20 = 14 bytes into bytes 20 to 33.
      std::memcpy(out.data() + 20 * (block - 1), t.data(), block == 1 ? 20 : kKeys - 20);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // The check runs after the timed loop, so it adds no time. A key that differs from
  // PKCS5_PBKDF2_HMAC marks the run as an error.
  std::array<std::uint8_t, kKeys> expected{};
  PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()), kSalt.data(), kSalt.size(), kIterations,
                    EVP_sha1(), kKeys, expected.data());
  if (out != expected) state.SkipWithError("copied contexts gave another key");
  EVP_MD_CTX_free(work);
  EVP_MD_CTX_free(outer);
  EVP_MD_CTX_free(inner);
}
BENCHMARK(BM_PBKDF2_EVPCopiedContexts)->Unit(benchmark::kMicrosecond);

void RunEngine(benchmark::State& state, TPBKDF2Engine engine) {
  // Machines without SHA instructions report an error for that variant instead of timing a
  // different engine.
  if (engine == TPBKDF2Engine::SHAInstructions && !HasSHAInstructions()) {
    state.SkipWithError("no SHA instructions on this processor");
    return;
  }
  std::array<std::uint8_t, kKeys> out{};
  // The password's characters are viewed as bytes without copying them.
  const auto password = std::span(reinterpret_cast<const std::uint8_t*>(kPassword.data()), kPassword.size());
  for (auto _ : state) {
    PBKDF2HMACSHA1(password, kSalt, kIterations, out, engine);
    benchmark::DoNotOptimize(out.data());
  }
  std::array<std::uint8_t, kKeys> expected{};
  PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()), kSalt.data(), kSalt.size(), kIterations,
                    EVP_sha1(), kKeys, expected.data());
  if (out != expected) state.SkipWithError("the module gave another key");
}
void BM_PBKDF2_ModuleOpenSSLBlocks(benchmark::State& state) { RunEngine(state, TPBKDF2Engine::OpenSSL); }
void BM_PBKDF2_ModuleSHAInstructions(benchmark::State& state) { RunEngine(state, TPBKDF2Engine::SHAInstructions); }
BENCHMARK(BM_PBKDF2_ModuleOpenSSLBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PBKDF2_ModuleSHAInstructions)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvs

BENCHMARK_MAIN();
