// Fuzzes the MetaData decoder. The first byte picks the compression, the encryption and the logger
// family; then either the rest is decoded as MetaData text (which must give the family's bytes or a
// reason, never a crash or more than the family's bytes however far the data inflates), or, when the
// top bit is set, the rest is taken as memory images, protected and decoded again, which must give
// them back. Seed corpus: tests/fuzz/make-structured-corpus.sh.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/TextForms.h"
#include "datafiles/Protection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const auto compression = static_cast<TKV6CompressionFormat>(1 + mode % 3);
  const auto encryption = static_cast<TKV6EncryptionFormat>(1 + (mode / 3) % 3);
  static constexpr TKV6LoggerClass kFamilies[] = {lcPel1Pel3, lcPel3a, lcDravel, lcSorn4};
  const TKV6LoggerClass family = kFamilies[(mode / 9) % 4];
  const std::size_t want = MetaDataImageSize(family);
  const std::span<const std::uint8_t> rest(data + 1, size - 1);

  if (mode & 0x80) {
    // What is protected decodes back: the first `want` bytes, zero-filled.
    const std::string text = ProtectMetaData(rest, compression, encryption);
    const TMetaDataDecoding d = UnprotectMetaData(text, compression, encryption, want);
    if (!d.OK || d.Bytes.size() != want) __builtin_trap();
    for (std::size_t i = 0; i < want; ++i)
      if (d.Bytes[i] != (i < rest.size() ? rest[i] : 0)) __builtin_trap();
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  const TMetaDataDecoding d = UnprotectMetaData(text, compression, encryption, want);
  if (d.OK ? d.Bytes.size() != want || !d.Error.empty() : d.Error.empty() || !d.Bytes.empty()) __builtin_trap();
  const std::string listing = MemoryImageTextFromMetaData(text, family, compression, encryption);
  // Blank MetaData means no images, not images of zeros.
  if (d.OK && !Trim(text).empty() && listing != MetaDataListing(family, d.Bytes)) __builtin_trap();
  return 0;
}
