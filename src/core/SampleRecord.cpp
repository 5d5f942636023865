#include "core/SampleRecord.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <span>

#include "core/Statistics.h"

namespace qvs {

namespace detail {
namespace {
#if defined(__SANITIZE_ADDRESS__)
// Under the address checker every block comes from malloc, which it watches.
constexpr std::size_t kSystemBlock = static_cast<std::size_t>(-1);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kSystemBlock = static_cast<std::size_t>(-1);
#else
constexpr std::size_t kSystemBlock = 64 * 1024;
#endif
#else
constexpr std::size_t kSystemBlock = 64 * 1024;
#endif
}  // namespace

void* AllocateSampleStorage(std::size_t bytes) {
  if (bytes >= kSystemBlock) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  void* p = std::malloc(bytes > 0 ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeSampleStorage(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes >= kSystemBlock) ::munmap(p, bytes);
  else std::free(p);
}
}  // namespace detail

TDateTime TSampleRecord::TimeOfSample(std::int32_t i) const {
  return static_cast<double>(static_cast<long double>(StartTime) +
                             static_cast<long double>(i) * static_cast<long double>(SamplePeriod));
}

void TSampleRecord::ComputeWholeSeriesStatistics() const {
  // The counts against the limits the statistics were deferred with; the limits set since stand.
  const double lower = Stats.LowerLimit, upper = Stats.UpperLimit;
  Stats.LowerLimit = PendingLower;
  Stats.UpperLimit = PendingUpper;
  const detail::TSegment<float> all{Values.data(), static_cast<std::int64_t>(Values.size())};
  detail::SegmentStatistics(std::span(&all, 1), 0, Stats, true, true, true);
  Stats.LowerLimit = lower;
  Stats.UpperLimit = upper;
  WholeSeriesPending = false;
}

}  // namespace qvs
