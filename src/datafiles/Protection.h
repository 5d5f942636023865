#pragma once
// The protection layers of data files: the format tables, the key a digest pass phrase gives, the
// digest that guards the body of a structured file, and the protected text form ("MetaData") in
// which the raw logger memory images travel inside data files: zlib compression, WinZip AES
// encryption under the program's own password, MIME Base64.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/LoggerDataSet.h"

namespace qvs {

using TKV6Digest = std::array<std::uint8_t, 32>;
using TKV6DigestKey = std::array<std::uint8_t, 32>;

// Format names as files write them, compared without regard to case. Hash: "None", "Test",
// "SHA256", anything else hfUnknown. Compression and encryption: only their three names are known.
// Encoding: the names of values 1..4 ("Legacy", "XML", "JSON", "JSON (f)"), anything else efUnknown.
TKV6HashFormat HashFormatFromName(std::string_view name);
std::optional<TKV6CompressionFormat> CompressionFormatFromName(std::string_view name);
std::optional<TKV6EncryptionFormat> EncryptionFormatFromName(std::string_view name);
TKV6EncodingFormat EncodingFormatFromName(std::string_view name);

// The 32-byte key of a pass phrase: SHA-256 of the trimmed phrase and the program's salt, then 10000
// rounds of SHA-256 over the hash and the phrase exactly as given. 32 zero bytes when hashing fails.
TKV6DigestKey KeyFromPassPhrase(std::string_view passPhrase);
// The key of the empty pass phrase, derived once.
const TKV6DigestKey& EmptyPassPhraseKey();

// The digest of a text: "SHA256" is HMAC-SHA256 under the key; "Test" is the text's length as a
// 32-bit little-endian number followed by 28 zero bytes; any other format 32 zero bytes (also when
// the HMAC fails).
TKV6Digest DigestOfText(std::string_view text, TKV6HashFormat format, const TKV6DigestKey& key);
// Hexadecimal pairs to bytes: a character that is not a hexadecimal digit counts as 0, an odd last
// character is ignored, the first 32 bytes are used and a shorter text is zero-filled.
TKV6Digest DigestTextToBytes(std::string_view text);
// Upper-case hexadecimal, two digits per byte.
std::string DigestToText(const TKV6Digest& digest);
bool DigestsEqual(const TKV6Digest& a, const TKV6Digest& b);

// How many bytes of decoded MetaData a hardware family's images take: 384 (families 1 and 2: the
// first image of 128 bytes and the second of 256), 701 (family 3), 670 (family 4), 0 otherwise.
std::size_t MetaDataImageSize(TKV6LoggerClass family);

// The protected text of raw memory images: compression 3 (ZIP) deflates with zlib, the other
// compression formats leave the bytes as they are; encryption 3 (AES256) is WinZip AES under the
// program's MetaData password, 2 (Test) swaps the letter case of every byte "A".."Z" and "a".."z";
// then MIME Base64. Throws std::runtime_error when zlib or the crypto library fails.
std::string ProtectMetaData(std::span<const std::uint8_t> images, TKV6CompressionFormat compression,
                            TKV6EncryptionFormat encryption);

// The result of decoding MetaData: the first `size` bytes, zero-filled when shorter, or why not.
struct TMetaDataDecoding {
  bool OK = false;
  std::vector<std::uint8_t> Bytes;
  std::string Error;  // "Base64 text does not decode", "wrong password", ...
};
// Reverses ProtectMetaData and keeps the first `size` bytes. Never throws; the decoded bytes are
// bounded, so a compressed bomb inflates no further than `size` bytes.
TMetaDataDecoding UnprotectMetaData(std::string_view text, TKV6CompressionFormat compression,
                                    TKV6EncryptionFormat encryption, std::size_t size);

// The memory image listing of a hardware family's decoded MetaData: for families 1 and 2 the two
// images (8 and 16 lines), for families 3 and 4 their whole byte range; empty for other families.
std::string MetaDataListing(TKV6LoggerClass family, std::span<const std::uint8_t> bytes);

// MemoryImageText of a data set from its MetaData and formats: the listing, empty when there is no
// MetaData or the family has no images, or a line saying why the MetaData could not be decoded.
std::string MemoryImageTextFromMetaData(std::string_view metaData, TKV6LoggerClass family,
                                        TKV6CompressionFormat compression, TKV6EncryptionFormat encryption);

}  // namespace qvs
