#pragma once
// The time zone (TZ) of a test's scope; UTC again after it, as the tests run in UTC.

#include <cstdlib>
#include <ctime>

namespace qvs::test {

class TScopedTimeZone {
 public:
  explicit TScopedTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TScopedTimeZone() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  TScopedTimeZone(const TScopedTimeZone&) = delete;
  TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;
};

}  // namespace qvs::test
