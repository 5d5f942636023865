/*
 * Keeps an OpenSSL digest context behind a pointer so that the header needs no OpenSSL types, and
 * feeds files to it in 64 KiB reads. FileSHA256 opens the file and streams it through
 * HashRestOfFile. It then takes the digest and the byte count the hash kept.
 */
#include "crypto/FileDigest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/FileAccess.h"

namespace qvs {

struct TSHA256::TContext {
  EVP_MD_CTX* Md = nullptr;
  ~TContext() { EVP_MD_CTX_free(Md); }
};

TSHA256::TSHA256() : Ctx(std::make_unique<TContext>()) {
  Ctx->Md = EVP_MD_CTX_new();
  // Any setup failure marks the object failed, so Update does nothing and HexDigest returns an
  // empty string.
  Failed = !Ctx->Md || EVP_DigestInit_ex(Ctx->Md, EVP_sha256(), nullptr) != 1;
}

TSHA256::~TSHA256() = default;

void TSHA256::Update(std::span<const std::uint8_t> bytes) {
  if (Failed || !Ctx->Md) return;
  if (!bytes.empty() && EVP_DigestUpdate(Ctx->Md, bytes.data(), bytes.size()) != 1) Failed = true;
  Count += bytes.size();
}

std::string TSHA256::HexDigest() {
  if (Failed || !Ctx->Md) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = EVP_DigestFinal_ex(Ctx->Md, digest, &length) == 1;
  // The context is freed once the digest is finished, so later Update and HexDigest calls see a
  // null context and return early.
  EVP_MD_CTX_free(Ctx->Md);
  Ctx->Md = nullptr;
  if (!ok) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string SHA256Hex(std::span<const std::uint8_t> bytes) {
  TSHA256 hash;
  hash.Update(bytes);
  return hash.HexDigest();
}

bool HashRestOfFile(int fd, TSHA256& hash, std::string& error) {
  constexpr std::size_t kPiece = 1 << 16;
  std::vector<std::uint8_t> buffer(kPiece);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), kPiece);
    if (n < 0) {
      // A read cut short by a signal is retried. Any other error ends the hash and reports errno's
      // text.
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    hash.Update(std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
}

bool FileSHA256(const std::string& path, std::string& hex, unsigned long long& size, std::string& error) {
  const TFileDescriptor fd(OpenRegularFileForReading(path, error));
  if (!fd.Valid()) return false;
  TSHA256 hash;
  if (!HashRestOfFile(fd.Get(), hash, error)) return false;
  hex = hash.HexDigest();
  // An empty digest here means the hash library failed, not the file.
  if (hex.empty()) {
    error = "SHA-256 is not available";
    return false;
  }
  size = hash.Bytes();
  return true;
}

}  // namespace qvs
