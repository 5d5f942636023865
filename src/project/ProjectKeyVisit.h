/*
 * Describes the whole project file as one ordered run of visitor calls, so that reading, writing
 * and listing all work from the same key list. A caller passes its visitor and the options, and
 * the templates make one visitor call per key with the key's name, a reference to its field, its
 * default and, for numbers, the low and high bounds. VisitProjectKeys walks the keys top to bottom
 * and runs VisitReferenceKeys twice, once with "RefT" and once with "RefH", so both references
 * share one block of keys. Defaults that depend on the clock come in through TKeyDefaults, which
 * the caller fills before the visit.
 */
#pragma once
// Every key of the project file in file order, for one visitor: the project reader fills the
// options from a document, the writer writes them into it, and the key table (ProjectKeys.h) lists
// them for the command line. Each call names the key, the field, the default and, for numbers, the
// range a value is held in.
//
// A visitor has: Text, Path, Lines, DateTime, WholeDay, TimeOfDay, Integer, Small (a number kept
// in a narrow field, an enumeration), Flag, Real, PaperSize and DataFiles.

#include <limits>
#include <string>

#include "core/DateTime.h"
#include "core/ProjectOptions.h"

namespace qvs::project_keys {

// Both bounds of the four plot axis limits, so no finite value is clamped there; the two spans, by
// contrast, are held between 0.01 and 200.
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The defaults of Description and ReportNotes, so a file lacking either key gets the prompt text
// as that field's content.
inline constexpr const char* kDescriptionPrompt = "Enter a description for the project";
inline constexpr const char* kReportNotesPrompt = "Enter any notes you want included in the generated reports for this project";
// The paper sizes in this order; PaperSizeNames copies them in the same order, and the PaperSize
// key defaults to "A4".
inline constexpr const char* kPaperSizes[] = {"A5", "A4", "A3", "Legal", "Letter"};

// Defaults of the keys that depend on the time the file is read.
struct TKeyDefaults {
  // Default for the full date-times (creation, last access, a reference's UseThisDate) and for the
  // time of day of both summary interval ends.
  TDateTime Now;
  // Default for the whole-day summary start and end dates.
  TDateTime Today;
};

// Key names are the prefix followed by the name, so prefix "RefT" with "Source" gives
// "RefTSource". Both references use this one order, so moving a line here moves that key in both
// blocks of the file.
template <class TVisitor, class TOptions>
void VisitReferenceKeys(TVisitor& v, const char* prefix, TOptions& r, const TKeyDefaults& d) {
  const auto key = [prefix](const char* name) { return std::string(prefix) + name; };
  // An enumeration held from rdsNone to rdsOVANChannel, with rdsNone as its default.
  v.Small(key("Source"), r.Source, rdsNone, rdsNone, rdsOVANChannel);
  v.Real(key("Constant"), r.Constant, 0, -200, 200);
  v.Path(key("LoggerFile"), r.LoggerFile);
  v.Path(key("ASCIIFile"), r.ASCIIFile);
  v.Flag(key("UseASCIIDate"), r.UseASCIIDate, true);
  v.DateTime(key("UseThisDate"), r.UseThisDate, d.Now);
  // Whole minutes, held between -1440 and 1440, which is at most one day (24 × 60) either way.
  v.Integer(key("TimeOffset"), r.TimeOffset, 0, -1440, 1440);
  v.Flag(key("IgnoreMalformedLines"), r.IgnoreMalformedLines, true);
  v.Flag(key("ApplyCorrection"), r.ApplyCorrection, true);
  v.Integer(key("OVANChannel"), r.OVANChannel, 1, 1, 255);
  v.Path(key("CSVFile"), r.CSVFile);
  v.Flag(key("CSVUseChannelNumber"), r.CSVUseChannelNumber, true);
  v.Integer(key("CSVChannelNumber"), r.CSVChannelNumber, 1, 1, 99);
  v.Text(key("CSVChannelID"), r.CSVChannelID, "");
}

// The call order is the order in which the writer puts the keys into the file. The data file list
// sits between the humidity reference block and the OVAN path, and it is visited by name only
// because the visitor handles the list itself.
template <class TVisitor, class TOptions>
void VisitProjectKeys(TVisitor& v, TOptions& o, const TKeyDefaults& d) {
  v.Text("Client", o.Client, "Client");
  v.Text("Site", o.Site, "Site");
  v.Lines("Description", o.Description, kDescriptionPrompt);
  v.Lines("ReportNotes", o.ReportNotes, kReportNotesPrompt);
  v.DateTime("CreateDate", o.CreateDate, d.Now);
  v.DateTime("LastAccessDate", o.LastAccessDate, d.Now);
  // These two dates default to 0, unlike CreateDate and LastAccessDate, which take the time of
  // reading.
  v.DateTime("LastReportRunDate", o.LastReportRunDate, 0);
  v.DateTime("LastEditDate", o.LastEditDate, 0);
  VisitReferenceKeys(v, "RefT", o.TemperatureReference, d);
  VisitReferenceKeys(v, "RefH", o.HumidityReference, d);
  v.DataFiles("KVDataFileIDList");
  // The key string is what is matched in the file, so respelling it to match the field name would
  // stop existing files' value from being read.
  v.Text("OVANDatafIlePath", o.OVANDatafilePath, "");
  v.Flag("EnableReferenceThread", o.EnableReferenceThread, false);
  v.Flag("SummaryReport", o.SummaryReport, true);
  v.Flag("SummaryEntireLoggerRecord", o.SummaryEntireLoggerRecord, true);
  // Default rkHumidity, held from rkTemperature to rkTemperatureAndHumidity.
  v.Small("SummaryPlotWhat", o.ReportKind, rkHumidity, rkTemperature, rkTemperatureAndHumidity);
  // A file without the interval keys gets today's date with the current time of day at both ends
  // of the interval.
  v.WholeDay("SummaryStartDate", o.SummaryStartDate, d.Today);
  v.TimeOfDay("SummaryStartTime", o.SummaryStartTime, d.Now);
  v.WholeDay("SummaryEndDate", o.SummaryEndDate, d.Today);
  v.TimeOfDay("SummaryEndTime", o.SummaryEndTime, d.Now);
  v.Real("SummaryUpperTemperatureLimit", o.SummaryUpperTemperatureLimit, 10, -200, 200);
  v.Real("SummaryLowerTemperatureLimit", o.SummaryLowerTemperatureLimit, -10, -200, 200);
  v.Real("SummaryUpperHumidityLimit", o.SummaryUpperHumidityLimit, 80, 0, 100);
  v.Real("SummaryLowerHumidityLimit", o.SummaryLowerHumidityLimit, 20, 0, 100);
  v.Flag("SummaryPlotTraces", o.SummaryPlotTraces, true);
  v.Flag("SummaryPlotMean", o.SummaryPlotMean, false);
  v.Flag("SummaryPlotSpread", o.SummaryPlotSpread, false);
  v.Flag("SummaryPlotSD", o.SummaryPlotSD, false);
  v.Flag("SummaryPlotError", o.SummaryPlotError, false);
  v.Flag("SummaryPlotErrorVsTemperature", o.SummaryPlotErrorVsTemperature, false);
  v.Flag("SummaryPlotTrendLine", o.SummaryPlotTrendLine, false);
  // The trend line order is held from 1 to 9 and defaults to 3.
  v.Integer("SummaryPlotTrendLinePolynomalOrder", o.SummaryPlotTrendLinePolynomalOrder, 3, 1, 9);
  v.Flag("SummaryPlotErrorvsHumidity", o.SummaryPlotErrorvsHumidity, false);
  v.Flag("SummaryPlotMeanSeparately", o.SummaryPlotMeanSeparately, false);
  v.Flag("SummaryPlotReferenceSeparately", o.SummaryPlotReferenceSeparately, false);
  v.Flag("SummaryPlotVariance", o.SummaryPlotVariance, false);
  v.Flag("SummaryPlotReference", o.SummaryPlotReference, true);
  v.Integer("SummaryMaxTracesPerGraph", o.SummaryMaxTracesPerGraph, 10, 1, 99);
  v.Flag("SummaryTemperatureAxisLimits", o.SummaryTemperatureAxisLimits, false);
  v.Real("SummaryUpperTemperaturePlot", o.SummaryUpperTemperaturePlot, 10, -kUnbounded, kUnbounded);
  v.Real("SummaryLowerTemperaturePlot", o.SummaryLowerTemperaturePlot, -10, -kUnbounded, kUnbounded);
  v.Flag("SummaryTemperatureSpanEnable", o.SummaryTemperatureSpanEnable, false);
  v.Real("SummaryTemperatureSpan", o.SummaryTemperatureSpan, 10, 0.01, 200);
  v.Flag("SummaryHumidityAxisLimits", o.SummaryHumidityAxisLimits, false);
  v.Real("SummaryUpperHumidityPlot", o.SummaryUpperHumidityPlot, 80, -kUnbounded, kUnbounded);
  v.Real("SummaryLowerHumidityPlot", o.SummaryLowerHumidityPlot, 20, -kUnbounded, kUnbounded);
  v.Flag("SummaryHumiditySpanEnable", o.SummaryHumiditySpanEnable, false);
  v.Real("SummaryHumiditySpan", o.SummaryHumiditySpan, 10, 0.01, 200);
  v.Flag("SummaryDontReportDifferentSampleRates", o.SummaryDontReportDifferentSampleRates, false);
  v.Flag("SummaryReportCalibration", o.SummaryReportCalibration, false);
  v.Flag("SummaryReportDataFiles", o.SummaryReportDataFiles, true);
  v.Flag("SummaryReportRunDetails", o.SummaryReportRunDetails, true);
  v.Flag("SummaryOpenPDF", o.SummaryOpenPDF, true);
  v.Flag("SummarySerialNumber", o.SummarySerialNumber, true);
  v.Flag("SummaryLoggerFirmware", o.SummaryLoggerFirmware, true);
  v.Flag("SummaryID", o.SummaryID, true);
  v.Flag("SummarySamples", o.SummarySamples, true);
  v.Flag("SummarySamplePeriod", o.SummarySamplePeriod, true);
  v.Flag("SummaryStart", o.SummaryStart, false);
  v.Flag("SummaryEnd", o.SummaryEnd, false);
  v.Flag("SummaryFrom", o.SummaryFrom, true);
  v.Flag("SummaryUntil", o.SummaryUntil, true);
  v.Flag("SummaryMinimum", o.SummaryMinimum, true);
  v.Flag("SummaryMaximum", o.SummaryMaximum, true);
  v.Flag("SummaryRange", o.SummaryRange, true);
  v.Flag("SummaryTimeBelow", o.SummaryTimeBelow, true);
  v.Flag("SummaryTimeAbove", o.SummaryTimeAbove, true);
  v.Flag("SummaryMean", o.SummaryMean, true);
  v.Flag("SummarySD", o.SummarySD, true);
  v.Flag("SummaryVariance", o.SummaryVariance, true);
  v.Flag("SummaryError", o.SummaryError, true);
  v.PaperSize("PaperSize", o.PaperSize, "A4");
  // Held to 0 or 1, with 1 as the default.
  v.Small("PaperOrientation", o.PaperOrientation, 1, 0, 1);
}


}  // namespace qvs::project_keys
