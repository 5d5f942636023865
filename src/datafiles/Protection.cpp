/*
 * Maps format names to their enumerations, derives digest keys from pass phrases with salted,
 * iterated SHA-256, computes and converts HMAC digests, and wraps raw logger memory images as
 * MetaData text. ProtectMetaData compresses, then encrypts, then Base64-encodes. UnprotectMetaData
 * undoes these steps in reverse order and bounds each one: Base64 by kMaxMetaDataBytes, inflation
 * by the family's image size. The listing functions decode MetaData and pass the images to
 * MemoryImageListing.
 */
#include "datafiles/Protection.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include "core/TextForms.h"
#include "crypto/Base64.h"
#include "crypto/WinZipAES.h"
#include "datafiles/MemoryImages.h"

namespace qvs {
namespace {

// The salt of KeyFromPassPhrase.
constexpr std::uint8_t kPassPhraseSalt[32] = {0x53, 0xac, 0x1e, 0x8d, 0xb6, 0xaa, 0x89, 0x01, 0x11, 0x25, 0x9e,
                                              0xbd, 0x72, 0x1f, 0x13, 0x5e, 0xb6, 0x67, 0xfa, 0x19, 0xa3, 0x16,
                                              0xe0, 0x3e, 0x2f, 0xad, 0x49, 0x18, 0x03, 0x18, 0x9b, 0x78};
// After the first salted hash, each round hashes the previous 32-byte result followed by the
// phrase. The empty phrase costs the same, which is why EmptyPassPhraseKey keeps its result.
constexpr int kPassPhraseRounds = 10000;

// The MetaData password is not kept as text: the stored bytes, combined by exclusive or with a
// repeating 40-byte constant, give it when it is needed.
constexpr std::uint8_t kMetaDataPieces[32] = {0x62, 0x78, 0x1f, 0xc1, 0x5b, 0x41, 0x22, 0xdb, 0x3f, 0xa5, 0x49,
                                              0xef, 0x21, 0x74, 0x0b, 0x58, 0xc8, 0x39, 0x16, 0x94, 0x33, 0xf6,
                                              0x8c, 0x1b, 0x15, 0xec, 0x81, 0xfb, 0xd1, 0x52, 0xb4, 0x5f};
constexpr std::uint8_t kMetaDataMask[40] = {0x13, 0x0e, 0x6c, 0xef, 0x16, 0x24, 0x4f, 0xb4, 0x4d, 0xdc,
                                            0x00, 0x82, 0x40, 0x13, 0x6e, 0x2b, 0xf2, 0x0e, 0x50, 0xee,
                                            0x01, 0xd5, 0xc0, 0x6a, 0x2c, 0xcd, 0xf7, 0xa9, 0xe5, 0x25,
                                            0xe0, 0x67, 0xc6, 0xfb, 0xd2, 0x35, 0xcb, 0xc5, 0xc4, 0xaf};

// The string is rebuilt on each call, byte by byte, and may hold any byte value, zero included.
// WinZipAESEncrypt and WinZipAESDecrypt both receive it, so both directions must build the same 32
// characters.
std::string MetaDataPassword() {
  std::string p(sizeof kMetaDataPieces, '\0');
  for (std::size_t i = 0; i < p.size(); ++i)
    p[i] = static_cast<char>(kMetaDataPieces[i] ^ kMetaDataMask[i % sizeof kMetaDataMask]);
  return p;
}

// MetaData larger than this after Base64 decoding is refused: the images take well under a kilobyte.
constexpr std::size_t kMaxMetaDataBytes = 1 << 20;

// Moves ASCII letters 32 code points between cases and leaves every other byte alone. Applying it
// twice restores the input, which is why both ProtectMetaData and UnprotectMetaData call it for
// the Test encryption.
void SwapLetterCase(std::vector<std::uint8_t>& bytes) {
  for (auto& b : bytes) {
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + 32);
    else if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 32);
  }
}

struct TMDContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Hashes a and then b with one context, which EVP_DigestInit_ex restarts on each call so it can be
// reused for every round. Returns true only when each OpenSSL step succeeds and the digest fills
// all 32 bytes.
bool Sha256(EVP_MD_CTX* ctx, std::span<const std::uint8_t> a, std::string_view b, TKV6DigestKey& out) {
  unsigned int length = 0;
  return EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 && EVP_DigestUpdate(ctx, a.data(), a.size()) == 1 &&
         EVP_DigestUpdate(ctx, b.data(), b.size()) == 1 && EVP_DigestFinal_ex(ctx, out.data(), &length) == 1 &&
         length == out.size();
}

// Any character outside 0-9, a-f and A-F yields 0, so DigestTextToBytes never fails: "G1" reads as
// 0x01.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Inflates a zlib stream into at most `size` bytes; the rest of a longer stream is never produced.
bool InflateBounded(std::span<const std::uint8_t> in, std::size_t size, std::vector<std::uint8_t>& out,
                    std::string& error) {
  // Zero-filling first means a stream that ends before size bytes leaves zeros in the tail.
  out.assign(size, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    error = "zlib cannot start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(size);
  int rc = Z_OK;
  while (z.avail_out > 0 && rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
  inflateEnd(&z);
  // A stream that still had more to give when the bytes were complete is fine, and so is one that
  // ended early; one cut short or damaged is not.
  if (rc != Z_OK && rc != Z_STREAM_END) {
    error = "compressed data is damaged";
    return false;
  }
  return true;
}

}  // namespace

TKV6HashFormat HashFormatFromName(std::string_view name) {
  if (SameText(name, "None")) return hfNone;
  if (SameText(name, "Test")) return hfTest;
  if (SameText(name, "SHA256")) return hfSHA256;
  return hfUnknown;
}

// Unlike HashFormatFromName, an unknown name gives no value, and the caller decides what that
// means.
std::optional<TKV6CompressionFormat> CompressionFormatFromName(std::string_view name) {
  if (SameText(name, "None")) return cfNone;
  if (SameText(name, "Test")) return cfTest;
  if (SameText(name, "ZIP")) return cfZIP;
  return std::nullopt;
}

std::optional<TKV6EncryptionFormat> EncryptionFormatFromName(std::string_view name) {
  if (SameText(name, "None")) return nfNone;
  if (SameText(name, "Test")) return nfTest;
  if (SameText(name, "AES256")) return nfAES256;
  return std::nullopt;
}

TKV6EncodingFormat EncodingFormatFromName(std::string_view name) {
  for (auto f : {efLegacy, efXML, efJSON, efJSONFormatted})
    if (SameText(name, EncodingFormatText(f))) return f;
  return efUnknown;
}

TKV6DigestKey KeyFromPassPhrase(std::string_view passPhrase) {
  std::string p;
  // Blanks at both ends go first, then every character below 32 is dropped, so a phrase with an
  // embedded tab gives the same first hash as one without. Bytes from 128 up stay, because the
  // unsigned cast keeps them above 32.
  for (char c : Trim(passPhrase))
    if (static_cast<unsigned char>(c) >= 32) p += c;
  TKV6DigestKey h{};
  std::unique_ptr<EVP_MD_CTX, TMDContextFree> ctx(EVP_MD_CTX_new());
  bool ok = ctx && Sha256(ctx.get(), std::span(reinterpret_cast<const std::uint8_t*>(p.data()), p.size()),
                          std::string_view(reinterpret_cast<const char*>(kPassPhraseSalt), sizeof kPassPhraseSalt), h);
  for (int i = 0; ok && i < kPassPhraseRounds; ++i) {
    const TKV6DigestKey previous = h;
    // The rounds use the untrimmed phrase, so " abc" and "abc" share the first hash but end with
    // different keys.
    ok = Sha256(ctx.get(), previous, passPhrase, h);
  }
  if (!ok) h.fill(0);
  return h;
}

const TKV6DigestKey& EmptyPassPhraseKey() {
  // As a function-local static, it is derived on the first call only, and the language guarantees
  // a single initialization even when several threads make that first call at once.
  static const TKV6DigestKey key = KeyFromPassPhrase("");
  return key;
}

TKV6Digest DigestOfText(std::string_view text, TKV6HashFormat format, const TKV6DigestKey& key) {
  TKV6Digest d{};
  if (format == hfTest) {
    // For a 300-character text, 0x12C is stored as 2C 01 00 00; longer sizes wrap at 32 bits.
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
  } else if (format == hfSHA256) {
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), d.data(), &length) ||
        length != d.size())
      d.fill(0);
  }
  return d;
}

TKV6Digest DigestTextToBytes(std::string_view text) {
  TKV6Digest d{};
  // The i / 2 < 32 test caps the input at 64 characters. For "A1F" only "A1" is read, giving 0xA1
  // in byte 0 and zeros in the other 31.
  for (std::size_t i = 0; i + 1 < text.size() && i / 2 < d.size(); i += 2)
    d[i / 2] = static_cast<std::uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
  return d;
}

std::string DigestToText(const TKV6Digest& digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : digest) {
    // High nibble first: 0x3C becomes "3C", and DigestTextToBytes reads the 64 characters back
    // unchanged.
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

bool DigestsEqual(const TKV6Digest& a, const TKV6Digest& b) { return a == b; }

std::size_t MetaDataImageSize(TKV6LoggerClass family) {
  switch (family) {
    case lcPel1Pel3:
    // Both Pel families carry their two images back to back (128 + 256 = 384 bytes), and
    // MetaDataListing splits them again at offset 128.
    case lcPel3a: return kFirstImageSize + kSecondImageSize;
    case lcDravel: return 701;
    case lcSorn4: return 670;
    default: return 0;
  }
}

std::string ProtectMetaData(std::span<const std::uint8_t> images, TKV6CompressionFormat compression,
                            TKV6EncryptionFormat encryption) {
  std::vector<std::uint8_t> bytes(images.begin(), images.end());
  // Compression must come before encryption, since encrypted bytes no longer compress.
  // compressBound sizes the buffer for any input, and the resize keeps only the length compress2
  // reports.
  if (compression == cfZIP) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
      throw std::runtime_error("zlib compression failed");
    packed.resize(size);
    bytes = std::move(packed);
  }
  // Any other encryption format, None included, passes the bytes through unchanged, as does any
  // compression format other than ZIP above.
  if (encryption == nfAES256) bytes = WinZipAESEncrypt(bytes, MetaDataPassword());
  else if (encryption == nfTest) SwapLetterCase(bytes);
  return Base64Encode(bytes, TBase64Lines::MIME);
}

TMetaDataDecoding UnprotectMetaData(std::string_view text, TKV6CompressionFormat compression,
                                    TKV6EncryptionFormat encryption, std::size_t size) {
  TMetaDataDecoding r;
  try {
    // Malformed text and text over kMaxMetaDataBytes both come back empty, so one message covers
    // both cases.
    auto decoded = Base64Decode(text, kMaxMetaDataBytes);
    if (!decoded) {
      r.Error = "Base64 text does not decode or is too large";
      return r;
    }
    std::vector<std::uint8_t> bytes = std::move(*decoded);
    // The layers come off in the reverse of ProtectMetaData's order: decryption, then inflation,
    // then sizing.
    if (encryption == nfAES256) {
      TWinZipAESResult plain = WinZipAESDecrypt(bytes, MetaDataPassword());
      switch (plain.Outcome) {
        case TWinZipAESOutcome::OK: break;
        case TWinZipAESOutcome::TooShort: r.Error = "encrypted data is too short"; return r;
        case TWinZipAESOutcome::WrongPassword: r.Error = "encrypted with another password"; return r;
        case TWinZipAESOutcome::Damaged: r.Error = "encrypted data is damaged"; return r;
        case TWinZipAESOutcome::Failed: r.Error = "decryption failed"; return r;
      }
      bytes = std::move(plain.Plain);
    } else if (encryption == nfTest) {
      SwapLetterCase(bytes);
    }
    if (compression == cfZIP) {
      std::vector<std::uint8_t> inflated;
      // InflateBounded writes its own error text into r.Error, and r.OK stays false.
      if (!InflateBounded(bytes, size, inflated, r.Error)) return r;
      bytes = std::move(inflated);
    }
    // This applies on every path. Uncompressed data longer than size is cut to size, while shorter
    // data, or a stream that ended early, is zero-padded, so Bytes holds exactly size bytes
    // whenever OK is true.
    bytes.resize(size, 0);
    r.Bytes = std::move(bytes);
    r.OK = true;
  } catch (const std::exception& e) {
    r.Bytes.clear();
    r.Error = e.what();
  }
  return r;
}

std::string MetaDataListing(TKV6LoggerClass family, std::span<const std::uint8_t> bytes) {
  const std::size_t size = MetaDataImageSize(family);
  // A size of 0 means the family has no images, and shorter input would make first and subspan
  // read past the span, so both cases return an empty listing.
  if (size == 0 || bytes.size() < size) return {};
  if (family == lcPel1Pel3 || family == lcPel3a) {
    // The two ranges give the first image's eight lines, an empty line, and the second image's
    // sixteen.
    const std::span<const std::uint8_t> ranges[] = {bytes.first(kFirstImageSize),
                                                    bytes.subspan(kFirstImageSize, kSecondImageSize)};
    return MemoryImageListing(ranges);
  }
  const std::span<const std::uint8_t> ranges[] = {bytes.first(size)};
  return MemoryImageListing(ranges);
}

std::string MemoryImageTextFromMetaData(std::string_view metaData, TKV6LoggerClass family,
                                        TKV6CompressionFormat compression, TKV6EncryptionFormat encryption) {
  const std::size_t size = MetaDataImageSize(family);
  if (size == 0 || Trim(metaData).empty()) return {};
  const TMetaDataDecoding d = UnprotectMetaData(metaData, compression, encryption, size);
  // The error line ends in CR LF like the listing's lines, so callers can show either text the
  // same way.
  if (!d.OK) return "MetaData could not be decoded: " + d.Error + "\r\n";
  return MetaDataListing(family, d.Bytes);
}

}  // namespace qvs
