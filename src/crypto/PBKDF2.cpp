// SHA1_Transform is deprecated in OpenSSL 3 but remains the library's only way to run one SHA-1
// compression on a chosen state, which is what an HMAC with precomputed pad states needs.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "crypto/PBKDF2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QVS_HAVE_X86_SHA 1
#endif

namespace qvs {
namespace {

using TWords = std::array<std::uint32_t, 5>;  // a SHA-1 state or digest as its five words
constexpr TWords kSHA1Start{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
constexpr std::size_t kBlock = 64, kDigest = 20;

void PutBigEndian(std::uint32_t w, std::uint8_t* at) {
  at[0] = static_cast<std::uint8_t>(w >> 24);
  at[1] = static_cast<std::uint8_t>(w >> 16);
  at[2] = static_cast<std::uint8_t>(w >> 8);
  at[3] = static_cast<std::uint8_t>(w);
}

void PutWords(const TWords& words, std::uint8_t* at) {
  for (std::size_t i = 0; i < words.size(); ++i) PutBigEndian(words[i], at + 4 * i);
}

// One compression by OpenSSL's block function.
void Compress(TWords& h, const std::uint8_t* block) {
  SHA_CTX c{};
  c.h0 = h[0], c.h1 = h[1], c.h2 = h[2], c.h3 = h[3], c.h4 = h[4];
  SHA1_Transform(&c, block);
  h = {c.h0, c.h1, c.h2, c.h3, c.h4};
  OPENSSL_cleanse(&c, sizeof c);
}

// The digest of a message whose first `before` bytes (whole blocks) the state has already taken.
TWords FinishHash(TWords h, std::uint64_t before, std::span<const std::uint8_t> message) {
  std::size_t at = 0;
  for (; message.size() - at >= kBlock; at += kBlock) Compress(h, message.data() + at);
  std::array<std::uint8_t, 2 * kBlock> tail{};
  const std::size_t rest = message.size() - at;
  std::copy(message.begin() + static_cast<std::ptrdiff_t>(at), message.end(), tail.begin());
  tail[rest] = 0x80;
  const std::size_t tailSize = rest + 9 <= kBlock ? kBlock : 2 * kBlock;
  const std::uint64_t bits = (before + message.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Compress(h, tail.data());
  if (tailSize == 2 * kBlock) Compress(h, tail.data() + kBlock);
  OPENSSL_cleanse(tail.data(), tail.size());
  return h;
}

// The HMAC states after the key block XOR the inner and the outer pad.
struct THMACStates {
  TWords Inner, Outer;
};

THMACStates HMACStates(std::span<const std::uint8_t> password) {
  std::array<std::uint8_t, kBlock> key{};
  if (password.size() > kBlock) {
    unsigned int n = 0;
    if (EVP_Digest(password.data(), password.size(), key.data(), &n, EVP_sha1(), nullptr) != 1 || n != kDigest)
      throw std::runtime_error("SHA-1 of the password failed");
  } else {
    std::copy(password.begin(), password.end(), key.begin());
  }
  std::array<std::uint8_t, kBlock> pad{};
  THMACStates s{kSHA1Start, kSHA1Start};
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
  Compress(s.Inner, pad.data());
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5C;
  Compress(s.Outer, pad.data());
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(pad.data(), pad.size());
  return s;
}

// HMAC of a message of any length, from the pad states.
TWords HMAC(const THMACStates& s, std::span<const std::uint8_t> message) {
  const TWords inner = FinishHash(s.Inner, kBlock, message);
  std::array<std::uint8_t, kDigest> innerBytes{};
  PutWords(inner, innerBytes.data());
  return FinishHash(s.Outer, kBlock, innerBytes);
}

// The block every iteration hashes: a 20-byte digest, then the padding of a message of
// 64 + 20 bytes (the pad block before it), 672 bits.
constexpr std::uint32_t kDigestPadWord = 0x80000000u, kDigestBits = (kBlock + kDigest) * 8;

// The iterations 2..n of one output block on OpenSSL's block function: U and T come in as U1.
void IterateOpenSSL(const THMACStates& s, unsigned iterations, TWords& t) {
  std::array<std::uint8_t, kBlock> block{};
  PutBigEndian(kDigestPadWord, block.data() + kDigest);
  PutBigEndian(kDigestBits, block.data() + kBlock - 4);
  TWords u = t;
  for (unsigned i = 1; i < iterations; ++i) {
    PutWords(u, block.data());
    TWords h = s.Inner;
    Compress(h, block.data());
    PutWords(h, block.data());
    u = s.Outer;
    Compress(u, block.data());
    for (std::size_t w = 0; w < u.size(); ++w) t[w] ^= u[w];
  }
  OPENSSL_cleanse(block.data(), block.size());
  OPENSSL_cleanse(u.data(), sizeof u);
}

#ifdef QVS_HAVE_X86_SHA

#define QVS_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// A state or digest in the registers' form: words a, b, c, d in lanes 3 to 0 of ABCD, and e in
// lane 3 of E with lanes 2 to 0 zero. A digest in this form is also the first message vector of a
// block that starts with it, so nothing is converted between the iterations.
struct TSHAVector {
  __m128i ABCD, E;
};

QVS_SHA_TARGET TSHAVector ToVector(const TWords& w) {
  return {_mm_set_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]), static_cast<int>(w[3])),
          _mm_set_epi32(static_cast<int>(w[4]), 0, 0, 0)};
}

QVS_SHA_TARGET TWords FromVector(const TSHAVector& v) {
  alignas(16) std::array<std::uint32_t, 4> abcd{}, e{};
  _mm_store_si128(reinterpret_cast<__m128i*>(abcd.data()), v.ABCD);
  _mm_store_si128(reinterpret_cast<__m128i*>(e.data()), v.E);
  return {abcd[3], abcd[2], abcd[1], abcd[0], e[3]};
}

// Replaces each of N digests by the digest of its fixed-form block hashed from the given state,
// the N chains interleaved so that one's rounds run while another's wait for their result.
// W[g] is the message vector of rounds 4g..4g+3; slot g % 4 holds it, and from g = 4 on it is
// made from the four before it.
template <int N>
QVS_SHA_TARGET inline void CompressDigests(const TSHAVector (&state)[N], TSHAVector (&digest)[N]) {
  const __m128i pad = _mm_set_epi32(0, static_cast<int>(kDigestPadWord), 0, 0);
  const __m128i length = _mm_set_epi32(0, 0, 0, static_cast<int>(kDigestBits));
  __m128i w[N][4], abcd[N], previous[N], x[N];
  for (int l = 0; l < N; ++l) {
    w[l][0] = digest[l].ABCD;
    w[l][1] = _mm_or_si128(digest[l].E, pad);
    w[l][2] = _mm_setzero_si128();
    w[l][3] = length;
    x[l] = _mm_add_epi32(state[l].E, w[l][0]);
    previous[l] = state[l].ABCD;
    abcd[l] = _mm_sha1rnds4_epu32(state[l].ABCD, x[l], 0);
  }
#define QVS_SHA_GROUP(G, F)                                                                        \
  for (int l = 0; l < N; ++l) {                                                                    \
    if ((G) >= 4)                                                                                  \
      w[l][(G) % 4] = _mm_sha1msg2_epu32(                                                          \
          _mm_xor_si128(_mm_sha1msg1_epu32(w[l][(G) % 4], w[l][((G) + 1) % 4]), w[l][((G) + 2) % 4]), \
          w[l][((G) + 3) % 4]);                                                                    \
    x[l] = _mm_sha1nexte_epu32(previous[l], w[l][(G) % 4]);                                        \
    previous[l] = abcd[l];                                                                         \
    abcd[l] = _mm_sha1rnds4_epu32(abcd[l], x[l], F);                                               \
  }
  QVS_SHA_GROUP(1, 0) QVS_SHA_GROUP(2, 0) QVS_SHA_GROUP(3, 0) QVS_SHA_GROUP(4, 0)
  QVS_SHA_GROUP(5, 1) QVS_SHA_GROUP(6, 1) QVS_SHA_GROUP(7, 1) QVS_SHA_GROUP(8, 1) QVS_SHA_GROUP(9, 1)
  QVS_SHA_GROUP(10, 2) QVS_SHA_GROUP(11, 2) QVS_SHA_GROUP(12, 2) QVS_SHA_GROUP(13, 2) QVS_SHA_GROUP(14, 2)
  QVS_SHA_GROUP(15, 3) QVS_SHA_GROUP(16, 3) QVS_SHA_GROUP(17, 3) QVS_SHA_GROUP(18, 3) QVS_SHA_GROUP(19, 3)
#undef QVS_SHA_GROUP
  for (int l = 0; l < N; ++l) {
    digest[l].E = _mm_sha1nexte_epu32(previous[l], state[l].E);
    digest[l].ABCD = _mm_add_epi32(abcd[l], state[l].ABCD);
  }
}

// The iterations 2..n of N output blocks at once: each T comes in as its U1.
template <int N>
QVS_SHA_TARGET void IterateSHAInstructions(const THMACStates& s, unsigned iterations, TWords* t) {
  const TSHAVector innerState = ToVector(s.Inner), outerState = ToVector(s.Outer);
  TSHAVector inner[N], outer[N], u[N], sum[N];
  for (int l = 0; l < N; ++l) {
    inner[l] = innerState;
    outer[l] = outerState;
    u[l] = sum[l] = ToVector(t[l]);
  }
  for (unsigned i = 1; i < iterations; ++i) {
    CompressDigests<N>(inner, u);
    CompressDigests<N>(outer, u);
    for (int l = 0; l < N; ++l) {
      sum[l].ABCD = _mm_xor_si128(sum[l].ABCD, u[l].ABCD);
      sum[l].E = _mm_xor_si128(sum[l].E, u[l].E);
    }
  }
  for (int l = 0; l < N; ++l) t[l] = FromVector(sum[l]);
}

bool DetectSHAInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}

#endif  // QVS_HAVE_X86_SHA

}  // namespace

bool HasSHAInstructions() {
#ifdef QVS_HAVE_X86_SHA
  static const bool has = DetectSHAInstructions();
  return has;
#else
  return false;
#endif
}

void PBKDF2HMACSHA1(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                    unsigned iterations, std::span<std::uint8_t> derived, TPBKDF2Engine engine) {
  if (iterations == 0) throw std::invalid_argument("PBKDF2 needs at least one iteration");
  if (engine == TPBKDF2Engine::SHAInstructions && !HasSHAInstructions())
    throw std::invalid_argument("this processor has no SHA instructions");
  [[maybe_unused]] const bool useSHA = engine != TPBKDF2Engine::OpenSSL && HasSHAInstructions();
  if (derived.empty()) return;
  const std::size_t blocks = (derived.size() + kDigest - 1) / kDigest;
  if (blocks > 0xFFFFFFFFu) throw std::invalid_argument("PBKDF2 key too long");

  THMACStates states = HMACStates(password);
  // Each block's U1 is the HMAC of the salt and the block's number.
  std::vector<std::uint8_t> message(salt.begin(), salt.end());
  message.resize(salt.size() + 4);
  std::vector<TWords> t(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    PutBigEndian(static_cast<std::uint32_t>(b + 1), message.data() + salt.size());
    t[b] = HMAC(states, message);
  }

  std::size_t b = 0;
#ifdef QVS_HAVE_X86_SHA
  if (useSHA) {
    for (; b + 2 <= blocks; b += 2) IterateSHAInstructions<2>(states, iterations, &t[b]);
    if (b < blocks) IterateSHAInstructions<1>(states, iterations, &t[b++]);
  }
#endif
  for (; b < blocks; ++b) IterateOpenSSL(states, iterations, t[b]);

  std::array<std::uint8_t, kDigest> bytes{};
  for (std::size_t i = 0; i < blocks; ++i) {
    PutWords(t[i], bytes.data());
    const std::size_t at = i * kDigest, n = std::min(kDigest, derived.size() - at);
    std::copy_n(bytes.begin(), n, derived.begin() + static_cast<std::ptrdiff_t>(at));
    OPENSSL_cleanse(t[i].data(), sizeof t[i]);
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  OPENSSL_cleanse(&states, sizeof states);
}

}  // namespace qvs
