// Fuzzes the structured reader over arbitrary bytes: its XML reader for inputs starting with "<", its
// JSON reader for "{", and the MetaData decoding of what loads. Every input must end in a result code
// and a message, never a crash, a hang or an unbounded allocation. Seed corpus:
// tests/fuzz/make-structured-corpus.sh.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "datafiles/LoadingFront.h"
#include "datafiles/StructuredReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  TKV6LoggerDataSet ds;
  TKV6ResultCode result = rcUnknownError;
  std::string message;
  LoadDataSetFromKVXBytes(std::span<const std::uint8_t>(data, size), "/fuzz/input.kvx", "", false, message, result, ds,
                          "");
  if (result == rcOK) {
    if (ds.SourceKind != 3 || !message.empty()) __builtin_trap();
    if (ds.DigestStatus == dsDigestNotCalculated) __builtin_trap();
    // The copy into the logger data must not fail in any other way than a range error.
    TLoggerData loggerData;
    try {
      CopyDataSetIntoLoggerData(ds, loggerData, 45000.0);
    } catch (const ERangeError&) {
    }
  } else if (message.empty() || ds.SourceKind != 0) {
    __builtin_trap();
  }
  return 0;
}
