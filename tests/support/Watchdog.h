#pragma once
// Ends a test that blocks: a reader that waits for ever on a named pipe or a terminal would
// otherwise hold the test run until its time limit. The alarm's default action ends the process,
// so the blocked test fails at once and names itself in the output.

#include <unistd.h>

namespace qvs::test {

class TBlockingWatchdog {
 public:
  explicit TBlockingWatchdog(unsigned seconds = 20) { ::alarm(seconds); }
  ~TBlockingWatchdog() { ::alarm(0); }
  TBlockingWatchdog(const TBlockingWatchdog&) = delete;
  TBlockingWatchdog& operator=(const TBlockingWatchdog&) = delete;
};

}  // namespace qvs::test
