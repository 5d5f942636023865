#pragma once
// The event log entry of a completed processing run: who ran which project on which data files and
// where the report went, so the audit trail can show later that a report came from these files.
//
// "Processing run completed;Project,<path>;User,<name>;Report,<path>;Data file,<path>,<n> bytes,
// SHA-256 <hex>" with one "Data file" part per enabled data file, then a "Reference file" part
// the same way per reference file the run read. A ";" inside a value would start a new detail
// part, so it is written as "%3B".

#include <string>
#include <vector>

#include "core/QVSContext.h"

namespace qvs {

// One data file of a run: its path and, when the run's reader hashed the bytes it read, their
// SHA-256 and count.
struct TRunDataFile {
  std::string Path;
  std::string SHA256;  // empty: not hashed when it was read
  long long Size = 0;
};

struct TRunRecord {
  std::string Project;     // the project file's path
  std::string User;        // who ran it
  std::string ReportFile;  // where the report went ("standard output", "none")
  std::vector<TRunDataFile> DataFiles;
  std::vector<TRunDataFile> ReferenceFiles;
};

// The data files of a run: every enabled entry of the list, with the hash its reading recorded.
std::vector<TRunDataFile> RunDataFiles(const TQVSContext& ctx);
// The reference files the run read (one for a file both references came from), with their hashes.
std::vector<TRunDataFile> RunReferenceFiles(const TQVSContext& ctx);

// The entry's text. Each data file shows the hash of the bytes the run read; a file without one is
// hashed as it is on disk now.
std::string RunEntryText(const TRunRecord& record);

}  // namespace qvs
