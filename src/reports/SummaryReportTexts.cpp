/*
 * Builds the texts of the summary report: label/value lines for the project and for each quantity,
 * the paragraph that says which interval was analysed, and the project's notes. Each function
 * reads only the context and the report info, so the same inputs always give the same strings.
 * Multi-line project fields are joined with "\n" and then compared in their single-line form with
 * the new-project prompts. An unedited prompt therefore counts as empty, while the text that gets
 * printed keeps its line breaks.
 */
#include "reports/SummaryReportTexts.h"

#include <cmath>

#include "core/Format.h"
#include "core/TextForms.h"
#include "reference/ReferenceSources.h"
#include "reports/ResultsTables.h"

namespace qvs {
namespace {

constexpr const char* kDescriptionPrompt = "Enter a description for the project";
constexpr const char* kNotesPrompt = "Enter any notes you want included in the generated reports for this project";

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  // A newline goes before every line but the first: {"a", "b"} gives "a\nb", and an empty list
  // gives "".
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + lines[i];
  return s;
}

}  // namespace

std::string ReleaseLine(const TSummaryReportInfo& info) {
  // The inner Format builds "Release <release>", and the outer one puts "QVS " in front of it.
  return Format("QVS %s", {Format("Release %s", {info.Release})});
}

std::vector<TLabelValue> ProjectBlockLines(const TQVSContext& ctx, const TSummaryReportInfo& info) {
  const TProjectOptions& o = ctx.Options;
  std::vector<TLabelValue> lines{
      {"Client", Trim(o.Client)},
      {"Site", Trim(o.Site)},
      {"Report by", Trim(ctx.Settings.Company)},
      // The login name of the user running QVS on this system.
      {"Logged in System User", info.UserName.empty() ? "Unknown" : info.UserName},
      {"Date Printed", LongDateTimeText(info.Now, ctx.FormatSettings)},
  };
  // The Report Filename line appears only when a file is being written, since ReportFileName is ""
  // otherwise.
  if (!info.ReportFileName.empty()) lines.push_back({"Report Filename", info.ReportFileName});
  lines.push_back({"Project Name", info.ProjectName});
  const std::string description = Joined(o.Description);
  const std::string plain = SingleLine(description);
  // The comparison uses the single-line form, so a prompt that spans several lines still matches;
  // the value printed is the joined text with its line breaks.
  if (!plain.empty() && plain != kDescriptionPrompt) lines.push_back({"Project Description", description});
  // Any ReportKind other than the two named ones is reported as both quantities.
  lines.push_back({"Report Type", o.ReportKind == rkTemperature ? "Temperature only"
                                  : o.ReportKind == rkHumidity  ? "Humidity only"
                                                                : "Temperature and Humidity"});
  return lines;
}

std::vector<TLabelValue> QuantityBlockLines(const TQVSContext& ctx, bool temperature) {
  const TFormatSettings& fs = ctx.FormatSettings;
  const TProjectOptions& o = ctx.Options;
  const TQuantityResults& q = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
  const int count = temperature ? ctx.DataFileList.CountTemperature() : ctx.DataFileList.CountHumidity();
  // With no logger for the quantity, the block is this one line with an empty value, and no
  // interval, reference or limit lines follow.
  if (count == 0)
    return {{temperature ? "No loggers in project contain temperature records."
                         : "No loggers in project contain humidity records.",
             ""}};
  const std::string name = temperature ? "Temperature" : "Humidity";
  std::vector<TLabelValue> lines{
      {name + " Reporting Interval",
       Format("%s to %s", {LongDateTimeText(q.SummaryStart, fs), LongDateTimeText(q.SummaryEnd, fs)})},
      {name + " Reporting Duration", ReportingDurationText(q.SummaryEnd - q.SummaryStart, fs)},
      {name + " Reference", temperature ? TemperatureReferenceSummary(ctx) : HumidityReferenceSummary(ctx)},
  };
  const TReferenceOptions& ref = temperature ? o.TemperatureReference : o.HumidityReference;
  const TProgramSettings& s = ctx.Settings;
  // Lines that belong to a reference source are indented by four spaces in their label; sources
  // not listed here add no lines.
  switch (ref.Source) {
    case rdsReferenceLog:
    case rdsASCII: {
      lines.push_back({"    Measurement Unit ID", temperature ? s.TRefUnitID : s.HRefUnitID});
      lines.push_back({"    Probe", temperature ? s.TRefProbeID : s.HRefProbeID});
      const std::string description = Joined(temperature ? s.TRefDescription : s.HRefDescription);
      // The description is added only when its single-line form is not empty.
      if (!SingleLine(description).empty()) lines.push_back({"    Description", description});
      break;
    }
    case rdsLogger:
      lines.push_back({"    Logger serial number", q.Reference.ReferenceShortText});
      break;
    case rdsCSV:
      lines.push_back({"    CSV Column", Format("%d", {q.Reference.MatchedCSVColumn})});
      lines.push_back({"    CSV Channel ID", q.Reference.MatchedCSVChannelID});
      break;
    default:
      break;
  }
  const double upper = temperature ? o.SummaryUpperTemperatureLimit : o.SummaryUpperHumidityLimit;
  const double lower = temperature ? o.SummaryLowerTemperatureLimit : o.SummaryLowerHumidityLimit;
  // Temperature limits are printed with 2 decimals; humidity limits use HumidityText's own format.
  const auto limit = [&](double v) { return temperature ? TemperatureText(v, 2, fs) : HumidityText(v, fs); };
  // Each limit is listed only when its time-above or time-below option is on.
  if (o.SummaryTimeAbove) lines.push_back({"Upper Limit", limit(upper)});
  if (o.SummaryTimeBelow) lines.push_back({"Lower Limit", limit(lower)});
  return lines;
}

std::string IntervalParagraph(const TQVSContext& ctx, bool temperature) {
  const TFormatSettings& fs = ctx.FormatSettings;
  const TQuantityResults& q = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
  const std::string ws = LongDateTimeText(q.SummaryStart, fs), we = LongDateTimeText(q.SummaryEnd, fs);
  // In entire-record mode the paragraph names the actual interval, q.SummaryStart to q.SummaryEnd.
  if (ctx.Options.SummaryEntireLoggerRecord)
    return Format(temperature
                      ? "The entire temperature sample record (more or less) for each logger was analyzed. The "
                        "reporting interval has been reduced to an interval that includes the time interval logged "
                        "by every logger. The actual reporting interval is %s to %s. The actual number of samples "
                        "analyzed and the time they span is shown with each logger."
                      : "The entire humidity sample record (more or less) for each logger was analyzed. The "
                        "reporting interval has been reduced to an interval that includes the time interval logged "
                        "by every logger. The actual reporting interval is %s to %s. The actual number of samples "
                        "analyzed and the time they span is shown with each logger.",
                  {ws, we});
  const TDateTime s = ctx.Options.SummaryStartDateTime(), e = ctx.Options.SummaryEndDateTime();
  const std::string rs = LongDateTimeText(s, fs), re = LongDateTimeText(e, fs);
  // The requested interval counts as kept only when both ends agree within one millisecond; the
  // paragraph then names the requested times.
  if (std::fabs(q.SummaryStart - s) <= kOneMillisecond && std::fabs(q.SummaryEnd - e) <= kOneMillisecond)
    return Format(temperature ? "Only the temperature samples between the specified times of %s and %s (more or less) "
                                "for each logger were analyzed. The actual number of samples analyzed and the time "
                                "they span is shown with each logger."
                              : "Only the humidity samples between the specified times of %s and %s (more or less) "
                                "for each logger were analyzed. The actual number of samples analyzed and the time "
                                "they span is shown with each logger.",
                  {rs, re});
  // The difference compares the two spans' lengths and ignores where they lie. For example, a
  // requested span of 10 days against an actual span of 9.5 days gives a difference of 12 hours.
  const std::string difference = LongDurationText(std::fabs((q.SummaryEnd - q.SummaryStart) - (e - s)), fs);
  // The placeholders are filled in the order requested start, requested end, actual start, actual
  // end, then the difference.
  return Format(std::string("The summary report was requested between the specified times of %s and %s, however the ") +
                    (temperature ? "temperature" : "humidity") +
                    " samples in some of the loggers did not fully cover the specified time period. Accordingly the "
                    "reporting interval has been reduced to an interval that includes the time interval logged by "
                    "every logger (and the reference if specified). The actual reporting interval is %s to %s (a "
                    "difference of approximately %s). The actual number of samples analyzed and the time they span "
                    "is shown with each logger.",
                {rs, re, ws, we, difference});
}

std::string ReportNotesText(const TQVSContext& ctx) {
  const std::string notes = Joined(ctx.Options.ReportNotes);
  const std::string plain = SingleLine(notes);
  // Notes that count are returned joined, with their line breaks kept.
  return plain.empty() || plain == kNotesPrompt ? "" : notes;
}

}  // namespace qvs
