/*
 * Turns instrument and reference files into UTF-8 text. TInstrumentTextDecoder takes bytes in
 * pieces and looks for a byte order mark in the first three bytes. It then either passes UTF-8
 * through, mapping each invalid byte as Windows-1252, or converts UTF-16 units. Bytes that may be
 * completed by the next piece wait in Pending. DecodeInstrumentText handles a whole buffer and
 * returns valid UTF-8 untouched. TInstrumentTextReader reads a regular file in 64 KiB chunks,
 * hashes the raw bytes with SHA-256, decodes them into Text and cuts lines from it; ReadFileBytes
 * loads a whole file under a size limit.
 */
#include "reference/InstrumentText.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/FileAccess.h"
#include "crypto/FileDigest.h"

namespace qvs {
namespace {

constexpr std::size_t kChunkSize = 1 << 16;

}  // namespace

// Pending is put in front of the new bytes, so a sequence split across chunks is decoded whole.
// For example, a first piece of two bytes is held back until a third byte or the end arrives,
// because the mark test needs three bytes.
void TInstrumentTextDecoder::Decode(const char* data, std::size_t size, bool last, std::string& out) {
  std::string joined;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  std::size_t n = size;
  if (!Pending.empty()) {
    joined = Pending;
    if (size > 0) joined.append(data, size);
    Pending.clear();
    p = reinterpret_cast<const unsigned char*>(joined.data());
    n = joined.size();
  }
  if (!Detected) {
    if (n < 3 && !last) {
      Pending.assign(reinterpret_cast<const char*>(p), n);
      return;
    }
    Detected = true;
    // FF FE followed by a zero byte is not taken as a mark and is decoded as bytes.
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE && (n == 2 || p[2] != 0)) {
      Mode = TInstrumentTextEncoding::UTF16LE;
      p += 2;
      n -= 2;
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
      Mode = TInstrumentTextEncoding::UTF16BE;
      p += 2;
      n -= 2;
    } else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
      Mode = TInstrumentTextEncoding::UTF8Mark;
      p += 3;
      n -= 3;
    }
  }
  if (Mode == TInstrumentTextEncoding::UTF16LE || Mode == TInstrumentTextEncoding::UTF16BE)
    DecodeUTF16(p, n, last, out);
  else
    DecodeBytes(p, n, last, out);
}

void TInstrumentTextDecoder::DecodeBytes(const unsigned char* p, std::size_t n, bool last, std::string& out) {
  out.reserve(out.size() + n);
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    // Eight bytes at a time: a word with any top bit set stops the fast scan, and the byte loop
    // below finds the exact spot.
    while (j + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + j, 8);
      if (w & 0x8080808080808080ULL) break;
      j += 8;
    }
    while (j < n && p[j] < 0x80) ++j;
    out.append(reinterpret_cast<const char*>(p + i), j - i);
    i = j;
    if (i >= n) break;
    bool truncated = false;
    // A valid sequence is copied as it is. A sequence cut off by the end of this piece waits
    // unless this is the last piece. Otherwise the single byte is mapped and decoding resumes at
    // the next byte, so one bad byte never drops the text after it.
    const int len = ValidUTF8SequenceLength(p + i, n - i, truncated);
    if (len > 0) {
      out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(len));
      i += static_cast<std::size_t>(len);
    } else if (truncated && !last) {
      Pending.assign(reinterpret_cast<const char*>(p + i), n - i);
      return;
    } else {
      AppendWindows1252(out, p[i]);
      ++i;
    }
  }
}

void TInstrumentTextDecoder::DecodeUTF16(const unsigned char* p, std::size_t n, bool last, std::string& out) {
  out.reserve(out.size() + n);
  const bool little = Mode == TInstrumentTextEncoding::UTF16LE;
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    // HighSurrogate survives between calls, so a surrogate pair split across chunks still joins.
    const std::uint32_t u = little ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1]);
    if (HighSurrogate != 0) {
      const std::uint32_t high = HighSurrogate;
      HighSurrogate = 0;
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUTF8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
        continue;
      }
      // A high surrogate without a low one becomes U+FFFD, and the current unit is then handled on
      // its own.
      AppendUTF8(out, 0xFFFD);
    }
    if (u >= 0xD800 && u <= 0xDBFF)
      HighSurrogate = u;
    else if (u < 0x80)
      out += static_cast<char>(u);
    else
      AppendUTF8(out, u);  // a lone low surrogate becomes U+FFFD
  }
  if (last) {
    // An odd final byte is not part of any unit and is dropped.
    if (HighSurrogate != 0) AppendUTF8(out, 0xFFFD);
    HighSurrogate = 0;
  } else if (i < n) {
    // An odd trailing byte waits for the next piece.
    Pending.assign(reinterpret_cast<const char*>(p + i), n - i);
  }
}

std::string DecodeInstrumentText(std::string bytes, TInstrumentTextEncoding* encoding) {
  TInstrumentTextDecoder probe;
  std::string head;
  // The probe sees at most three bytes, just enough to learn the encoding; last is set when the
  // whole buffer fits.
  probe.Decode(bytes.data(), bytes.size() < 3 ? bytes.size() : 3, bytes.size() <= 3, head);
  TInstrumentTextEncoding mode = probe.Encoding();
  if (encoding) *encoding = mode;
  // Any byte that fails the UTF-8 check, including a sequence cut off at the end, sends the whole
  // buffer through the decoder instead.
  if (mode == TInstrumentTextEncoding::Bytes || mode == TInstrumentTextEncoding::UTF8Mark) {
    // Valid UTF-8 is kept as it is; only the mark goes.
    const std::size_t skip = mode == TInstrumentTextEncoding::UTF8Mark ? 3 : 0;
    bool valid = true;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = skip; i < bytes.size();) {
      if (p[i] < 0x80) {
        ++i;
        continue;
      }
      bool truncated = false;
      const int len = ValidUTF8SequenceLength(p + i, bytes.size() - i, truncated);
      if (len == 0) {
        valid = false;
        break;
      }
      i += static_cast<std::size_t>(len);
    }
    if (valid) {
      bytes.erase(0, skip);
      return bytes;
    }
  }
  TInstrumentTextDecoder decoder;
  std::string out;
  decoder.Decode(bytes.data(), bytes.size(), true, out);
  return out;
}

TInstrumentTextReader::TInstrumentTextReader() = default;
TInstrumentTextReader::~TInstrumentTextReader() { Close(); }

bool TInstrumentTextReader::Open(const std::string& path) {
  // The previous file is closed first. On failure ErrorText is set and File stays null; the
  // reading state is reset only after the file is open.
  Close();
  ErrorText.clear();
  // Only a regular file is read: a named pipe or a terminal would block, a device never ends.
  TFileDescriptor fd(OpenRegularFileForReading(path, ErrorText));
  if (!fd.Valid()) return false;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) {
    ErrorText = std::strerror(errno);
    return false;
  }
  File = fdopen(fd.Get(), "rb");
  if (!File) {
    ErrorText = std::strerror(errno);
    return false;
  }
  // The descriptor is handed over to File only once fdopen has succeeded.
  fd.Release();
  Size = static_cast<std::uint64_t>(st.st_size);
  Decoder = TInstrumentTextDecoder();
  Text.clear();
  Position = 0;
  Searched = 0;
  AtEnd = false;
  Consumed = 0;
  Hash = std::make_unique<TSHA256>();
  Opened = TSourceFile{};
  Opened.Path = path;
  // The modification time keeps its nanoseconds and is turned from universal into local time.
  Opened.Modified = UniversalToLocal(UnixToDateTime(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9));
  return true;
}

void TInstrumentTextReader::Close() {
  if (File) std::fclose(File);
  File = nullptr;
}

bool TInstrumentTextReader::Fill() {
  if (AtEnd) return false;
  // Consumed text is dropped before more is appended, so Text holds only the unread part. Searched
  // moves by the same amount, so the scan resumes where it stopped.
  if (Position > 0) {
    Text.erase(0, Position);
    Searched -= Position;
    Position = 0;
  }
  char buffer[kChunkSize];
  const std::size_t n = File ? std::fread(buffer, 1, sizeof buffer, File) : 0;
  if (n > 0) {
    Consumed += n;
    Hash->Update(std::span(reinterpret_cast<const std::uint8_t*>(buffer), n));
    Decoder.Decode(buffer, n, false, Text);
    return true;
  }
  // A read error throws rather than being taken as the end of the file.
  if (File && std::ferror(File)) throw std::runtime_error(std::string("read error: ") + std::strerror(errno));
  // The final call flushes the decoder's pending bytes. SHA256 and Bytes are set only here, after
  // every byte has been hashed.
  Decoder.Decode(nullptr, 0, true, Text);
  AtEnd = true;
  if (Hash) {
    Opened.SHA256 = Hash->HexDigest();
    Opened.Bytes = Consumed;
  }
  return true;
}

bool TInstrumentTextReader::NextLine(std::string& line) {
  for (;;) {
    // The scan restarts at Searched, so each character is examined once, however many refills a
    // long line needs.
    std::size_t k = Searched;
    while (k < Text.size() && Text[k] != '\n' && Text[k] != '\r') ++k;
    // The limit applies before a line end is found, so an endless line throws instead of growing
    // Text without bound.
    if (k - Position > MaxLineBytes) throw ETextLineTooLong(MaxLineBytes);
    if (k < Text.size()) {
      // A CR at the end of the decoded text may be the first half of CR LF.
      if (Text[k] == '\r' && k + 1 == Text.size() && !AtEnd) {
        Searched = k;
        Fill();
        continue;
      }
      line.assign(Text, Position, k - Position);
      Position = k + 1;
      // CR, LF and CR LF each end one line: "a\r\nb" gives "a", then "b".
      if (Text[k] == '\r' && Position < Text.size() && Text[Position] == '\n') ++Position;
      Searched = Position;
      return true;
    }
    Searched = k;
    if (!AtEnd) {
      Fill();
      continue;
    }
    // At the end of the file, text without a line end is still returned as the last line; after
    // that the result is false.
    if (Position < Text.size()) {
      line.assign(Text, Position, Text.size() - Position);
      Position = Searched = Text.size();
      return true;
    }
    return false;
  }
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error, std::uint64_t maxBytes) {
  bytes.clear();
  TFileDescriptor fd(OpenRegularFileForReading(path, error));
  if (!fd.Valid()) return false;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::FILE* f = fdopen(fd.Get(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  fd.Release();
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The limit is checked against the size fstat reported at open, before any memory is allocated.
  if (size > maxBytes) {
    error = "the file holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
            " bytes a reference file may hold";
    std::fclose(f);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  // An empty file reads nothing and returns true with empty bytes.
  std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
  // A file that grows while it is read keeps only what was there when it was opened; one that
  // shrinks keeps what could be read.
  bytes.resize(got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "read error";
    return false;
  }
  return true;
}

}  // namespace qvs
