#pragma once
// Edit distance and similarity of channel IDs, compared by character after upper-casing.

#include <cstddef>
#include <string>
#include <string_view>

namespace qvs {

// The code points of a UTF-8 text, upper-cased (ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters; other characters unchanged). Bytes that are not valid UTF-8 count as U+FFFD.
std::u32string UpperCaseCharacters(std::string_view text);

// The least number of single-character insertions, deletions and substitutions that turn a into
// b, characters compared after upper-casing; the other's length when either is empty.
int LevenshteinDistance(std::string_view a, std::string_view b);

// 1 - LevenshteinDistance(a, b) / the longer length in characters; 1 for two empty texts.
double Similarity(std::string_view a, std::string_view b);

// The number of characters (code points) of a UTF-8 text; bytes that are not valid UTF-8 count one
// each.
std::size_t CharacterCount(std::string_view text);

// The longest text compared as a channel ID, in characters. The distance costs the product of the
// two lengths; an instrument's channel ID is a short name, so a longer target is refused and a
// longer header is no channel ID.
inline constexpr std::size_t kMaximumChannelIDLength = 256;

// A channel matches its target only when the similarity is strictly greater than this.
inline constexpr double kChannelMatchThreshold = 0.25;

}  // namespace qvs
