/*
 * Checks the statistics of sample series and of whole runs of loggers against hand-worked values,
 * a long-double oracle and plain re-computations. Series builds a TSampleRecord from doubles.
 * WindowStatistics and WholeSeriesStatistics fill the record's statistics, which are read back
 * through Statistics(). The RunStatistics fixture adds data sets to a context. Each run test calls
 * the stages in the order the pipeline needs: ComputeRunExtents first, then BuildCrossLoggerSeries
 * or ComputeSummaryWindows, then the logger, pooled, reference or error computations that read
 * their results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "FakeServices.h"
#include "RecordingConsole.h"
#include "Watchdog.h"
#include "core/DateTime.h"
#include "core/Statistics.h"

namespace qvs {
namespace {

using test::MakeLogger;
using test::TRecordingConsole;

// One minute as a fraction of a day, the unit of TDateTime and of SamplePeriod: 60 / 86400 = 1 /
// 1440.
constexpr double kMinute = 1.0 / 1440.0;

// The period is given in seconds and stored in days, so the default 60 s becomes 60 / 86400 day,
// equal to kMinute; start and period are set after the values are added.
TSampleRecord Series(const std::vector<double>& values, TDateTime start = 45000.0, double periodSeconds = 60) {
  TSampleRecord s;
  for (double v : values) s.Add(v);
  s.StartTime = start;
  s.SamplePeriod = periodSeconds / 86400.0;
  return s;
}

// An independent two-pass computation, written from the textbook definitions, in long double.
struct TOracle {
  // Results in long double, so their rounding error stays well below the tolerances the tests
  // allow the code under test.
  long double Mean = 0, Variance = 0, Slope = 0, Intercept = 0, RSquared = 0, Windowed = 0;
  int Below = 0, Above = 0;
};

// Needs n >= 2, since n - 1 divides both the variance and the Hann angle. Limits count strictly: a
// value equal to a limit is in neither count.
TOracle Oracle(std::span<const float> v, long double lower, long double upper) {
  TOracle o;
  const std::size_t n = v.size();
  long double sum = 0;
  for (float x : v) sum += x;
  o.Mean = sum / n;
  long double sxx = 0, sxy = 0, syy = 0, xs = 0;
  for (std::size_t i = 0; i < n; ++i) xs += i + 1;  // 1-based abscissa, as a window passes it
  const long double xm = xs / n;
  for (std::size_t i = 0; i < n; ++i) {
    const long double dx = (i + 1) - xm, dy = v[i] - o.Mean;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
    if (v[i] < lower) ++o.Below;
    if (v[i] > upper) ++o.Above;
  }
  // Sample variance with divisor n - 1; R squared is Sxy squared over Sxx times Syy, which is
  // undefined when every value is equal.
  o.Variance = syy / (n - 1);
  o.Slope = sxy / sxx;
  o.Intercept = o.Mean - o.Slope * xm;
  o.RSquared = sxy * sxy / (sxx * syy);
  long double wsum = 0;
  // The Hann weight 0.5(1 - cos(2 pi i / (n - 1))) runs from 0 at both ends to 1 in the middle,
  // e.g. 0, 1, 0 for n = 3; it weights deviations from the mean, not the values.
  for (std::size_t i = 0; i < n; ++i)
    wsum += (v[i] - o.Mean) * 0.5L * (1 - std::cos(2 * 3.14159265358979323846L * i / (n - 1)));
  // The weighted deviations are averaged over all n samples and the mean is added back, so a
  // constant series gives back its own value.
  o.Windowed = wsum / n + o.Mean;
  return o;
}

// Relative error below 1e-9; the floor 1e-300 keeps an expected zero from dividing by zero.
void ExpectSignificant(double actual, long double expected, const char* what) {
  const long double scale = std::max<long double>(std::fabs(expected), 1e-300L);
  EXPECT_LT(std::fabs(actual - expected) / scale, 1e-9L) << what << ": " << actual << " vs " << (double)expected;
}

TEST(ComputeStatistics, WorkedValuesOfSmallSeries) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double mean, variance, sd, slope, intercept, rsquared, windowed;
  };
  // For 1, 2, 3: mean 2, Sxx = Syy = Sxy = 2, so slope 1, intercept 2 - 1 * 2 = 0 and R squared 1;
  // weights 0, 1, 0 times deviations -1, 0, 1 sum to 0, leaving the windowed mean at 2.
  const Case cases[] = {
      // 1,2,3 at 1-based indexes: the line is exactly v = i.
      {"one two three", {1, 2, 3}, 2, 1, 1, 1, 0, 1, 2},
      // A constant: Syy = 0 gives RSquared 1; the weights do not move the mean.
      {"constant", {5, 5, 5, 5}, 5, 0, 0, 0, 5, 1, 5},
      // A single value: nothing spreads, the weight is 0.
      {"single", {7.5}, 7.5, 0, 0, 0, 7.5, 1, 7.5},
  };
  for (const Case& c : cases) {
    TSampleRecord s = Series(c.values);
    // Windows are 1-based and inclusive, so 1..Count covers every sample.
    WindowStatistics(s, 1, s.Count());
    const TStatisticsRecord& r = s.Statistics();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.Count, static_cast<int>(c.values.size()));
    EXPECT_DOUBLE_EQ(r.Mean, c.mean);
    EXPECT_DOUBLE_EQ(r.Variance, c.variance);
    EXPECT_DOUBLE_EQ(r.StandardDeviation, c.sd);
    EXPECT_DOUBLE_EQ(r.Slope, c.slope);
    EXPECT_NEAR(r.Intercept, c.intercept, 1e-12);
    EXPECT_DOUBLE_EQ(r.RSquared, c.rsquared);
    EXPECT_NEAR(r.WindowedMean, c.windowed, 1e-12);
    // An empty ErrorText marks a computation that raised nothing.
    EXPECT_TRUE(r.ErrorText.empty());
  }
}

TEST(ComputeStatistics, ExtremesTakeTheFirstIndexAndLimitsAreStrict) {
  // At 1-based indexes, 9 sits at 3 and 7 and 0 at 5 and 8; only the two 9s exceed 5 and only the
  // two 0s fall below 1.
  TSampleRecord s = Series({1, 2, 9, 4, 0, 5, 9, 0, 3});
  // Limits are set on the statistics record before the computation, and the computation must keep
  // them.
  s.EditStatistics().UpperLimit = 5;
  s.EditStatistics().LowerLimit = 1;
  WindowStatistics(s, 1, s.Count());
  const TStatisticsRecord& r = s.Statistics();
  EXPECT_EQ(r.Maximum, 9);
  EXPECT_EQ(r.MaximumIndex, 3);  // equal maxima at 3 and 7
  EXPECT_EQ(r.Minimum, 0);
  EXPECT_EQ(r.MinimumIndex, 5);
  EXPECT_EQ(r.Range, 9);
  EXPECT_EQ(r.CountAbove, 2);  // the 5 equal to the limit does not count
  EXPECT_EQ(r.CountBelow, 2);  // nor does the 1
  EXPECT_EQ(r.UpperLimit, 5);  // limits survive the computation
  EXPECT_EQ(r.LowerLimit, 1);
  // Whole-series statistics number from 0.
  WholeSeriesStatistics(s);
  // The same first maximum, counted from 0 this time.
  EXPECT_EQ(s.Statistics().MaximumIndex, 2);
}

TEST(ComputeStatistics, EmptyRangesGiveZerosNotFailures) {
  TSampleRecord s = Series({3, 4});
  // A window with first > last examines no sample and must leave zeros with no error text.
  WindowStatistics(s, 2, 1);  // first beyond last
  EXPECT_EQ(s.Statistics().Count, 0);
  EXPECT_EQ(s.Statistics().Mean, 0);
  EXPECT_TRUE(s.Statistics().ErrorText.empty());
  TSampleRecord empty;
  WholeSeriesStatistics(empty);
  EXPECT_EQ(empty.Statistics().Count, 0);
}

TEST(ComputeStatistics, WindowOutsideTheSeriesReadsZeros) {
  TSampleRecord s = Series({4, 4});
  // The test expects a size of last - first + 1 = 4, with zeros outside the series: (0 + 4 + 4 +
  // 0) / 4 = 2.
  WindowStatistics(s, 0, 3);  // index 0 and 3 are outside 1..2
  EXPECT_EQ(s.Statistics().Count, 4);
  EXPECT_DOUBLE_EQ(s.Statistics().Mean, 2);
}

TEST(ComputeStatistics, ASampleThatIsNotANumberIsAFailure) {
  TSampleRecord s = Series({1, std::nan(""), 3});
  // A NaN sample must be reported in ErrorText rather than escape as an exception, which would
  // fail the test.
  WindowStatistics(s, 1, 3);
  // The message must begin with the exception text, checked by rfind at position 0, and also name
  // a location after " at ".
  EXPECT_EQ(s.Statistics().ErrorText.rfind("Exception Invalid floating point operation", 0), 0u)
      << s.Statistics().ErrorText;
  EXPECT_NE(s.Statistics().ErrorText.find(" at "), std::string::npos);
}

TEST(ComputeStatistics, AgreesWithAnIndependentComputationOnRandomSeries) {
  std::mt19937 rng(20261211);
  for (int round = 0; round < 40; ++round) {
    // Between 2 and 5001 samples, so the smallest window the oracle accepts is included.
    const int n = 2 + static_cast<int>(rng() % 5000);
    // Centred at 21.5 or -18.0, with the limits -18.0 and 21.6 inside the noise, so both counts
    // see many samples; a random drift makes slope and R squared non-trivial.
    std::normal_distribution<double> noise(rng() % 2 ? 21.5 : -18.0, 0.05 + (rng() % 100) / 10.0);
    const double drift = ((rng() % 200) - 100) / 1e4;
    std::vector<double> values;
    for (int i = 0; i < n; ++i) values.push_back(noise(rng) + drift * i);
    TSampleRecord s = Series(values);
    s.EditStatistics().LowerLimit = -18.0;
    s.EditStatistics().UpperLimit = 21.6;
    WindowStatistics(s, 1, n);
    // The oracle reads the stored float values, so both sides start from the same rounded samples.
    const TOracle o = Oracle(s.Values, -18.0, 21.6);
    const TStatisticsRecord& r = s.Statistics();
    SCOPED_TRACE(round);
    ExpectSignificant(r.Mean, o.Mean, "mean");
    ExpectSignificant(r.Variance, o.Variance, "variance");
    ExpectSignificant(r.StandardDeviation, std::sqrt(o.Variance), "sd");
    ExpectSignificant(r.Slope, o.Slope, "slope");
    ExpectSignificant(r.Intercept, o.Intercept, "intercept");
    ExpectSignificant(r.RSquared, o.RSquared, "r squared");
    ExpectSignificant(r.WindowedMean, o.Windowed, "windowed mean");
    EXPECT_EQ(r.CountBelow, o.Below);
    EXPECT_EQ(r.CountAbove, o.Above);
  }
}

// The weighted mean takes its Hann weights from a few cosines by the angle addition theorem, and the
// sums run in lanes: long series keep every result within 1e-12 relative of the direct formulas, and
// the first index of an extreme is found however far the extreme lies from where it first appears.
TEST(ComputeStatistics, LongSeriesMatchTheDirectFormulasClosely) {
  std::mt19937 rng(9);
  // Sizes run from the smallest window of 2 to over 100000 samples, where rounding in the sums has
  // the most room to grow.
  for (const int n : {2, 3, 17, 1000, 32768, 100003}) {
    std::normal_distribution<double> noise(25.0, 0.2);
    std::vector<double> values;
    for (int i = 0; i < n; ++i) values.push_back(noise(rng) + 0.3 * std::sin(i / 500.0));
    TSampleRecord s = Series(values);
    // Equal extremes far apart: the first of them gives the index.
    if (n > 10) {
      // Values is edited through Mutable(), the one write access to the samples used here.
      TSampleVector& v = s.Values.Mutable();
      // Maximum 40 at 0-based n/3 and at the last sample, minimum 10 at 0 and at n/2; the expected
      // 1-based indexes are n/3 + 1 and 1.
      v[static_cast<std::size_t>(n / 3)] = v[static_cast<std::size_t>(n - 1)] = 40.0f;
      v[static_cast<std::size_t>(n / 2)] = v[0] = 10.0f;
    }
    WindowStatistics(s, 1, n);
    // Limits 24.9 and 25.1 lie just around the noise mean of 25.
    const TOracle o = Oracle(s.Values, 24.9, 25.1);
    const TStatisticsRecord& r = s.Statistics();
    SCOPED_TRACE(n);
    if (n > 10) {
      EXPECT_EQ(r.MaximumIndex, n / 3 + 1);
      EXPECT_EQ(r.MinimumIndex, 1);
    }
    // The bound is 1e-12 of the expected magnitude, a thousand times tighter than
    // ExpectSignificant.
    const auto near = [](double actual, long double expected, const char* what) {
      EXPECT_LE(std::fabs(actual - expected), 1e-12L * std::fabs(expected)) << what;
    };
    near(r.Mean, o.Mean, "mean");
    near(r.Variance, o.Variance, "variance");
    if (n > 2) near(r.Slope, o.Slope, "slope");
    near(r.Intercept, o.Intercept, "intercept");
    near(r.WindowedMean, o.Windowed, "windowed mean");
  }
}

// Whole-series statistics deferred by a rebuild read as computing them at once gave, also after new
// limits (whose counts belong to the next computation); a computation of a range drops them unread.
TEST(ComputeStatistics, DeferredWholeSeriesStatisticsReadAsComputedAtOnce) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(20.0, 0.7);
  std::vector<double> values;
  for (int i = 0; i < 5000; ++i) values.push_back(noise(rng));
  // Both records hold the same samples: eager computes at once, while deferred only marks the
  // computation pending.
  TSampleRecord eager = Series(values), deferred = Series(values);
  // Both take new limits after the computation is requested; the test expects their counts and
  // limit fields to agree all the same.
  eager.SetStatisticsLimits(19.5, 20.5);
  WholeSeriesStatistics(eager);
  eager.SetStatisticsLimits(19.0, 21.0);
  deferred.SetStatisticsLimits(19.5, 20.5);
  deferred.DeferWholeSeriesStatistics();
  deferred.SetStatisticsLimits(19.0, 21.0);
  // Still pending after the limit change: nothing so far has read the statistics.
  EXPECT_TRUE(deferred.WholeSeriesStatisticsPending());
  const TStatisticsRecord& a = eager.Statistics();
  // Reading Statistics() is what runs the pending computation, so the flag is clear afterwards.
  const TStatisticsRecord& b = deferred.Statistics();
  EXPECT_FALSE(deferred.WholeSeriesStatisticsPending());
  // At least one sample must fall below the lower limit, or the equal counts below would prove
  // nothing.
  EXPECT_GT(b.CountBelow, 0);
  EXPECT_EQ(std::tie(a.Count, a.MaximumIndex, a.MinimumIndex, a.CountBelow, a.CountAbove, a.ErrorText),
            std::tie(b.Count, b.MaximumIndex, b.MinimumIndex, b.CountBelow, b.CountAbove, b.ErrorText));
  const double fields[][2] = {{a.Maximum, b.Maximum},     {a.Minimum, b.Minimum},   {a.Range, b.Range},
                              {a.LowerLimit, b.LowerLimit}, {a.UpperLimit, b.UpperLimit}, {a.Total, b.Total},
                              {a.Mean, b.Mean},           {a.Variance, b.Variance}, {a.Slope, b.Slope},
                              {a.Intercept, b.Intercept}, {a.RSquared, b.RSquared}, {a.WindowedMean, b.WindowedMean}};
  for (const auto& f : fields) EXPECT_EQ(f[0], f[1]);  // the same computation: to the bit

  // A window computation requested after a deferral replaces it: 10..20 holds 11 samples, and the
  // limits set earlier are kept.
  deferred.DeferWholeSeriesStatistics();
  WindowStatistics(deferred, 10, 20);
  EXPECT_FALSE(deferred.WholeSeriesStatisticsPending());
  EXPECT_EQ(deferred.Statistics().Count, 11);
  EXPECT_EQ(deferred.Statistics().LowerLimit, 19.0);
}

TEST(SummaryWindowIndexes, ClampsToTheSeries) {
  // Five samples at 100 + 0, 1, 2, 3 and 4 minutes.
  const TSampleRecord s = Series({1, 2, 3, 4, 5}, 100.0, 60);
  struct Case { double from, to; int first, last; };
  // A window wholly outside the series clamps to its nearest end sample; a start after the end
  // gives first > last, which window statistics treat as empty.
  const Case cases[] = {
      {100.0, 100.0 + 4 * kMinute, 1, 5},          // the whole series
      {100.0 + kMinute, 100.0 + 3 * kMinute, 2, 4},
      {90.0, 95.0, 1, 1},                          // wholly before: the first sample alone
      {200.0, 300.0, 5, 5},                        // wholly after: the last sample alone
      {100.0 + 3 * kMinute, 100.0 + kMinute, 4, 2},  // start after end: nothing examined
  };
  for (const Case& c : cases) {
    const auto [first, last] = SummaryWindowIndexes(s, c.from, c.to);
    EXPECT_EQ(first, c.first) << c.from;
    EXPECT_EQ(last, c.last) << c.to;
  }
}

// Add rebuilds a data set's series from its logger data before handing it to the context's list;
// the context writes to a recording console so tests can read its output and boxes.
class RunStatistics : public ::testing::Test {
 protected:
  // enabled defaults to true; some tests add one logger with it false.
  void Add(const std::string& path, const TLoggerData& data, bool enabled = true) {
    auto e = std::make_unique<TQVSDataSet>();
    e->LoggerData = data;
    e->Enabled = enabled;
    RebuildSeries(*e);
    ctx.DataFileList.AddEntry(path, std::move(e));
  }
  TRecordingConsole console;
  TQVSContext ctx{console};
};

TEST_F(RunStatistics, CrossLoggerSeriesStepsByTheShortestPeriodAndTakesNearestSamples) {
  const double t0 = 46000.0;
  // Periods of 1/1024 and 1/512 day are exact binary fractions, so the half-way times of the
  // slower logger are exact ties (with 60 s and 120 s they would miss by a rounding error).
  const double fast = 86400.0 / 1024, slow = 2 * fast;
  // Logger a has 11 samples 0..10 at 1/1024 day and logger b has 6 samples 100..150 at 1/512 day;
  // both end at t0 + 10/1024 day.
  std::vector<double> a, b;
  for (int i = 0; i <= 10; ++i) a.push_back(i);
  for (int i = 0; i <= 5; ++i) b.push_back(100 + 10 * i);
  Add("/a.kv", MakeLogger(1, t0, fast, a));
  Add("/b.kv", MakeLogger(2, t0, slow, b));
  ComputeRunExtents(ctx);
  BuildCrossLoggerSeries(ctx);
  const TQuantityResults& r = ctx.Results.Temperature;
  // The cross-logger series steps by the shorter of the two periods.
  EXPECT_EQ(r.MeanSeries.Series.SamplePeriod, 1.0 / 1024);
  EXPECT_EQ(r.MeanSeries.Series.StartTime, t0);
  // Steps 0..9 (t < the earliest end at step 10). At odd steps the slow logger sits half-way
  // between two samples and the even index wins: step 1 -> index 0, 3 -> 2, 5 -> 2, 7 -> 4, 9 -> 4.
  ASSERT_EQ(r.MeanSeries.Series.Count(), 10);
  const int nearest[10] = {0, 0, 1, 2, 2, 2, 3, 4, 4, 4};
  for (int k = 0; k < 10; ++k) {
    const double other = 100 + 10 * nearest[k];
    // For example, step 4 pairs 4 with b's index 2, which is 120: mean 62, spread 116, variance 2
    // * 58 * 58 = 6728. The spread is other - k because b's values always exceed a's.
    const double mean = (k + other) / 2;
    EXPECT_FLOAT_EQ(r.MeanSeries.Series[k], mean) << k;
    EXPECT_FLOAT_EQ(r.SpreadSeries.Series[k], other - k) << k;
    const double var = 2 * (k - mean) * (k - mean);  // divisor n - 1 = 1
    EXPECT_FLOAT_EQ(r.VarianceSeries.Series[k], var) << k;
    EXPECT_FLOAT_EQ(r.SDSeries.Series[k], std::sqrt(var)) << k;
  }
}

TEST_F(RunStatistics, OneLoggerGivesItsOwnValuesAndNoSpread) {
  // Four samples at 60 s; the last sample time is the earliest end, so only three steps precede
  // it.
  Add("/a.kv", MakeLogger(1, 46000.0, 60, {5, 6, 7, 8}));
  ComputeRunExtents(ctx);
  BuildCrossLoggerSeries(ctx);
  const TQuantityResults& r = ctx.Results.Temperature;
  ASSERT_EQ(r.MeanSeries.Series.Count(), 3);  // the step at the last sample time is not < end
  for (int k = 0; k < 3; ++k) {
    // With one logger the mean is its own value, and its variance and spread are zero.
    EXPECT_EQ(r.MeanSeries.Series[k], 5 + k);
    EXPECT_EQ(r.VarianceSeries.Series[k], 0);
    EXPECT_EQ(r.SpreadSeries.Series[k], 0);
  }
}

TEST_F(RunStatistics, LoggersThatDoNotOverlapGiveEmptySeries) {
  Add("/a.kv", MakeLogger(1, 46000.0, 60, {1, 2, 3}));
  // b starts a whole day after a, which spans only 2 minutes, so the latest start lies after the
  // earliest end.
  Add("/b.kv", MakeLogger(2, 46001.0, 60, {1, 2, 3}));
  ctx.Options.ReportKind = rkTemperature;
  ComputeRunExtents(ctx);
  BuildCrossLoggerSeries(ctx);
  EXPECT_EQ(ctx.Results.Temperature.MeanSeries.Series.Count(), 0);
  EXPECT_EQ(ctx.Results.Temperature.VarianceSeries.Series.Count(), 0);
  // Exactly one processing note explains the empty series.
  ASSERT_EQ(ctx.Results.ProcessingNotes.size(), 1u);
  EXPECT_EQ(ctx.Results.ProcessingNotes[0],
            "The temperature loggers do not overlap in time (the latest start, Wed 10 Dec 2025 00:00:00, is not "
            "before the earliest end, Tue 9 Dec 2025 00:02:00), so the series across the loggers (mean, spread, "
            "variance, standard deviation) are empty");
  // Their window statistics examine no sample (the window rule would give two samples of zeros).
  ComputeSummaryWindows(ctx);
  ComputeSeriesWindowStatistics(ctx);
  const TWindowedSeries& mean = ctx.Results.Temperature.MeanSeries;
  // The window is recorded as first 1, last 0, which is empty.
  EXPECT_EQ(mean.First, 1);
  EXPECT_EQ(mean.Last, 0);
  EXPECT_EQ(mean.Series.Statistics().Count, 0);
  EXPECT_EQ(ctx.Results.Temperature.SpreadSeries.Series.Statistics().Count, 0);
}

TEST_F(RunStatistics, AZeroSamplePeriodNeverLoopsAndSaysWhy) {
  // A period of zero must end the build with an empty series and a note rather than stepping for
  // ever.
  Add("/a.kv", MakeLogger(1, 46000.0, 0, {1, 2, 3}));
  ComputeRunExtents(ctx);
  BuildCrossLoggerSeries(ctx);
  EXPECT_EQ(ctx.Results.Temperature.MeanSeries.Series.Count(), 0);
  ASSERT_EQ(ctx.Results.ProcessingNotes.size(), 1u);
  EXPECT_NE(ctx.Results.ProcessingNotes[0].find("no usable sample period"), std::string::npos);
}

// A period so small that adding it to a date-time changes nothing (t + P == t) would loop for ever
// and grow the series without bound; it is refused like a period of zero, and the error series
// never steps by it either.
TEST_F(RunStatistics, APeriodTooSmallToAdvanceTheTimeIsRefusedLikeZero) {
  const test::TBlockingWatchdog watchdog;
  // Given in seconds, like the 60 passed elsewhere, so the logger's period is 1e-13 day.
  const double tiny = 1e-13 * 86400.0;  // seconds: 1e-13 day, far below a date-time's resolution
  const std::vector<double> values(100, 20.0);
  Add("/a.kv", MakeLogger(1, 46000.0, tiny, values));
  Add("/b.kv", MakeLogger(2, 46000.0, tiny, values));
  ComputeRunExtents(ctx);
  // The extents still overlap, so the empty series must come from the period check, not from an
  // empty overlap.
  ASSERT_GT(ctx.Results.Temperature.Extents.EarliestEnd, ctx.Results.Temperature.Extents.LatestStart);
  BuildCrossLoggerSeries(ctx);
  EXPECT_EQ(ctx.Results.Temperature.MeanSeries.Series.Count(), 0);
  ASSERT_EQ(ctx.Results.ProcessingNotes.size(), 1u);
  EXPECT_NE(ctx.Results.ProcessingNotes[0].find("The temperature loggers have no usable sample period"),
            std::string::npos);

  ctx.Options.ReportKind = rkTemperature;
  ctx.Options.TemperatureReference.Source = rdsConstant;
  // The mean series is set by hand with the same tiny period, already in days, to test the error
  // build apart from the cross-logger build.
  TSampleRecord& mean = ctx.Results.Temperature.MeanSeries.Series;
  mean.StartTime = 46000.0;
  mean.SamplePeriod = 1e-13;
  mean.Values.assign(100, 20.0f);
  TReferenceRecord& ref = ctx.Results.Temperature.Reference;
  // Three reference samples a minute apart cover from one minute before the mean's start to one
  // minute after.
  ref.Series.StartTime = 46000.0 - kMinute;
  ref.Series.SamplePeriod = kMinute;
  ref.Series.Values.assign(3, 19.0f);
  BuildErrorSeries(ctx);
  EXPECT_EQ(ctx.Results.Temperature.ErrorSeries.Series.Count(), 0);
  EXPECT_TRUE(ctx.Halted);  // the empty error series of a reported quantity stops the run
}

// The straightforward form of the cross-logger build: gather each step's samples into a scratch
// series and take its window statistics. The optimised build must give the same numbers (the
// mean and range exactly, the spread statistics to single precision).
TEST_F(RunStatistics, CrossLoggerSeriesEqualsGatheringEachStep) {
  std::mt19937 rng(7);
  // Six periods in seconds, assigned in turn; logger i takes periods[i % 6].
  const double periods[] = {30, 60, 60, 120, 300, 45};
  for (int i = 0; i < 12; ++i) {
    std::vector<double> t, h;
    const int n = 200 + static_cast<int>(rng() % 300);
    std::normal_distribution<double> noise(20.0 + i * 0.1, 0.3);
    for (int k = 0; k < n; ++k) {
      t.push_back(noise(rng));
      h.push_back(50 + noise(rng));
    }
    Add("/l" + std::to_string(i) + ".kv",
        MakeLogger(i, 46000.0 + (rng() % 600) / 86400.0, periods[i % 6], t, i % 3 ? h : std::vector<double>{}),
        i != 5);
  }
  ComputeRunExtents(ctx);
  BuildCrossLoggerSeries(ctx);
  for (bool temperature : {true, false}) {
    const TQuantityResults& r = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
    const double P = r.Extents.ShortestPeriod;
    std::size_t k = 0;
    // The reference form: start at the latest start and step by the shortest period while before
    // the earliest end, taking from each used logger the sample IndexOfTime gives and skipping
    // indexes outside its series.
    for (double t = r.Extents.LatestStart; t < r.Extents.EarliestEnd; t += P, ++k) {
      TSampleRecord scratch;
      for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
        TQVSDataSet& e = ctx.DataFileList.Entry(i);
        if (!(temperature ? e.UsesTemperature() : e.UsesHumidity())) continue;
        const TSampleRecord& s = temperature ? e.TemperatureSeries : e.HumiditySeries;
        const int j = s.IndexOfTime(t);
        if (j >= 0 && j < s.Count()) scratch.Add(s[j]);
      }
      WindowStatistics(scratch, 1, scratch.Count());
      ASSERT_LT(k, static_cast<std::size_t>(r.MeanSeries.Series.Count()));
      // The mean is compared exactly and the variance and SD within float tolerance, as the
      // comment above the test requires.
      EXPECT_EQ(r.MeanSeries.Series.Values[k], static_cast<float>(scratch.Statistics().Mean));
      EXPECT_FLOAT_EQ(r.VarianceSeries.Series.Values[k], static_cast<float>(scratch.Statistics().Variance));
      EXPECT_FLOAT_EQ(r.SDSeries.Series.Values[k], static_cast<float>(scratch.Statistics().StandardDeviation));
      EXPECT_EQ(r.SpreadSeries.Series.Values[k], static_cast<float>(scratch.Statistics().Range));
    }
    // Same number of steps, and more than 100 of them, so the per-step loop did real work.
    EXPECT_EQ(k, static_cast<std::size_t>(r.MeanSeries.Series.Count()));
    EXPECT_GT(k, 100u);
  }
}

TEST_F(RunStatistics, WindowsPooledStatisticsExtremesAndPlotRange) {
  const double t0 = 46000.0;
  // Logger a covers t0 to t0 + 5 minutes and logger b t0 + 2 to t0 + 5 minutes, so their overlap
  // is 2..5 minutes.
  Add("/a.kv", MakeLogger(1, t0, 60, {1, 2, 3, 4, 5, 6}));
  Add("/b.kv", MakeLogger(2, t0 + 2 * kMinute, 60, {10, 20, 30, 40}));
  ctx.Options.SummaryUpperTemperatureLimit = 25;
  ctx.Options.SummaryLowerTemperatureLimit = 2.5;
  ComputeRunExtents(ctx);
  const TQuantityExtents& x = ctx.Results.Temperature.Extents;
  EXPECT_EQ(x.LatestStart, t0 + 2 * kMinute);
  EXPECT_NEAR(x.EarliestEnd, t0 + 5 * kMinute, 1e-12);
  ComputeSummaryWindows(ctx);
  ASSERT_TRUE(ComputeLoggerStatistics(ctx));
  TQVSDataSet& a = ctx.DataFileList.Entry(0);
  TQVSDataSet& b = ctx.DataFileList.Entry(1);
  // The overlap is a's samples 3..6 and all of b's 1..4; a's mean is (3 + 4 + 5 + 6) / 4 = 4.5.
  EXPECT_EQ(a.TemperatureFirst, 3);
  EXPECT_EQ(a.TemperatureLast, 6);
  EXPECT_EQ(b.TemperatureFirst, 1);
  EXPECT_EQ(b.TemperatureLast, 4);
  EXPECT_DOUBLE_EQ(a.TemperatureSeries.Statistics().Mean, 4.5);
  EXPECT_EQ(a.TemperatureSeries.Statistics().CountBelow, 0);
  // Against 2.5..25 none of a's window falls below, while b's 30 and 40 lie above.
  EXPECT_EQ(b.TemperatureSeries.Statistics().CountAbove, 2);
  ComputeStatisticExtremes(ctx);
  // The maxima per logger are 6 and 40 and the minima 3 and 10, which gives the highest and lowest
  // of each.
  EXPECT_EQ(ctx.Results.Temperature.Extremes.HighestMaximum, 40);
  EXPECT_EQ(ctx.Results.Temperature.Extremes.LowestMaximum, 6);
  EXPECT_EQ(ctx.Results.Temperature.Extremes.HighestMinimum, 10);
  EXPECT_EQ(ctx.Results.Temperature.Extremes.LowestMinimum, 3);
  ComputePooledStatistics(ctx);
  const TSampleRecord& pooled = ctx.Results.Temperature.Pooled;
  EXPECT_EQ(pooled.Count(), 0);  // read in place, not copied
  EXPECT_EQ(pooled.Statistics().Count, 8);
  // The pooled eight samples sum to 118, a mean of 14.75.
  EXPECT_DOUBLE_EQ(pooled.Statistics().Mean, (3 + 4 + 5 + 6 + 10 + 20 + 30 + 40) / 8.0);
  EXPECT_EQ(pooled.Statistics().CountAbove, 2);
  EXPECT_EQ(pooled.Statistics().CountBelow, 0);
  ComputePlotRange(ctx);
  // The plot range is the overlap itself.
  EXPECT_NEAR(ctx.Results.Temperature.PlotStart, t0 + 2 * kMinute, 1e-12);
  EXPECT_NEAR(ctx.Results.Temperature.PlotEnd, t0 + 5 * kMinute, 1e-12);
}

// The pooled statistics read the loggers' windows where they are; they are those of the windows
// copied end to end into one series: counts, extremes and their indexes exactly, sums within 1e-12.
TEST_F(RunStatistics, PooledStatisticsAreThoseOfTheWindowsLaidEndToEnd) {
  std::mt19937 rng(5);
  for (int i = 0; i < 9; ++i) {
    std::normal_distribution<double> noise(20.0 + 0.2 * i, 0.5);
    std::vector<double> t;
    for (int k = 0, n = 3000 + 400 * i; k < n; ++k) t.push_back(noise(rng));
    // Nine loggers of 3000 + 400i samples, each starting i minutes later; logger 4 is disabled and
    // must be left out of the pool.
    Add("/p" + std::to_string(i) + ".kv", MakeLogger(i, 46000.0 + i * kMinute, 60, t), i != 4);
  }
  ctx.Options.SummaryUpperTemperatureLimit = 21.0;
  ctx.Options.SummaryLowerTemperatureLimit = 19.5;
  ComputeRunExtents(ctx);
  ComputeSummaryWindows(ctx);
  ComputePooledStatistics(ctx);
  TSampleRecord copy;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    const TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (!e.UsesTemperature()) continue;
    // Windows count from 1 while the series index counts from 0, hence k - 1.
    for (int k = e.TemperatureFirst; k <= e.TemperatureLast; ++k) copy.Add(e.TemperatureSeries[k - 1]);
  }
  copy.EditStatistics().UpperLimit = 21.0;
  copy.EditStatistics().LowerLimit = 19.5;
  WindowStatistics(copy, 1, copy.Count());
  const TStatisticsRecord& p = ctx.Results.Temperature.Pooled.Statistics();
  const TStatisticsRecord& c = copy.Statistics();
  // More than 20000 samples pooled, so the sums are long enough to matter.
  EXPECT_GT(c.Count, 20000);
  EXPECT_EQ(p.Count, c.Count);
  EXPECT_EQ(p.Maximum, c.Maximum);
  // Extreme indexes must match those of the concatenated copy, counted across the windows laid end
  // to end.
  EXPECT_EQ(p.MaximumIndex, c.MaximumIndex);
  EXPECT_EQ(p.Minimum, c.Minimum);
  EXPECT_EQ(p.MinimumIndex, c.MinimumIndex);
  EXPECT_EQ(p.CountAbove, c.CountAbove);
  EXPECT_EQ(p.CountBelow, c.CountBelow);
  for (const auto& [a, b] : {std::pair{p.Total, c.Total}, {p.Mean, c.Mean}, {p.Variance, c.Variance},
                             {p.Slope, c.Slope}, {p.Intercept, c.Intercept}, {p.RSquared, c.RSquared},
                             {p.WindowedMean, c.WindowedMean}})
    EXPECT_LE(std::fabs(a - b), 1e-12 * std::fabs(b)) << a << " vs " << b;
}

TEST_F(RunStatistics, ASummaryWindowBeforeALoggerExaminesItsFirstSample) {
  // The window at 45990..45991 lies wholly before the logger's first sample at 46000.
  Add("/a.kv", MakeLogger(1, 46000.0, 60, {7, 8, 9}));
  ComputeRunExtents(ctx);
  ctx.Options.SummaryEntireLoggerRecord = false;
  ctx.Options.SetSummaryStart(45990.0);
  ctx.Options.SetSummaryEnd(45991.0);
  ComputeSummaryWindows(ctx);
  ASSERT_TRUE(ComputeLoggerStatistics(ctx));
  // The window clamps to the first sample alone, so the mean is that sample, 7.
  EXPECT_EQ(ctx.DataFileList.Entry(0).TemperatureFirst, 1);
  EXPECT_EQ(ctx.DataFileList.Entry(0).TemperatureLast, 1);
  EXPECT_EQ(ctx.DataFileList.Entry(0).TemperatureSeries.Statistics().Mean, 7);
}

TEST_F(RunStatistics, ErrorSeriesIsMeanMinusReferenceAndZeroAgainstTheMean) {
  // Five samples at 60 s give four steps; with the mean as reference every error is zero.
  Add("/a.kv", MakeLogger(1, 46000.0, 60, {20, 21, 22, 23, 24}));
  ComputeRunExtents(ctx);
  BuildCrossLoggerSeries(ctx);
  ctx.Options.TemperatureReference.Source = rdsMean;
  TReferenceRecord& ref = ctx.Results.Temperature.Reference;
  ref.Series = ctx.Results.Temperature.MeanSeries.Series;
  BuildErrorSeries(ctx);
  const TSampleRecord& err = ctx.Results.Temperature.ErrorSeries.Series;
  ASSERT_EQ(err.Count(), 4);
  for (int k = 0; k < err.Count(); ++k) EXPECT_EQ(err[k], 0.0);

  // A constant reference 1 degree below: every error is +1 against the mean.
  ctx.Options.TemperatureReference.Source = rdsConstant;
  // A constant reference of 19 from two minutes before the start over ten samples covers all four
  // steps, so error k is the mean 20 + k less 19.
  ref.Series.Values.assign(10, 19.0f);
  ref.Series.StartTime = 46000.0 - 2 * kMinute;
  BuildErrorSeries(ctx);
  ASSERT_EQ(err.Count(), 4);
  for (int k = 0; k < err.Count(); ++k) EXPECT_FLOAT_EQ(err[k], 20 + k - 19) << k;
  // A reference that covers the data must not stop the run.
  EXPECT_FALSE(ctx.Halted);
}

TEST_F(RunStatistics, AReferenceThatDoesNotOverlapStopsTheRun) {
  Add("/a.kv", MakeLogger(1, 46000.0, 60, {20, 21, 22, 23, 24}));
  ctx.Options.ReportKind = rkTemperature;
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ComputeRunExtents(ctx);
  BuildCrossLoggerSeries(ctx);
  TReferenceRecord& ref = ctx.Results.Temperature.Reference;
  ref.Series.Values.assign(3, 19.0f);
  // The reference starts ten days after the logger data, so the two do not overlap.
  ref.Series.StartTime = 46010.0;
  ref.Series.SamplePeriod = kMinute;
  BuildErrorSeries(ctx);
  EXPECT_TRUE(ctx.Halted);
  ASSERT_FALSE(console.Boxes.empty());
  // The temperature box carries its own help context; the humidity case below expects a different
  // one.
  EXPECT_EQ(console.Boxes.back().HelpContext, 1335);
  EXPECT_TRUE(console.HasOutput(
      "Error: The data from the reference source does not overlap the logger temperature data.  Unable to "
      "produce error record."));
  ASSERT_GE(console.Output.size(), 2u);
  // The last two output lines give the logger data and the reference, in that order, after the
  // error text.
  EXPECT_EQ(console.Output[console.Output.size() - 2].rfind("  Logger data: ", 0), 0u);
  EXPECT_EQ(console.Output.back().rfind("  Reference: ", 0), 0u);

  // The humidity counterpart has its own text and help context.
  TRecordingConsole humidityConsole;
  TQVSContext humidity{humidityConsole};
  humidity.Options.ReportKind = rkHumidity;
  humidity.Options.HumidityReference.Source = rdsConstant;
  auto h = std::make_unique<TQVSDataSet>();
  // No temperature values, only humidity, so only the humidity quantity is used.
  h->LoggerData = MakeLogger(1, 46000.0, 60, {}, {50, 51, 52, 53, 54});
  RebuildSeries(*h);
  humidity.DataFileList.AddEntry("/h.kv", std::move(h));
  ComputeRunExtents(humidity);
  BuildCrossLoggerSeries(humidity);
  TReferenceRecord& href = humidity.Results.Humidity.Reference;
  href.Series.Values.assign(3, 49.0f);
  href.Series.StartTime = 46010.0;
  href.Series.SamplePeriod = kMinute;
  BuildErrorSeries(humidity);
  EXPECT_TRUE(humidity.Halted);
  ASSERT_FALSE(humidityConsole.Boxes.empty());
  EXPECT_EQ(humidityConsole.Boxes.back().HelpContext, 1334);
  EXPECT_TRUE(humidityConsole.HasOutput(
      "Error: The data from the reference source does not overlap the logger humidity data.  Unable to produce "
      "error record."));

  // With temperature not reported the empty error series is silent.
  TRecordingConsole quiet;
  TQVSContext other{quiet};
  // Temperature is not reported here and no cross-logger series is built, so its empty error
  // series must not halt the run.
  other.Options.ReportKind = rkHumidity;
  other.Options.TemperatureReference.Source = rdsConstant;
  auto e = std::make_unique<TQVSDataSet>();
  e->LoggerData = MakeLogger(1, 46000.0, 60, {1, 2, 3});
  RebuildSeries(*e);
  other.DataFileList.AddEntry("/a.kv", std::move(e));
  BuildErrorSeries(other);
  EXPECT_FALSE(other.Halted);
}

TEST_F(RunStatistics, ResetSummaryIntervalTakesTheDataBounds) {
  // Start: the earlier of the two latest starts (the humidity one alone without temperature); end:
  // the later of the two earliest ends. Each quantity comes first in turn.
  struct Case {
    const char* Scenario;
    // Each logger starts at its own time, and the cases swap which quantity comes first.
    double TemperatureStart, HumidityStart;  // 0: no logger of that quantity
    double Start, End;
  } cases[] = {
      {"temperature first", 46000.0, 46000.5, 46000.0, 46000.5 + 3 * kMinute},
      {"humidity first", 46000.5, 46000.0, 46000.0, 46000.5 + 2 * kMinute},
      {"humidity only", 0, 46000.25, 46000.25, 46000.25 + 3 * kMinute},
      {"temperature only", 46000.75, 0, 46000.75, 46000.75 + 2 * kMinute},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scenario);
    // Entries and summary bounds are cleared so each case starts from nothing.
    ctx.DataFileList.ClearEntries();
    ctx.Options.SetSummaryStart(0);
    ctx.Options.SetSummaryEnd(0);
    if (c.TemperatureStart > 0) Add("/t.kv", MakeLogger(1, c.TemperatureStart, 60, {1, 2, 3}));
    if (c.HumidityStart > 0) Add("/h.kv", MakeLogger(2, c.HumidityStart, 60, {}, {40, 41, 42, 43}));
    ComputeRunExtents(ctx);
    ResetSummaryInterval(ctx);
    EXPECT_NEAR(ctx.Options.SummaryStartDateTime(), c.Start, 1e-9);
    EXPECT_NEAR(ctx.Options.SummaryEndDateTime(), c.End, 1e-9);
  }
}

// The "Mean of loggers" and "Reference" rows count their time below and above the summary limits
// of their quantity (not whatever limits their records last held).
TEST_F(RunStatistics, TheMeanAndTheReferenceAreCountedAgainstTheSummaryLimits) {
  for (const bool temperature : {true, false}) {
    SCOPED_TRACE(temperature ? "temperature" : "humidity");
    ctx.DataFileList.ClearEntries();
    // Two loggers of constant 20 and 22, so the mean series is 21 throughout.
    const std::vector<double> a(10, 20.0), b(10, 22.0);
    Add("/a.kv", temperature ? MakeLogger(1, 46000.0, 60, a) : MakeLogger(1, 46000.0, 60, {}, a));
    Add("/b.kv", temperature ? MakeLogger(2, 46000.0, 60, b) : MakeLogger(2, 46000.0, 60, {}, b));
    // Options are reset in each pass so the limits of the other quantity cannot carry over.
    ctx.Options = TProjectOptions{};
    ctx.Options.ReportKind = temperature ? rkTemperature : rkHumidity;
    (temperature ? ctx.Options.TemperatureReference : ctx.Options.HumidityReference).Source = rdsConstant;
    double& upper = temperature ? ctx.Options.SummaryUpperTemperatureLimit : ctx.Options.SummaryUpperHumidityLimit;
    double& lower = temperature ? ctx.Options.SummaryLowerTemperatureLimit : ctx.Options.SummaryLowerHumidityLimit;
    TQuantityResults& q = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
    ComputeRunExtents(ctx);
    BuildCrossLoggerSeries(ctx);
    // A constant reference of 19 over the loggers' ten minutes.
    q.Reference.Series.Clear();
    q.Reference.Series.StartTime = 46000.0;
    q.Reference.Series.SamplePeriod = kMinute;
    q.Reference.Series.Values.assign(10, 19.0f);
    const auto compute = [&] {
      ComputeSummaryWindows(ctx);
      ComputeReferenceStatistics(ctx);
      ComputeSeriesWindowStatistics(ctx);
    };
    upper = 25;
    lower = 15;
    // Against 15..25 the mean of 21 and the reference of 19 are both inside.
    compute();
    EXPECT_EQ(q.MeanSeries.Series.Statistics().CountAbove, 0);  // the mean, 21, is inside
    EXPECT_EQ(q.MeanSeries.Series.Statistics().CountBelow, 0);
    EXPECT_EQ(q.Reference.Series.Statistics().CountBelow, 0);
    upper = 20.5;
    lower = 19.5;
    // Against 19.5..20.5 every step of the mean, 21, lies above and every reference sample, 19,
    // lies below.
    compute();
    EXPECT_EQ(q.MeanSeries.Series.Statistics().CountAbove, q.MeanSeries.Series.Statistics().Count);
    EXPECT_GT(q.MeanSeries.Series.Statistics().Count, 0);
    EXPECT_EQ(q.Reference.Series.Statistics().CountBelow, q.Reference.Series.Statistics().Count);
    EXPECT_GT(q.Reference.Series.Statistics().Count, 0);
    // The reference record takes the summary lower limit of its quantity.
    EXPECT_EQ(q.Reference.Series.Statistics().LowerLimit, 19.5);
  }
}

}  // namespace
}  // namespace qvs
