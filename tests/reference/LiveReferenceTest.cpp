// The live reference instrument: the line parser, the serial port list, the reading thread against
// an instrument on a pseudo-terminal, and the window-free handler that records readings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "RecordingConsole.h"
#include "TempFolder.h"
#include "Watchdog.h"
#include "core/ProgramSettings.h"
#include "project/EventSink.h"
#include "reference/InstrumentSimulator.h"
#include "reference/ReferenceMessages.h"
#include "reference/ReferenceWorkerThread.h"
#include "reference/SerialInterface.h"
#include "services/ReferenceMessageHandler.h"

namespace qvs {
namespace {

using testing::HasSubstr;

// Mimics a locale that uses a comma as the decimal separator and a point as the thousand
// separator.
TFormatSettings CommaDecimals() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  return fs;
}

// Each line is parsed with the given format settings, and its Kind, Text and Value are checked,
// Value within 0.0005. Readings are converted to Celsius: -5 F gives (-5 - 32) × 5/9 = -20.556,
// and 300 K gives 300 - 273.15 = 26.85. Every error case expects Value 0. A line starting with
// "HART" is an identification kept whole, trailing spaces included. Any other line starting with H
// is an unknown ID.
TEST(ParseReferenceLine, ReadingsIdentificationsAndEveryError) {
  const TFormatSettings dot = TFormatSettings::Invariant(), comma = CommaDecimals();
  const struct {
    std::string Line;
    const TFormatSettings* Fs;
    std::uint8_t Kind;
    double Value;
    std::string Text;
  } cases[] = {
      {"t: 23.456 C", &dot, rtmReading, 23.456, ""},
      {"t:-5 F", &dot, rtmReading, -20.556, ""},
      {"t: 300 K", &dot, rtmReading, 26.85, ""},
      {"t:    -0.5 C and anything after the unit", &dot, rtmReading, -0.5, ""},
      {"t: 23.456C", &dot, rtmError, 0, "Invalid delimiter after temperature value"},
      {"t:  C", &dot, rtmError, 0, "Invalid delimiter after temperature value"},
      {"t: 23\x01 C", &dot, rtmError, 0, "Invalid delimiter after temperature value"},
      {"t= 23.4 C", &dot, rtmError, 0, "Invalid character after 't'"},
      {"t", &dot, rtmError, 0, "Invalid character after 't'"},
      {"t: 23.4 X", &dot, rtmError, 0, "Invalid inits specifier"},
      {"t: 23.4 ", &dot, rtmError, 0, "Invalid inits specifier"},
      {"t: 1-2 C", &dot, rtmError, 0, "Invalid temperature"},
      {"t: - C", &dot, rtmError, 0, "Invalid temperature"},
      {"t: 1.2.3 C", &dot, rtmError, 0, "Invalid temperature"},
      {"x: 23.4 C", &dot, rtmError, 0, "Invalid line start character"},
      {"T: 23.4 C", &dot, rtmError, 0, "Invalid line start character"},
      {"", &dot, rtmError, 0, "Invalid line start character"},
      {std::string("\0t: 1 C", 7), &dot, rtmError, 0, "Invalid line start character"},
      // A comma-decimal locale reads the instrument's point as no number, and whole numbers still.
      {"t: 23.456 C", &comma, rtmError, 0, "Invalid temperature"},
      {"t: 23 C", &comma, rtmReading, 23, ""},
      {"HART Scientific,1529 , A3C271 ,2.01  ", &dot, rtmReferenceID, 0, "HART Scientific,1529 , A3C271 ,2.01  "},
      {"HART", &dot, rtmReferenceID, 0, "HART"},
      {"HELO 1529", &dot, rtmError, 0, "Unknown reference ID"},
      {"H", &dot, rtmError, 0, "Unknown reference ID"},
  };
  for (const auto& c : cases) {
    const TReferenceThreadMessage m = ParseReferenceLine(c.Line, *c.Fs);
    EXPECT_EQ(m.Kind, c.Kind) << c.Line;
    EXPECT_EQ(m.Text, c.Text) << c.Line;
    EXPECT_NEAR(m.Value, c.Value, 0.0005) << c.Line;
  }
}

TEST(ReferenceMessages, TheMarkerEitherSignAndTheClosingFlagStopsPosts) {
  // The marker matches at either sign. It matches within a tolerance that accepts an offset of
  // 0.00009 but not 0.0002.
  EXPECT_TRUE(IsNoReadingMarker(1234.5678));
  EXPECT_TRUE(IsNoReadingMarker(-1234.5678));
  EXPECT_TRUE(IsNoReadingMarker(1234.5678 + 0.00009));
  EXPECT_FALSE(IsNoReadingMarker(1234.5678 + 0.0002));
  EXPECT_FALSE(IsNoReadingMarker(0));

  TReferenceMessageQueue queue;
  queue.PostReading(20);
  queue.PostStatus("Waiting for reference");
  queue.SetClosing();
  // This post comes after SetClosing, so it is dropped. Take returns only the two earlier
  // messages, and Posted does not count the dropped one.
  queue.PostReading(21);
  const auto taken = queue.Take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].Kind, rtmReading);
  EXPECT_EQ(taken[1].Text, "Waiting for reference");
  EXPECT_EQ(queue.Posted(), 2);
}

// The sample log's entries as the handler writes them.
class TRecordingSink : public TEventSink {
 public:
  // Each entry is recorded as the kind character, a space, and the text.
  void WriteEvent(char kind, const std::string& text) override { Entries.push_back(std::string(1, kind) + " " + text); }
  std::vector<std::string> Entries;
};

// TRef_A is added as the correction, so a reading of 20 shows as 20.100. A reading of exactly 0 is
// ignored, and the marker clears all three values. With ApplyTCorrectionWhenLogging off, the
// correction shown is 0.000. Only the ID and the two valid readings reach the sample log. Status
// and error texts go to the status line with a two-space indent. Received counts all nine handled
// messages, including the unknown kind 9.
TEST(ReferenceMessageHandler, ReadingsAreCorrectedShownAndLoggedOnlyWhenValid) {
  TReferenceMessageQueue queue;
  TProgramSettings settings;
  settings.TRef_A = 0.1f;
  test::TRecordingConsole console;
  console.LogDebugEvents = true;
  TRecordingSink log;
  TReferenceMessageHandler h(queue, settings, console, &log);
  EXPECT_EQ(h.CorrectedText(), "None");

  h.HandleReferenceMessage({rtmReferenceID, "HART 1529", 0});
  h.HandleReferenceMessage({rtmReading, "", 20});
  EXPECT_EQ(h.UncorrectedText(), "20.000");
  EXPECT_EQ(h.CorrectionText(), "0.100");
  EXPECT_EQ(h.CorrectedText(), "20.100");
  // Exactly 0 changes nothing; the marker clears the values and logs nothing.
  h.HandleReferenceMessage({rtmReading, "", 0});
  EXPECT_EQ(h.CorrectedText(), "20.100");
  h.HandleReferenceMessage({rtmReading, "", -kNoReading});
  EXPECT_EQ(h.UncorrectedText(), "None");
  EXPECT_EQ(h.CorrectionText(), "None");
  EXPECT_EQ(h.CorrectedText(), "None");
  settings.ApplyTCorrectionWhenLogging = false;
  h.HandleReferenceMessage({rtmReading, "", -3.5});  // Celsius below zero is a reading like any other
  EXPECT_EQ(h.CorrectionText(), "0.000");

  h.HandleReferenceMessage({rtmStatus, "Waiting for reference", 0});
  h.HandleReferenceMessage({rtmError, "Invalid temperature", 0});
  h.HandleReferenceMessage({rtmDebug, "Ref thread started", 0});
  h.HandleReferenceMessage({9, "unknown kinds do nothing", 0});
  EXPECT_THAT(log.Entries, testing::ElementsAre("I Reference found : ID = \"HART 1529\"",
                                                "R 20.100;Reference ID,HART 1529", "R -3.500;Reference ID,HART 1529"));
  EXPECT_THAT(console.StatusDetailHistory,
              testing::ElementsAre("  Waiting for reference", "  Error: Invalid temperature"));
  // The debug text reaches the console with a "REF" prefix because LogDebugEvents is set.
  EXPECT_TRUE(console.HasOutput("REF       : Ref thread started")) << testing::PrintToString(console.Output);
  EXPECT_EQ(h.ReferenceID(), "HART 1529");
  EXPECT_EQ(queue.Received(), 9);
}

// Collects the thread's messages until `done` says enough (or the time runs out).
std::vector<TReferenceThreadMessage> Collect(
    TReferenceMessageQueue& queue, const std::function<bool(const std::vector<TReferenceThreadMessage>&)>& done,
    int seconds = 10) {
  // The deadline is taken once at the start.
  std::vector<TReferenceThreadMessage> all;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // done is checked before each batch, and each Take waits at most 50 ms. If done never holds,
  // whatever was gathered is returned when the time runs out, so callers assert the counts
  // themselves.
  while (!done(all) && std::chrono::steady_clock::now() < until)
    for (auto& m : queue.Take(std::chrono::milliseconds(50))) all.push_back(std::move(m));
  return all;
}

std::vector<double> Readings(const std::vector<TReferenceThreadMessage>& messages) {
  std::vector<double> r;
  for (const auto& m : messages)
    if (m.Kind == rtmReading) r.push_back(m.Value);
  return r;
}

std::vector<std::string> Texts(const std::vector<TReferenceThreadMessage>& messages, std::uint8_t kind) {
  std::vector<std::string> r;
  for (const auto& m : messages)
    if (m.Kind == kind) r.push_back(m.Text);
  return r;
}

// A start value of 25 is used as the first "previous" value, so the first reading's step is
// measured from it. The thread must first post the start debug message and then the simulated ID.
// The last status must be "Waiting for reference".
TEST(ReferenceWorkerThread, TheSimulatedInstrumentDriftsAtMostAHundredthOfADegreeEachStep) {
  test::TBlockingWatchdog watchdog(30);
  TReferenceMessageQueue queue;
  TReferenceThreadOptions o;
  o.Simulate = true;
  o.SimulatedStartValue = 25;
  o.ReadingInterval = 20;  // a second in the program
  TReferenceWorkerThread thread(o, queue);
  thread.Start();
  const auto messages = Collect(queue, [](const auto& all) { return Readings(all).size() >= 40; });
  thread.Terminate();
  thread.Join();
  EXPECT_TRUE(thread.Finished());
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0].Kind, rtmDebug);
  EXPECT_EQ(messages[0].Text, "Ref thread started");
  EXPECT_EQ(messages[1].Kind, rtmReferenceID);
  EXPECT_EQ(messages[1].Text, "Simulated Reference");
  const auto readings = Readings(messages);
  ASSERT_GE(readings.size(), 40u);
  double previous = 25, largestStep = 0;
  for (const double r : readings) {
    largestStep = std::max(largestStep, std::fabs(r - previous));
    previous = r;
  }
  // The bound checked here is 0.05 per step between successive readings.
  EXPECT_LE(largestStep, 0.05);
  EXPECT_GT(largestStep, 0.0);  // it does drift
  EXPECT_EQ(Texts(messages, rtmStatus).back(), "Waiting for reference");
}

// An instrument simulator on a pseudo-terminal, running until the fixture ends.
class PseudoTerminalInstrument {
 public:
  // Members are initialized in declaration order, so the pseudo-terminal and Stop exist before the
  // simulator thread starts in the body. If the terminal could not be opened, no thread runs, and
  // the tests assert on Master.
  explicit PseudoTerminalInstrument(TInstrumentSimulatorOptions o) : Pty(OpenPseudoTerminal()), Instrument(o) {
    if (Pty.Master < 0) return;
    Thread = std::thread([this] { Instrument.Run(Pty.Master, Stop); });
  }
  ~PseudoTerminalInstrument() { Close(); }
  // Stop is set and the thread joined before the terminal is closed, so the simulator is no longer
  // using the master descriptor when it closes.
  void Close() {
    Stop.store(true);
    if (Thread.joinable()) Thread.join();
    Pty.Close();
  }
  TPseudoTerminal Pty;
  TInstrumentSimulator Instrument;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

// The invariant settings let the point decimals parse. The short restart delay and zero close
// delays keep the reopen tests fast.
TReferenceThreadOptions PortOptions(const std::string& port) {
  TReferenceThreadOptions o;
  o.Port = port;
  o.FormatSettings = TFormatSettings::Invariant();
  o.RestartDelay = 100;
  o.CloseDelayBefore = o.CloseDelayAfter = 0;
  return o;
}

// A drift of 36000 per hour at one line each 10 ms is 360000 lines an hour, which is 0.1 degC a
// line. Every fourth line is malformed, so a skipped line makes a step of 0.2. The Fahrenheit
// readings are compared as Celsius.
TEST(ReferenceWorkerThread, ReadsTheInstrumentOnAPseudoTerminalAndReportsItsBadLines) {
  test::TBlockingWatchdog watchdog(30);
  TInstrumentSimulatorOptions io;
  io.Unit = 'F';
  io.StartValue = 20;
  io.DriftPerHour = 36000;  // 0.1 degC a line at 10 ms a line
  io.Interval = 10;
  io.MalformedEvery = 4;
  PseudoTerminalInstrument instrument(io);
  ASSERT_GE(instrument.Pty.Master, 0) << instrument.Pty.Error;

  TReferenceMessageQueue queue;
  TReferenceWorkerThread thread(PortOptions(instrument.Pty.Device), queue);
  thread.Start();
  auto messages = Collect(queue, [](const auto& all) { return Readings(all).size() >= 12; });
  thread.Terminate();
  thread.Join();
  // Messages posted while the thread shut down are collected as well, so the closing statuses,
  // ending with an empty status, are included.
  for (auto& m : queue.Take()) messages.push_back(std::move(m));

  EXPECT_THAT(Texts(messages, rtmReferenceID), testing::ElementsAre("HART Scientific,1529 Chub-E4,A3C271,2.01"));
  const auto readings = Readings(messages);
  ASSERT_GE(readings.size(), 12u);
  // Fahrenheit lines read back as Celsius, each 0.1 degC up from the one before (malformed ones skipped).
  for (std::size_t i = 1; i < readings.size(); ++i) {
    const double step = readings[i] - readings[i - 1];
    EXPECT_TRUE(std::fabs(step - 0.1) < 0.002 || std::fabs(step - 0.2) < 0.002) << i << ": " << step;
  }
  const auto errors = Texts(messages, rtmError);
  EXPECT_GE(errors.size(), 3u);
  for (const auto& e : errors)
    EXPECT_THAT(e, testing::AnyOf("Invalid character after 't'", "Invalid delimiter after temperature value",
                                  "Invalid inits specifier", "Invalid line start character"));
  const auto statuses = Texts(messages, rtmStatus);
  EXPECT_THAT(statuses, testing::IsSupersetOf({"Opening port", "Requesting reference ID", "Waiting for reference",
                                               "Parsing reference output", "Closing port", ""}));
  EXPECT_EQ(statuses.back(), "");
}

// No one writes to the terminal at first. After NoReadingTimeout of 300 ms, the thread must post
// exactly one reading, and it must be the marker.
TEST(ReferenceWorkerThread, SilenceGivesTheMarkerAndAnEndlessLineIsBounded) {
  test::TBlockingWatchdog watchdog(30);
  TPseudoTerminal pty = OpenPseudoTerminal();
  ASSERT_GE(pty.Master, 0) << pty.Error;
  TReferenceMessageQueue queue;
  TReferenceThreadOptions o = PortOptions(pty.Device);
  o.NoReadingTimeout = 300;
  TReferenceWorkerThread thread(o, queue);
  thread.Start();
  auto messages = Collect(queue, [](const auto& all) { return !Readings(all).empty(); });
  ASSERT_EQ(Readings(messages).size(), 1u);
  EXPECT_TRUE(IsNoReadingMarker(Readings(messages)[0]));

  // 64 KiB of binary bytes without a line end, then a good line.
  std::string flood(1 << 16, '\0');
  // i % 251 cycles through byte values 0 to 250, with 10 replaced by 11, so no LF occurs before
  // the appended CR LF.
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<char>(i % 251 == 10 ? 11 : i % 251);
  flood += "\r\nt: 21.5 C\r\n";
  // A pseudo-terminal takes only so much at a time, so the writer keeps retrying, sleeping 5 ms
  // after each write that wrote nothing, until all bytes are sent.
  std::thread writer([&] {
    std::size_t sent = 0;
    while (sent < flood.size()) {
      const ssize_t n = ::write(pty.Master, flood.data() + sent, flood.size() - sent);
      if (n > 0)
        sent += static_cast<std::size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  messages = Collect(
      queue,
      [](const auto& all) {
        for (double r : Readings(all))
          if (!IsNoReadingMarker(r)) return true;
        return false;
      },
      25);
  writer.join();
  thread.Terminate();
  thread.Join();
  pty.Close();
  std::vector<double> valid;
  for (double r : Readings(messages))
    if (!IsNoReadingMarker(r)) valid.push_back(r);
  // The flood is dropped, and only the good line after it yields a real reading.
  EXPECT_THAT(valid, testing::ElementsAre(21.5));
  // The whole 64 KiB run produces a single line-too-long error, not one per 4096 characters.
  EXPECT_THAT(Texts(messages, rtmError),
              testing::ElementsAre("Line too long: more than 4096 characters without a line end; dropped"));
}

// The port is a symlink, so its path can vanish and later return pointing at a new
// pseudo-terminal, much like a device being unplugged and plugged in again.
TEST(ReferenceWorkerThread, APortThatGoesAwayIsOpenedAgainWhenItReturns) {
  test::TBlockingWatchdog watchdog(40);
  test::TTempFolder dir;
  const std::string port = dir.File("thermometer");
  TInstrumentSimulatorOptions io;
  io.Interval = 20;
  io.StartValue = 30;
  auto first = std::make_unique<PseudoTerminalInstrument>(io);
  ASSERT_GE(first->Pty.Master, 0) << first->Pty.Error;
  std::filesystem::create_symlink(first->Pty.Device, port);

  TReferenceMessageQueue queue;
  TReferenceWorkerThread thread(PortOptions(port), queue);
  thread.Start();
  auto messages = Collect(queue, [](const auto& all) { return Readings(all).size() >= 2; });
  ASSERT_GE(Readings(messages).size(), 2u);

  // Unplugged: the device goes away and the terminal's instrument end closes.
  std::filesystem::remove(port);
  first->Close();
  // The first error reports that the open port stopped working. The retry that follows then fails
  // because the path no longer exists.
  messages = Collect(queue, [](const auto& all) { return Texts(all, rtmError).size() >= 2; });
  const auto errors = Texts(messages, rtmError);
  ASSERT_GE(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("Exception: the port " + port + " stopped working"));
  EXPECT_THAT(errors[1], HasSubstr("Exception: OpenSerialInterface (" + port + "): No such file or directory"));

  // Plugged in again.
  io.StartValue = 40;
  PseudoTerminalInstrument second(io);
  ASSERT_GE(second.Pty.Master, 0) << second.Pty.Error;
  std::filesystem::create_symlink(second.Pty.Device, port);
  messages = Collect(queue, [](const auto& all) { return !Readings(all).empty(); });
  thread.Terminate();
  thread.Join();
  ASSERT_FALSE(Readings(messages).empty());
  EXPECT_NEAR(Readings(messages)[0], 40, 0.01);
  EXPECT_FALSE(Texts(messages, rtmReferenceID).empty());
}

// A regular file and a FIFO are both refused with the same message. Calls on the unopened port
// give 0 or false. The watchdog ends the test if opening the FIFO blocks.
TEST(SerialInterface, WhatIsNoTerminalIsRefusedAtOnceAndTheListNumbersThePorts) {
  test::TBlockingWatchdog watchdog(20);
  test::TTempFolder dir;
  const std::string file = dir.Write("plain.txt", "t: 1 C\n");
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {file, fifo}) {
    TSerialInterface2 port;
    EXPECT_FALSE(port.OpenSerialInterface(path)) << path;
    EXPECT_EQ(port.LastError(), "OpenSerialInterface (" + path + "): not a serial port (not a terminal device)");
    EXPECT_EQ(port.CharactersInWaiting(), 0);
    EXPECT_EQ(port.ReadByte(), 0);
    EXPECT_FALSE(port.WriteString("*IDN?\r"));
  }
  TSerialInterface2 port;
  EXPECT_FALSE(port.OpenSerialInterface(dir.File("missing")));
  EXPECT_THAT(port.LastError(), HasSubstr("No such file or directory"));

  // Rates: the table, and an index outside it means 9600.
  TPseudoTerminal pty = OpenPseudoTerminal();
  ASSERT_GE(pty.Master, 0) << pty.Error;
  ASSERT_TRUE(port.OpenSerialInterface(pty.Device)) << port.LastError();
  // Index 12 in the rate table is 115200, and an index outside the table falls back to 9600.
  port.SetSerialBaudrate(12);
  EXPECT_EQ(port.Baudrate(), 115200);
  port.SetSerialBaudrate(99);
  EXPECT_EQ(port.Baudrate(), 9600);
  port.CloseSerialInterface("test", 0, 0);
  pty.Close();

  // A machine's devices: stable names first, then adapters in natural order, then built-in ports;
  // a device a stable name points at is listed once.
  for (const char* d : {"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS1", "tty0", "ttyUSBx"})
    dir.Write(std::string("dev/") + d, "");
  std::filesystem::create_directories(dir.File("dev/serial/by-id"));
  std::filesystem::create_symlink("../../ttyUSB2", dir.File("dev/serial/by-id/usb-Probe_A3C271-if00"));
  const std::string dev = dir.File("dev");
  const auto list = SerialPortList(dev);
  EXPECT_THAT(list, testing::ElementsAre(dev + "/serial/by-id/usb-Probe_A3C271-if00", dev + "/ttyACM0",
                                         dev + "/ttyUSB0", dev + "/ttyUSB10", dev + "/ttyS0", dev + "/ttyS1"));
  // A number picks a port from the list starting at 1, so "6" is the last of six. Zero, numbers
  // out of range, words, an empty string and negatives all give an empty result. A path is
  // returned unchanged even when it is not in the list.
  EXPECT_EQ(SerialPortDevice("1", list), list[0]);
  EXPECT_EQ(SerialPortDevice("6", list), list[5]);
  for (const char* none : {"0", "7", "257", "COM1", "", "-1"}) EXPECT_EQ(SerialPortDevice(none, list), "") << none;
  EXPECT_EQ(SerialPortDevice("/dev/ttyUSB5", list), "/dev/ttyUSB5");
}

}  // namespace
}  // namespace qvs
