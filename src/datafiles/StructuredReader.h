#pragma once
// The reader of structured logger data files (.kvx): a tree of named values in XML (root element
// "KestovaDataFile") or JSON (a root object), each with a "Header" and a "Body". It detects the
// encoding from the first byte, fills a logger data set, checks the digest of the body and reports
// a result code with a message. It never throws.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/LoggerDataSet.h"

namespace qvs {

namespace kvx {
// Files larger than this are refused before they are read.
inline constexpr std::uint64_t kMaxFileSize = 128u << 20;
// XML files with more elements than this are refused before their tree is built (the tree takes
// about 60 bytes per element).
inline constexpr std::size_t kMaxXMLElements = 4u << 20;
// Nesting deeper than this is refused (the format needs five levels).
inline constexpr std::size_t kMaxDepth = 64;
// The JSON reader's limits per channel; a file above them is refused rather than cut short.
inline constexpr std::size_t kMaxJSONSamples = 131072;
inline constexpr std::size_t kMaxJSONCalibrationPoints = 10;
// Sample lists yield to pending input at every multiple of this index.
inline constexpr std::size_t kYieldEvery = 300;
}  // namespace kvx

// Reads a structured file into the data set. The user pass phrase is trimmed and blank-padded or
// cut to 32 characters; with useUserPassPhrase the digest is checked under it, otherwise under the
// default pass phrase. Result 0 with an empty message on success (SourceKind 3); otherwise the
// result code and its message, and the data set holds what was read before the failure.
void LoadDataSetFromKVXFile(const std::string& fileName, std::string_view defaultPassPhrase, bool useUserPassPhrase,
                            std::string& message, TKV6ResultCode& result, TKV6LoggerDataSet& ds,
                            std::string_view userPassPhrase, const TDataFileReadOptions& options = {});

// The same reading over bytes already in memory, for a file of the given full path (fuzzing, tests).
void LoadDataSetFromKVXBytes(std::span<const std::uint8_t> bytes, const std::string& fullPath,
                             std::string_view defaultPassPhrase, bool useUserPassPhrase, std::string& message,
                             TKV6ResultCode& result, TKV6LoggerDataSet& ds, std::string_view userPassPhrase,
                             const TDataFileReadOptions& options = {});

// The byte range of an XML element from its start tag to the end of its end tag (or of its empty
// tag), given the offset of its "<"; nothing when the bytes there are not a well-formed element.
struct TByteRange {
  std::size_t Begin = 0, End = 0;
};
bool XMLElementExtent(std::string_view xml, std::size_t start, TByteRange& range);

// The digest text of a JSON file: from the first `"Body":` up to, not including, the last byte.
bool JSONDigestText(std::string_view json, std::string_view& text);

}  // namespace qvs
