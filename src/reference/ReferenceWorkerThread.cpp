/*
 * Runs the live reference reader on its own thread and talks to the rest of the program only
 * through the message queue. Start launches Execute. Execute runs either the simulated instrument
 * or the serial instrument; when one throws, it posts the error, pauses and starts over, until
 * Terminate sets the flag. RunInstrument polls the port, passes each byte to TakeCharacter, which
 * builds LF-ended lines and posts each parsed one, and posts the no-reading marker after a
 * silence. When the body ends it sets Ended and wakes the queue, so a waiting reader sees
 * Finished().
 */
#include "reference/ReferenceWorkerThread.h"

#include <random>
#include <stdexcept>

#include "reference/SerialInterface.h"

namespace qvs {
namespace {

using TClockTime = std::chrono::steady_clock::time_point;

long long MillisecondsSince(TClockTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TReferenceWorkerThread::TReferenceWorkerThread(TReferenceThreadOptions options, TReferenceMessageQueue& queue)
    : Options(std::move(options)), Queue(queue) {}

TReferenceWorkerThread::~TReferenceWorkerThread() {
  Terminate();
  Join();
}

void TReferenceWorkerThread::Start() {
  // A thread that has ended stays joinable until Join, so Start does nothing until then.
  if (Thread.joinable()) return;
  Terminated.store(false);
  Ended.store(false);
  Thread = std::thread([this] { Execute(); });
}

void TReferenceWorkerThread::Join() {
  if (Thread.joinable()) Thread.join();
}

void TReferenceWorkerThread::Wait(int ms) {
  const TClockTime began = std::chrono::steady_clock::now();
  // The loop runs while the elapsed time is at most ms, so the whole wait is slightly longer than
  // ms. A step is never more than 100 ms, so Terminate is noticed within about that time. For ms =
  // 0 it sleeps 1 ms once.
  while (!Terminated.load() && MillisecondsSince(began) <= ms)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(100, ms + 1)));
}

void TReferenceWorkerThread::Execute() {
  Queue.PostDebug("Ref thread started");
  while (!Terminated.load()) {
    try {
      if (Options.Simulate)
        RunSimulated();
      else
        RunInstrument();
      // Reached only when the body returns, which happens after Terminate; the empty status clears
      // the last status text.
      Queue.PostStatus("");
      break;
    } catch (const std::exception& e) {
      // After an error the loop goes on, so a lost or missing port is tried again every
      // RestartDelay until Terminate.
      Queue.PostError(std::string("Exception: ") + e.what());
    } catch (...) {
      Queue.PostError("Exception: unknown failure");
    }
    // Starts over (the port is opened again) after a pause.
    Wait(Options.RestartDelay);
  }
  Ended.store(true);
  // Wakes the queue so that a reader blocked on it can see Finished().
  Queue.Wake();
}

void TReferenceWorkerThread::RunSimulated() {
  // A seed of 0 draws one from std::random_device, so runs differ; any other seed repeats the same
  // walk.
  std::mt19937 random(Options.Seed ? Options.Seed : static_cast<std::uint32_t>(std::random_device{}()));
  std::uniform_real_distribution<double> r(0.0, 1.0);
  double value = Options.SimulatedStartValue;
  Queue.PostReferenceID("Simulated Reference");
  while (!Terminated.load()) {
    Queue.PostStatus("Waiting for reference");
    Wait(Options.ReadingInterval);
    if (Terminated.load()) break;
    // A random walk: each step moves the value by less than 0.05 either way.
    value += (r(random) - 0.5) * 0.1;
    Queue.PostReading(value);
  }
}

void TReferenceWorkerThread::RunInstrument() {
  TSerialInterface2 port;
  Queue.PostStatus("Opening port");
  const std::vector<std::string> ports = SerialPortList();
  // Options.Port is either a device path or a 1-based position in the port list.
  const std::string device = SerialPortDevice(Options.Port, ports);
  if (device.empty())
    throw std::runtime_error("there is no serial port " + Options.Port + " (this machine has " +
                             std::to_string(ports.size()) + ")");
  if (!port.OpenSerialInterface(device)) throw std::runtime_error(port.LastError());
  // Baudrate index 6 is 9600 in TSerialInterface2::Baudrates.
  port.SetSerialBaudrate(6);
  Queue.PostStatus("Requesting reference ID");
  // Asks the instrument to identify itself; its answer arrives as an ordinary line.
  port.WriteString("*IDN?\r");
  Queue.PostStatus("Waiting for reference");
  LineBuffer.clear();
  DroppingLongLine = false;
  TClockTime noted = std::chrono::steady_clock::now();
  while (!Terminated.load()) {
    const int waiting = port.CharactersInWaiting();
    // Checked after every poll, because CharactersInWaiting reports a hangup as zero bytes
    // waiting.
    if (port.Lost()) throw std::runtime_error(port.LastError());
    if (waiting == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // noted is reset when bytes arrive and when the marker is posted, so during a long silence
      // the marker repeats every NoReadingTimeout.
      if (MillisecondsSince(noted) > Options.NoReadingTimeout) {
        Queue.PostReading(kNoReading);
        noted = std::chrono::steady_clock::now();
      }
      continue;
    }
    for (int i = 0; i < waiting && !Terminated.load(); ++i) {
      const unsigned char c = port.ReadByte();
      // A lost port throws, and the unwinding closes the port through its destructor without the
      // close delays used below.
      if (port.Lost()) throw std::runtime_error(port.LastError());
      TakeCharacter(c);
    }
    noted = std::chrono::steady_clock::now();
  }
  Queue.PostStatus("Closing port");
  port.CloseSerialInterface("TReferenceWorkerThread.Execute", Options.CloseDelayBefore, Options.CloseDelayAfter);
}

void TReferenceWorkerThread::TakeCharacter(unsigned char c) {
  // Only LF ends a line, and the buffer is cleared whether or not the line was parsed.
  if (c == '\n') {
    if (!DroppingLongLine) {
      Queue.PostStatus("Parsing reference output");
      TReferenceThreadMessage m = ParseReferenceLine(LineBuffer, Options.FormatSettings);
      Queue.PostReferenceMessage(m.Kind, std::move(m.Text), m.Value);
    }
    DroppingLongLine = false;
    LineBuffer.clear();
    Queue.PostStatus("Waiting for reference");
  } else if (c == '\r' || DroppingLongLine) {
    // CR ends nothing; the rest of an over-long line is dropped up to its LF.
  } else if (LineBuffer.size() >= kMaxReferenceLineLength) {
    Queue.PostError("Line too long: more than " + std::to_string(kMaxReferenceLineLength) +
                    " characters without a line end; dropped");
    LineBuffer.clear();
    DroppingLongLine = true;
  } else {
    LineBuffer.push_back(static_cast<char>(c));
  }
}

}  // namespace qvs
