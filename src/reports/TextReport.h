#pragma once
// The summary report as plain text, for the console: the same sections as the PDF report
// (project, intervals, references, advisories, notes, results and calibration tables) without
// graphs.

#include <string>

#include "core/QVSContext.h"
#include "reports/ResultsTables.h"
#include "reports/SummaryReportTexts.h"

namespace qvs {

// The report names the same things as the PDF report; ReportFileName may be empty.
using TTextReportInfo = TSummaryReportInfo;

// Fills ProcessingNotes with the run's advisories first, as the report does.
std::string TextSummaryReport(TQVSContext& ctx, const TTextReportInfo& info);

// A table laid out in fixed-width columns, two blanks between them.
std::string TextTable(const TResultsTable& table);

}  // namespace qvs
