#pragma once
// Base64 as RFC 4648 defines it (standard alphabet, "=" padding), with or without MIME line breaks.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvs {

// Without line breaks, or broken into MIME lines of 76 characters ended by CR LF (none after the last).
enum class TBase64Lines { None, MIME };

std::string Base64Encode(std::span<const std::uint8_t> bytes, TBase64Lines lines = TBase64Lines::None);
inline std::string Base64Encode(std::string_view text, TBase64Lines lines = TBase64Lines::None) {
  return Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), lines);
}

// The bytes of a Base64 text. Blanks, tabs, CR and LF between characters are skipped; the final "="
// padding may be left out. Nothing when a character lies outside the alphabet, the padding is wrong,
// or the result would hold more than maxBytes bytes (checked before anything is allocated).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text,
                                                      std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace qvs
