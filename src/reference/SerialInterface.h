#pragma once
// The serial link to a reference instrument, over POSIX termios: 8 data bits, no parity, one stop
// bit, no flow control, never blocking longer than the character time-out. Every operation catches
// its own failures: it records them (LastError) and returns a harmless result, so the caller decides
// whether a failure ends what it is doing (Active and Lost say where the port stands).

#include <functional>
#include <string>
#include <vector>

namespace qvs {

// The machine's serial devices in the order their port numbers follow: the stable names of
// <dev>/serial/by-id first, then the USB, ACM and built-in ports that no stable name points at.
std::vector<std::string> SerialPortList(const std::string& devFolder = "/dev");

// The device of a port: a device path as given, or port number 1 to 256 as a position in the list.
// Empty when the number is beyond the list.
std::string SerialPortDevice(const std::string& port, const std::vector<std::string>& list);

class TSerialInterface2 {
 public:
  TSerialInterface2() = default;
  ~TSerialInterface2();
  TSerialInterface2(const TSerialInterface2&) = delete;
  TSerialInterface2& operator=(const TSerialInterface2&) = delete;

  // Opens the device at 9600 baud, 8N1, no flow control, and sets the character time-out. A device
  // that cannot be opened or is not a terminal leaves the port closed after a pause of 100 ms.
  // Returns Active().
  bool OpenSerialInterface(const std::string& device);
  // An index into the rates 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000,
  // 57600, 115200, 128000, 256000 and UserBaudrate; an index outside 0 to 15 means 6 (9600).
  void SetSerialBaudrate(int index);
  void SetCharacterTimeout(int milliseconds) { CharacterTimeout = milliseconds; }
  // The number of characters received and not read yet; 0 when the port is closed or lost.
  int CharactersInWaiting();
  // One character; waits up to the character time-out for it. 0 when none came.
  unsigned char ReadByte();
  // Sends the text; false when it could not be sent whole within the character time-out.
  bool WriteString(const std::string& text);
  // Closes the port after `pauseBeforeMs` (letting the last characters go out) and pauses
  // `pauseAfterMs` afterwards (a port opened again at once may refuse).
  void CloseSerialInterface(const std::string& caller, int pauseBeforeMs, int pauseAfterMs);

  bool Active() const { return Fd >= 0; }
  // The port was open and stopped working (a USB adapter unplugged, the other end of a
  // pseudo-terminal closed).
  bool Lost() const { return PortLost; }
  const std::string& LastError() const { return Error; }
  const std::string& Device() const { return DevicePath; }
  int Baudrate() const { return Rate; }

  int UserBaudrate = 9600;
  // Receives the debug texts ("Open /dev/ttyUSB0", errors); off unless set.
  std::function<void(const std::string&)> OnDebug;

  static const std::vector<int>& Baudrates();

 private:
  void Fail(const std::string& what, int error);
  void Debug(const std::string& text);

  int Fd = -1;
  bool PortLost = false;
  int CharacterTimeout = 400;
  int Rate = 9600;
  std::string DevicePath, Error;
};

}  // namespace qvs
