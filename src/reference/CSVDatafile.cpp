/*
 * Splits CSV lines into fields and reads CSV reference files into sample series. TCSVDataRecord
 * holds one line's unquoted fields in a single buffer, with the end offset of each field.
 * TCSVDatafile holds a decoded file in memory, counts its lines on opening and walks them with a
 * cursor, caching line-end searches and a recent line offset so that sequential and nearby access
 * do not rescan. The reference reader instead streams the file: it takes the first line as header
 * or data, chooses the sample column by number or by the most similar channel ID, then reads
 * column 0 as the time and that column as the sample, refusing times that go back.
 */
#include "reference/CSVDatafile.h"

#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "core/CommaText.h"
#include "core/Format.h"
#include "core/Processing.h"
#include "core/TextForms.h"
#include "reference/InstrumentText.h"
#include "reference/Levenshtein.h"
#include "reference/ReferenceConversions.h"

namespace qvs {
namespace {

// Help numbers passed to ReportProcessingError: the first with format errors (Report's default),
// the second when the operator aborts, the third with exceptions.
constexpr int kCSVFormatHelp = 1320;
constexpr int kAbortHelp = 1327;
constexpr int kExceptionHelp = 1318;
// Longest part of a line or field, in bytes, shown in messages.
constexpr std::size_t kShownLine = 1000;

// A field needs quotes when it holds a blank or control byte (any byte up to the space), a comma
// or a quote, so CommaText writes it back without ambiguity. Bytes of 0x80 and above count as
// above the space and need none.
bool NeedsQuotes(std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') return true;
  return false;
}

// The first character of a trimmed setting, or the fallback when it is empty.
std::string FirstCharacter(const std::string& setting, const char* fallback) {
  const std::string s = Trim(setting);
  if (s.empty()) return fallback;
  std::size_t i = 0;
  // NextCodePoint takes a whole UTF-8 sequence, so a multi-byte separator is kept intact.
  NextCodePoint(s, i);
  return s.substr(0, i);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCSVDataRecord

std::string_view TCSVDataRecord::Field(int i) const {
  // Fields are slices of Buffer: field i runs from the end of field i-1 (or from 0) to Ends[i]. An
  // index out of range gives an empty view, the same as an empty field.
  if (i < 0 || static_cast<std::size_t>(i) >= Ends.size()) return {};
  const std::size_t begin = i == 0 ? 0 : Ends[static_cast<std::size_t>(i) - 1];
  return std::string_view(Buffer).substr(begin, Ends[static_cast<std::size_t>(i)] - begin);
}

void TCSVDataRecord::Clear() {
  Buffer.clear();
  Ends.clear();
  Truncated = false;
}

// Quoted fields lose their quotes, a doubled quote becomes one, and an unclosed quote takes the
// rest of the line. For example, a,"b ""c""", gives three fields: a, b "c", and a final empty
// field.
void TCSVDataRecord::SetFromLine(std::string_view line, bool tabSeparated) {
  Clear();
  const std::size_t n = line.size();
  // An empty line leaves no fields at all.
  if (n == 0) return;
  Buffer.reserve(n);
  auto isDelimiter = [tabSeparated](char c) { return c == ',' || (tabSeparated && c == '\t'); };
  std::size_t p = 0;
  for (;;) {
    // Fields beyond kMaximumFields are not stored; Truncated tells the caller the line was cut.
    if (Ends.size() >= static_cast<std::size_t>(kMaximumFields)) {
      Truncated = true;
      return;
    }
    if (line[p] == '"') {
      ++p;
      const std::size_t fieldStart = Buffer.size();
      for (;;) {
        const std::size_t q = line.find('"', p);
        if (q == std::string_view::npos) {
          Buffer.append(line.substr(p));
          p = n;
          break;
        }
        Buffer.append(line.substr(p, q - p));
        p = q + 1;
        if (p < n && line[p] == '"') {
          Buffer += '"';
          ++p;
          continue;
        }
        break;
      }
      // In a tab-separated file, tabs inside quotes become commas. This matches the tab-to-comma
      // conversion that LineText and NextLine apply to whole lines.
      if (tabSeparated)
        for (std::size_t k = fieldStart; k < Buffer.size(); ++k)
          if (Buffer[k] == '\t') Buffer[k] = ',';
    } else {
      std::size_t q = p;
      // A tab-separated line ends a field at either a tab or a comma; otherwise memchr finds the
      // next comma alone.
      if (tabSeparated) {
        while (q < n && !isDelimiter(line[q])) ++q;
      } else {
        const void* comma = std::memchr(line.data() + p, ',', n - p);
        q = comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - line.data()) : n;
      }
      Buffer.append(line.substr(p, q - p));
      p = q;
    }
    Ends.push_back(Buffer.size());
    if (p >= n) return;
    // No delimiter is required after a closing quote, so "a"b gives two fields, a and b.
    if (isDelimiter(line[p])) {
      ++p;
      if (p >= n) {
        // A delimiter at the very end adds a final empty field.
        if (Ends.size() >= static_cast<std::size_t>(kMaximumFields)) {
          Truncated = true;
          return;
        }
        Ends.push_back(Buffer.size());
        return;
      }
    }
    // Otherwise text follows a closing quote and starts another field.
  }
}

// Rebuilds the line with commas, quoting the fields that need it. A single empty field is written
// as "" so it does not read as no fields. Output longer than maxBytes is cut to maxBytes + 1
// bytes, so it still measures as over the limit.
std::string TCSVDataRecord::CommaText(std::size_t maxBytes) const {
  std::string out;
  if (Ends.size() == 1 && Ends[0] == 0) return "\"\"";
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) out += ',';
    const std::string_view f = Field(i);
    if (NeedsQuotes(f))
      out += QuotedString(f);
    else
      out += f;
    if (out.size() > maxBytes) {
      out.resize(maxBytes + 1);
      break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// TCSVDatafile

bool TCSVDatafile::Open(const std::string& path, const TFormatSettings& settings) {
  Close();
  OpenError.clear();
  try {
    std::string bytes;
    if (!ReadFileBytes(path, bytes, OpenError, kMaximumFileSize)) return false;
    return OpenBytes(std::move(bytes), settings);
  } catch (const std::exception& e) {
    Close();
    OpenError = e.what();
    return false;
  }
}

// Decodes the text, counts its lines and decides from the first line alone whether the file is tab
// separated.
bool TCSVDatafile::OpenBytes(std::string bytes, const TFormatSettings& settings) {
  Close();
  OpenError.clear();
  try {
    Text = DecodeInstrumentText(std::move(bytes));
    FormatSettings = settings;
    // Count the lines; a final line break adds no empty line.
    long long count = 0;
    std::size_t i = 0;
    const std::size_t n = Text.size();
    std::size_t firstEnd = n;
    // Lines end at LF, CR or CR LF, and CR LF counts as one break. "a\r\nb\n" gives 2 lines; empty
    // text gives 0.
    while (i < n) {
      ++count;
      const std::size_t e = FindLineEnd(i);
      if (count == 1) firstEnd = e;
      if (e >= n) break;
      i = e + 1;
      if (Text[e] == '\r' && i < n && Text[i] == '\n') ++i;
    }
    // Lines is an int, so a count beyond the int range refuses the file.
    if (count > 0x7FFFFFFF) {
      Close();
      OpenError = "the file holds too many lines";
      return false;
    }
    Lines = static_cast<int>(count);
    // firstEnd is the length of the first line, so only that line is searched for a tab; empty
    // text searches zero bytes.
    TabSeparated = std::memchr(Text.data(), '\t', firstEnd) != nullptr;
    return true;
  } catch (const std::exception& e) {
    Close();
    OpenError = e.what();
    return false;
  }
}

// Resets the cursor and every cache. Swapping with an empty string frees the text's memory, not
// just its length. It always returns true.
bool TCSVDatafile::Close() {
  std::string().swap(Text);
  Lines = 0;
  CursorLine = 0;
  CursorOffset = 0;
  CurrentLine = {};
  CurrentSplit = true;
  Current.Clear();
  CachedLine = 0;
  CachedOffset = 0;
  LFKnown = CRKnown = false;
  TabSeparated = false;
  return true;
}

// Returns the nearer of the next LF and the next CR at or after from, or Text.size() when neither
// follows. Each search is cached with its own range. In a file with only LF endings, the one
// failed CR search returns Text.size() and covers every later start, so CR is searched once.
std::size_t TCSVDatafile::FindLineEnd(std::size_t from) const {
  const std::size_t n = Text.size();
  // The first LF (CR) at or after a searched start stays the answer for any start up to it.
  if (!LFKnown || from < LFFrom || from > NextLF) {
    const void* p = from < n ? std::memchr(Text.data() + from, '\n', n - from) : nullptr;
    NextLF = p ? static_cast<std::size_t>(static_cast<const char*>(p) - Text.data()) : n;
    LFFrom = from;
    LFKnown = true;
  }
  if (!CRKnown || from < CRFrom || from > NextCR) {
    const void* p = from < n ? std::memchr(Text.data() + from, '\r', n - from) : nullptr;
    NextCR = p ? static_cast<std::size_t>(static_cast<const char*>(p) - Text.data()) : n;
    CRFrom = from;
    CRKnown = true;
  }
  return NextLF < NextCR ? NextLF : NextCR;
}

// Returns the line at offset without its break and sets next to the start of the following line,
// treating CR LF as one break. At the end of the text next is Text.size().
std::string_view TCSVDatafile::LineAt(std::size_t offset, std::size_t& next) const {
  const std::size_t n = Text.size();
  const std::size_t e = FindLineEnd(offset);
  next = e;
  if (e < n) {
    next = e + 1;
    if (Text[e] == '\r' && next < n && Text[next] == '\n') ++next;
  }
  return std::string_view(Text).substr(offset, e - offset);
}

std::size_t TCSVDatafile::OffsetOfLine(int index) const {
  if (index == CursorLine && CursorLine < Lines) return CursorOffset;
  int line = 0;
  std::size_t offset = 0;
  if (CachedLine <= index && CachedLine > line) {
    line = CachedLine;
    offset = CachedOffset;
  }
  // A cursor at Lines points past the last line rather than at a line start, so it is not used as
  // a starting point.
  if (CursorLine <= index && CursorLine > line && CursorLine < Lines) {
    line = CursorLine;
    offset = CursorOffset;
  }
  while (line < index) {
    std::size_t next = 0;
    LineAt(offset, next);
    offset = next;
    ++line;
  }
  CachedLine = line;
  CachedOffset = offset;
  return offset;
}

// Clamps index below at 0. Returns true, meaning the end of the file, when index is at or past the
// last line; the cursor is then placed after all text.
bool TCSVDatafile::Seek(int index) {
  if (index < 0) index = 0;
  if (index < Lines) {
    CursorOffset = OffsetOfLine(index);
    CursorLine = index;
    return false;
  }
  CursorLine = Lines;
  CursorOffset = Text.size();
  return true;
}

// A copy of one line, with tabs turned to commas in a tab-separated file; empty for an index out
// of range. It leaves the cursor alone but updates the cached offset.
std::string TCSVDatafile::LineText(int index) const {
  if (index < 0 || index >= Lines) return {};
  std::size_t next = 0;
  std::string line(LineAt(OffsetOfLine(index), next));
  if (TabSeparated)
    for (char& c : line)
      if (c == '\t') c = ',';
  return line;
}

// The view points into Text, so it is valid only until Text changes, as it does on Close or Open.
std::string_view TCSVDatafile::TakeLine() {
  if (EndOfFile()) return {};
  std::size_t next = 0;
  const std::string_view line = LineAt(CursorOffset, next);
  CursorOffset = next;
  ++CursorLine;
  return line;
}

// Advances the cursor and marks the current record unsplit, so CurrentRecord splits the line only
// when asked. The returned copy has tabs as commas, while CurrentLine keeps the raw text for
// splitting.
std::string TCSVDatafile::NextLine() {
  CurrentLine = TakeLine();
  CurrentSplit = false;
  std::string line(CurrentLine);
  if (TabSeparated)
    for (char& c : line)
      if (c == '\t') c = ',';
  return line;
}

// Splits lazily, at most once per line, caching the result from a const method.
const TCSVDataRecord& TCSVDatafile::CurrentRecord() const {
  if (!CurrentSplit) {
    Current.SetFromLine(CurrentLine, TabSeparated);
    CurrentSplit = true;
  }
  return Current;
}

std::string TCSVDatafile::Field(int index) const { return std::string(CurrentRecord().Field(index)); }

// At the end of the file, the current line and the caller's record are cleared and false is
// returned. Otherwise the line is split into the caller's record, and Current stays unsplit for
// CurrentRecord.
bool TCSVDatafile::NextRecord(TCSVDataRecord& record) {
  if (EndOfFile()) {
    CurrentLine = {};
    CurrentSplit = false;
    record.Clear();
    return false;
  }
  CurrentLine = TakeLine();
  CurrentSplit = false;
  record.SetFromLine(CurrentLine, TabSeparated);
  return true;
}

bool TCSVDatafile::FirstRecord(TCSVDataRecord& record) {
  Seek(0);
  return NextRecord(record);
}

// ---------------------------------------------------------------------------------------------
// The reader

bool IsCSVHeaderRecord(const TCSVDataRecord& record) {
  const std::string_view f = record.Field(0);
  return !f.empty() && ((f[0] >= 'A' && f[0] <= 'Z') || (f[0] >= 'a' && f[0] <= 'z'));
}

// Locale settings with the date and time formats taken trimmed from the CSV settings. Only the
// first character of each separator is used, and an empty separator falls back to "/" or ":".
TFormatSettings CSVConversionSettings(const TQVSContext& ctx) {
  TFormatSettings fs = ctx.FormatSettings;
  fs.ShortDateFormat = Trim(ctx.Settings.CSVDateFormat);
  fs.LongTimeFormat = Trim(ctx.Settings.CSVTimeFormat);
  fs.DateSeparator = FirstCharacter(ctx.Settings.CSVDateSeparator, "/");
  fs.TimeSeparator = FirstCharacter(ctx.Settings.CSVTimeSeparator, ":");
  return fs;
}

namespace {

// One reading of a CSV reference file; every step that fails reports and returns false.
class TCSVReferenceReader {
 public:
  // MatchedID and MatchedColumn refer to the caller's outputs and are written while the column is
  // chosen.
  TCSVReferenceReader(TQVSContext& ctx, const std::string& path, TSampleRecord& series, std::string& matchedID,
                      int& matchedColumn)
      : Ctx(ctx),
        Path(path),
        Name(ExtractFileName(path)),
        Series(series),
        MatchedID(matchedID),
        MatchedColumn(matchedColumn) {}

  // column -1 chooses the column whose header best matches target. Any other value is a column
  // number; column 0 holds the times and is refused.
  bool Read(int column, const std::string& target) {
    Conversion = CSVConversionSettings(Ctx);
    // The file is read line by line, never whole: memory stays with the series it fills and one
    // line of at most kMaximumTextLineBytes.
    if (!File.Open(Path)) {
      Report(Format("Error opening CSV file %s", {Name}));
      Ctx.Console.WriteOutput("  Reason: " + File.ErrorText);
      return false;
    }
    const double size = File.FileSize() > 0 ? static_cast<double>(File.FileSize()) : 1.0;

    std::string line;
    if (!NextLine(line, 1)) {
      if (!Ctx.Halted) Report(Format("No valid header record found in CSV file %s", {Name}));
      return false;
    }
    // Tab separation is decided from the first line and kept for the whole file.
    TabSeparated = line.find('\t') != std::string::npos;
    Record.SetFromLine(line, TabSeparated);
    if (Record.Truncated) return TooManyFields(1);
    // An empty first field in the first line is refused, whether that line is a header or data.
    if (Record.Field(0).empty()) {
      Report(Format("Format error in first line of CSV file %s - null date fields", {Name}));
      return false;
    }
    const bool header = IsCSVHeaderRecord(Record);
    if (column == -1)
      ChooseByChannelID(target, header);
    else
      ChooseByNumber(column, header);
    // Failures while choosing the column are reported; the read stops here only if the run was
    // halted.
    if (Ctx.Halted) return false;

    // Without a header row the first line is the first reading.
    bool firstLineIsData = !header;
    int lineNumber = 1;
    int r = 0;
    double bytes = 0;
    TDateTime first = 0, last = 0;
    while (!Ctx.Halted) {
      if (!firstLineIsData) {
        if (!NextLine(line, lineNumber + 1)) break;
        ++lineNumber;
        Record.SetFromLine(line, TabSeparated);
      }
      firstLineIsData = false;
      if (PollHalt(Ctx)) {
        Report(Format("Reading of CSV reference data aborted at line %d", {r}), kAbortHelp);
        break;
      }
      if (r % 100 == 0)
        Ctx.Console.SetStatusProgress(Format("Reading reference samples from CSV file %s", {Name}), size,
                                      bytes < size ? bytes : size);
      // Progress counts each record's text length plus 2 toward the bytes read.
      bytes += static_cast<double>(Record.TextLength()) + 2;
      if (Record.Truncated) return TooManyFields(lineNumber);

      TDateTime t = 0;
      // Column 0 is always the time, parsed with the CSV date and time settings.
      if (!TryTextToDateTime(Record.Field(0), Conversion, t)) {
        Report(Format("Format error in time value in file %s", {Name}));
        LineDetails(lineNumber, "  Time field: \"%s\"", Record.Field(0));
        return false;
      }
      if (r > 0 && t < last) {
        // The series is evenly spaced from the first to the last time: a step back in time would
        // place every reading at a wrong time.
        Report(Format("Format error in time value in file %s - time goes back before the previous sample", {Name}));
        LineDetails(lineNumber, "  Time field: \"%s\"", Record.Field(0));
        Ctx.Console.WriteOutput(Format("  Previous time: %s", {LongDateTimeText(last, Ctx.FormatSettings)}));
        return false;
      }
      last = t;
      if (r == 0) first = t;

      double v = 0;
      const std::string_view sample = Record.Field(MatchedColumn);
      // A field holds the locale's separator only when quoted (the comma delimits fields), so both
      // it and "." are read without doubt.
      if (!TryReadingToFloat(sample, Conversion.DecimalSeparator, v) || !IsStorableSample(v)) {
        Report("Format error in sample value");
        LineDetails(lineNumber, "  Sample field: \"%s\"", sample);
        return false;
      }
      // Adding stops when the count reaches the largest int.
      if (Series.Count() == std::numeric_limits<int>::max()) {
        Report(Format("CSV file %s holds too many samples", {Name}));
        return false;
      }
      Series.Add(v);
      ++r;
    }
    if (Ctx.Halted) return false;

    const int n = Series.Count();
    // Two or more samples must span a positive time, or the period would be zero.
    if (n >= 2 && !(last > first)) {
      Report(Format("Format error in time values in file %s - all %d samples have the same time", {Name, n}));
      return false;
    }
    // n samples give n - 1 intervals: 61 samples spanning one minute give 1 s. With fewer than two
    // samples the period is kOneMinute.
    const double period = n >= 2 ? (last - first) / (n - 1) : kOneMinute;
    Series.StartTime = first;
    Series.SamplePeriod = period;
    auto& out = Ctx.Console;
    const TFormatSettings& fs = Ctx.FormatSettings;
    out.WriteOutput(Format("Reading of reference CSV data finished: %d lines, %d samples", {r, n}, fs));
    // The period is in days, so times 86400 gives seconds.
    out.WriteOutput(Format("  Sample Period: %1.2f s", {period * 86400.0}, fs));
    out.WriteOutput(Format("  First sample: %s", {LongDateTimeText(first, fs)}));
    out.WriteOutput(Format("  Last sample: %s", {LongDateTimeText(last, fs)}));
    return true;
  }

  void Close() { File.Close(); }
  // The file read (its hash once it was read to its end).
  const TSourceFile& Source() const { return File.Source(); }

 private:
  void Report(const std::string& message, int help = kCSVFormatHelp) { ReportProcessingError(Ctx, message, help); }

  // The next line of the file; false at its end, and false with the error reported when the line is
  // longer than a reader holds.
  bool NextLine(std::string& line, int lineNumber) {
    try {
      return File.NextLine(line);
    } catch (const ETextLineTooLong& e) {
      Report(Format("Line %d of CSV file %s is longer than %d bytes", {lineNumber, Name, e.Maximum}));
      return false;
    }
  }

  // Reports the field limit and returns false, so callers can return its result directly.
  bool TooManyFields(int lineNumber) {
    Report(
        Format("Line %d of CSV file %s holds more than %d fields", {lineNumber, Name, TCSVDataRecord::kMaximumFields}));
    return false;
  }

  // Writes the file, the line number, the line rebuilt by CommaText and the field, each capped at
  // kShownLine bytes.
  void LineDetails(int lineNumber, const char* fieldFormat, std::string_view field) {
    auto& out = Ctx.Console;
    out.WriteOutput(Format("  Filename: %s", {Path}));
    out.WriteOutput(Format("  Line number: %d", {lineNumber}));
    out.WriteOutput(Format("  Line: \"%s\"", {ShownText(Record.CommaText(kShownLine), kShownLine)}));
    out.WriteOutput(Format(fieldFormat, {ShownText(field, kShownLine)}));
  }

  // Scores header columns from 1 on with Similarity against target. Only a strictly greater score
  // replaces the best, so ties keep the earlier column. The nearest column stays chosen even after
  // "not found" is reported for a score at or below kChannelMatchThreshold.
  void ChooseByChannelID(const std::string& target, bool header) {
    if (target.empty()) {
      Report("Target channel ID not specified");
      return;
    }
    if (!header) {
      Report(Format("No valid header record found in CSV file %s", {Name}));
      return;
    }
    // CharacterCount measures code points, so a long multi-byte ID is limited by characters, not
    // bytes.
    if (CharacterCount(target) > kMaximumChannelIDLength) {
      Report(Format("Target channel ID is longer than %d characters", {kMaximumChannelIDLength}));
      return;
    }
    double best = 0;
    MatchedColumn = 0;
    MatchedID.clear();
    for (int i = 1; i < Record.Count(); ++i) {
      // Thousands of channels are compared: the operator can halt in between.
      if (i % 64 == 0 && PollHalt(Ctx)) {
        Report(Format("Reading of CSV reference data aborted at line %d", {0}), kAbortHelp);
        return;
      }
      // A header longer than any channel ID is not one; comparing it would cost its length times
      // the target's.
      if (CharacterCount(Record.Field(i)) > kMaximumChannelIDLength) continue;
      const double s = Similarity(target, Record.Field(i));
      if (s > best) {
        best = s;
        MatchedColumn = i;
        MatchedID = std::string(Record.Field(i));
      }
    }
    auto& out = Ctx.Console;
    const TFormatSettings& fs = Ctx.FormatSettings;
    if (best > kChannelMatchThreshold) {
      out.WriteOutput("Matching channel ID found");
      out.WriteOutput(Format("  Target: \"%s\"", {ShownText(target)}));
      out.WriteOutput(Format("  Actual: \"%s\"", {ShownText(MatchedID)}));
    } else {
      Report("Matching channel ID not found");
      out.WriteOutput(Format("  Target: \"%s\"", {ShownText(target)}));
      out.WriteOutput(Format("  Nearest match: \"%s\"", {ShownText(MatchedID)}));
    }
    out.WriteOutput(Format("  Column: %d", {MatchedColumn}, fs));
    out.WriteOutput(Format("  Similarity: %1.3f", {best}, fs));
  }

  // Accepts columns 1 to Count() - 1, so a record of 4 fields allows columns 1 to 3. MatchedID is
  // the header text only when the first line is a header.
  void ChooseByNumber(int column, bool header) {
    if (column >= 1 && column < Record.Count()) {
      MatchedColumn = column;
      MatchedID = header ? std::string(Record.Field(column)) : std::string();
      return;
    }
    Report(Format("Target column %d not found in CSV file", {column}));
    auto& out = Ctx.Console;
    out.WriteOutput(Format("  Filename:  %s", {Path}));
    out.WriteOutput(Format("  Columns:   %d", {Record.Count() - 1}));
    out.WriteOutput(Format("  Record:    \"%s\"", {ShownText(Record.CommaText(kShownLine), kShownLine)}));
  }

  TQVSContext& Ctx;
  const std::string& Path;
  const std::string Name;
  TSampleRecord& Series;
  std::string& MatchedID;
  int& MatchedColumn;
  TFormatSettings Conversion;
  TInstrumentTextReader File;
  bool TabSeparated = false;
  // The line being processed, including a first line that is read as data when there is no header.
  TCSVDataRecord Record;
};

}  // namespace

// Clears every output first. The result is true only when the read succeeded and the run is not
// halted; source is filled only after a successful read.
bool ReadDataFromCSVReferenceFile(TQVSContext& ctx, const std::string& path, int column,
                                  const std::string& targetChannelID, TSampleRecord& series,
                                  std::string& matchedChannelID, int& matchedColumn, TSourceFile* source) {
  if (source) *source = TSourceFile{};
  matchedChannelID.clear();
  matchedColumn = 0;
  series.Clear();
  bool result = false;
  try {
    ctx.Console.SetStatus("Reading reference samples from CSV file " + ExtractFileName(path));
    TCSVReferenceReader reader(ctx, path, series, matchedChannelID, matchedColumn);
    result = reader.Read(column, targetChannelID);
    reader.Close();
    if (result && source) *source = reader.Source();
  } catch (const std::exception& e) {
    // Exceptions from the reader, including its constructor, are recorded as internal errors and
    // reported with the path.
    ctx.RecordInternalError("ReadDataFromCSVReferenceFile", e.what());
    ReportProcessingError(ctx, "Exception " + std::string(e.what()) + " importing file " + path, kExceptionHelp);
    result = false;
  } catch (...) {
    ctx.RecordInternalError("ReadDataFromCSVReferenceFile", "unknown failure");
    ReportProcessingError(ctx, "Exception unknown failure importing file " + path, kExceptionHelp);
    result = false;
  }
  return result && !ctx.Halted;
}

}  // namespace qvs
