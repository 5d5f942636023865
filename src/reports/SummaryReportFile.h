#pragma once
// Writing the summary report of a finished run as a PDF file: the folder and the file name from the
// settings' name picture, the report drawn by the report engine, the past reports list, opening the
// file, and the sequence number.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/QVSContext.h"
#include "reports/PastReports.h"
#include "reports/ReportPrinting.h"

namespace qvs {

// Draws a report and returns the PDF file's bytes; throws (EReportError or another exception) when it
// cannot.
using TReportRenderer = std::function<std::string(const TReportDecor& decor, const TReportBody& body)>;

// Opens a file with the desktop's default program (xdg-open); false when that could not be done.
bool OpenWithDefaultProgram(const std::string& path);

// One report to write.
struct TSummaryReportJob {
  std::string ProjectFile;        // the project file, for "%Project%"
  // The machine's names for "%User%", "%Computer%" and "%Workgroup%" (the platform layer reads them).
  std::string User = "Unknown", Computer, Workgroup = "Unknown";
  std::string TargetPath;         // "" to name the file by the name picture in the report folder
  std::optional<bool> Open;       // open the finished file; nothing: the project's SummaryOpenPDF
  TReportBody Body;               // the report's body
  std::vector<std::string> DoNotReplace;  // the files the run read: never written over
  TReportRenderer Render;         // the PDF renderer (PdfRenderer.h), or a test's own
  std::function<bool(const std::string&)> OpenFile = OpenWithDefaultProgram;
  TEnvironmentLookup Environment = ProcessEnvironment();
};

struct TSummaryReportResult {
  bool Asked = false;    // the project asks for a summary report
  bool Written = false;  // the file is complete on disk
  std::string Path;      // the report file (also when it could not be written)
  std::string Error;     // why it was not written, or why it did not open
  bool OpenFailed = false;
};

// What the report output keeps between reports.
struct TReportOutputState {
  // The report file being or last written ("%Filename%" between reports).
  std::string CurrentReportFile;
  // The main window's past reports grid, refreshed when a report is added; may be null.
  TPastReportsModel* PastReportsGrid = nullptr;
};

// Writes the summary report when the project asks for one (Options.SummaryReport): the folder is
// created when missing, "Writing summary report file <path>" goes to the output and the status, the
// file is written whole (never half a file under the report's name), added to the past reports and
// opened when asked; the sequence number then grows by one, also after a failure. Failures are shown
// as error boxes with their help contexts and returned in the result; they never throw.
//
// On this platform no window of another program is closed before the file is written: there is no
// general way to find the viewer that shows a file. A viewer that keeps the old file open goes on
// showing it; the new file replaces it on disk.
TSummaryReportResult WriteSummaryReport(TQVSContext& ctx, TReportOutputState& state, const TSummaryReportJob& job);

}  // namespace qvs
