#pragma once
// The summary report's account of what it was computed from, printed after the rest of the body:
// the "Data Files" section (one row per enabled data file and per reference file read, with its
// name, size, modification time, file status, the reader's integrity check and the SHA-256 of the
// bytes the run read) and the
// "Run Details" section (program version and build, the time zone the report's times are shown in,
// and the options that took their defaults because the project held no readable value). Each
// section has its project option (SummaryReportDataFiles, SummaryReportRunDetails).

#include <string>
#include <vector>

#include "core/QVSContext.h"
#include "reports/SummaryLayout.h"

namespace qvs {

// The table font size the sections use when the body has chosen none.
inline constexpr double kProvenanceTableFontSize = 8;

// One row of the data files table, as printed.
struct TDataFileRow {
  std::string Name;       // the file's name without folder
  std::string Size;       // bytes
  std::string Modified;   // the file's modification time when it was read (local time)
  std::string Status;     // the file status ("loaded", ...)
  std::string Integrity;  // what the reader could tell ("CRC Passed", "Digest OK (SHA256)", ...)
  std::string SHA256;     // 64 hex digits, or "not recorded"
};

// The rows of the enabled data files, in list order, then of the reference files the run read
// (status "Temperature reference", "Humidity reference", or both in one row for one file).
std::vector<TDataFileRow> DataFileRows(const TQVSContext& ctx);

// One label/value line of the run details.
struct TRunDetail {
  std::string Label;
  std::string Value;
};
// The run details: program version, build, time zone (at the context's "now"), defaulted options.
std::vector<TRunDetail> RunDetails(const TQVSContext& ctx);

// The "Data Files" section, when the project asks for it: a table in the table font (headings
// grey, rows black) whose columns share the section's width (a text too long for its column wraps
// in it), each file followed by its SHA-256 on a line of its own (two when the page is narrow). A
// file's lines stay together on a page; a new page repeats the column headings.
void PrintDataFilesSection(TSummaryLayout& layout, double tableFontSize = kProvenanceTableFontSize);

// The "Run Details" section, when the project asks for it: label/value lines.
void PrintRunDetailsSection(TSummaryLayout& layout);

}  // namespace qvs
