/*
 * Keeps the program settings file in step with a TProgramSettings through one ordered list of
 * keys, VisitSettingKeys, which is walked by a different visitor for each job. TSettingsReader
 * fills settings from an XML document, TSettingsWriter writes them back, TKeyLister builds the key
 * table, and TValueFormatter and TValueSetter show or change one key by name as text. Because
 * every visitor sees the same calls in the same order, adding a key means one new line in
 * VisitSettingKeys plus a method of its kind in each visitor. TSettingsFile loads and saves the
 * file and keeps a timestamped copy of a file that fails to load before it can be overwritten.
 */
#include "project/Settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/AtomicFile.h"
#include "core/CommaText.h"
#include "core/Format.h"
#include "core/FormatDateTime.h"
#include "core/TextForms.h"

namespace qvs {
namespace {

// The largest int, used as a range bound meaning no limit; Accepts treats an Integer bound at or
// beyond it as unbounded.
constexpr double kAnyInteger = 2147483647.0;
// Real keys bounded by plus or minus this take any finite number. On reading, Limit turns an
// infinite value into this bound, and the setter's range check refuses it.
constexpr double kAnyReal = std::numeric_limits<double>::max();
// Coefficients are stored as float, so a value beyond this cannot be converted; the reader falls
// back to the default and the setter refuses it. Accepts also uses it as the unbounded threshold
// for every non-Integer range, so the ±kAnyReal bounds of Real keys are shown as no limit.
constexpr double kAnySingle = std::numeric_limits<float>::max();

// Every key of the settings file in file order, for one visitor: a reader fills the settings from
// a document, a writer writes them, the table lists them, the accessors find one by name. Each call
// names the key, the field, its default and, for numbers, its range.
template <class TVisitor, class TSettings>
void VisitSettingKeys(TVisitor& v, TSettings& s, const TProgramSettings& d) {
  v.Text("Company", s.Company, d.Company);
  v.Text("CurrentDatafileFolder", s.CurrentDatafileFolder, d.CurrentDatafileFolder);
  v.History("CurrentFolderHistory", s.CurrentFolderHistory, d.CurrentFolderHistory);
  v.History("DatafileHistory", s.DatafileHistory, d.DatafileHistory);
  v.History("ReferenceDataFileHistory", s.ReferenceDataFileHistory, d.ReferenceDataFileHistory);
  v.History("ReferenceASCIIFileHistory", s.ReferenceASCIIFileHistory, d.ReferenceASCIIFileHistory);
  v.History("ReferenceCSVFileHistory", s.ReferenceCSVFileHistory, d.ReferenceCSVFileHistory);
  v.History("ReferenceCSVChannelIDHistory", s.ReferenceCSVChannelIDHistory, d.ReferenceCSVChannelIDHistory);
  v.Text("CurrentProjectFolder", s.CurrentProjectFolder, d.CurrentProjectFolder);
  v.Text("CurrentProject", s.CurrentProject, d.CurrentProject);
  v.History("ProjectFileHistory", s.ProjectFileHistory, d.ProjectFileHistory);
  v.History("OVANDatafilePathHistory", s.OVANDatafilePathHistory, d.OVANDatafilePathHistory);
  v.Text("SummaryReportFilename", s.SummaryReportFilename, d.SummaryReportFilename);
  v.History("SummaryReportHistory", s.SummaryReportHistory, d.SummaryReportHistory);
  v.Text("SummaryReportFolder", s.SummaryReportFolder, d.SummaryReportFolder);
  v.History("ReportFolderHistory", s.ReportFolderHistory, d.ReportFolderHistory);
  v.Flag("UseFileDatestamp", s.UseFileDatestamp, d.UseFileDatestamp);
  v.WholeDay("FileDatestamp", s.FileDatestamp, d.FileDatestamp);
  v.TimeOfDay("ReferenceScanWindowDuration", s.ReferenceScanWindowDuration, d.ReferenceScanWindowDuration);
  v.TimeOfDay("DataFileScanSegmentDuration", s.DataFileScanSegmentDuration, d.DataFileScanSegmentDuration);
  v.TimeOfDay("MinRegionDuration", s.MinRegionDuration, d.MinRegionDuration);
  // The ±kAnyReal bounds leave these keys unlimited, apart from clamping infinities on read.
  v.Real("MaxGradient", s.MaxGradient, d.MaxGradient, -kAnyReal, kAnyReal);
  v.Real("MaxRange", s.MaxRange, d.MaxRange, -kAnyReal, kAnyReal);
  v.Real("MaxFit", s.MaxFit, d.MaxFit, -kAnyReal, kAnyReal);
  v.Real("MaxSD", s.MaxSD, d.MaxSD, -kAnyReal, kAnyReal);
  v.Flag("SameAsDataFolder", s.SameAsDataFolder, d.SameAsDataFolder);
  v.Flag("SummaryReport", s.SummaryReport, d.SummaryReport);
  v.Coefficient("TRef_A", s.TRef_A, d.TRef_A);
  v.Coefficient("TRef_B", s.TRef_B, d.TRef_B);
  v.Coefficient("TRef_C", s.TRef_C, d.TRef_C);
  v.Coefficient("TRef_D", s.TRef_D, d.TRef_D);
  v.Text("TRefProbeID", s.TRefProbeID, d.TRefProbeID);
  v.Text("TRefUnitID", s.TRefUnitID, d.TRefUnitID);
  v.CommaLines("TRefDescription", s.TRefDescription, d.TRefDescription);
  v.Coefficient("HRef_A", s.HRef_A, d.HRef_A);
  v.Coefficient("HRef_B", s.HRef_B, d.HRef_B);
  v.Coefficient("HRef_C", s.HRef_C, d.HRef_C);
  v.Coefficient("HRef_D", s.HRef_D, d.HRef_D);
  v.Text("HRefProbeID", s.HRefProbeID, d.HRefProbeID);
  v.Text("HRefUnitID", s.HRefUnitID, d.HRefUnitID);
  v.CommaLines("HRefDescription", s.HRefDescription, d.HRefDescription);
  v.Integer("ReferenceCOMPort", s.ReferenceCOMPort, d.ReferenceCOMPort, 0, 256);
  v.Flag("ApplyTCorrectionWhenLogging", s.ApplyTCorrectionWhenLogging, d.ApplyTCorrectionWhenLogging);
  v.Integer("EventLogSplitter", s.EventLogSplitter, d.EventLogSplitter, 0, 10000);
  v.Widths("EventLogColWidths", s.EventLogColWidths, d.EventLogColWidths);
  v.Widths("EventLogDetailColWidths", s.EventLogDetailColWidths, d.EventLogDetailColWidths);
  v.Integer("SampleLogSplitter", s.SampleLogSplitter, d.SampleLogSplitter, 0, 10000);
  v.Widths("SampleLogColWidths", s.SampleLogColWidths, d.SampleLogColWidths);
  v.Widths("SampleLogDetailColWidths", s.SampleLogDetailColWidths, d.SampleLogDetailColWidths);
  v.Integer("LogsSplitter", s.LogsSplitter, d.LogsSplitter, 0, 10000);
  v.Flag("SimulateReference", s.SimulateReference, d.SimulateReference);
  // Reading clamps rather than refuses: 250 in the file becomes 200, while the setter refuses 250.
  v.Real("SimulatedReferenceTemperature", s.SimulatedReferenceTemperature, d.SimulatedReferenceTemperature, -200,
         200);
  v.Real("MADMaxSpin", s.MADMaxSpin, d.MADMaxSpin, -kAnyReal, kAnyReal);
  v.Real("MADMinSpin", s.MADMinSpin, d.MADMinSpin, -kAnyReal, kAnyReal);
  v.Real("MADRangeSpin", s.MADRangeSpin, d.MADRangeSpin, -kAnyReal, kAnyReal);
  v.Real("MADMeanSpin", s.MADMeanSpin, d.MADMeanSpin, -kAnyReal, kAnyReal);
  v.Real("MADGradientSpin", s.MADGradientSpin, d.MADGradientSpin, -kAnyReal, kAnyReal);
  // Left and top may be negative, while width and height start at 0.
  v.Integer("MainFormLeft", s.MainFormLeft, d.MainFormLeft, -kAnyInteger, kAnyInteger);
  v.Integer("MainFormTop", s.MainFormTop, d.MainFormTop, -kAnyInteger, kAnyInteger);
  v.Integer("MainFormWidth", s.MainFormWidth, d.MainFormWidth, 0, kAnyInteger);
  v.Integer("MainFormHeight", s.MainFormHeight, d.MainFormHeight, 0, kAnyInteger);
  v.Integer("MainFormState", s.MainFormState, d.MainFormState, 0, 2);
  v.Integer("TabIndex", s.TabIndex, d.TabIndex, 0, 6);
  v.Text("FileMask", s.FileMask, d.FileMask);
  v.Widths("FileListGridColWidths", s.FileListGridColWidths, d.FileListGridColWidths);
  v.Integer("FileListSortCol", s.FileListSortCol, d.FileListSortCol, 0, 11);
  v.Flag("FileListSortAsc", s.FileListSortAsc, d.FileListSortAsc);
  v.Widths("PastReportsGridColWidths", s.PastReportsGridColWidths, d.PastReportsGridColWidths);
  v.TextLines("PastReports", s.PastReports, d.PastReports);
  v.Integer("PastReportsSortCol", s.PastReportsSortCol, d.PastReportsSortCol, 0, 3);
  v.Flag("PastReportsSortAsc", s.PastReportsSortAsc, d.PastReportsSortAsc);
  v.Text("LoggerReportPicture", s.LoggerReportPicture, d.LoggerReportPicture);
  v.Integer("SequenceNumber", s.SequenceNumber, d.SequenceNumber, 0, 1000000);
  // The lower bound of 10 raises a smaller stored value: 3 in the file is read as 10.
  v.Integer("MaxPastReportsEntries", s.MaxPastReportsEntries, d.MaxPastReportsEntries, 10, 1000000);
  v.Real("LoggerTraceWidth", s.LoggerTraceWidth, d.LoggerTraceWidth, 0, 10);
  v.Real("MeanTraceWidth", s.MeanTraceWidth, d.MeanTraceWidth, 0, 10);
  v.Real("ReferenceTraceWidth", s.ReferenceTraceWidth, d.ReferenceTraceWidth, 0, 10);
  v.Real("MarginLeft", s.MarginLeft, d.MarginLeft, -100, 200);
  v.Real("MarginRight", s.MarginRight, d.MarginRight, -100, 200);
  v.Real("MarginTop", s.MarginTop, d.MarginTop, -100, 200);
  v.Real("MarginBottom", s.MarginBottom, d.MarginBottom, -100, 200);
  v.Flag("ShowFailedRegions", s.ShowFailedRegions, d.ShowFailedRegions);
  v.Flag("ShowExtraInfo", s.ShowExtraInfo, d.ShowExtraInfo);
  v.Flag("DontShowWizardonStartup", s.DontShowWizardonStartup, d.DontShowWizardonStartup);
  v.Text("AccessMasterPasswordFile", s.AccessMasterPasswordFile, d.AccessMasterPasswordFile);
  v.CommaHistory("AccessPasswordFileHistory", s.AccessPasswordFileHistory, d.AccessPasswordFileHistory);
  v.Integer("AccessTimeout", s.AccessTimeout, d.AccessTimeout, 1, 999);
  v.Flag("AccessHideUsernames", s.AccessHideUsernames, d.AccessHideUsernames);
  v.Integer("AccessPasswordLength", s.AccessPasswordLength, d.AccessPasswordLength, 1, 32);
  v.Integer("AccessPasswordAlpha", s.AccessPasswordAlpha, d.AccessPasswordAlpha, 4, 32);
  v.Integer("AccessPasswordNumber", s.AccessPasswordNumber, d.AccessPasswordNumber, 0, 32);
  v.Integer("AccessPasswordSpecial", s.AccessPasswordSpecial, d.AccessPasswordSpecial, 0, 32);
  v.Text("AccessColWidths", s.AccessColWidths, d.AccessColWidths);
  v.CommaHistory("HeaderAndFooterHistory", s.HeaderAndFooterHistory, d.HeaderAndFooterHistory);
  v.Flag("HeaderEnable", s.HeaderEnable, d.HeaderEnable);
  v.Flag("FooterEnable", s.FooterEnable, d.FooterEnable);
  v.Flag("UseHeaderSpace", s.UseHeaderSpace, d.UseHeaderSpace);
  v.Flag("UseFooterSpace", s.UseFooterSpace, d.UseFooterSpace);
  v.Text("HeaderLeft", s.HeaderLeft, d.HeaderLeft);
  v.Text("HeaderCenter", s.HeaderCenter, d.HeaderCenter);
  v.Text("HeaderRight", s.HeaderRight, d.HeaderRight);
  v.Text("FooterLeft", s.FooterLeft, d.FooterLeft);
  v.Text("FooterCenter", s.FooterCenter, d.FooterCenter);
  v.Text("FooterRight", s.FooterRight, d.FooterRight);
  v.Integer("HeaderFontSize", s.HeaderFontSize, d.HeaderFontSize, 3, 16);
  v.Integer("FooterFontSize", s.FooterFontSize, d.FooterFontSize, 3, 16);
  v.Flag("GraphDebug", s.GraphDebug, d.GraphDebug);
  v.Flag("GraphTest", s.GraphTest, d.GraphTest);
  v.Text("CSVDateFormat", s.CSVDateFormat, d.CSVDateFormat);
  v.Text("CSVTimeFormat", s.CSVTimeFormat, d.CSVTimeFormat);
  v.Text("CSVDateSeparator", s.CSVDateSeparator, d.CSVDateSeparator);
  v.Text("CSVTimeSeparator", s.CSVTimeSeparator, d.CSVTimeSeparator);
}

// Clamps to [low, high] with the low test first. For example, TabIndex 12 with range 0 to 6 gives
// 6. A NaN fails both comparisons and comes back unchanged.
double Limit(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// Each method reads one key, with the defaults supplying any value the document does not give;
// Integer and Real are clamped to their ranges.
class TSettingsReader {
 public:
  explicit TSettingsReader(const TXMLConfiguration& doc) : Doc(doc) {}

  void Text(const char* key, std::string& field, const std::string& def) { field = Doc.ReadString(key, def); }
  void TextLines(const char* key, std::vector<std::string>& field, const std::vector<std::string>& def) {
    // The field is preset to the default before ReadStrings, so the default stands wherever
    // ReadStrings does not replace it.
    field = def;
    Doc.ReadStrings(key, field);
  }
  void CommaLines(const char* key, std::vector<std::string>& field, const std::vector<std::string>& def) {
    // A present but empty key still goes through FromCommaText, so an empty stored value differs
    // from a missing one, which gives the default.
    field = Doc.HasKey(key) ? FromCommaText(Doc.ReadString(key, "")) : def;
  }
  void History(const char* key, THistory& field, const THistory& def) {
    // The field starts as a copy of the default, so anything ReadHistory does not replace keeps
    // the default's state.
    field = def;
    Doc.ReadHistory(key, field);
  }
  void CommaHistory(const char* key, THistory& field, const THistory& def) {
    field = def;
    // Assign replaces only the items of the default copy, and only when the key exists.
    if (Doc.HasKey(key)) field.Assign(FromCommaText(Doc.ReadString(key, "")));
  }
  void Flag(const char* key, bool& field, bool def) { field = Doc.ReadBool(key, def); }
  void Integer(const char* key, int& field, int def, double low, double high) {
    // The clamp is done in double and then cast; all the bounds in VisitSettingKeys fit in an int.
    // For example, MainFormState 5 is read as 2.
    field = static_cast<int>(Limit(Doc.ReadInteger(key, def), low, high));
  }
  void Real(const char* key, double& field, double def, double low, double high) {
    field = Limit(Doc.ReadFloat(key, def), low, high);
  }
  void Coefficient(const char* key, float& field, float def) {
    const double value = Doc.ReadFloat(key, def);
    // Out-of-range values are not clamped as in Real but replaced by the default: 1e39 gives the
    // default. A NaN fails the comparison and also gives the default.
    field = std::fabs(value) <= kAnySingle ? static_cast<float>(value) : def;
  }
  // Only the time-of-day part is kept, so a stored value carrying a date loses it; WholeDay below
  // keeps only the date part.
  void TimeOfDay(const char* key, TDateTime& field, TDateTime def) { field = TimeOf(Doc.ReadDateTime(key, def)); }
  void WholeDay(const char* key, TDateTime& field, TDateTime def) { field = DateOf(Doc.ReadDateTime(key, def)); }
  void Widths(const char* key, std::vector<int>& field, const std::vector<int>& def) {
    field = def;
    Doc.ReadColumnWidths(key, field);
  }

 private:
  const TXMLConfiguration& Doc;
};

// Writes every key, whether or not it equals its default; the default parameters are unnamed and
// ignored.
class TSettingsWriter {
 public:
  explicit TSettingsWriter(TXMLConfiguration& doc) : Doc(doc) {}

  void Text(const char* key, const std::string& field, const std::string&) { Doc.WriteString(key, field); }
  void TextLines(const char* key, const std::vector<std::string>& field, const std::vector<std::string>&) {
    Doc.WriteStrings(key, field);
  }
  void CommaLines(const char* key, const std::vector<std::string>& field, const std::vector<std::string>&) {
    Doc.WriteString(key, ToCommaText(field));
  }
  void History(const char* key, const THistory& field, const THistory&) { Doc.WriteHistory(key, field); }
  void CommaHistory(const char* key, const THistory& field, const THistory&) {
    // Stored as one comma text, the form CommaHistory in the reader splits with FromCommaText;
    // History keys use WriteHistory's own form instead.
    Doc.WriteString(key, ToCommaText(field.Items()));
  }
  void Flag(const char* key, bool field, bool) { Doc.WriteBool(key, field); }
  void Integer(const char* key, int field, int, double, double) { Doc.WriteInteger(key, field); }
  void Real(const char* key, double field, double, double, double) { Doc.WriteFloat(key, field); }
  void Coefficient(const char* key, float field, float) { Doc.WriteFloat(key, field); }
  // Stripping on write as well as on read keeps the file holding only the time part, or only the
  // date part.
  void TimeOfDay(const char* key, TDateTime field, TDateTime) { Doc.WriteDateTime(key, TimeOf(field)); }
  void WholeDay(const char* key, TDateTime field, TDateTime) { Doc.WriteDateTime(key, DateOf(field)); }
  void Widths(const char* key, const std::vector<int>& field, const std::vector<int>&) {
    Doc.WriteColumnWidths(key, field);
  }

 private:
  TXMLConfiguration& Doc;
};

// Collects the key table.
class TKeyLister {
 public:
  // Filled in visit order, so the table lists keys in file order.
  std::vector<TSettingKey> Keys;

  void Text(const char* key, const std::string&, const std::string&) { Add(key, TSettingKind::Text); }
  void TextLines(const char* key, const std::vector<std::string>&, const std::vector<std::string>&) {
    Add(key, TSettingKind::Lines);
  }
  void CommaLines(const char* key, const std::vector<std::string>&, const std::vector<std::string>&) {
    Add(key, TSettingKind::Lines);
  }
  void History(const char* key, const THistory& field, const THistory&) {
    // The entry limit comes from the field visited; SettingKeys passes a default TProgramSettings,
    // so it is the default history's MaxCount.
    Add(key, TSettingKind::History, 0, 0, field.MaxCount());
  }
  void CommaHistory(const char* key, const THistory& field, const THistory&) {
    Add(key, TSettingKind::History, 0, 0, field.MaxCount());
  }
  void Flag(const char* key, bool, bool) { Add(key, TSettingKind::Flag); }
  void Integer(const char* key, int, int, double low, double high) { Add(key, TSettingKind::Integer, low, high); }
  void Real(const char* key, double, double, double low, double high) { Add(key, TSettingKind::Real, low, high); }
  // Coefficients are listed with the ±float limits that Accepts shows as no range.
  void Coefficient(const char* key, float, float) { Add(key, TSettingKind::Real, -kAnySingle, kAnySingle); }
  void TimeOfDay(const char* key, TDateTime, TDateTime) { Add(key, TSettingKind::TimeOfDay); }
  void WholeDay(const char* key, TDateTime, TDateTime) { Add(key, TSettingKind::Date); }
  void Widths(const char* key, const std::vector<int>& field, const std::vector<int>&) {
    // The limit on the number of widths is the size of the visited vector, the default's in
    // SettingKeys.
    Add(key, TSettingKind::ColumnWidths, 0, 0, static_cast<int>(field.size()));
  }

 private:
  void Add(const char* key, TSettingKind kind, double low = 0, double high = 0, int maxCount = 0) {
    Keys.push_back(TSettingKey{key, kind, low, high, maxCount});
  }
};

// std::to_chars writes the shortest text that reads back to the same double, with "." as separator
// whatever the locale; 0.1 gives "0.1". result.ptr marks the end of what was written, and 64
// characters hold any double.
std::string RealText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The float overload gives the shortest text that reads back as the same float, so 0.1f prints
// "0.1" instead of the longer digits its double value needs.
std::string SingleText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Lines are joined with "\n" and the final "\n" is dropped: {"a","b"} gives "a\nb". Both an empty
// list and a list of one empty line give "".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  if (!text.empty()) text.pop_back();
  return text;
}

// For example, {50, 120} becomes the comma text of "50" and "120", the same split that
// TValueSetter::Widths applies.
std::string WidthsText(const std::vector<int>& widths) {
  std::vector<std::string> texts;
  for (const int w : widths) texts.push_back(std::to_string(w));
  return ToCommaText(texts);
}

// Formats the value of one key.
class TValueFormatter {
 public:
  // All keys are visited, and only the one whose name matches case-insensitively sets Result, so
  // an unknown name leaves it empty.
  explicit TValueFormatter(std::string_view name) : Name(name) {}
  std::optional<std::string> Result;

  void Text(const char* key, const std::string& field, const std::string&) { Set(key, field); }
  void TextLines(const char* key, const std::vector<std::string>& field, const std::vector<std::string>&) {
    Set(key, JoinLines(field));
  }
  void CommaLines(const char* key, const std::vector<std::string>& field, const std::vector<std::string>& d) {
    TextLines(key, field, d);
  }
  void History(const char* key, const THistory& field, const THistory&) { Set(key, JoinLines(field.Items())); }
  void CommaHistory(const char* key, const THistory& field, const THistory& d) { History(key, field, d); }
  // "1" and "0" are forms that ParseFlag accepts back.
  void Flag(const char* key, bool field, bool) { Set(key, field ? "1" : "0"); }
  void Integer(const char* key, int field, int, double, double) { Set(key, std::to_string(field)); }
  void Real(const char* key, double field, double, double, double) { Set(key, RealText(field)); }
  void Coefficient(const char* key, float field, float) { Set(key, SingleText(field)); }
  void TimeOfDay(const char* key, TDateTime field, TDateTime) {
    // Invariant format settings keep ":" and "-" whatever the locale, so these texts match what
    // ParseTimeOfDay and ParseDate read back.
    if (Matches(key)) Result = FormatDateTime("hh:nn:ss", TimeOf(field), TFormatSettings::Invariant());
  }
  void WholeDay(const char* key, TDateTime field, TDateTime) {
    if (Matches(key)) Result = FormatDateTime("yyyy-mm-dd", DateOf(field), TFormatSettings::Invariant());
  }
  void Widths(const char* key, const std::vector<int>& field, const std::vector<int>&) { Set(key, WidthsText(field)); }

 private:
  bool Matches(const char* key) const { return SameText(key, Name); }
  void Set(const char* key, const std::string& text) {
    if (Matches(key)) Result = text;
  }
  // A view of the caller's text, which must outlive the formatter; SettingValueText keeps it
  // within one call.
  std::string_view Name;
};

std::optional<int> ParseInteger(std::string_view text) { return XMLTextToInteger(text); }

// The text is trimmed and lowercased first, so " Yes " gives true; any other word gives nullopt,
// which the setter turns into a refusal.
std::optional<bool> ParseFlag(std::string_view text) {
  const std::string t = LowerCase(Trim(text));
  if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
  if (t == "0" || t == "false" || t == "no" || t == "off") return false;
  return std::nullopt;
}

// "hh:nn", "hh:nn:ss" or a fraction of a day below 1.
std::optional<TDateTime> ParseTimeOfDay(std::string_view text) {
  // Without a colon, the text is a fraction of a day in [0, 1): "0.5" gives half a day, and "1" is
  // refused.
  const std::string t = Trim(text);
  if (t.find(':') == std::string::npos) {
    const auto value = XMLTextToFloat(t);
    if (value && *value >= 0 && *value < 1) return *value;
    return std::nullopt;
  }
  std::vector<int> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = t.find(':', start);
    const std::string piece = t.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Each piece must be one or two digits, so "1::30" and "123:00" are refused; this also keeps
    // std::stoi below from throwing.
    if (piece.empty() || piece.size() > 2 || piece.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    parts.push_back(std::stoi(piece));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  // A missing seconds part is filled with 0: "1:30" becomes 1, 30, 0. TryEncodeTime then decides
  // whether the parts form a valid time.
  parts.resize(3, 0);
  return TryEncodeTime(parts[0], parts[1], parts[2], 0);
}

// "yyyy-mm-dd".
std::optional<TDateTime> ParseDate(std::string_view text) {
  const std::string t = Trim(text);
  int y = 0, m = 0, d = 0;
  char dash1 = 0, dash2 = 0;
  std::istringstream in(t);
  // The length must be exactly 10 before stream parsing, so a single-digit month or day is
  // refused; TryEncodeDate checks that the numbers form a real date.
  if (t.size() != 10 || !(in >> y >> dash1 >> m >> dash2 >> d) || dash1 != '-' || dash2 != '-') return std::nullopt;
  return TryEncodeDate(y, m, d);
}

// Sets the value of one key from texts.
class TValueSetter {
 public:
  // Visits every key, and only the key matching Name takes Values. Found records a name match even
  // when the value is refused, so the caller can tell an unknown key from a bad value.
  TValueSetter(std::string_view name, const std::vector<std::string>& values) : Name(name), Values(values) {}
  bool Found = false;
  std::string Error;

  void Text(const char* key, std::string& field, const std::string&) {
    // Text takes exactly one value, while TextLines below takes the whole list, so zero values
    // give an empty list.
    if (One(key)) field = Values[0];
  }
  void TextLines(const char* key, std::vector<std::string>& field, const std::vector<std::string>&) {
    if (Matches(key)) field = Values;
  }
  void CommaLines(const char* key, std::vector<std::string>& field, const std::vector<std::string>& d) {
    TextLines(key, field, d);
  }
  void History(const char* key, THistory& field, const THistory&) {
    if (!Matches(key)) return;
    // Too many entries refuse the whole list rather than cutting it down to MaxCount.
    if (static_cast<int>(Values.size()) > field.MaxCount()) return Refuse(key, Accepts(key));
    field.Assign(Values);
  }
  void CommaHistory(const char* key, THistory& field, const THistory& d) { History(key, field, d); }
  void Flag(const char* key, bool& field, bool) {
    if (!One(key)) return;
    if (const auto v = ParseFlag(Values[0])) field = *v;
    else Refuse(key, Accepts(key));
  }
  void Integer(const char* key, int& field, int, double low, double high) {
    if (!One(key)) return;
    const auto v = ParseInteger(Values[0]);
    // The range is checked in double against the visited bounds. Unlike the reader, the setter
    // refuses rather than clamps: AccessTimeout "0" is refused because its range starts at 1.
    if (v && *v >= low && *v <= high) field = *v;
    else Refuse(key, Accepts(key));
  }
  void Real(const char* key, double& field, double, double low, double high) {
    if (!One(key)) return;
    const auto v = XMLTextToFloat(Values[0]);
    if (v && *v >= low && *v <= high) field = *v;
    else Refuse(key, Accepts(key));
  }
  void Coefficient(const char* key, float& field, float) {
    if (!One(key)) return;
    const auto v = XMLTextToFloat(Values[0]);
    if (v && std::fabs(*v) <= kAnySingle) field = static_cast<float>(*v);
    else Refuse(key, Accepts(key));
  }
  void TimeOfDay(const char* key, TDateTime& field, TDateTime) {
    if (!One(key)) return;
    if (const auto v = ParseTimeOfDay(Values[0])) field = *v;
    else Refuse(key, Accepts(key));
  }
  void WholeDay(const char* key, TDateTime& field, TDateTime) {
    if (!One(key)) return;
    if (const auto v = ParseDate(Values[0])) field = *v;
    else Refuse(key, Accepts(key));
  }
  void Widths(const char* key, std::vector<int>& field, const std::vector<int>&) {
    if (!Matches(key)) return;
    std::vector<std::string> texts;
    // Widths may come as separate values, as comma texts, or as both: "50,60" and "70" give three
    // texts.
    for (const auto& value : Values)
      for (const auto& piece : FromCommaText(value)) texts.push_back(piece);
    if (texts.empty() || texts.size() > field.size()) return Refuse(key, Accepts(key));
    // Only the leading widths are replaced: with {10,20,30} and the value "5", the result is
    // {5,20,30}. Every text is checked before the field is assigned, so one bad width leaves it
    // unchanged.
    std::vector<int> widths = field;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto v = ParseInteger(texts[i]);
      if (!v || *v < 0 || *v > 10000) return Refuse(key, Accepts(key));
      widths[i] = *v;
    }
    field = widths;
  }

 private:
  // Matching is case-insensitive and marks Found as a side effect, which the setters rely on.
  bool Matches(const char* key) {
    if (!SameText(key, Name)) return false;
    Found = true;
    return true;
  }
  // The key matches and exactly one value was given.
  bool One(const char* key) {
    if (!Matches(key)) return false;
    if (Values.size() == 1) return true;
    // The wrong count sets Error, while Found stays true from Matches.
    Error = std::string(key) + " takes one value, not " + std::to_string(Values.size());
    return false;
  }
  // The description comes from the key table; a name missing from it gives an empty text.
  static std::string Accepts(const char* key) {
    const TSettingKey* k = FindSettingKey(key);
    return k ? k->Accepts() : std::string();
  }
  void Refuse(const char* key, const std::string& accepts) {
    std::string shown;
    for (const auto& v : Values) shown += (shown.empty() ? "" : " ") + ("\"" + v + "\"");
    // The message uses the key's spelling from the visit list, not the caller's. For example,
    // values {"0"} for AccessTimeout give: AccessTimeout: "0" refused; AccessTimeout takes an
    // integer from 1 to 999.
    Error = std::string(key) + ": " + (shown.empty() ? "no value" : shown) + " refused; " + key + " takes " + accepts;
  }

  std::string_view Name;
  // Held by reference, so the caller's vector must outlive the setter, as it does within
  // SetSettingValue.
  const std::vector<std::string>& Values;
};

// Reads both files whole into memory and compares their bytes; a file that cannot be opened counts
// as different.
bool SameFileContent(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::ostringstream sa, sb;
  sa << fa.rdbuf();
  sb << fb.rdbuf();
  return sa.str() == sb.str();
}

}  // namespace

std::string TSettingKey::Accepts() const {
  const auto number = [this](double v) {
    // Integer bounds print without a fraction, and other bounds use RealText.
    return Kind == TSettingKind::Integer ? std::to_string(static_cast<long long>(v)) : RealText(v);
  };
  const auto range = [&](const char* what) {
    const double unbounded = Kind == TSettingKind::Integer ? kAnyInteger : kAnySingle;
    // Bounds at or beyond the threshold are left unsaid. For example, MainFormWidth with 0 to
    // kAnyInteger gives "an integer from 0", and MainFormLeft gives just "an integer".
    const bool noLow = Low <= -unbounded, noHigh = High >= unbounded;
    if (noLow && noHigh) return std::string(what);
    if (noLow) return std::string(what) + " up to " + number(High);
    if (noHigh) return std::string(what) + " from " + number(Low);
    return std::string(what) + " from " + number(Low) + " to " + number(High);
  };
  switch (Kind) {
    case TSettingKind::Text: return "one line of text";
    case TSettingKind::Lines: return "a list of lines, one value per line";
    case TSettingKind::History: return "a list of at most " + std::to_string(MaxCount) + " entries, one value per entry";
    case TSettingKind::Flag: return "a flag: 1 or 0 (also true/false, yes/no, on/off)";
    case TSettingKind::Integer: return range("an integer");
    case TSettingKind::Real: return range("a number with \".\" as decimal separator");
    case TSettingKind::TimeOfDay: return "a duration below one day, hh:nn or hh:nn:ss";
    case TSettingKind::Date: return "a date, yyyy-mm-dd";
    case TSettingKind::ColumnWidths:
      return "comma-separated widths from 0 to 10000, at most " + std::to_string(MaxCount) + " of them";
  }
  // Reached only for a Kind value outside the listed cases.
  return {};
}

// The folders end with a path delimiter before names are added. An empty folder leaves relative
// paths such as "Projects/" and "Master.acf". Every other field keeps TProgramSettings' own
// initial value.
TProgramSettings DefaultProgramSettings(const TSettingsFolders& folders, TDateTime today) {
  TProgramSettings s;
  const std::string data = folders.DataFolder.empty() ? "" : IncludeTrailingPathDelimiter(folders.DataFolder);
  s.CurrentDatafileFolder = data;
  s.CurrentProjectFolder = data + "Projects/";
  s.SummaryReportFolder = data + "Reports/";
  s.FileDatestamp = DateOf(today);
  const std::string shared =
      folders.MakerSharedFolder.empty() ? "" : IncludeTrailingPathDelimiter(folders.MakerSharedFolder);
  s.AccessMasterPasswordFile = shared + "Master.acf";
  return s;
}

// Every field is overwritten, so values already in settings are lost; a key the document does not
// give takes its value from defaults.
void ReadSettings(const TXMLConfiguration& doc, const TProgramSettings& defaults, TProgramSettings& settings) {
  TSettingsReader reader(doc);
  VisitSettingKeys(reader, settings, defaults);
}

void WriteSettings(TXMLConfiguration& doc, const TProgramSettings& settings) {
  TSettingsWriter writer(doc);
  // settings is passed again as the defaults, which the writer ignores.
  VisitSettingKeys(writer, settings, settings);
}

const std::vector<TSettingKey>& SettingKeys() {
  // Built once, on the first call, from a default TProgramSettings, which supplies the history and
  // width limits. C++ makes this static initialisation happen once even across threads, and the
  // vector lives for the rest of the program.
  static const std::vector<TSettingKey> keys = [] {
    TKeyLister lister;
    const TProgramSettings defaults;
    VisitSettingKeys(lister, defaults, defaults);
    return lister.Keys;
  }();
  return keys;
}

// A linear, case-insensitive search; the returned pointer points into the static table and stays
// valid.
const TSettingKey* FindSettingKey(std::string_view name) {
  for (const auto& key : SettingKeys())
    if (SameText(key.Name, name)) return &key;
  return nullptr;
}

// Returns nullopt when no key has that name.
std::optional<std::string> SettingValueText(const TProgramSettings& settings, std::string_view name) {
  TValueFormatter formatter(name);
  VisitSettingKeys(formatter, settings, settings);
  return formatter.Result;
}

bool SetSettingValue(TProgramSettings& settings, std::string_view name, const std::vector<std::string>& values,
                     std::string& error) {
  // The setter works on a copy, so a refused value leaves settings unchanged; settings is passed
  // as the defaults, which the setter ignores.
  TProgramSettings changed = settings;
  TValueSetter setter(name, values);
  VisitSettingKeys(setter, changed, settings);
  // Found is checked first, so an unknown name is reported even though Error would be empty.
  if (!setter.Found) {
    error = "unknown setting \"" + std::string(name) + "\"";
    return false;
  }
  if (!setter.Error.empty()) {
    error = setter.Error;
    return false;
  }
  settings = std::move(changed);
  return true;
}

// --- the settings file ------------------------------------------------------------------------------

TSettingsFile::TSettingsFile(std::string path, TStartupLog* startupLog, TInternalErrorRecorder recordError,
                             TClock clock)
    : FilePath(std::move(path)),
      StartupLog(startupLog),
      RecordError(std::move(recordError)),
      Clock(clock ? std::move(clock) : TClock(NowLocal)) {}

// Does nothing when no startup log was given.
void TSettingsFile::Log(const std::string& text, TStartupLevel level) {
  if (StartupLog) StartupLog->LogStartup(text, level);
}

// Any exception from the recorder is swallowed, so reporting an error never turns a failed load or
// save into a throw; an empty recorder is skipped.
void TSettingsFile::Record(const std::string& location, const std::string& message) {
  try {
    if (RecordError) RecordError(location, message);
  } catch (...) {
  }
}

// Copies the settings file aside under a name stamped with the time from Clock, returning whether
// a copy now exists.
bool TSettingsFile::KeepDamagedCopy() {
  namespace fs = std::filesystem;
  // If a copy made earlier by this object still matches the file byte for byte, no second copy is
  // made; this covers a Load and then a Save both finding the same damaged file.
  if (!DamagedCopyPath.empty() && SameFileContent(FilePath, DamagedCopyPath)) return true;
  const std::string folder = ExtractFilePath(FilePath);
  const std::string stem = ChangeFileExt(ExtractFileName(FilePath), "");
  const std::string ext = ExtractFileExt(FilePath);
  const std::string stamp = FormatDateTime("yyyy-mm-dd hh-nn-ss", Clock(), TFormatSettings::Invariant());
  for (int n = 1; n < 100; ++n) {
    // Names take the form "stem (damaged stamp)ext", then "stem (damaged stamp 2)ext" and so on,
    // up to 99, skipping names already in use.
    const std::string copy =
        folder + stem + " (damaged " + stamp + (n > 1 ? " " + std::to_string(n) : std::string()) + ")" + ext;
    std::error_code ec;
    if (fs::exists(copy, ec)) continue;
    // copy_options::none makes copy_file fail rather than overwrite, if the name appears after the
    // exists check.
    if (fs::copy_file(FilePath, copy, fs::copy_options::none, ec)) {
      DamagedCopyPath = copy;
      Log(Format("Damaged settings file kept as: %s", {copy}), TStartupLevel::Alert);
      return true;
    }
    Log(Format("Error \"%s\" keeping a copy of the damaged settings file: %s", {ec.message(), FilePath}),
        TStartupLevel::Error);
    // A failed copy ends the search at once instead of trying the next name; running out of names
    // also returns false.
    return false;
  }
  return false;
}

bool TSettingsFile::Load(TProgramSettings& settings, const TProgramSettings& defaults) {
  Error.clear();
  // settings is preset to defaults, so every failure below returns with the defaults in place.
  settings = defaults;
  try {
    struct stat info {};
    // stat only chooses which message is logged; whether loading succeeds is decided by doc.Load.
    if (::stat(FilePath.c_str(), &info) == 0)
      Log(Format("Loading program settings from file: %s", {FilePath}));
    else
      Log(Format("Creating settings in file: %s", {FilePath}), TStartupLevel::Info);
    TXMLConfiguration doc{std::string(kSettingsRootName)};
    if (!doc.Load(FilePath, Error)) {
      Record("LoadConfiguration", Error);
      Log(Format("Error \"%s\" loading settings from file: %s", {Error, FilePath}), TStartupLevel::Error);
      // The result is not checked, because loading fails either way; Save relies on it before
      // overwriting the file.
      KeepDamagedCopy();
      return false;
    }
    ReadSettings(doc, defaults, settings);
    return true;
  } catch (const std::exception& e) {
    // An exception reports the error but, unlike a failed doc.Load, keeps no damaged copy.
    Error = e.what();
    Record("LoadConfiguration", Error);
    Log(Format("Error \"%s\" loading settings from file: %s", {Error, FilePath}), TStartupLevel::Error);
    return false;
  }
}

bool TSettingsFile::Save(const TProgramSettings& settings) {
  Error.clear();
  try {
    Log(Format("Saving program settings in file: %s", {FilePath}));
    // The settings are written into the document loaded from disk, not into an empty one, so what
    // the file already holds is the base that WriteSettings overwrites key by key.
    TXMLConfiguration doc{std::string(kSettingsRootName)};
    std::string loadError;
    if (!doc.Load(FilePath, loadError)) {
      // The file on disk does not load: it is replaced only once a copy of it is safe.
      if (!KeepDamagedCopy()) throw std::runtime_error(loadError + "; the damaged file could not be copied aside");
    }
    WriteSettings(doc, settings);
    // doc.Save's error text becomes the exception message, which the handler below copies back
    // into Error.
    if (!doc.Save(FilePath, Error)) throw std::runtime_error(Error);
    return true;
  } catch (const std::exception& e) {
    // Every failure, including a refused damaged copy, ends here: Error holds the message, the
    // error is recorded and logged, and false is returned.
    Error = e.what();
    Record("SaveConfiguration", Error);
    Log(Format("Error \"%s\" saving settings in file: %s", {Error, FilePath}), TStartupLevel::Error);
    return false;
  }
}

}  // namespace qvs
