/*
 * Builds the data set behind a simulated structured file by decoding the legacy file of the same
 * description, then overwriting its file-level fields with fixed values and storing both memory
 * images, compressed and encrypted, as MetaData. StructuredFileText and WriteStructuredFile each
 * rebuild that data set and hand it to the structured writer, so every call decodes the legacy
 * bytes again.
 */
#include "datafiles/StructuredSimulator.h"

#include "datafiles/LegacyReader.h"
#include "datafiles/MemoryImages.h"
#include "datafiles/Protection.h"

namespace qvs::sim {

TKV6LoggerDataSet StructuredDataSet(const TLoggerDescription& d, const TMetaDataProtection& protection) {
  // The values are what the legacy reader decodes from the same logger's memory images: the file
  // the structured one was saved from.
  const TSimulatedFile legacy = BuildLegacyFile(d);
  TKV6LoggerDataSet ds;
  TKV6ResultCode result = rcUnknownError;
  std::string message;
  TDataFileReadOptions options;
  options.MemoryImages = false;
  LoadLegacyKVDataFromBytes(legacy.Bytes, legacy.Bytes.size(), "", {}, ds, result, message, legacy.ReadTime, options);
  if (result != rcOK) throw ESimulatorError("the simulated logger does not decode: " + message);

  // The legacy read's CRC, checksum and digest state are cleared, because the structured writer
  // computes its own digest over the body text.
  ds.SourceKind = 0;
  ds.StoredCRC = ds.ComputedCRC = 0;
  ds.StoredChecksum = ds.ComputedChecksum = 0;
  ds.DigestStatus = dsDigestNotCalculated;
  ds.FileFormatRevision = 11;
  ds.SoftwareVersionSaved = TKV6VersionNumber::FromString("6.20.0.0");
  ds.OriginalFileID = "";
  ds.UserName = "QA Operator";
  ds.Computer = "LAB-PC-01";
  ds.Workgroup = "WORKGROUP";
  ds.Organization = "Validation Laboratory";
  ds.UTCDateTimeFileCreated = ds.UTCDateTimeFileLastSaved = legacy.ReadTime;
  ds.TimezoneOffsetFileCreated = ds.TimezoneOffsetFileLastSaved = 0;
  ds.TimezoneNameFileCreated = ds.TimezoneNameFileLastSaved = "UTC";
  ds.CompressionFormat = protection.Compression;
  ds.EncryptionFormat = protection.Encryption;
  // One span covers both images, so they must lie back to back starting at Layout.FirstImage.
  const auto images = std::span(legacy.Bytes).subspan(legacy.Layout.FirstImage, kFirstImageSize + kSecondImageSize);
  ds.MetaData = ProtectMetaData(images, protection.Compression, protection.Encryption);
  return ds;
}

std::string StructuredFileText(const TLoggerDescription& d, const TKVXWriteOptions& options,
                               const TMetaDataProtection& protection) {
  return KVXFileText(StructuredDataSet(d, protection), options);
}

void WriteStructuredFile(const TLoggerDescription& d, const TKVXWriteOptions& options, const std::string& path,
                         const TMetaDataProtection& protection) {
  WriteKVXFile(StructuredDataSet(d, protection), options, path);
}

}  // namespace qvs::sim
