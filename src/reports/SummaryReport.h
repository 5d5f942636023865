#pragma once
// The body of the summary report: the title and project block, each quantity's interval and
// reference, the interval paragraphs, the advisories and notes, the results and calibration tables
// and the graphs, printed page after page with the placement rules of TSummaryLayout.

#include <functional>
#include <string>

#include "core/QVSContext.h"
#include "reports/ReportPrinting.h"
#include "reports/SummaryLayout.h"
#include "reports/SummaryReportTexts.h"

namespace qvs {

// Prints the body from the page's print position. A halt between sections ends it there: what was
// printed stays and the document can be completed. haltPoint, when given, is shared by every layout
// of one report so that all of them end at the same place.
void PrintSummaryReport(TReportPage& page, TQVSContext& ctx, const TSummaryReportInfo& info,
                        THaltPoint* haltPoint = nullptr);

// The sections in order on a layout; false when a halt ended them.
bool PrintSummarySections(TSummaryLayout& layout, const TSummaryReportInfo& info);

// The body for the report output. Every layout of the report (the page count, the file) shares one
// halt point. fileName, when given, is asked for the report file's name when the body is printed
// (the output names the file only then); otherwise info.ReportFileName is used.
TReportBody SummaryReportBody(TQVSContext& ctx, TSummaryReportInfo info,
                              std::function<std::string()> fileName = nullptr);

}  // namespace qvs
