#include "core/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/Format.h"
#include "core/Processing.h"
#include "core/TextForms.h"

namespace qvs {

namespace detail {

std::string StatisticsFailureText(const std::string& message) {
  try {
    return Format("Exception %s at %8.8p", {message, reinterpret_cast<const void*>(&StatisticsFailureText)});
  } catch (...) {
    return "Exception " + message;
  }
}

std::string NotANumberMessage(std::int64_t index) {
  return "Invalid floating point operation (sample " + std::to_string(index) + " is not a number)";
}

namespace {

// Two doubles side by side (GCC and Clang vector extensions, one SSE register). The sums below run
// in two of them, four lanes that need not wait for each other, added pairwise at the end.
using TPair = double __attribute__((vector_size(16)));
using TPairMask = long long __attribute__((vector_size(16)));
using TFloatQuad = float __attribute__((vector_size(16)));
constexpr int kLanes = 4;

struct TLanes {
  TPair Low, High;  // lanes 0, 1 and 2, 3
};

inline double Total(const TLanes& l) {
  const TPair t = l.Low + l.High;
  return t[0] + t[1];
}
inline long long Total(TPairMask a, TPairMask b) {
  const TPairMask t = a + b;
  return t[0] + t[1];
}
inline TPair Splat(double v) { return TPair{v, v}; }

// Four values as two pairs of doubles.
template <class T>
inline void LoadQuad(const T* p, TPair& low, TPair& high) {
  if constexpr (std::is_same_v<T, float>) {
    TFloatQuad f;
    std::memcpy(&f, p, sizeof f);
    low = __builtin_convertvector(__builtin_shufflevector(f, f, 0, 1), TPair);
    high = __builtin_convertvector(__builtin_shufflevector(f, f, 2, 3), TPair);
  } else {
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + 2, sizeof high);
  }
}

// The extremes are followed per block of values; the first index of an extreme is then looked up
// in the first block that reached it.
constexpr std::int64_t kExtremesBlock = 1024;

template <class T>
double ValueAt(const TSegment<T>& segment, std::int64_t k) {
  return segment.Values ? static_cast<double>(segment.Values[k]) : 0.0;
}

// Where an extreme was first reached: the block of a segment, or one index of a run of zeros.
struct TExtremeBlock {
  std::size_t Segment = 0;
  std::int64_t From = 0, To = 0;  // offsets in the segment
};

// The first pass when a value is not a number: value by value up to that value, as far as the
// statistics had got when it was met, and the failure.
template <class T>
void NotANumberFailure(std::span<const TSegment<T>> segments, std::int64_t first, TStatisticsRecord& s) {
  std::int64_t i = first;
  for (const TSegment<T>& segment : segments) {
    for (std::int64_t k = 0; k < segment.Count; ++k, ++i) {
      const double v = ValueAt(segment, k);
      if (!std::isfinite(v)) {
        s.ErrorText = StatisticsFailureText(NotANumberMessage(i));
        return;
      }
      ++s.Count;
      if (i == first) {
        s.Maximum = s.Minimum = v;
        s.MaximumIndex = s.MinimumIndex = static_cast<std::int32_t>(i);
      } else if (v > s.Maximum) {
        s.Maximum = v;
        s.MaximumIndex = static_cast<std::int32_t>(i);
      } else if (v < s.Minimum) {
        s.Minimum = v;
        s.MinimumIndex = static_cast<std::int32_t>(i);
      }
      if (v > s.UpperLimit) ++s.CountAbove;
      if (v < s.LowerLimit) ++s.CountBelow;
    }
  }
}

// The index (from the first value) and the value of the first value equal to the extreme.
template <class T>
std::pair<std::int64_t, double> FirstEqual(std::span<const TSegment<T>> segments, const TExtremeBlock& at,
                                           double extreme) {
  std::int64_t offset = 0;
  for (std::size_t k = 0; k < at.Segment; ++k) offset += segments[k].Count;
  const TSegment<T>& segment = segments[at.Segment];
  for (std::int64_t k = at.From; k < at.To; ++k)
    if (ValueAt(segment, k) == extreme) return {offset + k, ValueAt(segment, k)};
  return {offset + at.From, extreme};  // not reached: the block holds the extreme
}

// The first pass over v[from .. to): sums, limit counts (a set mask counts -1), and the block's
// extremes.
template <class T>
void FirstPassBlock(const T* v, std::int64_t from, std::int64_t to, double lower, double upper, TLanes& sums,
                    TPairMask (&above)[2], TPairMask (&below)[2], double& high, double& low) {
  TPair highs[2] = {Splat(-HUGE_VAL), Splat(-HUGE_VAL)}, lows[2] = {Splat(HUGE_VAL), Splat(HUGE_VAL)};
  const TPair up = Splat(upper), down = Splat(lower);
  std::int64_t i = from;
  for (; i + kLanes <= to; i += kLanes) {
    TPair x[2];
    LoadQuad(v + i, x[0], x[1]);
    sums.Low += x[0];
    sums.High += x[1];
    for (int h = 0; h < 2; ++h) {
      highs[h] = x[h] > highs[h] ? x[h] : highs[h];
      lows[h] = x[h] < lows[h] ? x[h] : lows[h];
      above[h] += x[h] > up;
      below[h] += x[h] < down;
    }
  }
  for (; i < to; ++i) {
    const double x = static_cast<double>(v[i]);
    sums.Low[0] += x;
    highs[0][0] = x > highs[0][0] ? x : highs[0][0];
    lows[0][0] = x < lows[0][0] ? x : lows[0][0];
    above[0][0] -= x > upper ? 1 : 0;
    below[0][0] -= x < lower ? 1 : 0;
  }
  high = std::max(std::max(highs[0][0], highs[0][1]), std::max(highs[1][0], highs[1][1]));
  low = std::min(std::min(lows[0][0], lows[0][1]), std::min(lows[1][0], lows[1][1]));
}

// The sums of the second pass over one stretch of values v[0 .. m): the squared deviations d from
// the mean, their products with the abscissa x0, x0 + 1, ..., and, with the Hann weights, the
// sums of d cosines[j] and d sines[j] (the weight of the stretch's value j is
// 0.5 (1 - (ca cosines[j] - sa sines[j])) by the angle addition theorem; the caller applies ca, sa).
template <bool Weighted, class T>
void SecondPassStretch(const T* v, std::int64_t m, double mean, double x0, const double* cosines,
                       const double* sines, TLanes& squares, TLanes& products, TLanes& byCosine, TLanes& bySine) {
  const TPair mu = Splat(mean), step = Splat(kLanes);
  TPair x[2] = {TPair{x0, x0 + 1}, TPair{x0 + 2, x0 + 3}};
  std::int64_t i = 0;
  for (; i + kLanes <= m; i += kLanes) {
    TPair d[2];
    LoadQuad(v + i, d[0], d[1]);
    d[0] -= mu;
    d[1] -= mu;
    squares.Low += d[0] * d[0];
    squares.High += d[1] * d[1];
    products.Low += x[0] * d[0];
    products.High += x[1] * d[1];
    x[0] += step;
    x[1] += step;
    if constexpr (Weighted) {
      TPair c[2], sn[2];
      LoadQuad(cosines + i, c[0], c[1]);
      LoadQuad(sines + i, sn[0], sn[1]);
      byCosine.Low += d[0] * c[0];
      byCosine.High += d[1] * c[1];
      bySine.Low += d[0] * sn[0];
      bySine.High += d[1] * sn[1];
    }
  }
  for (; i < m; ++i) {
    const double d = static_cast<double>(v[i]) - mean;
    squares.Low[0] += d * d;
    products.Low[0] += (x0 + static_cast<double>(i)) * d;
    if constexpr (Weighted) {
      byCosine.Low[0] += d * cosines[i];
      bySine.Low[0] += d * sines[i];
    }
  }
}

template <class T>
void Statistics(std::span<const TSegment<T>> segments, std::int64_t first, TStatisticsRecord& s, bool weighted,
                bool fitted, bool spread) {
  const double lower = s.LowerLimit, upper = s.UpperLimit;
  s = TStatisticsRecord{};
  s.LowerLimit = lower;
  s.UpperLimit = upper;

  // First pass: total, extremes, limit counts.
  TLanes sums{};
  TPairMask above[2] = {}, below[2] = {};
  double highest = -HUGE_VAL, lowest = HUGE_VAL;
  TExtremeBlock highestAt, lowestAt;
  std::int64_t n = 0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const TSegment<T>& segment = segments[k];
    if (segment.Count <= 0) continue;
    n += segment.Count;
    if (!segment.Values) {
      if (0.0 > upper) above[0][0] -= segment.Count;
      if (0.0 < lower) below[0][0] -= segment.Count;
      if (0.0 > highest) highest = 0.0, highestAt = {k, 0, 1};
      if (0.0 < lowest) lowest = 0.0, lowestAt = {k, 0, 1};
      continue;
    }
    for (std::int64_t from = 0; from < segment.Count; from += kExtremesBlock) {
      const std::int64_t to = std::min(from + kExtremesBlock, segment.Count);
      double blockHigh, blockLow;
      FirstPassBlock(segment.Values, from, to, lower, upper, sums, above, below, blockHigh, blockLow);
      if (blockHigh > highest) highest = blockHigh, highestAt = {k, from, to};
      if (blockLow < lowest) lowest = blockLow, lowestAt = {k, from, to};
    }
  }
  if (n == 0) return;
  const double total = Total(sums);
  if (!std::isfinite(total)) {
    NotANumberFailure(segments, first, s);
    return;
  }
  const auto [highIndex, high] = FirstEqual(segments, highestAt, highest);
  const auto [lowIndex, low] = FirstEqual(segments, lowestAt, lowest);
  s.Count = static_cast<std::int32_t>(n);
  s.Total = total;
  s.Maximum = high;
  s.MaximumIndex = static_cast<std::int32_t>(first + highIndex);
  s.Minimum = low;
  s.MinimumIndex = static_cast<std::int32_t>(first + lowIndex);
  s.CountAbove = static_cast<std::int32_t>(-Total(above[0], above[1]));
  s.CountBelow = static_cast<std::int32_t>(-Total(below[0], below[1]));
  const double count = static_cast<double>(n);
  s.Mean = total / count;
  s.Range = s.Maximum - s.Minimum;
  if (!spread && !fitted && !weighted) return;

  // Second pass: squared deviations, their products with the abscissa about its mean, and the
  // Hann-weighted deviations. The weight of value k is 0.5 (1 - cos(step k)); cos(step k) comes from
  // the cosine and sine of the start of k's block (computed directly) and of k's place in the block
  // (a table), so a few hundred cosines serve tens of thousands of values.
  const double mean = s.Mean;
  const double centre = (count - 1.0) / 2.0;  // the abscissa's mean, from the first value
  const bool hann = weighted && n >= 2;
  const double step = 2.0 * M_PI / (count - 1.0);
  const std::int64_t block = hann ? std::clamp<std::int64_t>(std::llround(std::sqrt(count)), 16, 4096) : n;
  std::vector<double> cosines, sines;
  if (hann) {
    cosines.resize(static_cast<std::size_t>(block));
    sines.resize(static_cast<std::size_t>(block));
    for (std::int64_t j = 0; j < block; ++j) {
      cosines[static_cast<std::size_t>(j)] = std::cos(step * static_cast<double>(j));
      sines[static_cast<std::size_t>(j)] = std::sin(step * static_cast<double>(j));
    }
  }
  TLanes squares{}, products{};
  double hannSum = 0;  // the sum over the blocks of ca A - sa B, A and B the block's sums below
  std::int64_t offset = 0;
  std::vector<T> zeros;
  for (const TSegment<T>& segment : segments) {
    if (segment.Count <= 0) continue;
    if (!segment.Values && zeros.size() < static_cast<std::size_t>(std::min(segment.Count, block)))
      zeros.assign(static_cast<std::size_t>(std::min(segment.Count, block)), T(0));
    for (std::int64_t from = 0; from < segment.Count;) {
      const std::int64_t k = offset + from;  // from the first value
      const std::int64_t blockStart = k / block * block;
      const std::int64_t m = std::min(segment.Count - from, blockStart + block - k);
      const T* v = segment.Values ? segment.Values + from : zeros.data();
      const double x0 = static_cast<double>(k) - centre;
      if (hann) {
        const double angle = step * static_cast<double>(blockStart);
        const std::size_t j = static_cast<std::size_t>(k - blockStart);
        TLanes byCosine{}, bySine{};
        SecondPassStretch<true>(v, m, mean, x0, cosines.data() + j, sines.data() + j, squares, products, byCosine,
                                bySine);
        hannSum += std::cos(angle) * Total(byCosine) - std::sin(angle) * Total(bySine);
      } else {
        TLanes unused{};
        SecondPassStretch<false>(v, m, mean, x0, nullptr, nullptr, squares, products, unused, unused);
      }
      from += m;
    }
    offset += segment.Count;
  }
  const double ss = Total(squares);
  if (spread) {
    s.Variance = n > 1 ? ss / (count - 1.0) : 0.0;
    s.StandardDeviation = std::sqrt(s.Variance);
  }
  if (fitted) {
    // The abscissa is the index as passed. Its squared deviations from their mean sum to
    // n (n^2 - 1) / 12 for a run of consecutive integers.
    const long double nl = static_cast<long double>(n);
    const double sxx = static_cast<double>(nl * (nl * nl - 1.0L) / 12.0L);
    const double sxy = Total(products);
    const double xm = static_cast<double>(first) + centre;
    if (sxx != 0) {
      s.Slope = sxy / sxx;
      s.Intercept = mean - s.Slope * xm;
    } else {
      s.Slope = 0;
      s.Intercept = mean;
    }
    s.RSquared = (sxx != 0 && ss != 0) ? (sxy * sxy) / (sxx * ss) : 1.0;
  }
  if (weighted) {
    // The weights are 0.5 - 0.5 cos(step k): the deviations' sum (total - n mean, which the
    // rounding of the mean leaves next to nothing) takes the first half.
    const double deviations = static_cast<double>(static_cast<long double>(total) - static_cast<long double>(count) * mean);
    s.WindowedMean = (hann ? 0.5 * deviations - 0.5 * hannSum : 0.0) / count + mean;
  }
}

}  // namespace

void SegmentStatistics(std::span<const TSegment<float>> segments, std::int64_t first, TStatisticsRecord& s,
                       bool weighted, bool fitted, bool spread) {
  Statistics(segments, first, s, weighted, fitted, spread);
}

void SegmentStatistics(std::span<const TSegment<double>> segments, std::int64_t first, TStatisticsRecord& s,
                       bool weighted, bool fitted, bool spread) {
  Statistics(segments, first, s, weighted, fitted, spread);
}

}  // namespace detail

namespace {

// Temperature and humidity follow the same rules on separate data; a quantity names the parts.
struct TQuantity {
  bool IsTemperature;

  TSampleRecord& Series(TQVSDataSet& e) const { return IsTemperature ? e.TemperatureSeries : e.HumiditySeries; }
  std::int32_t& First(TQVSDataSet& e) const { return IsTemperature ? e.TemperatureFirst : e.HumidityFirst; }
  std::int32_t& Last(TQVSDataSet& e) const { return IsTemperature ? e.TemperatureLast : e.HumidityLast; }
  bool Uses(const TQVSDataSet& e) const { return IsTemperature ? e.UsesTemperature() : e.UsesHumidity(); }
  TQuantityResults& Results(TQVSContext& ctx) const {
    return IsTemperature ? ctx.Results.Temperature : ctx.Results.Humidity;
  }
  double UpperLimit(const TQVSContext& ctx) const {
    return IsTemperature ? ctx.Options.SummaryUpperTemperatureLimit : ctx.Options.SummaryUpperHumidityLimit;
  }
  double LowerLimit(const TQVSContext& ctx) const {
    return IsTemperature ? ctx.Options.SummaryLowerTemperatureLimit : ctx.Options.SummaryLowerHumidityLimit;
  }
  std::uint8_t ReferenceKind(const TQVSContext& ctx) const {
    return IsTemperature ? ctx.Options.TemperatureReference.Source : ctx.Options.HumidityReference.Source;
  }
  bool Reported(const TQVSContext& ctx) const {
    return IsTemperature ? ctx.Options.ReportsTemperature() : ctx.Options.ReportsHumidity();
  }
  int Count(const TQVSContext& ctx) const {
    return IsTemperature ? ctx.DataFileList.CountTemperature() : ctx.DataFileList.CountHumidity();
  }
  const char* Name() const { return IsTemperature ? "temperature" : "humidity"; }
};

constexpr TQuantity kTemperature{true};
constexpr TQuantity kHumidity{false};

void SetLimits(TSampleRecord& s, const TQVSContext& ctx, const TQuantity& q) {
  s.SetStatisticsLimits(q.LowerLimit(ctx), q.UpperLimit(ctx));
}

void ClearSeries(TSampleRecord& s, TDateTime start, double period) {
  s.Clear();
  s.StartTime = start;
  s.SamplePeriod = period;
}

TQuantityExtents RunExtents(TQVSContext& ctx, const TQuantity& q) {
  TQuantityExtents x;
  bool any = false;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (!q.Uses(e)) continue;
    const TSampleRecord& s = q.Series(e);
    const double start = s.StartTime, end = s.LastSampleTime(), period = s.SamplePeriod;
    if (!any) {
      x.ShortestPeriod = x.LongestPeriod = period;
      x.EarliestStart = x.LatestStart = start;
      x.EarliestEnd = x.LatestEnd = end;
      any = true;
      continue;
    }
    x.ShortestPeriod = std::min(x.ShortestPeriod, period);
    x.LongestPeriod = std::max(x.LongestPeriod, period);
    if (start < x.EarliestStart) x.EarliestStart = start;
    if (start > x.LatestStart) x.LatestStart = start;
    if (end < x.EarliestEnd) x.EarliestEnd = end;
    if (end > x.LatestEnd) x.LatestEnd = end;
  }
  x.PeriodDifference = x.LongestPeriod - x.ShortestPeriod;
  return x;
}

// A period can step from start to end: it is positive and adding it to a time of the interval
// changes that time. A period so small that t + P == t would never reach the end.
bool StepAdvances(TDateTime start, TDateTime end, double period) {
  if (!(period > 0) || !std::isfinite(period)) return false;
  return start + period > start && end + period > end;
}

// IndexOfTime for a run of times, written without branches so that the compiler can keep several
// divisions in flight; it gives exactly IndexOfTime's results.
void NearestIndexes(const TSampleRecord& s, const double* times, std::size_t count, std::int32_t* out) {
  if (!(s.SamplePeriod > 0)) {
    std::fill_n(out, count, 0);
    return;
  }
  const double start = s.StartTime, period = s.SamplePeriod;
  constexpr double kRound = 6755399441055744.0;  // as in TSampleRecord::IndexOfTime
  for (std::size_t k = 0; k < count; ++k) {
    const double q = (times[k] - start) / period;
    const bool inside = q > -2147483648.5 && q < 2147483647.5;
    const double r = inside ? (q + kRound) - kRound : 0.0;
    out[k] = static_cast<std::int32_t>(r);
  }
}

// Per time step of the interval every logger covers: mean, range, variance and standard deviation
// of the loggers' samples nearest that time. Only the four stored results are computed, in one
// pass: the mean is the plain sum over the loggers in list order divided by their number; the
// squared deviations are summed about the step's first sample (a shift inside the data keeps the
// one-pass sum as exact as a second pass about the mean, far beyond single precision). Steps are
// taken in blocks whose sums stay in the cache while every logger is visited in turn.
void CrossLoggerSeries(TQVSContext& ctx, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  const double period = r.Extents.ShortestPeriod;
  const TDateTime start = r.Extents.LatestStart, end = r.Extents.EarliestEnd;
  for (TWindowedSeries* w : {&r.VarianceSeries, &r.SDSeries, &r.SpreadSeries, &r.MeanSeries})
    ClearSeries(w->Series, start, period);
  if (q.Count(ctx) == 0) return;
  if (!StepAdvances(start, end, period)) {
    ctx.WriteNote(Format("The %s loggers have no usable sample period, so no series across the loggers "
                         "(mean, spread, variance, standard deviation, error) can be built",
                         {q.Name()}));
    return;
  }
  // The step is added to the running time, not recomputed from the step number.
  std::vector<double> times;
  for (double t = start; t < end; t += period) {
    times.push_back(t);
    if (!(t + period > t)) break;  // no further step can advance (checked above; kept as a guard)
  }
  const std::size_t steps = times.size();
  if (steps == 0) {
    if (!q.Reported(ctx)) return;
    const TFormatSettings& fs = ctx.FormatSettings;
    ctx.WriteNote(Format("The %s loggers do not overlap in time (the latest start, %s, is not before the earliest "
                         "end, %s), so the series across the loggers (mean, spread, variance, standard deviation) "
                         "are empty",
                         {q.Name(), LongDateTimeText(start, fs), LongDateTimeText(end, fs)}));
    return;
  }

  std::vector<const TSampleRecord*> used;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i)
    if (q.Uses(ctx.DataFileList.Entry(i))) used.push_back(&q.Series(ctx.DataFileList.Entry(i)));

  constexpr std::size_t kBlock = 1024;
  std::vector<double> total(kBlock), minimum(kBlock), maximum(kBlock), shift(kBlock), sum(kBlock), squares(kBlock);
  std::vector<std::int32_t> count(kBlock), index(kBlock);
  std::vector<bool> shifted(kBlock);
  for (TWindowedSeries* w : {&r.VarianceSeries, &r.SDSeries, &r.SpreadSeries, &r.MeanSeries})
    w->Series.Reserve(static_cast<int>(steps));
  TSampleVector& variances = r.VarianceSeries.Series.Values.Mutable();
  TSampleVector& deviations = r.SDSeries.Series.Values.Mutable();
  TSampleVector& spreads = r.SpreadSeries.Series.Values.Mutable();
  TSampleVector& means = r.MeanSeries.Series.Values.Mutable();
  for (std::size_t k0 = 0; k0 < steps; k0 += kBlock) {
    const std::size_t m = std::min(kBlock, steps - k0);
    const double* t = times.data() + k0;
    std::fill_n(total.begin(), m, 0.0);
    std::fill_n(sum.begin(), m, 0.0);
    std::fill_n(squares.begin(), m, 0.0);
    std::fill_n(count.begin(), m, 0);
    std::fill_n(minimum.begin(), m, HUGE_VAL);
    std::fill_n(maximum.begin(), m, -HUGE_VAL);
    // The shift of a step: the first logger's sample there (every logger covers the interval, so
    // the first one almost always has it; a step it misses takes the next logger's).
    shifted.assign(m, false);
    std::size_t missing = m;
    for (const TSampleRecord* s : used) {
      if (missing == 0) break;
      for (std::size_t k = 0; k < m; ++k) {
        if (shifted[k]) continue;
        const std::int32_t j = s->IndexOfTime(t[k]);
        if (j < 0 || j >= s->Count()) continue;
        shift[k] = s->Values[static_cast<std::size_t>(j)];
        shifted[k] = true;
        --missing;
      }
    }
    for (const TSampleRecord* s : used) {
      const std::int32_t n = s->Count();
      const float* v = s->Values.data();
      NearestIndexes(*s, t, m, index.data());
      // A logger sampling at the step period gives consecutive samples for a block's steps: they
      // are then taken without the checks, in the same order and with the same arithmetic.
      const std::int32_t j0 = index[0];
      std::uint32_t apart = 0;  // any bit set: some step's sample is not j0 + k
      for (std::size_t k = 0; k < m; ++k)
        apart |= (static_cast<std::uint32_t>(index[k]) - static_cast<std::uint32_t>(k)) ^ static_cast<std::uint32_t>(j0);
      if (apart == 0 && j0 >= 0 && static_cast<std::int64_t>(j0) + static_cast<std::int64_t>(m) <= n) {
        const float* w = v + j0;
        for (std::size_t k = 0; k < m; ++k) {
          const double x = w[k];
          const double d = x - shift[k];
          total[k] += x;
          sum[k] += d;
          squares[k] += d * d;
          minimum[k] = std::min(minimum[k], x);
          maximum[k] = std::max(maximum[k], x);
          ++count[k];
        }
        continue;
      }
      for (std::size_t k = 0; k < m; ++k) {
        const std::int32_t j = index[k];
        if (j < 0 || j >= n) continue;
        const double x = v[j];
        const double d = x - shift[k];
        total[k] += x;
        sum[k] += d;
        squares[k] += d * d;
        minimum[k] = std::min(minimum[k], x);
        maximum[k] = std::max(maximum[k], x);
        ++count[k];
      }
    }
    for (std::size_t k = 0; k < m; ++k) {
      const std::int32_t c = count[k];
      double variance = 0;
      if (c > 1) variance = std::max(0.0, (squares[k] - sum[k] * sum[k] / c) / (c - 1));
      variances.push_back(static_cast<float>(variance));
      deviations.push_back(static_cast<float>(std::sqrt(variance)));
      spreads.push_back(static_cast<float>(c > 0 ? maximum[k] - minimum[k] : 0.0));
      means.push_back(static_cast<float>(c > 0 ? total[k] / c : 0.0));
    }
  }
}

void SummaryWindow(TQVSContext& ctx, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  TDateTime start = r.Extents.LatestStart, end = r.Extents.EarliestEnd;
  if (q.ReferenceKind(ctx) != rdsNone) {
    const TSampleRecord& ref = r.Reference.Series;
    start = r.Extents.LatestStart > ref.StartTime ? r.Extents.LatestStart : ref.StartTime;
    end = std::min(r.Extents.EarliestEnd, ref.LastSampleTime());
  }
  if (!ctx.Options.SummaryEntireLoggerRecord) {
    start = std::max(start, ctx.Options.SummaryStartDateTime());
    end = std::min(end, ctx.Options.SummaryEndDateTime());
  }
  r.SummaryStart = start;
  r.SummaryEnd = end;
}

bool LoggerStatistics(TQVSContext& ctx, TQVSDataSet& e, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  TSampleRecord& s = q.Series(e);
  const auto [first, last] = SummaryWindowIndexes(s, r.SummaryStart, r.SummaryEnd);
  q.First(e) = first;
  q.Last(e) = last;
  SetLimits(s, ctx, q);
  WindowStatistics(s, first, last);
  if (s.Statistics().ErrorText.empty()) return true;
  ReportProcessingError(ctx,
                        Format(q.IsTemperature ? "Unable to calculate temperature stats for logger %s: %s"
                                               : "Unable to calculate humidity stats for logger %s: %s",
                               {e.LoggerData.FormattedSerialNumber, s.Statistics().ErrorText}),
                        0);
  return false;
}

void Extremes(TQVSContext& ctx, const TQuantity& q) {
  TStatisticExtremes& x = q.Results(ctx).Extremes;
  x = TStatisticExtremes{};
  bool any = false;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (!q.Uses(e)) continue;
    const TStatisticsRecord& s = q.Series(e).Statistics();
    if (!any) {
      x.HighestMaximum = x.LowestMaximum = s.Maximum;
      x.HighestMinimum = x.LowestMinimum = s.Minimum;
      any = true;
      continue;
    }
    if (s.Maximum > x.HighestMaximum) x.HighestMaximum = s.Maximum;
    if (s.Maximum < x.LowestMaximum) x.LowestMaximum = s.Maximum;
    if (s.Minimum > x.HighestMinimum) x.HighestMinimum = s.Minimum;
    if (s.Minimum < x.LowestMinimum) x.LowestMinimum = s.Minimum;
  }
}

// Every sample of every logger inside the summary window, pooled: the statistics of the loggers'
// windows laid end to end, read where the samples are. The pooled series itself stays empty.
void Pooled(TQVSContext& ctx, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  TSampleRecord& pooled = r.Pooled;
  pooled.Clear();
  std::vector<detail::TSegment<float>> segments;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (!q.Uses(e)) continue;
    TSampleRecord& s = q.Series(e);
    const auto [first, last] = SummaryWindowIndexes(s, r.SummaryStart, r.SummaryEnd);
    q.First(e) = first;
    q.Last(e) = last;
    if (first <= last) segments.push_back({s.Values.data() + (first - 1), static_cast<std::int64_t>(last) - first + 1});
  }
  SetLimits(pooled, ctx, q);
  detail::SegmentStatistics(segments, 1, pooled.StatisticsToRefill(), true, true, true);
}

void ReferenceStatistics(TQVSContext& ctx, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  TReferenceRecord& ref = r.Reference;
  SetLimits(ref.Series, ctx, q);
  const auto [first, last] = SummaryWindowIndexes(ref.Series, r.SummaryStart, r.SummaryEnd);
  ref.First = first;
  ref.Last = last;
  WindowStatistics(ref.Series, first, last);
}

void ErrorSeries(TQVSContext& ctx, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  const TSampleRecord& m = r.MeanSeries.Series;
  const TSampleRecord& ref = r.Reference.Series;
  TSampleRecord& err = r.ErrorSeries.Series;
  const TDateTime start = std::max(m.StartTime, ref.StartTime);
  const TDateTime end = std::min(m.LastSampleTime(), ref.LastSampleTime());
  ClearSeries(err, start, m.SamplePeriod);
  if (m.Count() > 0 && ref.Count() > 0 && StepAdvances(start, end, err.SamplePeriod)) {
    // The running time gathers rounding errors; a step within a millionth of a period of the end
    // is the end, so the last common sample is not lost to them.
    const TDateTime last = end + err.SamplePeriod * 1e-6;
    const float* mean = m.Values.data();
    const float* reference = ref.Values.data();
    const std::int32_t meanCount = m.Count(), referenceCount = ref.Count();
    TSampleVector& errors = err.Values.Mutable();
    for (TDateTime t = start; t <= last && t + err.SamplePeriod > t; t += err.SamplePeriod) {
      const std::int32_t i = m.IndexOfTime(t), j = ref.IndexOfTime(t);
      // Rounding at the ends of the common interval may step one sample outside a series.
      if (i < 0 || i >= meanCount || j < 0 || j >= referenceCount) continue;
      errors.push_back(static_cast<float>(static_cast<double>(mean[i]) - static_cast<double>(reference[j])));
    }
  }
  if (err.Count() > 0 || !q.Reported(ctx) || q.Count(ctx) == 0) return;
  if (ref.Count() == 0) {
    // A reference without samples (the reference log for humidity, which the live instrument does
    // not record; a reference file of comments only) is no reference that fails to overlap: the run
    // goes on without errors against it, and says so.
    const bool humidityLog = !q.IsTemperature && q.ReferenceKind(ctx) == rdsReferenceLog;
    ctx.WriteNote(Format("The %s reference (%s) holds no samples%s, so the errors of the loggers against it are "
                         "not computed",
                         {q.Name(), r.Reference.ReferenceLongText,
                          humidityLog ? " (the live reference instrument records temperature only)" : ""}));
    return;
  }
  ReportProcessingError(ctx,
                        q.IsTemperature ? "The data from the reference source does not overlap the logger "
                                          "temperature data.  Unable to produce error record."
                                        : "The data from the reference source does not overlap the logger "
                                          "humidity data.  Unable to produce error record.",
                        q.IsTemperature ? 1335 : 1334);
  const TFormatSettings& fs = ctx.FormatSettings;
  ctx.Console.WriteOutput(Format("  Logger data: %s to %s",
                                 {ShortDateTimeText(m.StartTime, fs), ShortDateTimeText(m.LastSampleTime(), fs)}));
  ctx.Console.WriteOutput(Format("  Reference: %s to %s",
                                 {ShortDateTimeText(ref.StartTime, fs), ShortDateTimeText(ref.LastSampleTime(), fs)}));
}

void SeriesWindowStatistics(TQVSContext& ctx, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  std::vector<TWindowedSeries*> list{&r.VarianceSeries, &r.SDSeries, &r.SpreadSeries};
  if (q.ReferenceKind(ctx) != rdsNone) list.push_back(&r.ErrorSeries);
  list.push_back(&r.MeanSeries);
  for (TWindowedSeries* w : list) {
    if (w == &r.MeanSeries) SetLimits(w->Series, ctx, q);
    const auto [first, last] = SummaryWindowIndexes(w->Series, r.SummaryStart, r.SummaryEnd);
    w->First = first;
    w->Last = last;
    WindowStatistics(w->Series, first, last);
  }
}

void PlotRange(TQVSContext& ctx, const TQuantity& q) {
  TQuantityResults& r = q.Results(ctx);
  r.PlotStart = r.PlotEnd = 0;
  bool any = false;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (!q.Uses(e)) continue;
    const TSampleRecord& s = q.Series(e);
    const TDateTime a = s.TimeOfSample(q.First(e) - 1), b = s.TimeOfSample(q.Last(e) - 1);
    if (!any) {
      r.PlotStart = a;
      r.PlotEnd = b;
      any = true;
      continue;
    }
    r.PlotStart = std::min(r.PlotStart, a);
    r.PlotEnd = std::max(r.PlotEnd, b);
  }
}

}  // namespace

void WholeSeriesStatistics(TSampleRecord& series) {
  const detail::TSegment<float> all{series.Values.data(), series.Count()};
  detail::SegmentStatistics(std::span(&all, 1), 0, series.StatisticsToRefill(), true, true, true);
}

void WindowStatistics(TSampleRecord& series, std::int32_t first, std::int32_t last) {
  // Indexes outside 1 .. count read as 0.
  const std::int64_t n = series.Count(), a = first, b = last;
  std::vector<detail::TSegment<float>> segments;
  if (a <= b) {
    if (a < 1) segments.push_back({nullptr, std::min<std::int64_t>(b, 0) - a + 1});
    const std::int64_t from = std::max<std::int64_t>(a, 1), to = std::min(b, n);
    if (from <= to) segments.push_back({series.Values.data() + (from - 1), to - from + 1});
    if (b > n) segments.push_back({nullptr, b - std::max(a, n + 1) + 1});
  }
  detail::SegmentStatistics(segments, first, series.StatisticsToRefill(), true, true, true);
}

std::pair<std::int32_t, std::int32_t> SummaryWindowIndexes(const TSampleRecord& series, TDateTime windowStart,
                                                           TDateTime windowEnd) {
  const std::int64_t count = series.Count();
  // An empty series has no sample to examine (the clamping below would give 0 .. 1, two samples
  // that do not exist).
  if (count == 0) return {1, 0};
  std::int64_t first = static_cast<std::int64_t>(series.IndexOfTime(windowStart)) + 1;
  if (first < 1) first = 1;
  if (first > count) first = count;
  std::int64_t last = static_cast<std::int64_t>(series.IndexOfTime(windowEnd)) + 1;
  if (last > count) last = count;
  if (last < 1) last = 1;
  return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
}

void RebuildSeries(TQVSDataSet& entry) {
  const TLoggerData& d = entry.LoggerData;
  const auto rebuild = [&d](TSampleRecord& s, const TSampleList& from) {
    s.Values = from.Values;  // shared with the logger data, not copied
    s.StartTime = d.FirstSampleTime;
    s.SamplePeriod = d.SamplePeriod;
    s.DeferWholeSeriesStatistics();
  };
  rebuild(entry.TemperatureSeries, d.SampleSet.TemperatureSamples);
  rebuild(entry.HumiditySeries, d.SampleSet.HumiditySamples);
}

void ComputeRunExtents(TQVSContext& ctx) {
  for (const TQuantity& q : {kTemperature, kHumidity}) q.Results(ctx).Extents = RunExtents(ctx, q);
}

void ComputeSamplePeriods(TQVSContext& ctx) {
  for (const TQuantity& q : {kTemperature, kHumidity}) {
    const TQuantityExtents fresh = RunExtents(ctx, q);
    TQuantityExtents& x = q.Results(ctx).Extents;
    x.ShortestPeriod = fresh.ShortestPeriod;
    x.LongestPeriod = fresh.LongestPeriod;
    x.PeriodDifference = fresh.PeriodDifference;
  }
}

void BuildCrossLoggerSeries(TQVSContext& ctx) {
  CrossLoggerSeries(ctx, kTemperature);
  CrossLoggerSeries(ctx, kHumidity);
}

void ComputeSummaryWindows(TQVSContext& ctx) {
  SummaryWindow(ctx, kTemperature);
  SummaryWindow(ctx, kHumidity);
}

bool ComputeLoggerStatistics(TQVSContext& ctx) {
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (e.UsesTemperature() && !LoggerStatistics(ctx, e, kTemperature)) return false;
    if (e.UsesHumidity() && !LoggerStatistics(ctx, e, kHumidity)) return false;
  }
  return true;
}

void ComputeStatisticExtremes(TQVSContext& ctx) {
  Extremes(ctx, kTemperature);
  Extremes(ctx, kHumidity);
}

void ComputePooledStatistics(TQVSContext& ctx) {
  Pooled(ctx, kTemperature);
  Pooled(ctx, kHumidity);
}

void ComputeReferenceStatistics(TQVSContext& ctx) {
  if (ctx.Options.TemperatureReference.Source != rdsNone) ReferenceStatistics(ctx, kTemperature);
  if (ctx.Options.HumidityReference.Source != rdsNone) ReferenceStatistics(ctx, kHumidity);
}

void BuildErrorSeries(TQVSContext& ctx) {
  if (ctx.Options.TemperatureReference.Source != rdsNone) ErrorSeries(ctx, kTemperature);
  if (ctx.Halted) return;
  if (ctx.Options.HumidityReference.Source != rdsNone) ErrorSeries(ctx, kHumidity);
}

void ComputeSeriesWindowStatistics(TQVSContext& ctx) {
  SeriesWindowStatistics(ctx, kTemperature);
  SeriesWindowStatistics(ctx, kHumidity);
}

void ComputePlotRange(TQVSContext& ctx) {
  PlotRange(ctx, kTemperature);
  PlotRange(ctx, kHumidity);
  TQuantityResults& t = ctx.Results.Temperature;
  TQuantityResults& h = ctx.Results.Humidity;
  if (ctx.DataFileList.CountTemperature() > 0 && ctx.DataFileList.CountHumidity() > 0 &&
      ctx.Options.ReportKind == rkTemperatureAndHumidity) {
    const TDateTime start = std::min(t.PlotStart, h.PlotStart), end = std::max(t.PlotEnd, h.PlotEnd);
    t.PlotStart = h.PlotStart = start;
    t.PlotEnd = h.PlotEnd = end;
  }
}

void ResetSummaryInterval(TQVSContext& ctx) {
  const TQuantityExtents& t = ctx.Results.Temperature.Extents;
  const TQuantityExtents& h = ctx.Results.Humidity.Extents;
  if (t.LatestStart > 1.0) ctx.Options.SetSummaryStart(t.LatestStart);
  if (h.LatestStart > 1.0)
    ctx.Options.SetSummaryStart(t.LatestStart > 1.0 ? std::min(t.LatestStart, h.LatestStart) : h.LatestStart);
  if (t.EarliestEnd > 1.0) ctx.Options.SetSummaryEnd(t.EarliestEnd);
  if (h.EarliestEnd > 1.0) ctx.Options.SetSummaryEnd(std::max(t.EarliestEnd, h.EarliestEnd));
}

}  // namespace qvs
