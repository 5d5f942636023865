#pragma once
// Evenly spaced single-precision sample series and their statistics.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"

namespace qvs {

namespace detail {
// Storage of samples: large blocks straight from the system. The samples a project keeps then
// never sit between the short-lived buffers of the file readers, whose freed room would otherwise
// be left in pieces too small to use again, and they go back to the system when they are freed.
void* AllocateSampleStorage(std::size_t bytes);
void FreeSampleStorage(void* p, std::size_t bytes) noexcept;
}  // namespace detail

template <class T>
struct TSampleAllocator {
  using value_type = T;
  TSampleAllocator() = default;
  template <class U>
  TSampleAllocator(const TSampleAllocator<U>&) noexcept {}  // NOLINT: allocators convert
  T* allocate(std::size_t n) { return static_cast<T*>(detail::AllocateSampleStorage(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { detail::FreeSampleStorage(p, n * sizeof(T)); }
  friend bool operator==(const TSampleAllocator&, const TSampleAllocator&) { return true; }
};

using TSampleVector = std::vector<float, TSampleAllocator<float>>;

// Single-precision samples that copies share until one of them is changed: copying the samples of
// a loaded file into a series copies a pointer, and the first change to shared samples gives the
// changed copy samples of its own. Reading never copies; every change goes through a member that
// says so (push_back, assign, resize, clear, reserve, Mutable).
class TSampleValues {
 public:
  using value_type = float;
  using const_iterator = const float*;
  using iterator = const float*;  // reading only: Mutable() gives the samples to change

  TSampleValues() = default;
  TSampleValues(std::initializer_list<float> v) {
    if (v.size() > 0) Samples = std::make_shared<TSampleVector>(v.begin(), v.end());
  }
  TSampleValues(const std::vector<float>& v) {  // NOLINT: a plain vector converts
    if (!v.empty()) Samples = std::make_shared<TSampleVector>(v.begin(), v.end());
  }
  TSampleValues& operator=(const std::vector<float>& v) { return *this = TSampleValues(v); }

  std::size_t size() const { return Samples ? Samples->size() : 0; }
  bool empty() const { return size() == 0; }
  const float* data() const { return Samples ? Samples->data() : nullptr; }
  const float& operator[](std::size_t i) const { return (*Samples)[i]; }
  const float& front() const { return Samples->front(); }
  const float& back() const { return Samples->back(); }
  const float* begin() const { return data(); }
  const float* end() const { return data() + size(); }
  // Whether another copy reads the same samples.
  bool Shared() const { return Samples && Samples.use_count() > 1; }

  // The samples to change, this copy's own from now on.
  TSampleVector& Mutable() {
    if (!Samples) Samples = std::make_shared<TSampleVector>();
    else if (Samples.use_count() > 1) Samples = std::make_shared<TSampleVector>(*Samples);
    return *Samples;
  }
  void push_back(float v) { Mutable().push_back(v); }
  void assign(std::size_t n, float v) { Mutable().assign(n, v); }
  template <class It>
  void assign(It from, It to) {
    Release();
    Mutable().assign(from, to);
  }
  void resize(std::size_t n) { Mutable().resize(n); }
  void reserve(std::size_t n) { Mutable().reserve(n); }
  void clear() { Release(); }

  friend bool operator==(const TSampleValues& a, const TSampleValues& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const TSampleValues& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // Drops this copy's hold on shared samples (own samples keep their room).
  void Release() {
    if (Samples && Samples.use_count() > 1) Samples.reset();
    else if (Samples) Samples->clear();
  }

  std::shared_ptr<TSampleVector> Samples;  // null while there are none
};

// A list of 32-bit IEEE samples; reading widens the single to double.
class TSampleList {
 public:
  int Count() const { return static_cast<int>(Values.size()); }
  double operator[](int i) const { return Values[static_cast<std::size_t>(i)]; }
  double Get(int i) const { return Values[static_cast<std::size_t>(i)]; }
  void Add(double v) { Values.push_back(static_cast<float>(v)); }
  void Clear() { Values.clear(); }
  void Reserve(int n) { Values.reserve(static_cast<std::size_t>(n < 0 ? 0 : n)); }
  bool Empty() const { return Values.empty(); }

  TSampleValues Values;
};

// Marker entries packed as (number of markers << 16) | sample number, both 16-bit.
class TMarkerList {
 public:
  static std::uint32_t Pack(std::uint16_t markers, std::uint16_t sampleNumber) {
    return (static_cast<std::uint32_t>(markers) << 16) | sampleNumber;
  }
  static std::uint16_t MarkerCount(std::uint32_t entry) { return static_cast<std::uint16_t>(entry >> 16); }
  static std::uint16_t SampleNumber(std::uint32_t entry) { return static_cast<std::uint16_t>(entry & 0xFFFF); }

  int Count() const { return static_cast<int>(Entries.size()); }
  void Add(std::uint16_t markers, std::uint16_t sampleNumber) { Entries.push_back(Pack(markers, sampleNumber)); }
  void Clear() { Entries.clear(); }

  std::vector<std::uint32_t> Entries;
};

// Per-logger raw channels, owned by TLoggerData.
struct TKestovaSampleSet {
  TSampleList TemperatureSamples;
  TSampleList HumiditySamples;
  TMarkerList MarkerEntries;
};

// Statistics of a series over the last examined index range. Limits are inputs that a computation
// keeps; every other field is recomputed.
struct TStatisticsRecord {
  std::int32_t Count = 0;
  double Maximum = 0;
  double Minimum = 0;
  double Range = 0;
  std::int32_t MaximumIndex = 0;
  std::int32_t MinimumIndex = 0;
  double LowerLimit = 0;
  double UpperLimit = 0;
  std::int32_t CountBelow = 0;
  std::int32_t CountAbove = 0;
  double Total = 0;
  double Mean = 0;
  double Variance = 0;
  double StandardDeviation = 0;
  double Intercept = 0;
  double Slope = 0;
  double RSquared = 0;
  double WindowedMean = 0;
  std::string ErrorText;
};

// Samples at StartTime + i * SamplePeriod; a series never stores time stamps of its own.
class TSampleRecord : public TSampleList {
 public:
  TDateTime StartTime = 0;
  double SamplePeriod = 0;  // days; not greater than 0 means the series has no time index

  // The statistics of the range examined last. After DeferWholeSeriesStatistics they are the
  // whole series', computed when they are first read (a series many readers share is read once
  // before it is shared).
  const TStatisticsRecord& Statistics() const {
    if (WholeSeriesPending) ComputeWholeSeriesStatistics();
    return Stats;
  }
  // The record to change in place (deferred statistics computed first).
  TStatisticsRecord& EditStatistics() {
    if (WholeSeriesPending) ComputeWholeSeriesStatistics();
    return Stats;
  }
  // The record for a computation that fills every field but the limits: deferred statistics are
  // dropped unread.
  TStatisticsRecord& StatisticsToRefill() {
    WholeSeriesPending = false;
    return Stats;
  }
  // New limits for the next computation. Deferred statistics keep the limits they were deferred
  // with for their counts, as if they had been computed then.
  void SetStatisticsLimits(double lower, double upper) {
    Stats.LowerLimit = lower;
    Stats.UpperLimit = upper;
  }
  // The whole series' statistics, with the limits as they are now, computed when first read.
  void DeferWholeSeriesStatistics() {
    WholeSeriesPending = true;
    PendingLower = Stats.LowerLimit;
    PendingUpper = Stats.UpperLimit;
  }
  bool WholeSeriesStatisticsPending() const { return WholeSeriesPending; }

  // StartTime + i * SamplePeriod, in extended precision.
  TDateTime TimeOfSample(std::int32_t i) const;
  TDateTime LastSampleTime() const { return TimeOfSample(Count() - 1); }
  // Nearest sample index of t, ties to even; 0 without a time index or outside the 32-bit range.
  // Not clamped to the series: callers clamp.
  std::int32_t IndexOfTime(TDateTime t) const {
    if (!(SamplePeriod > 0)) return 0;
    const double q = (t - StartTime) / SamplePeriod;
    if (!(q > -2147483648.5 && q < 2147483647.5)) return 0;  // outside the 32-bit range, or not a number
    // Adding and taking away 1.5 * 2^52 rounds to the nearest integer, ties to even, in the
    // default rounding mode, without a library call on the hot path of the cross-logger build.
    constexpr double kRound = 6755399441055744.0;
    return static_cast<std::int32_t>((q + kRound) - kRound);
  }

 private:
  void ComputeWholeSeriesStatistics() const;

  mutable TStatisticsRecord Stats;
  mutable bool WholeSeriesPending = false;
  double PendingLower = 0, PendingUpper = 0;  // the limits the deferred statistics count with
};

}  // namespace qvs
