#pragma once
// The SHA-256 of a file's bytes, taken as a reader reads them, so that a result can name exactly
// which raw file it was computed from.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qvs {

// A SHA-256 fed piece by piece. A failure of the hash library leaves the digest empty.
class TSHA256 {
 public:
  TSHA256();
  ~TSHA256();
  TSHA256(const TSHA256&) = delete;
  TSHA256& operator=(const TSHA256&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // The digest of every byte given, as 64 lower-case hex digits ("" when the library failed).
  // Ends the hash: further updates are ignored.
  std::string HexDigest();
  // The number of bytes given so far.
  std::uint64_t Bytes() const { return Count; }

 private:
  struct TContext;
  std::unique_ptr<TContext> Ctx;
  std::uint64_t Count = 0;
  bool Failed = false;
};

// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string SHA256Hex(std::span<const std::uint8_t> bytes);

// Reads the regular file at the path to its end and hashes it: its SHA-256 as lower-case hex and its
// size. False with `error` set when it cannot be opened or read.
bool FileSHA256(const std::string& path, std::string& hex, unsigned long long& size, std::string& error);

// Hashes the rest of an open file, from its current read position to its end, in pieces. False
// (with `error`) when reading fails.
bool HashRestOfFile(int fd, TSHA256& hash, std::string& error);

}  // namespace qvs
