/*
 * Builds the command line's key table by running VisitProjectKeys with a collector that neither
 * reads nor writes. For each key it records the name, the kind, the bounds and a pointer to that
 * field in the options passed to ProjectKeys. Each recorded key is then matched against a fixed
 * table of group, section and meaning texts, with reference keys matched by the part after their
 * four-letter prefix. Enumeration keys also get lists of value names and display texts.
 * TProjectKey then reads and writes integer, small and flag fields through the stored pointer.
 */
#include "project/ProjectKeys.h"

#include <map>

#include "project/ProjectKeyVisit.h"

namespace qvs {
namespace {

using namespace project_keys;

// Texts for one key: the group and section it is listed under and what it means.
struct TKeyInfo {
  const char* Group;
  const char* Section;
  const char* Meaning;
};

// Group names shared by many table entries.
const char* const kProject = "Project Options";
const char* const kDatafiles = "Datafiles";
const char* const kReference = "Reference";
const char* const kSummary = "Summary Report";
const char* const kPrinting = "Printing Options";

// Meanings of the keys; reference keys by their name after "RefT"/"RefH", "%s" standing for the
// quantity and "%p" for the prefix.
const std::map<std::string, TKeyInfo>& KeyInfos() {
  // Built once on the first call and looked up by exact, case-sensitive key name. Reference
  // entries carry an empty section because Describe picks the section from the key's prefix.
  static const std::map<std::string, TKeyInfo> infos = {
      {"Client", {kProject, "Project", "client name"}},
      {"Site", {kProject, "Project", "client site"}},
      {"Description", {kProject, "Project", "project description (one or more lines)"}},
      {"ReportNotes", {kProject, "Project", "notes printed in reports (one or more lines)"}},
      {"CreateDate", {kProject, "Project details", "when the project was created"}},
      {"LastAccessDate", {kProject, "Project details", "last save (set by every save)"}},
      {"LastReportRunDate", {kProject, "Project details", "last time reports were produced"}},
      {"LastEditDate", {kProject, "Project details", "last save that followed a change (set by saving a change)"}},
      {"Source", {kReference, "", "%s reference source"}},
      {"Constant", {kReference, "", "constant %s (the \"Constant\" source)"}},
      {"LoggerFile", {kReference, "", "%s reference logger data file (the \"Logger data file\" source)"}},
      {"ASCIIFile", {kReference, "", "%s ASCII reference file (the \"ASCII file\" source)"}},
      {"UseASCIIDate", {kReference, "", "use the ASCII file's date stamp (no: the date of %pUseThisDate)"}},
      {"UseThisDate", {kReference, "", "date for the ASCII file"}},
      {"TimeOffset", {kReference, "", "ASCII file time offset, whole minutes"}},
      {"IgnoreMalformedLines", {kReference, "", "treat malformed ASCII lines as comments"}},
      {"ApplyCorrection", {kReference, "", "apply the reference correction to ASCII readings"}},
      {"OVANChannel", {kReference, "", "OVAN channel"}},
      {"CSVFile", {kReference, "", "%s CSV reference file (the \"CSV data file\" source)"}},
      {"CSVUseChannelNumber", {kReference, "", "choose the CSV column by number (else by channel ID)"}},
      {"CSVChannelNumber", {kReference, "", "CSV column number"}},
      {"CSVChannelID", {kReference, "", "CSV channel ID (the column whose header is nearest to it)"}},
      {"KVDataFileIDList", {kDatafiles, "Data files", "the project's data files (see the data file list)"}},
      {"OVANDatafIlePath", {kReference, "Live reference", "OVAN data file path (no further use)"}},
      {"EnableReferenceThread", {kReference, "Live reference", "run the live reference instrument"}},
      {"SummaryReport", {kSummary, "Report", "Produce summary report"}},
      {"SummaryEntireLoggerRecord",
       {kSummary, "Interval and limits",
        "Entire logger record (no: \"Between these dates\", from the start to the end below)"}},
      {"SummaryPlotWhat", {kSummary, "Report", "what the report covers"}},
      {"SummaryStartDate", {kSummary, "Interval and limits", "start date of the report interval"}},
      {"SummaryStartTime", {kSummary, "Interval and limits", "start time of the report interval"}},
      {"SummaryEndDate", {kSummary, "Interval and limits", "end date of the report interval"}},
      {"SummaryEndTime", {kSummary, "Interval and limits", "end time of the report interval"}},
      {"SummaryUpperTemperatureLimit",
       {kSummary, "Interval and limits",
        "upper temperature limit, \xC2\xB0"
        "C"}},
      {"SummaryLowerTemperatureLimit",
       {kSummary, "Interval and limits",
        "lower temperature limit, \xC2\xB0"
        "C"}},
      {"SummaryUpperHumidityLimit", {kSummary, "Interval and limits", "upper humidity limit, %RH"}},
      {"SummaryLowerHumidityLimit", {kSummary, "Interval and limits", "lower humidity limit, %RH"}},
      {"SummaryPlotTraces", {kSummary, "Graphs", "Plot all logger traces (without it no graph is drawn)"}},
      {"SummaryPlotMean", {kSummary, "Graphs", "Plot mean of all loggers"}},
      {"SummaryPlotSpread", {kSummary, "Graphs", "Plot spread"}},
      {"SummaryPlotSD", {kSummary, "Graphs", "Plot standard deviation"}},
      {"SummaryPlotError", {kSummary, "Graphs", "Plot error"}},
      {"SummaryPlotErrorVsTemperature", {kSummary, "Graphs", "Plot Error vs. Temperature"}},
      {"SummaryPlotTrendLine", {kSummary, "Graphs", "Add trendline"}},
      {"SummaryPlotTrendLinePolynomalOrder", {kSummary, "Graphs", "trend line polynomial order"}},
      {"SummaryPlotErrorvsHumidity", {kSummary, "Graphs", "Plot Error vs. Humidity"}},
      {"SummaryPlotMeanSeparately", {kSummary, "Graphs", "Plot mean"}},
      {"SummaryPlotReferenceSeparately", {kSummary, "Graphs", "Plot reference"}},
      {"SummaryPlotVariance", {kSummary, "Graphs", "Plot variance"}},
      {"SummaryPlotReference", {kSummary, "Graphs", "Plot reference trace"}},
      {"SummaryMaxTracesPerGraph", {kSummary, "Graphs", "traces per graph"}},
      {"SummaryTemperatureAxisLimits", {kSummary, "Graph axes", "Temperature axis limits"}},
      {"SummaryUpperTemperaturePlot", {kSummary, "Graph axes", "upper temperature axis limit"}},
      {"SummaryLowerTemperaturePlot", {kSummary, "Graph axes", "lower temperature axis limit"}},
      {"SummaryTemperatureSpanEnable", {kSummary, "Graph axes", "Temperature span"}},
      {"SummaryTemperatureSpan", {kSummary, "Graph axes", "temperature span"}},
      {"SummaryHumidityAxisLimits", {kSummary, "Graph axes", "Humidity axis limits"}},
      {"SummaryUpperHumidityPlot", {kSummary, "Graph axes", "upper humidity axis limit"}},
      {"SummaryLowerHumidityPlot", {kSummary, "Graph axes", "lower humidity axis limit"}},
      {"SummaryHumiditySpanEnable", {kSummary, "Graph axes", "Humidity span"}},
      {"SummaryHumiditySpan", {kSummary, "Graph axes", "humidity span"}},
      {"SummaryDontReportDifferentSampleRates", {kSummary, "Report", "Don't advise when sample rates are different"}},
      {"SummaryReportCalibration", {kSummary, "Report", "Report Logger Calibration Status"}},
      {"SummaryReportDataFiles",
       {kSummary, "Report",
        "Report Data Files: name, size, time, status, integrity check and SHA-256 of each enabled data file"}},
      {"SummaryReportRunDetails",
       {kSummary, "Report",
        "Report Run Details: program version and build, the time zone of the report's times and the options "
        "that took their defaults"}},
      {"SummaryOpenPDF", {kSummary, "Report", "Open Report PDF"}},
      {"SummarySerialNumber", {kSummary, "Table columns", "report column: serial number (\"Logger\")"}},
      {"SummaryLoggerFirmware", {kSummary, "Table columns", "report column: \"Logger Firmware\""}},
      {"SummaryID", {kSummary, "Table columns", "report column: \"ID\""}},
      {"SummarySamples", {kSummary, "Table columns", "report column: \"Samples\""}},
      {"SummarySamplePeriod", {kSummary, "Table columns", "report column: \"Sample Period\""}},
      {"SummaryStart", {kSummary, "Table columns", "report column: \"Start\""}},
      {"SummaryEnd", {kSummary, "Table columns", "report column: \"End\""}},
      {"SummaryFrom", {kSummary, "Table columns", "report column: \"From\""}},
      {"SummaryUntil", {kSummary, "Table columns", "report column: \"Until\""}},
      {"SummaryMinimum", {kSummary, "Table columns", "report column: \"Minimum\""}},
      {"SummaryMaximum", {kSummary, "Table columns", "report column: \"Maximum\""}},
      {"SummaryRange", {kSummary, "Table columns", "report column: \"Range\""}},
      {"SummaryTimeBelow", {kSummary, "Table columns", "report column: \"Time Below\" (also prints the lower limit)"}},
      {"SummaryTimeAbove", {kSummary, "Table columns", "report column: \"Time Above\" (also prints the upper limit)"}},
      {"SummaryMean", {kSummary, "Table columns", "report column: \"Mean\""}},
      {"SummarySD", {kSummary, "Table columns", "report column: \"S.D.\""}},
      {"SummaryVariance", {kSummary, "Table columns", "report column: \"Variance\""}},
      {"SummaryError", {kSummary, "Table columns", "report column: \"Error\""}},
      {"PaperSize", {kPrinting, "Paper", "paper size of PDF reports"}},
      {"PaperOrientation", {kPrinting, "Paper", "paper orientation of PDF reports"}},
  };
  return infos;
}

// Fills the table from the project file's own key list.
class TKeyCollector {
 public:
  // Filled in visit order, which is also the order of the keys in the file.
  std::vector<TProjectKey> Keys;

  // Every visitor method drops the default it is given; the table keeps only the name, the kind,
  // the field pointer and the bounds.
  void Text(const std::string& key, std::string& field, std::string_view) { Add(key, TProjectKeyKind::Text, &field); }
  void Path(const std::string& key, std::string& field) { Add(key, TProjectKeyKind::Path, &field); }
  void Lines(const std::string& key, std::vector<std::string>& field, const char*) {
    Add(key, TProjectKeyKind::Lines, &field);
  }
  void DateTime(const std::string& key, TDateTime& field, TDateTime) { Add(key, TProjectKeyKind::DateTime, &field); }
  void WholeDay(const std::string& key, TDateTime& field, TDateTime) { Add(key, TProjectKeyKind::WholeDay, &field); }
  void TimeOfDay(const std::string& key, TDateTime& field, TDateTime) { Add(key, TProjectKeyKind::TimeOfDay, &field); }
  void Integer(const std::string& key, int& field, int, int low, int high) {
    Add(key, TProjectKeyKind::Integer, &field, low, high);
  }
  // Takes whatever field type the visit passes for a narrow number and records it as an
  // enumeration with the visit's bounds.
  template <class T>
  void Small(const std::string& key, T& field, int, int low, int high) {
    Add(key, TProjectKeyKind::Enumeration, &field, low, high);
  }
  // Flags are recorded with bounds 0 and 1, so they can be listed and set like a two-valued
  // number.
  void Flag(const std::string& key, bool& field, bool) { Add(key, TProjectKeyKind::Flag, &field, 0, 1); }
  void Real(const std::string& key, double& field, double, double low, double high) {
    Add(key, TProjectKeyKind::Real, &field, low, high);
  }
  void PaperSize(const std::string& key, std::string& field, const char*) {
    Add(key, TProjectKeyKind::PaperSize, &field);
  }
  // The data file list has no single field, so its key holds an empty field, and IntegerValue
  // gives 0 for it.
  void DataFiles(const std::string& key) { Add(key, TProjectKeyKind::DataFiles, std::monostate{}); }

 private:
  // Kinds without bounds keep Low and High at 0. The key is described before it is stored, so
  // every key in Keys has its texts.
  void Add(const std::string& name, TProjectKeyKind kind, TProjectKeyField field, double low = 0, double high = 0) {
    TProjectKey k;
    k.Name = name;
    k.Kind = kind;
    k.Low = low;
    k.High = high;
    k.Field = field;
    Describe(k);
    Keys.push_back(std::move(k));
  }
  static void Describe(TProjectKey& k);
};

void TKeyCollector::Describe(TProjectKey& k) {
  // rfind(prefix, 0) == 0 is a starts-with test, so only a key that begins with "RefT" or "RefH"
  // counts as a reference key.
  const bool reference = k.Name.rfind("RefT", 0) == 0 || k.Name.rfind("RefH", 0) == 0;
  // Only "RefH" keys get "humidity"; every other key gets "temperature", which is used only in the
  // texts of reference keys.
  const std::string quantity = k.Name.rfind("RefH", 0) == 0 ? "humidity" : "temperature";
  // Reference keys are looked up without their prefix, so "RefHConstant" finds the "Constant"
  // entry.
  const auto it = KeyInfos().find(reference ? k.Name.substr(4) : k.Name);
  // A key missing from the table keeps an empty group, section and meaning, but it still gets its
  // WrittenBySave flag and value lists below.
  if (it != KeyInfos().end()) {
    k.Group = it->second.Group;
    // Reference keys take their section from the prefix. EnableReferenceThread and
    // OVANDatafIlePath are in the Reference group without the prefix, so they keep their own "Live
    // reference" section.
    k.Section =
        reference ? (quantity == "humidity" ? "Humidity reference" : "Temperature reference") : it->second.Section;
    k.Meaning = it->second.Meaning;
    // Only the first "%s" is replaced, so for "RefHConstant" the meaning becomes "constant
    // humidity (the "Constant" source)".
    if (const auto at = k.Meaning.find("%s"); at != std::string::npos) k.Meaning.replace(at, 2, quantity);
    // For "RefTUseASCIIDate", "%p" becomes "RefT", so the meaning names the companion key
    // "RefTUseThisDate".
    if (const auto at = k.Meaning.find("%p"); at != std::string::npos) k.Meaning.replace(at, 2, k.Name.substr(0, 4));
  }
  // Marks the two timestamps that a save sets.
  k.WrittenBySave = k.Name == "LastAccessDate" || k.Name == "LastEditDate";
  // Both "RefTSource" and "RefHSource" get the same eight names and texts.
  if (reference && k.Name.substr(4) == "Source") {
    k.ValueNames = {"none", "constant", "log", "ascii", "mean", "logger", "csv", "ovan"};
    k.ValueTexts = {"None", "Constant",         "QVS reference log", "ASCII file",
                    "Mean", "Logger data file", "CSV data file",     "OVAN Channel"};
  } else if (k.Name == "SummaryPlotWhat") {
    k.ValueNames = {"temperature", "humidity", "both"};
    k.ValueTexts = {"Temperature", "Humidity", "Temperature and Humidity"};
  } else if (k.Name == "PaperOrientation") {
    k.ValueNames = {"portrait", "landscape"};
    k.ValueTexts = {"Portrait", "Landscape"};
  }
}

}  // namespace

// Gives the value of an int, narrow-number or flag field (a flag as 1 or 0) and gives 0 for every
// other kind: text, path, lines, dates, real and data files.
long long TProjectKey::IntegerValue() const {
  if (const auto* p = std::get_if<int*>(&Field)) return **p;
  if (const auto* p = std::get_if<std::uint8_t*>(&Field)) return **p;
  if (const auto* p = std::get_if<bool*>(&Field)) return **p ? 1 : 0;
  return 0;
}

// Const because it changes the options through the stored pointer, not the key itself. At most one
// branch matches, and other kinds are left alone. Nothing is checked against Low and High: a
// narrow field wraps, so 300 stores 44 (300 − 256), and any nonzero value sets a flag.
void TProjectKey::SetIntegerValue(long long value) const {
  if (const auto* p = std::get_if<int*>(&Field)) **p = static_cast<int>(value);
  if (const auto* p = std::get_if<std::uint8_t*>(&Field)) **p = static_cast<std::uint8_t>(value);
  if (const auto* p = std::get_if<bool*>(&Field)) **p = value != 0;
}

// The returned keys point into options, so options must outlive the vector and every use of its
// keys. The defaults passed in are zero because the collector ignores them.
std::vector<TProjectKey> ProjectKeys(TProjectOptions& options) {
  TKeyCollector collector;
  VisitProjectKeys(collector, options, TKeyDefaults{0, 0});
  return std::move(collector.Keys);
}

// Built once on the first call, in the order of kPaperSizes.
const std::vector<std::string>& PaperSizeNames() {
  static const std::vector<std::string> names(std::begin(kPaperSizes), std::end(kPaperSizes));
  return names;
}

}  // namespace qvs
