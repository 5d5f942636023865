#pragma once
// Printing a report on a report page: the page set-up, the page header (three texts and the QVS
// logo) and the page footer (three texts) of every page, around a body the report kind prints.

#include <functional>
#include <string>

#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/ProgramSettings.h"
#include "reports/ReportFields.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPage.h"

namespace qvs {

// The logo's height as a fraction of its width.
inline constexpr double kLogoAspect = 0.4;

// Draws the QVS logo into the box (its width and height should keep kLogoAspect).
void DrawQVSLogo(TReportPage& page, const TPageRect& box);

// What the page header and footer print, the same on every page of one report.
struct TReportDecor {
  TReportPageSetup Setup;
  TProgramSettings Settings;  // margins, header and footer texts and switches, GraphDebug
  TReportFieldValues Fields;  // Filename is the report file being written
  TFormatSettings FormatSettings = TFormatSettings::Invariant();
  TDateTime PrintTime = 0;
  int Pages = 0;  // the document's page count (from a first layout)
  TEnvironmentLookup Environment = ProcessEnvironment();
  // Debug lines of the output (a font that had to be replaced).
  std::function<void(const std::string&)> Debug;
  // Where a failure while drawing the logo goes (location, message); the page goes on.
  std::function<void(const std::string&, const std::string&)> RecordInternalError;
};

// Each page, before its body: the header band with its texts and the logo (when HeaderEnable), then
// the body section, with the print position at its top-left corner.
void PrintPageHeader(TReportPage& page, const TReportDecor& decor);
// Each page, after its body: the footer band with its texts (when FooterEnable).
void PrintPageFooter(TReportPage& page, const TReportDecor& decor);

// Prints the body of a report; it starts new pages itself.
using TReportBody = std::function<void(TReportPage& page)>;

// Page set-up (margins), the header and footer on every page and the body, then the end of the
// document. Returns "" or why the output could not be completed; the page count is the page's
// PageNumber() afterwards. Exceptions of the body pass through.
std::string PrintReport(TReportPage& page, const TReportDecor& decor, const TReportBody& body);

// The page count of a report: the report laid out with the same metrics on a page that draws nothing.
int CountReportPages(const TReportDecor& decor, const TReportBody& body, std::shared_ptr<TTextMetrics> metrics);

}  // namespace qvs
