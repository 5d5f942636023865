#pragma once
// What the live reference thread tells the main thread, and the one way it tells it: a thread-safe
// queue that the main thread drains (the thread touches nothing else of the program).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FormatSettings.h"

namespace qvs {

enum TReferenceMessageKind : std::uint8_t {
  rtmReading = 0,      // Value: a reading in degrees Celsius, or the no-reading marker
  rtmStatus = 1,       // Text: what the thread is doing
  rtmError = 2,        // Text: what went wrong
  rtmReferenceID = 3,  // Text: the instrument's identification
  rtmDebug = 4,        // Text: for the debug output
};

struct TReferenceThreadMessage {
  std::uint8_t Kind = rtmReading;
  std::string Text;
  double Value = 0;
};

// The no-reading marker: the value posted when the instrument sent nothing for a long while.
inline constexpr double kNoReading = 1234.5678;
// Whether a value stands for no reading (its magnitude within 0.0001 of the marker).
bool IsNoReadingMarker(double value);

// Lines longer than this are not instrument lines; the rest of such a line is dropped.
inline constexpr std::size_t kMaxReferenceLineLength = 4096;

// The meaning of one line the instrument sent (CR and LF already removed): the identification, a
// reading converted to degrees Celsius, or an error naming what is wrong with the line. Numbers
// are read with the decimal separator of `fs`.
TReferenceThreadMessage ParseReferenceLine(std::string_view line, const TFormatSettings& fs);

// The queue between the reference thread and the main thread, with the posted and received
// counters and the closing flag that stops further posts at shutdown.
class TReferenceMessageQueue {
 public:
  // Unless the queue is closing: adds the message and counts it. Any thread.
  void PostReferenceMessage(std::uint8_t kind, std::string text, double value);
  void PostReading(double value) { PostReferenceMessage(rtmReading, {}, value); }
  void PostStatus(std::string text) { PostReferenceMessage(rtmStatus, std::move(text), 0); }
  void PostError(std::string text) { PostReferenceMessage(rtmError, std::move(text), 0); }
  void PostReferenceID(std::string text) { PostReferenceMessage(rtmReferenceID, std::move(text), 0); }
  void PostDebug(std::string text) { PostReferenceMessage(rtmDebug, std::move(text), 0); }

  // The messages waiting, oldest first; waits up to `wait` for one when there are none (or until
  // Wake is called).
  std::vector<TReferenceThreadMessage> Take(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Ends a wait in Take early (the thread ended, a signal came).
  void Wake();

  void SetClosing() { ClosingFlag.store(true); }
  bool Closing() const { return ClosingFlag.load(); }

  void CountReceived() { ReceivedCount.fetch_add(1); }
  std::int64_t Posted() const { return PostedCount.load(); }
  std::int64_t Received() const { return ReceivedCount.load(); }

 private:
  std::mutex Lock;
  std::condition_variable Ready;
  std::deque<TReferenceThreadMessage> Messages;
  bool Woken = false;
  std::atomic<bool> ClosingFlag{false};
  std::atomic<std::int64_t> PostedCount{0}, ReceivedCount{0};
};

}  // namespace qvs
