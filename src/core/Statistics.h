#pragma once
// Statistics of a series over an index range, and every number a processing run computes from the
// loggers' samples: series, run extents, cross-logger series, summary windows, per-logger and
// pooled statistics, extremes, error series and plot ranges.

#include <cmath>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/QVSContext.h"
#include "core/SampleRecord.h"

namespace qvs {

namespace detail {
std::string StatisticsFailureText(const std::string& message);
std::string NotANumberMessage(std::int64_t index);

// Consecutive values of a series: Count values at Values, or Count zeros when Values is null.
template <class T>
struct TSegment {
  const T* Values;
  std::int64_t Count;
};
// The statistics of the segments laid end to end, the first value at index `first`. Two passes
// over the values: the sum, extremes and limit counts, then the deviations from the mean.
void SegmentStatistics(std::span<const TSegment<float>> segments, std::int64_t first, TStatisticsRecord& s,
                       bool weighted, bool fitted, bool spread);
void SegmentStatistics(std::span<const TSegment<double>> segments, std::int64_t first, TStatisticsRecord& s,
                       bool weighted, bool fitted, bool spread);
}  // namespace detail

// Fills the record from getter(i) for i = first .. last. The limits are inputs and are kept; every
// other field is recomputed. weighted: the Hann-weighted mean; fitted: the least-squares line;
// spread: variance and standard deviation. A failure (a sample that is not a number, a getter
// that throws) stops the computation, leaves what was computed and sets ErrorText.
template <class Getter>
void ComputeStatistics(std::int64_t first, std::int64_t last, TStatisticsRecord& s, Getter&& getter,
                       bool weighted = true, bool fitted = true, bool spread = true) {
  std::vector<double> values;
  std::string failure;
  try {
    if (last >= first) values.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t i = first; i <= last; ++i) values.push_back(getter(i));
  } catch (const std::exception& e) {
    failure = detail::StatisticsFailureText(e.what());
  } catch (...) {
    failure = detail::StatisticsFailureText("unknown failure");
  }
  const detail::TSegment<double> all{values.data(), static_cast<std::int64_t>(values.size())};
  // A getter that fails leaves the statistics of the values it gave before.
  detail::SegmentStatistics(std::span(&all, 1), first, s, weighted && failure.empty(), fitted && failure.empty(),
                            spread && failure.empty());
  if (!failure.empty()) s.ErrorText = failure;
}

// Statistics over 0 .. count - 1.
void WholeSeriesStatistics(TSampleRecord& series);
// Statistics over first .. last (1-based); indexes outside the series read as 0.
void WindowStatistics(TSampleRecord& series, std::int32_t first, std::int32_t last);
// The 1-based sample range of a series inside [windowStart, windowEnd], clamped to the series.
std::pair<std::int32_t, std::int32_t> SummaryWindowIndexes(const TSampleRecord& series, TDateTime windowStart,
                                                           TDateTime windowEnd);

// Rebuilds an entry's two series from its LoggerData and computes their whole-series statistics.
void RebuildSeries(TQVSDataSet& entry);

// The steps of a processing run, in the order the run calls them.
void ComputeRunExtents(TQVSContext& ctx);
// The shortest and longest sample periods (and their difference) alone.
void ComputeSamplePeriods(TQVSContext& ctx);
void BuildCrossLoggerSeries(TQVSContext& ctx);
void ComputeSummaryWindows(TQVSContext& ctx);
// Reports the first failing entry through ReportProcessingError and stops; false then.
bool ComputeLoggerStatistics(TQVSContext& ctx);
void ComputeStatisticExtremes(TQVSContext& ctx);
void ComputePooledStatistics(TQVSContext& ctx);
void ComputeReferenceStatistics(TQVSContext& ctx);
// Reports an empty error series of a reported quantity with loggers as the overlap error.
void BuildErrorSeries(TQVSContext& ctx);
void ComputeSeriesWindowStatistics(TQVSContext& ctx);
void ComputePlotRange(TQVSContext& ctx);
// Sets the summary interval to the data: the latest start and the earliest end.
void ResetSummaryInterval(TQVSContext& ctx);

}  // namespace qvs
