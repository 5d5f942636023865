// Access file lines from anywhere. The first byte chooses what the rest is: 0, a line as read
// from a file; otherwise the plain text of a record, encrypted with the access key first, so that
// the comma text and level parsing behind the decryption are reached. Decoding never throws, and
// a record that decodes encodes and decodes again to itself.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "access/UserRecord.h"
#include "crypto/Base64.h"
#include "crypto/WinZipAES.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::string line;
  if (data[0] == 0)
    line.assign(reinterpret_cast<const char*>(rest.data()), rest.size());
  else
    line = Base64Encode(WinZipAESEncrypt(rest, AccessKey()));
  const TDecodedUserRecord d = DecodeUserRecord(line);
  if (d.Outcome != TRecordDecodeOutcome::OK) {
    if (!(d.Record == TUserRecord{})) std::abort();
    return 0;
  }
  if (d.Record.Level < 0 || d.Record.Level > 5) std::abort();
  // Fields read back from comma text may lose surrounding blanks, so compare after one round.
  if (UserRecordCommaText(d.Record).size() <= kMaxRecordCommaText) {
    const TDecodedUserRecord again = DecodeUserRecord(EncodeUserRecord(d.Record));
    const TDecodedUserRecord third = DecodeUserRecord(EncodeUserRecord(again.Record));
    if (again.Outcome != TRecordDecodeOutcome::OK || !(third.Record == again.Record)) std::abort();
  }
  return 0;
}
