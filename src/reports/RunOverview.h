#pragma once
// A body for the summary report PDF: a title block (project, client and site, the reporting
// intervals and references of the quantities reported, the loggers in use) and the graphs of the
// run's loggers against time with the limits.

#include <string>

#include "core/QVSContext.h"
#include "reports/ReportPage.h"

namespace qvs {

struct TRunOverviewInfo {
  std::string ProjectName;  // the project file's name without folder and extension
  TDateTime Now = 0;        // when the report is written
};

// Prints the body from the current print position, starting new pages where the section is full.
// Polls for a halt between sections; a halted run ends the body there.
void PrintRunOverview(TReportPage& page, TQVSContext& ctx, const TRunOverviewInfo& info);

}  // namespace qvs
