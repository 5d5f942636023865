#pragma once
// The logger simulator's structured files (.kvx): the data set a legacy file of the same description
// decodes to, saved in XML or JSON with a digest, its memory images in MetaData, and the damaged
// variants tests need. A structured file and a legacy file of one description load into the same
// logger data.
//
//   qvs::sim::TLoggerDescription d;
//   qvs::TKVXWriteOptions o;
//   o.Encoding = qvs::efJSON;
//   qvs::sim::WriteStructuredFile(d, o, "/tmp/logger.kvx");

#include <string>

#include "datafiles/LoggerDataSet.h"
#include "datafiles/LoggerSimulator.h"
#include "datafiles/StructuredWriter.h"

namespace qvs::sim {

// How the memory images are protected in MetaData (the header names the two formats).
struct TMetaDataProtection {
  TKV6CompressionFormat Compression = cfZIP;
  TKV6EncryptionFormat Encryption = nfAES256;
};

// The data set a structured file of the description holds. Throws ESimulatorError for a description
// the simulator cannot write.
TKV6LoggerDataSet StructuredDataSet(const TLoggerDescription& d, const TMetaDataProtection& protection = {});

std::string StructuredFileText(const TLoggerDescription& d, const TKVXWriteOptions& options,
                               const TMetaDataProtection& protection = {});
// Writes the file; throws ESimulatorError or std::runtime_error when it cannot.
void WriteStructuredFile(const TLoggerDescription& d, const TKVXWriteOptions& options, const std::string& path,
                         const TMetaDataProtection& protection = {});

}  // namespace qvs::sim
