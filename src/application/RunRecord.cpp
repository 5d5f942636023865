#include "application/RunRecord.h"

#include "datafiles/FileDigest.h"

namespace qvs {
namespace {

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
    if (!entry.Enabled) continue;
    files.push_back({ctx.DataFileList.Path(i), entry.LoggerData.SourceSHA256, entry.LoggerData.SourceBytes});
  }
  return files;
}

std::string RunEntryText(const TRunRecord& record) {
  std::string text = "Processing run completed;Project," + DetailValue(record.Project) + ";User," +
                     DetailValue(record.User) + ";Report," + DetailValue(record.ReportFile);
  for (const TRunDataFile& file : record.DataFiles) {
    text += ";Data file," + DetailValue(file.Path) + ",";
    if (!file.SHA256.empty()) {
      text += std::to_string(file.Size) + " bytes,SHA-256 " + file.SHA256;
      continue;
    }
    std::string hex, error;
    unsigned long long size = 0;
    if (FileSHA256(file.Path, hex, size, error))
      text += std::to_string(size) + " bytes,SHA-256 " + hex;
    else
      text += "not readable: " + DetailValue(error);
  }
  return text;
}

}  // namespace qvs
