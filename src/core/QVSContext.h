#pragma once
// The run-wide state of one program instance: the data file list, the options, the results of
// the last processing run and the run flags. The program creates one and passes it to every
// operation that needs it; tests make their own.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DataFileList.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/OperatorConsole.h"
#include "core/ProjectOptions.h"
#include "core/SampleRecord.h"

namespace qvs {

class TQVSContext;

// A file a run read its samples from: what identifies exactly the bytes it used.
struct TSourceFile {
  std::string Path;       // "" when the samples did not come from a file
  std::uint64_t Bytes = 0;
  std::string SHA256;     // of the bytes read, lower-case hex; "" when not recorded
  std::string Integrity;  // the check the file format carries and its result; "" when it has none
  TDateTime Modified = 0;  // local time, when it was read
};

// A reference series with its descriptions and its summary window (1-based).
struct TReferenceRecord {
  TSampleRecord Series;
  TSourceFile Source;  // the reference file the series was read from
  std::string ReferenceLongText;
  std::string ReferenceShortText;
  std::int32_t First = 0, Last = 0;
  // CSV sources: the column and channel ID that matched.
  int MatchedCSVColumn = 0;
  std::string MatchedCSVChannelID;
};

// A cross-logger series with its summary window (1-based).
struct TWindowedSeries {
  TSampleRecord Series;
  std::int32_t First = 0, Last = 0;
};

// Time extents and sample periods of one quantity's loggers in use.
struct TQuantityExtents {
  double ShortestPeriod = 0, LongestPeriod = 0, PeriodDifference = 0;
  TDateTime EarliestStart = 0, LatestStart = 0, EarliestEnd = 0, LatestEnd = 0;
};

struct TStatisticExtremes {
  double HighestMaximum = 0, LowestMaximum = 0, HighestMinimum = 0, LowestMinimum = 0;
};

// Everything one quantity's part of a run produces.
struct TQuantityResults {
  TReferenceRecord Reference;
  TWindowedSeries VarianceSeries, SpreadSeries, SDSeries, ErrorSeries, MeanSeries;
  TSampleRecord Pooled;
  TQuantityExtents Extents;
  TDateTime SummaryStart = 0, SummaryEnd = 0;
  TStatisticExtremes Extremes;
  TDateTime PlotStart = 0, PlotEnd = 0;
};

struct TRunResults {
  TQuantityResults Temperature;
  TQuantityResults Humidity;
  std::vector<std::string> ProcessingNotes;
  bool AdvisoriesAdded = false;  // RunAdvisoriesOnce has added this run's advisories
};

// The last failure a handler caught without showing it to the operator.
struct TInternalErrorRecord {
  std::string Message;
  std::string Location;
  TDateTime Time = 0;
  int Count = 0;
};

// The steps of a run that other modules provide: reading logger data files, obtaining references
// and writing the report. The program wires the real ones; tests may wire their own.
class TRunServices {
 public:
  virtual ~TRunServices() = default;
  // Whether the file is recognised as a logger data file (legacy or structured).
  virtual bool IsDataFile(const std::string& path) = 0;
  // Loads the file into the logger data; false with data.ErrorText set when it may not be used.
  virtual bool LoadDataFile(const std::string& path, TLoggerData& data) = 0;
  // Whether LoadDataFile may read several files at once, each into its own logger data, on
  // threads of its caller's.
  virtual bool ReadsConcurrently() const { return false; }
  // Fill the quantity's reference record from the selected source; failures go through
  // ReportProcessingError.
  virtual void ReadTemperatureReference(TQVSContext& ctx) = 0;
  virtual void ReadHumidityReference(TQVSContext& ctx) = 0;
  // Produce the reports of a finished run.
  virtual void WriteSummaryReport(TQVSContext& ctx) = 0;
};

class TQVSContext {
 public:
  explicit TQVSContext(TOperatorConsole& console, TFormatSettings formatSettings = TFormatSettings::Invariant(),
                       TClock clock = NowLocal)
      : Console(console), FormatSettings(std::move(formatSettings)), Now(std::move(clock)) {}

  TQVSContext(const TQVSContext&) = delete;
  TQVSContext& operator=(const TQVSContext&) = delete;

  TOperatorConsole& Console;
  TFormatSettings FormatSettings;
  TClock Now;
  TRunServices* Services = nullptr;

  TDataFileList DataFileList;
  TProjectOptions Options;
  TProgramSettings Settings;
  TRunResults Results;

  // Run state.
  bool Processing = false;
  std::atomic<bool> HaltRequested{false};  // may be set from a signal handler
  bool Halted = false;

  TInternalErrorRecord LastInternalError;

  // "Note: " + text to the output pane, and the text to the run's notes.
  void WriteNote(const std::string& text);
  // Store a failure that is not shown to the operator. Never throws.
  void RecordInternalError(const std::string& location, const std::string& message) noexcept;
};

// Every file a run of the project reads: the data files and the reference files named by either
// quantity's options (whatever source is chosen). A report must not be written over any of them.
std::vector<std::string> RunInputFiles(const TQVSContext& ctx);

// A reference file a run read, with the quantities whose reference came from it.
struct TReferenceFileRead {
  const TSourceFile* File;
  bool Temperature, Humidity;
};
// The reference files the run read, temperature's first: one entry for a file (the same path and
// hash) that gave both references.
std::vector<TReferenceFileRead> ReferenceFilesRead(const TRunResults& results);

}  // namespace qvs
