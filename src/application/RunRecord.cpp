/*
 * Builds the audit text of a completed processing run. RunDataFiles and RunReferenceFiles gather
 * TRunDataFile entries from the context: each file's path plus the hash and size recorded when it
 * was read. RunEntryText joins project, user, report and one part per file into a ";"-separated
 * string, escaping ";" inside values.
 */
#include "application/RunRecord.h"

#include "crypto/FileDigest.h"

namespace qvs {
namespace {

// Only ";" is escaped: "a;b" becomes "a%3Bb".
std::string DetailValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == ';')
      out += "%3B";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::vector<TRunDataFile> RunDataFiles(const TQVSContext& ctx) {
  std::vector<TRunDataFile> files;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    const TQVSDataSet& entry = ctx.DataFileList.Entry(i);
    // Disabled entries are left out; the rest follow list order.
    if (!entry.Enabled) continue;
    files.push_back({ctx.DataFileList.Path(i), entry.LoggerData.SourceSHA256, entry.LoggerData.SourceBytes});
  }
  return files;
}

std::vector<TRunDataFile> RunReferenceFiles(const TQVSContext& ctx) {
  std::vector<TRunDataFile> files;
  for (const TReferenceFileRead& r : ReferenceFilesRead(ctx.Results))
    files.push_back({r.File->Path, r.File->SHA256, static_cast<long long>(r.File->Bytes)});
  return files;
}

std::string RunEntryText(const TRunRecord& record) {
  std::string text = "Processing run completed;Project," + DetailValue(record.Project) + ";User," +
                     DetailValue(record.User) + ";Report," + DetailValue(record.ReportFile);
  const auto addFile = [&text](const char* label, const TRunDataFile& file) {
    text += std::string(";") + label + "," + DetailValue(file.Path) + ",";
    // A recorded hash is used with the size recorded beside it. Otherwise the file is hashed now
    // from its unescaped path, and a failure is recorded as "not readable" with the error text.
    if (!file.SHA256.empty()) {
      text += std::to_string(file.Size) + " bytes,SHA-256 " + file.SHA256;
      return;
    }
    std::string hex, error;
    unsigned long long size = 0;
    if (FileSHA256(file.Path, hex, size, error))
      text += std::to_string(size) + " bytes,SHA-256 " + hex;
    else
      text += "not readable: " + DetailValue(error);
  };
  for (const TRunDataFile& file : record.DataFiles) addFile("Data file", file);
  for (const TRunDataFile& file : record.ReferenceFiles) addFile("Reference file", file);
  return text;
}

}  // namespace qvs
