#include "core/SampleRecord.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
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

// Blocks start at different places in their first page: series read side by side (the mean, the
// reference and the error written from them) would otherwise all sit at the same page offset, and
// the processor would take each load for one of the stores a page away.
std::size_t NextBlockOffset() {
  static std::atomic<unsigned> counter{0};
  return 64 * (1 + counter.fetch_add(1, std::memory_order_relaxed) % 63);
}

std::uintptr_t PageSize() {
  static const std::uintptr_t size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}
}  // namespace

void* AllocateSampleStorage(std::size_t bytes) {
  if (bytes >= kSystemBlock) {
    const std::size_t offset = NextBlockOffset();  // less than a page: the block's page is found again
    void* p = ::mmap(nullptr, bytes + offset, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(p) + offset;
  }
  void* p = std::malloc(bytes > 0 ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeSampleStorage(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes >= kSystemBlock) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t page = at & ~(PageSize() - 1);
    ::munmap(reinterpret_cast<void*>(page), bytes + (at - page));
  } else {
    std::free(p);
  }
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
