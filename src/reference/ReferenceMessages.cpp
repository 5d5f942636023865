/*
 * Turns instrument lines into thread messages and implements the queue between the reference
 * thread and the main thread. A post appends under the mutex and signals the condition variable.
 * Take waits on it while the queue is empty, then moves every message out at once. Wake sets a
 * flag under the same mutex so that a waiting Take returns, and the closing flag is checked before
 * each post.
 */
#include "reference/ReferenceMessages.h"

#include <cmath>

#include "reference/ReferenceConversions.h"

namespace qvs {

// The magnitude is compared, so both 1234.5678 and -1234.5678 count as the marker.
bool IsNoReadingMarker(double value) { return std::fabs(std::fabs(value) - kNoReading) <= 0.0001; }

TReferenceThreadMessage ParseReferenceLine(std::string_view line, const TFormatSettings& fs) {
  // Positions past the end read as character code 0, so every test below is safe on short lines.
  const auto at = [line](std::size_t i) { return i < line.size() ? line[i] : '\0'; };
  const auto error = [](const char* text) { return TReferenceThreadMessage{rtmError, text, 0}; };

  // A line starting with H must begin with HART, and is then passed on whole as the
  // identification.
  if (at(0) == 'H') {
    if (line.substr(0, 4) != "HART") return error("Unknown reference ID");
    return {rtmReferenceID, std::string(line), 0};
  }
  if (at(0) != 't') return error("Invalid line start character");
  if (at(1) != ':') return error("Invalid character after 't'");
  std::size_t i = 2;
  while (at(i) == ' ') ++i;
  const std::size_t first = i;
  while (at(i) == '-' || at(i) == '.' || (at(i) >= '0' && at(i) <= '9')) ++i;
  const std::string_view number = line.substr(first, i - first);
  if (at(i) != ' ') return error("Invalid delimiter after temperature value");
  const char unit = at(i + 1);
  if (unit != 'C' && unit != 'F' && unit != 'K') return error("Invalid inits specifier");
  double value = 0;
  if (!TryTextToFloat(number, fs.DecimalSeparator, value)) return error("Invalid temperature");
  // 212 °F becomes 100, and 300 K becomes 26.85.
  if (unit == 'F') value = (value - 32) * 5 / 9;
  if (unit == 'K') value -= 273.15;
  return {rtmReading, {}, value};
}

void TReferenceMessageQueue::PostReferenceMessage(std::uint8_t kind, std::string text, double value) {
  if (ClosingFlag.load()) return;
  {
    std::lock_guard<std::mutex> guard(Lock);
    Messages.push_back({kind, std::move(text), value});
  }
  PostedCount.fetch_add(1);
  Ready.notify_all();
}

std::vector<TReferenceThreadMessage> TReferenceMessageQueue::Take(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> guard(Lock);
  // The predicate guards against spurious wakeups. A Wake that arrived before this call leaves
  // Woken set, so the call returns at once and clears the flag.
  if (Messages.empty() && wait.count() > 0) Ready.wait_for(guard, wait, [this] { return !Messages.empty() || Woken; });
  Woken = false;
  std::vector<TReferenceThreadMessage> taken(std::make_move_iterator(Messages.begin()),
                                             std::make_move_iterator(Messages.end()));
  Messages.clear();
  return taken;
}

void TReferenceMessageQueue::Wake() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Woken = true;
  }
  Ready.notify_all();
}

}  // namespace qvs
