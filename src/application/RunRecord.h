#pragma once
// The event log entry of a completed processing run: who ran which project on which data files and
// where the report went, so the audit trail can show later that a report came from these files.
//
// "Processing run completed;Project,<path>;User,<name>;Report,<path>;Data file,<path>,<n> bytes,
// SHA-256 <hex>" with one "Data file" part per enabled data file. A ";" inside a value would start a
// new detail part, so it is written as "%3B".

#include <string>
#include <vector>

#include "core/QVSContext.h"

namespace qvs {

struct TRunRecord {
  std::string Project;     // the project file's path
  std::string User;        // who ran it
  std::string ReportFile;  // where the report went ("standard output", "none")
  std::vector<std::string> DataFiles;
};

// The data files of a run: every enabled entry of the list.
std::vector<std::string> RunDataFiles(const TQVSContext& ctx);

// The entry's text; each data file is hashed as it is on disk now.
std::string RunEntryText(const TRunRecord& record);

// The file's SHA-256 as lower-case hex and its size; false with error set when it cannot be read.
bool FileSHA256(const std::string& path, std::string& hex, unsigned long long& size, std::string& error);

}  // namespace qvs
