/*
 * Parses ASCII reference files into a sample series, where each data line is "t:", a reading, a
 * units letter and a time of day. ScanReading turns the reading text into a number in one of
 * several bases. The reader converts the reading to Celsius, optionally adds the cubic correction
 * from ReferenceCorrection, and stamps it from the caller's start date plus the time, moving to
 * the next day when times wrap past midnight. ReadDataFromASCIIReferenceFile clears the series,
 * runs one TASCIIReferenceReader and turns thrown exceptions into reported errors. The series ends
 * with the first stamp as its start and an even period from the first to the last stamp.
 */
#include "reference/ASCIIReferenceFile.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>

#include "core/Format.h"
#include "core/Processing.h"
#include "core/TextForms.h"
#include "reference/InstrumentText.h"
#include "reference/ReferenceConversions.h"

namespace qvs {
namespace {

// Help numbers passed to ReportProcessingError: the first with format errors (Report's default),
// the second when the operator aborts, the third with exceptions.
constexpr int kFormatHelp = 1320;
constexpr int kAbortHelp = 1327;
constexpr int kExceptionHelp = 1318;

// Plain ASCII tests that do not depend on the C locale; Upper changes only the letters a to z.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Value of a hexadecimal digit in either case. Anything else gives 99, which is at least any base
// used here, so a caller rejects it by comparing the result with the base.
int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  const char u = Upper(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 99;
}

void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
}

// The digits as an integer in the base; false when a digit does not belong to it or it overflows.
bool IntegerInBase(std::string_view digits, int base, double& value) {
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = DigitValue(c);
    if (d >= base) return false;
    // Tests before multiplying, since v * base + d fits in 64 bits only when v <= (max - d) /
    // base. In base 16 with d = 15 the bound is 0x0FFFFFFFFFFFFFFF, so fifteen F digits followed
    // by a sixteenth pass, and a seventeenth digit fails.
    if (v >
        (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base))
      return false;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  // Integers above 2^53 lose their low bits in this conversion to double.
  value = static_cast<double>(v);
  return true;
}

// Index just past the run of characters accepted by member, starting at i; i itself when s[i] is
// not accepted or i is at the end.
std::size_t RunOf(std::string_view s, std::size_t i, bool (*member)(char)) {
  while (i < s.size() && member(s[i])) ++i;
  return i;
}

bool IsHexDigit(char c) { return DigitValue(c) < 16; }
bool IsBinaryDigit(char c) { return c == '0' || c == '1'; }
// Characters that continue a number after its first fraction separator or exponent letter. '.' is
// not among them, so a second '.' ends the run.
bool IsRealCharacter(char c) { return IsDigit(c) || c == '+' || c == '-' || c == 'E' || c == 'e'; }

// The first character of a text (a whole UTF-8 sequence), for messages.
std::string FirstCharacterOf(std::string_view s) {
  if (s.empty()) return {};
  std::size_t i = 0;
  // NextCodePoint moves i past one whole UTF-8 sequence, so a multi-byte character is not cut for
  // the message.
  NextCodePoint(s, i);
  return ShownText(s.substr(0, i));
}

}  // namespace

// Evaluates the cubic in long double and rounds once to double at the end. It returns only the
// correction; Read adds it to the reading itself.
double ReferenceCorrection(const TReferenceCorrectionCoefficients& k, double x) {
  const long double lx = x;
  const long double sum = static_cast<long double>(k.A) + static_cast<long double>(k.B) * lx +
                          static_cast<long double>(k.C) * lx * lx + static_cast<long double>(k.D) * lx * lx * lx;
  return static_cast<double>(sum);
}

// Works on a copy p and writes value and pos only on success, so a failed scan leaves pos at the
// start of the reading.
bool ScanReading(std::string_view s, std::size_t& pos, double& value, std::string_view decimalSeparator) {
  std::size_t p = pos;
  const std::size_t n = s.size();
  bool negative = false;
  if (p < n && (s[p] == '+' || s[p] == '-')) {
    negative = s[p] == '-';
    ++p;
    // Blanks may separate the sign from the number, so "- 5" reads as -5.
    SkipBlanks(s, p);
  }
  // A lone sign with nothing after it is not a reading.
  if (p >= n) return false;
  double v = 0;
  // "0x" is a prefix only when a hex digit follows. "0x" alone takes the decimal branch, reads 0
  // and leaves "x" for the next field.
  const bool zeroX = s[p] == '0' && p + 2 < n && (s[p + 1] == 'x' || s[p + 1] == 'X') && IsHexDigit(s[p + 2]);
  if (s[p] == '$' || zeroX) {
    p += s[p] == '$' ? 1 : 2;
    // An empty run makes IntegerInBase fail, so "$" or "%" without digits is rejected.
    const std::size_t e = RunOf(s, p, IsHexDigit);
    if (!IntegerInBase(s.substr(p, e - p), 16, v)) return false;
    p = e;
  } else if (s[p] == '%') {
    ++p;
    const std::size_t e = RunOf(s, p, IsBinaryDigit);
    if (!IntegerInBase(s.substr(p, e - p), 2, v)) return false;
    p = e;
  } else if (IsDigit(s[p])) {
    const std::size_t d = RunOf(s, p, IsDigit);
    // The locale separator is used only when it differs from ".", directly follows the integer
    // digits and is followed by a digit. With "," the text "21,375" is rebuilt as "21.375" for
    // from_chars, which reads only ".".
    const bool localeSeparator = decimalSeparator.size() > 0 && decimalSeparator != "." &&
                                 s.substr(d, decimalSeparator.size()) == decimalSeparator &&
                                 d + decimalSeparator.size() < n && IsDigit(s[d + decimalSeparator.size()]);
    if (localeSeparator) {
      const std::size_t e = RunOf(s, d + decimalSeparator.size(), IsRealCharacter);
      std::string number(s.substr(p, d - p));
      number += '.';
      number += s.substr(d + decimalSeparator.size(), e - d - decimalSeparator.size());
      const auto r = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
      // Text that from_chars does not consume whole is refused: "21,5-3" becomes "21.5-3", which
      // parses only "21.5".
      if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return false;
      p = e;
    } else if (d < n && (s[d] == '.' || s[d] == 'E' || s[d] == 'e')) {
      const std::size_t e = RunOf(s, d + 1, IsRealCharacter);
      const auto r = std::from_chars(s.data() + p, s.data() + e, v, std::chars_format::general);
      if (r.ec != std::errc() || r.ptr != s.data() + e) return false;
      p = e;
    } else {
      // Digits followed by letters: the run takes digits and letters, and a final H, B or Q names
      // the base of everything before it. "1AH" reads as 26. "21C" has no base letter, so only 21
      // is read and "C" stays for the units. "12B" fails in base 2 and also falls back to 12.
      const std::size_t e = RunOf(s, d, IsAlnum);
      const char last = Upper(s[e - 1]);
      const int base = last == 'H' ? 16 : last == 'B' ? 2 : last == 'Q' ? 8 : 0;
      if (e > d && base != 0 && IntegerInBase(s.substr(p, e - 1 - p), base, v)) {
        p = e;
      } else {
        // from_chars over decimal digits alone fails only when the value is out of the range of
        // double.
        const auto r = std::from_chars(s.data() + p, s.data() + d, v, std::chars_format::general);
        if (r.ec != std::errc()) return false;
        p = d;
      }
    }
  } else {
    return false;
  }
  // The sign applies to every base, so "-$10" gives -16.
  value = negative ? -v : v;
  pos = p;
  return true;
}

namespace {

// Reads one file into Series for ReadDataFromASCIIReferenceFile. It keeps references to the
// caller's context, path, series and options, so it must not outlive them.
class TASCIIReferenceReader {
 public:
  TASCIIReferenceReader(TQVSContext& ctx, const std::string& path, TSampleRecord& series,
                        const TASCIIReferenceOptions& options)
      : Ctx(ctx), Path(path), Name(ExtractFileName(path)), Series(series), Options(options) {
    // Instruments write times with ":" whatever the locale's time separator is.
    ColonTimes = ctx.FormatSettings;
    ColonTimes.TimeSeparator = ":";
  }

  // Reads lines until the end of the file, a halt or the first error. Every error is reported
  // through Report and ends the loop; with IgnoreMalformedLines, lines that do not start with "t:"
  // are echoed as comments instead.
  bool Read(TDateTime startDate) {
    auto& out = Ctx.Console;
    const TFormatSettings& fs = Ctx.FormatSettings;
    out.SetStatus("Reading reference samples from file " + Name);
    out.WriteOutput(Format("Assuming start date of %s", {DayText(startDate, fs)}));
    if (Options.TimeOffset != 0)
      out.WriteOutput(Format("Applying offset of %d minutes to times in the file", {Options.TimeOffset}));
    if (Options.IgnoreMalformedLines) out.WriteOutput("Treating lines without valid data as comments");

    if (!File.Open(Path)) {
      Exception("Unable to open file (" + File.ErrorText + ")");
      return false;
    }
    // A size of 0 is replaced by 1 so that the progress total is never zero.
    const double size = File.FileSize() > 0 ? static_cast<double>(File.FileSize()) : 1.0;
    // Only the day of startDate is kept; the times of day in the file are added to it.
    TDateTime date = DateOf(startDate);
    TDateTime previousTime = 0, first = 0, last = 0;
    long long samples = 0, comments = 0, k = 0;
    std::string line;
    while (!Ctx.Halted) {
      bool more = false;
      try {
        more = File.NextLine(line);
      } catch (const ETextLineTooLong& e) {
        // A file without line breaks is not read whole: its memory would grow with it.
        Report(Format("Format error: line %d of file %s is longer than %d bytes", {k + 1, Name, e.Maximum}));
        break;
      }
      if (!more) break;
      ++k;
      if (PollHalt(Ctx)) {
        Report(Format("Reading of reference data aborted at line %d", {k}), kAbortHelp);
        break;
      }
      // Progress is updated every 100 lines, with the bytes read clamped to the file size.
      if (k % 100 == 0) {
        const double done = static_cast<double>(File.BytesRead());
        out.SetStatusProgress(Format("Reading reference samples from file %s", {Name}), size,
                              done < size ? done : size);
      }

      // Blank lines are comments. Any other line must start with "t" or "T" followed by ":".
      bool comment = Trim(line).empty();
      if (!comment && line[0] != 't' && line[0] != 'T') {
        if (!Options.IgnoreMalformedLines) {
          Report(Format("Format error: \"t\" expected at line %d (encountered \"%s\")", {k, FirstCharacterOf(line)}));
          break;
        }
        comment = true;
      } else if (!comment && (line.size() < 2 || line[1] != ':')) {
        if (!Options.IgnoreMalformedLines) {
          Report(Format("Format error: \":\" expected at line %d (encountered \"%s\")",
                        {k, FirstCharacterOf(std::string_view(line).substr(1))}));
          break;
        }
        comment = true;
      }
      if (comment) {
        if (comments == 0) out.WriteOutput("File contains comments");
        out.WriteOutput("|  " + ShownText(line));
        ++comments;
        continue;
      }

      // t:<reading> <units> <time> <rest>
      std::size_t p = 2;
      SkipBlanks(line, p);
      const std::size_t readingStart = p;
      double value = 0;
      if (!ScanReading(line, p, value, fs.DecimalSeparator)) {
        // The message shows the reading text up to the next blank.
        std::size_t e = readingStart;
        while (e < line.size() && !IsBlank(line[e])) ++e;
        Report(Format("Format error in reading value at line %d\r\"%s\"",
                      {k, ShownText(std::string_view(line).substr(readingStart, e - readingStart))}));
        break;
      }
      const std::string_view readingText = std::string_view(line).substr(readingStart, p - readingStart);
      SkipBlanks(line, p);
      std::string_view units;
      // The units are one code point, taken whole even when it is multi-byte. No blank is needed
      // between reading and units, so "21.5C" works.
      if (p < line.size()) {
        const std::size_t u = p;
        NextCodePoint(line, p);
        units = std::string_view(line).substr(u, p - u);
      }
      SkipBlanks(line, p);
      const std::size_t timeStart = p;
      while (p < line.size() && !IsBlank(line[p])) ++p;
      const std::string_view timeWord = std::string_view(line).substr(timeStart, p - timeStart);
      TDateTime time = 0;
      // The locale's settings are tried first, then the same settings with ":" as the time
      // separator.
      if (!TryTextToTime(timeWord, fs, time) && !TryTextToTime(timeWord, ColonTimes, time)) {
        Report(Format("Format error in time value at line %d\r\"%s\"", {k, ShownText(timeWord)}));
        break;
      }

      ++samples;
      // Day rollover: a time before 01:00 that follows one after 23:00 moves the date on by one.
      // For example, 23:59:30 followed by 00:00:10 lands on the next day.
      if (time < previousTime && time < kOneHour && previousTime > 23 * kOneHour) date += 1;
      previousTime = time;
      // TimeOffset is in minutes and TDateTime counts days, so 90 minutes adds 90 / 1440 = 0.0625.
      const TDateTime stamp = date + time + Options.TimeOffset / 1440.0;
      if (samples > 1 && stamp < last) {
        // The series is evenly spaced from the first to the last time: a step back in time would
        // place every reading at a wrong time.
        Report(Format("Format error: time at line %d is earlier than the previous sample\r\"%s\"",
                      {k, ShownText(timeWord)}));
        out.WriteOutput("  A new day is taken only when a time after 23:00 is followed by one before 01:00");
        break;
      }
      if (samples == 1) {
        out.WriteOutput("Assumed reference samples start date: " + LocaleDateTimeText(stamp, fs));
        first = stamp;
      }
      last = stamp;

      // Only a single-byte unit letter counts. A missing, longer or multi-byte unit gives '\0' and
      // the units error.
      const char unit = units.size() == 1 ? Upper(units[0]) : '\0';
      if (unit == 'F')
        value = FahrenheitToCelsius(value);
      else if (unit == 'K')
        value = KelvinToCelsius(value);
      else if (unit != 'C') {
        Report(Format("Format error in temperature units character at line %d: \"%s\"", {k, ShownText(units)}));
        break;
      }
      // The correction is computed from the reading after it has been converted to Celsius.
      if (Options.ApplyCorrection) value += ReferenceCorrection(Options.Correction, value);
      if (!IsStorableSample(value)) {
        // The message quotes the reading as written in the file, not the converted value.
        Report(Format("Format error in reading value at line %d\r\"%s\"", {k, ShownText(readingText)}));
        break;
      }
      // Adding stops when the count reaches the largest int.
      if (Series.Count() == std::numeric_limits<int>::max()) {
        Report(Format("ASCII reference file %s holds too many samples", {Name}));
        break;
      }
      Series.Add(value);
    }
    File.Close();
    // A halted run returns false without writing the summary.
    if (Ctx.Halted) return false;

    // Two or more samples must span a positive time, or the period would be zero.
    if (samples >= 2 && !(last > first)) {
      Report(Format("Format error: all %d samples in file %s have the same time", {samples, Name}));
      return false;
    }
    // With n samples the period is (last - first) / (n - 1): stamps at 10:00, 10:01 and 10:03 give
    // 3 min / 2 = 90 s. With fewer than two samples the period is kOneMinute.
    const double period = samples >= 2 ? (last - first) / static_cast<double>(samples - 1) : kOneMinute;
    Series.StartTime = first;
    Series.SamplePeriod = period;
    out.WriteOutput(Format("Reading of reference data finished: %d lines, %d samples", {k, samples}));
    // The period is in days, so times 86400 gives seconds.
    out.WriteOutput(Format("  Sample Period: %1.2f s", {period * 86400.0}, fs));
    out.WriteOutput(Format("  First sample: %s", {LongDateTimeText(first, fs)}));
    out.WriteOutput(Format("  Last sample: %s", {LongDateTimeText(last, fs)}));
    return true;
  }

  // The file read (its hash once it was read to its end).
  const TSourceFile& Source() const { return File.Source(); }

  // Records an internal error and reports it with the path. It is public so the free function can
  // report exceptions that escape Read.
  void Exception(const std::string& message) {
    Ctx.RecordInternalError("ReadDataFromASCIIReferenceFile", message);
    ReportProcessingError(Ctx, "Exception " + message + " importing file " + Path, kExceptionHelp);
  }

 private:
  void Report(const std::string& message, int help = kFormatHelp) { ReportProcessingError(Ctx, message, help); }

  TQVSContext& Ctx;
  const std::string& Path;
  const std::string Name;
  TSampleRecord& Series;
  const TASCIIReferenceOptions& Options;
  TFormatSettings ColonTimes;
  // Line reader over the instrument file; Read opens it and closes it after the loop.
  TInstrumentTextReader File;
};

}  // namespace

// Clears the series and the source first. source receives the file details only when Read returns
// true and the run is not halted.
bool ReadDataFromASCIIReferenceFile(TQVSContext& ctx, const std::string& path, TSampleRecord& series,
                                    TDateTime startDate, const TASCIIReferenceOptions& options, TSourceFile* source) {
  series.Clear();
  if (source) *source = TSourceFile{};
  TASCIIReferenceReader reader(ctx, path, series, options);
  try {
    // A halt during Read also makes the result false.
    const bool read = reader.Read(startDate) && !ctx.Halted;
    if (read && source) *source = reader.Source();
    return read;
  } catch (const std::exception& e) {
    // Exceptions become reported errors, and the function then returns false.
    reader.Exception(e.what());
  } catch (...) {
    reader.Exception("unknown failure");
  }
  return false;
}

}  // namespace qvs
