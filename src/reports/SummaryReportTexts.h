#pragma once
// The texts of the summary report's sections, shared by the PDF body and the console report: the
// project block, each quantity's interval and reference lines, the interval paragraphs and the
// project's notes. Each is worked out once here so that both reports say the same.

#include <string>
#include <vector>

#include "core/QVSContext.h"

namespace qvs {

// What a report names besides the run: where it comes from and when it is printed.
struct TSummaryReportInfo {
  std::string ProjectName;     // the project file's name without folder and extension
  std::string ReportFileName;  // the report file's name without folder ("" when no file is written)
  std::string UserName;        // the login name of the user running QVS ("" when it cannot be read)
  TDateTime Now = 0;           // local date-time of the report
  std::string Release;         // the program's release as major and minor number ("0.1")
};

struct TLabelValue {
  std::string Label;
  std::string Value;  // may hold line breaks
  bool operator==(const TLabelValue&) const = default;
};

inline constexpr const char* kSummaryReportTitle = "Kestova QVS Summary Report";
inline constexpr const char* kLoggersListedText = "The following summary report was obtained from the loggers listed below.";
inline constexpr const char* kAdvisoriesHeading =
    "Advisories - QVS has detected the following warning conditions or conflicting reporting options.";
inline constexpr const char* kNotesHeading = "Notes";

// "QVS Release 0.1"
std::string ReleaseLine(const TSummaryReportInfo& info);

// Client, Site, Report by, the user, Date Printed, Report Filename (when there is a file), Project
// Name, Project Description (unless empty or the new-project prompt) and Report Type.
std::vector<TLabelValue> ProjectBlockLines(const TQVSContext& ctx, const TSummaryReportInfo& info);

// A quantity's block: its interval, duration, reference with the reference's own lines, and the
// limits the project reports; or the one line saying no logger holds the quantity.
std::vector<TLabelValue> QuantityBlockLines(const TQVSContext& ctx, bool temperature);

// The paragraph saying which samples were analysed over which interval.
std::string IntervalParagraph(const TQVSContext& ctx, bool temperature);

// The project's report notes as entered, or "" when there are none (empty, or the new-project
// prompt left as it was).
std::string ReportNotesText(const TQVSContext& ctx);

}  // namespace qvs
