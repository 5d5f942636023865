/*
 * Encodes bytes as Base64 text and decodes it back through one alphabet and a 256-entry reverse
 * table built at compile time. Decoding makes two passes over the text: the first checks
 * characters and padding and computes the exact output size, and the second gathers six bits per
 * alphabet character and emits bytes.
 */
#include "crypto/Base64.h"

#include <array>

namespace qvs {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kMIMELine = 76;

// 0..63 for the alphabet, 64 for characters skipped between others, 65 for "=", 255 for the rest.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 255;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  t[' '] = t['\t'] = t['\r'] = t['\n'] = 64;
  t['='] = 65;
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes, TBase64Lines lines) {
  std::string out;
  const std::size_t chars = (bytes.size() + 2) / 3 * 4;
  // The reserve also covers the CR LF pairs: 100 bytes give 136 characters and 136 / 76 = 1 break,
  // so two more bytes.
  out.reserve(chars + (lines == TBase64Lines::MIME ? chars / kMIMELine * 2 : 0));
  std::size_t lineLength = 0;
  auto put = [&](char c) {
    // A break is written only before a character that would start a new line, so no CR LF follows
    // the last character.
    if (lines == TBase64Lines::MIME && lineLength == kMIMELine) {
      out += "\r\n";
      lineLength = 0;
    }
    out += c;
    ++lineLength;
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    // For a tail of one or two bytes, one byte gives two digits plus "==", and two bytes give
    // three digits plus "=".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text, std::size_t maxBytes) {
  // First pass: count the characters of the alphabet and check the padding, so the result is sized
  // once and a text that would decode to too much is refused before anything is allocated.
  std::size_t digits = 0, padding = 0;
  for (unsigned char c : text) {
    const std::uint8_t v = kDecode[c];
    if (v < 64) {
      if (padding > 0) return std::nullopt;  // digits after "="
      ++digits;
    } else if (v == 65) {
      ++padding;
    } else if (v == 255) {
      return std::nullopt;
    }
  }
  // A single leftover digit carries only six bits, which is not enough for a byte.
  if (digits % 4 == 1 || padding > 2) return std::nullopt;
  if (padding > 0 && (digits + padding) % 4 != 0) return std::nullopt;
  // Each full group of four digits is three bytes, and a tail of 2 or 3 digits gives 1 or 2 bytes:
  // 6 digits give 3 + 1 = 4.
  const std::size_t size = digits / 4 * 3 + (digits % 4 == 0 ? 0 : digits % 4 - 1);
  if (size > maxBytes) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(size);
  std::uint32_t acc = 0;
  int have = 0;
  for (unsigned char c : text) {
    const std::uint8_t v = kDecode[c];
    if (v >= 64) continue;
    acc = (acc << 6) | v;
    if (++have == 4) {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
      out.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
      have = 0;
    }
  }
  // Leftover digits hold 12 or 18 bits. Their low 4 or 2 bits are padding, and the shift drops
  // them.
  if (have == 2) {
    out.push_back(static_cast<std::uint8_t>(acc >> 4));
  } else if (have == 3) {
    out.push_back(static_cast<std::uint8_t>(acc >> 10));
    out.push_back(static_cast<std::uint8_t>(acc >> 2));
  }
  return out;
}

}  // namespace qvs
