#pragma once
// The live reference thread: reads a reference thermometer on a serial port (or simulates one) and
// posts what it finds to a TReferenceMessageQueue, the only thing it shares with the program.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/FormatSettings.h"
#include "reference/ReferenceMessages.h"

namespace qvs {

struct TReferenceThreadOptions {
  bool Simulate = false;
  double SimulatedStartValue = 25;  // degrees Celsius
  // The port: a device path, or a port number (1 to 256) in the machine's serial port list.
  std::string Port = "1";
  // Numbers in the instrument's lines are read with this decimal separator (the user's locale's).
  TFormatSettings FormatSettings;

  // Timing in milliseconds. The instrument's defaults; tests shorten them.
  int ReadingInterval = 1000;    // of the simulated instrument
  int NoReadingTimeout = 90000;  // silence after which the no-reading marker is posted
  int RestartDelay = 1000;       // after a failure, before starting over
  int CloseDelayBefore = 500, CloseDelayAfter = 100;
  std::uint32_t Seed = 0;  // of the simulated instrument's drift; 0: from the clock
};

class TReferenceWorkerThread {
 public:
  TReferenceWorkerThread(TReferenceThreadOptions options, TReferenceMessageQueue& queue);
  // Asks the thread to end and waits for it.
  ~TReferenceWorkerThread();
  TReferenceWorkerThread(const TReferenceWorkerThread&) = delete;
  TReferenceWorkerThread& operator=(const TReferenceWorkerThread&) = delete;

  void Start();
  // Asks the thread to end; it closes its port and ends within about a second.
  void Terminate() { Terminated.store(true); }
  // Whether the thread's body has ended (the running flag of the main thread follows it).
  bool Finished() const { return Ended.load(); }
  void Join();

 private:
  void Execute();
  void RunSimulated();
  void RunInstrument();
  // Sleeps in steps of 100 ms until more than `ms` have passed or the thread is asked to end.
  void Wait(int ms);
  void TakeCharacter(unsigned char c);

  TReferenceThreadOptions Options;
  TReferenceMessageQueue& Queue;
  std::thread Thread;
  std::atomic<bool> Terminated{false}, Ended{false};
  std::string LineBuffer;
  bool DroppingLongLine = false;
};

}  // namespace qvs
