#pragma once
// Writes a logger data set as a structured data file (.kvx) in XML, compact JSON or formatted JSON,
// with the digest of its body under a pass phrase. The logger simulator writes its structured files
// with it; the program itself only reads them.

#include <map>
#include <set>
#include <string>

#include "datafiles/LoggerDataSet.h"

namespace qvs {

struct TKVXWriteOptions {
  TKV6EncodingFormat Encoding = efXML;  // efXML, efJSON (compact) or efJSONFormatted
  TKV6HashFormat Hash = hfSHA256;       // hfNone writes an empty Digest
  std::string PassPhrase;               // the digest's; files verify in the program when it is empty
  // The header's CompressionFormat and EncryptionFormat are the data set's (they say how MetaData
  // is protected).

  // Damaged variants, for tests:
  // keys left out, wherever they stand (header, body, entries)
  std::set<std::string> OmitKeys;
  // values written as they are given instead of the data set's, without escaping: the element text
  // in XML; in JSON the text inside the quotes of a text key, the whole value token of any other key
  // (so "\"abc\"" puts a text where a number stands)
  std::map<std::string, std::string> RawValues;
  // the body changed after its digest was made: the first sample of channel 1 is 0.5 higher (the
  // serial number one higher when there are no samples)
  bool ChangeBodyAfterDigest = false;
};

// The file's text.
std::string KVXFileText(const TKV6LoggerDataSet& ds, const TKVXWriteOptions& options);
// Writes the file; throws std::runtime_error when it cannot.
void WriteKVXFile(const TKV6LoggerDataSet& ds, const TKVXWriteOptions& options, const std::string& path);

}  // namespace qvs
