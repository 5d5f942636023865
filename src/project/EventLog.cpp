/*
 * Keeps an event log as a series of text files in one folder, each holding up to a set number of
 * lines, and shares those files with other programs that write them. Every line is a 15-character
 * time stamp, a kind character and text, and ends with CR LF on disk. The current file's lines are
 * kept in memory as one TLines, and PendingLines counts those at its end not yet written. Each
 * append, refresh and flush takes an exclusive flock on a lock file, then SyncWithDisk takes in
 * what other programs added or replaced, then the code writes, rotating to a new file when the
 * current one is full and optionally compressing the finished one. Lines are numbered from 1
 * across all files: FileList gives each file's first line and count, Times holds one time per line
 * for FindLineByTime, and GetLine reads older files through two alternating caches.
 */
#include "project/EventLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/AtomicFile.h"
#include "core/DataFileList.h"
#include "core/FileAccess.h"
#include "core/Format.h"
#include "core/FormatDateTime.h"
#include "core/TextForms.h"
#include "core/Utf8.h"

namespace qvs {

// The lines of one file, one after the other without line breaks.
struct TEventLogFile::TLines {
  // Text holds every line's bytes back to back; Ends[i] is the offset just past line i, so line i
  // spans from Ends[i-1] (or 0) to Ends[i]. Example: adding "ab" then "c" gives Text "abc" and
  // Ends {2, 3}, and Line(1) is "c".
  std::string Text;
  std::vector<std::size_t> Ends;

  int Count() const { return static_cast<int>(Ends.size()); }
  std::string_view Line(int i) const {
    const std::size_t start = i == 0 ? 0 : Ends[static_cast<std::size_t>(i) - 1];
    return std::string_view(Text).substr(start, Ends[static_cast<std::size_t>(i)] - start);
  }
  void Add(std::string_view line) {
    Text.append(line);
    Ends.push_back(Text.size());
  }
  // Removes the last n lines and returns them.
  std::vector<std::string> TakeLast(std::size_t n) {
    // n must not exceed Count(); with n 0 nothing is taken. Example: with lines "ab" and "c",
    // TakeLast(1) returns {"c"} and leaves Text "ab" and Ends {2}.
    std::vector<std::string> taken;
    for (int i = Count() - static_cast<int>(n); i < Count(); ++i) taken.emplace_back(Line(i));
    Ends.resize(Ends.size() - n);
    Text.resize(Ends.empty() ? 0 : Ends.back());
    return taken;
  }
  // Gives the first count lines, each followed by CR LF, as an uncompressed file holds them.
  std::string Joined(int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text.append(Line(i));
      text += "\r\n";
    }
    return text;
  }
};

struct TEventLogFile::TCache {
  // FileIndex is the index in FileList of the file whose lines are held, or -1 while the cache is
  // empty; FirstLine is that file's first global line number.
  int FileIndex = -1;
  int FirstLine = 0;
  TLines Lines;
};

// The exclusive lock of the log's lock file, for one append or rotation.
class TEventLogFile::TLock {
 public:
  // An fd below 0 (the lock file could not be opened) makes the lock do nothing, so the log still
  // works without locking; flock is retried when a signal interrupts it.
  explicit TLock(int fd) : Fd(fd) {
    if (Fd >= 0)
      while (::flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~TLock() {
    if (Fd >= 0) ::flock(Fd, LOCK_UN);
  }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  int Fd;
};

namespace {

namespace fs = std::filesystem;

// Files are read whole; a log file of 10000 lines is far below this.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Only the first two bytes decide whether content is inflated as a zlib stream; ReadLogFile,
// OpenCurrentForAppend, ReloadCurrent and TakeInTail all use this test.
bool IsZlibStream(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x78 && static_cast<unsigned char>(bytes[1]) == 0x5E;
}

// Inflates a zlib stream; on a fault the text decompressed before it is kept and false returned.
bool Inflate(std::string_view bytes, std::string& text, std::string& reason) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    reason = "the decompressor cannot start";
    return false;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  char buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - z.avail_out);
    // The limit is checked after each 64 KiB round, so a stream that expands far past its own size
    // stops at kMaxFileBytes instead of filling memory.
    if (text.size() > kMaxFileBytes) {
      inflateEnd(&z);
      reason = "it decompresses to more than 1 GB";
      return false;
    }
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream ends early
  }
  inflateEnd(&z);
  if (result == Z_STREAM_END) return true;
  reason = result == Z_DATA_ERROR ? "the compressed data is damaged" : "the compressed data ends early";
  return false;
}

std::string Deflate(std::string_view text) {
  // compressBound gives the largest size compress2 can produce, so the buffer never has to grow.
  // Level 3 is passed. A failure throws, and FinishFile catches and reports it.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), 3) != Z_OK)
    throw std::runtime_error("compression failed");
  out.resize(size);
  return out;
}

// Reads from offset to the end of the file with pread, so the descriptor's position is neither
// used nor moved; TakeInTail passes KnownSize to read only the bytes added since. An interrupted
// read is retried, and more than kMaxFileBytes in total fails.
bool ReadBytes(int fd, std::string& bytes, std::string& reason, std::uintmax_t offset = 0) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = ErrnoText(errno);
      return false;
    }
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += static_cast<std::uintmax_t>(n);
    if (bytes.size() > kMaxFileBytes) {
      reason = "the file is larger than 1 GB";
      return false;
    }
  }
}

// Replaces what would break a line.
std::string OneLineText(std::string_view text) {
  // Example: "a\r\nb\tc" becomes "a b c". A CR LF pair turns into one space, so an entry always
  // stays one line in the file.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The log's files in order of creation: the names upper-cased and sorted.
std::vector<std::string> ListLogFiles(const std::string& folder, std::string_view prefix) {
  // Each pair holds the upper-cased name and the full path. Sorting on that key makes the order
  // ignore letter case, and because new names carry a yymmddhhnnss stamp, the order is
  // chronological. A directory error ends the listing early without a report.
  std::vector<std::pair<std::string, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() + 4 || !SameText(std::string_view(name).substr(0, prefix.size()), prefix) ||
        !SameText(std::string_view(name).substr(name.size() - 4), ".log"))
      continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    found.emplace_back(UpperCase(name), folder + name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

// Splits file text into lines at LF, dropping the CR before it. A line longer than the maximum is
// cut; cut counts them. Returns whether the text ends with a line break.
template <class TLinesT>
bool SplitLines(std::string_view text, TLinesT& lines, int& cut) {
  // Example: "a\r\nb" gives the lines "a" and "b" and returns false; "a\n" gives "a" and returns
  // true. Empty text adds nothing and returns true, so an empty file counts as ending with a line
  // break. Only a CR directly before an LF is dropped.
  std::size_t start = 0;
  while (start < text.size()) {
    const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
    std::size_t length = end - start;
    if (found && length > 0 && text[end - 1] == '\r') --length;
    if (length > kEventLogMaxLineLength) {
      length = kEventLogMaxLineLength;
      ++cut;
    }
    lines.Add(text.substr(start, length));
    if (!found) return false;
    start = end + 1;
  }
  return true;
}

// The time stamp of a line for the search: characters 1 to 15 as a number.
std::optional<double> StampOf(std::string_view line) {
  // FormatLine writes the stamp right-aligned in 15 characters, so spaces and a leading '+' are
  // stripped before parsing; anything that is not a whole, finite fixed-point number gives no
  // stamp.
  std::string_view s = line.substr(0, std::min<std::size_t>(15, line.size()));
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// --- opening -----------------------------------------------------------------------------------------

TEventLogFile::TEventLogFile(std::string folder, std::string prefix, int maxLines, bool compressed,
                             TEventLogOptions options)
    : LogFolder(std::move(folder)),
      FilePrefix(std::move(prefix)),
      MaxLines(maxLines < 1 ? 1 : maxLines),
      CompressFiles(compressed),
      Options(std::move(options)),
      Current(std::make_unique<TLines>()) {
  // Options.Clock supplies every time stamp and new file name; NowLocal is used when none is
  // given.
  if (!Options.Clock) Options.Clock = NowLocal;
  Caches[0] = std::make_unique<TCache>();
  Caches[1] = std::make_unique<TCache>();
}

std::unique_ptr<TEventLogFile> TEventLogFile::OpenEventLog(const std::string& folder, std::string_view prefix,
                                                           int maxLinesPerFile, bool compressed,
                                                           TEventLogOptions options) {
  // An empty folder means the working folder. The path is made absolute and given a trailing
  // delimiter because file paths are built by plain concatenation with LogFolder.
  std::string absolute = IncludeTrailingPathDelimiter(ExpandFileName(folder.empty() ? "." : folder));
  std::unique_ptr<TEventLogFile> log(
      new TEventLogFile(std::move(absolute), std::string(prefix), maxLinesPerFile, compressed, std::move(options)));
  // Open runs before the pointer is returned, so a caller always gets a log that has a current
  // file entry.
  log->Open();
  return log;
}

TEventLogFile::~TEventLogFile() { CloseEventLog(); }

// Problems go to Options.OnProblem when one is set; anything the callback throws is swallowed, so
// a report never interrupts logging.
void TEventLogFile::Problem(const std::string& text) {
  try {
    if (Options.OnProblem) Options.OnProblem(text);
  } catch (...) {
  }
}

// Returns false only when the file cannot be opened or read. Damaged compressed data and over-long
// lines are reported, the lines recovered are kept, and true is returned.
bool TEventLogFile::ReadLogFile(const std::string& path, TLines& lines, std::string& reason) {
  std::string openError;
  TFileDescriptor fd(OpenRegularFileForReading(path, openError));
  if (!fd.Valid()) {
    reason = openError;
    return false;
  }
  std::string bytes;
  if (!ReadBytes(fd.Get(), bytes, reason)) return false;
  bool complete = true;
  if (IsZlibStream(bytes)) {
    std::string text;
    complete = Inflate(bytes, text, reason);
    bytes = std::move(text);
  }
  int cut = 0;
  SplitLines(bytes, lines, cut);
  if (cut > 0)
    Problem(Format("%d lines of log file %s were longer than 1 MB and are cut to 1 MB", {cut, path}));
  if (!complete)
    Problem(Format("Log file %s does not decompress (%s): %d lines were read, the rest is lost",
                   {path, reason, lines.Count()}));
  return true;
}

// Appends one time for each line from index from on. A line without a stamp takes the time before
// it (0 for the very first line), so such lines never break the order; any real drop clears
// TimesAscending. The suffix minima used by FindLineByTime are marked stale on every call.
void TEventLogFile::AppendTimes(const TLines& lines, std::size_t from) {
  for (std::size_t i = from; i < lines.Ends.size(); ++i) {
    const auto stamp = StampOf(lines.Line(static_cast<int>(i)));
    const double previous = Times.empty() ? 0.0 : Times.back();
    const double t = stamp ? *stamp : previous;
    if (t < previous) TimesAscending = false;
    Times.push_back(t);
  }
  SuffixMinimumValid = false;
}

void TEventLogFile::AddFile(const std::string& path, TLines&& lines) {
  // FirstLine is one past LineCount before the file is added, so numbering runs on across files
  // from 1.
  FileList.push_back(TFileEntry{path, LineCount() + 1, lines.Count()});
  AppendTimes(lines, 0);
}

void TEventLogFile::RebuildCurrentTimes() {
  // Keeps the times of the lines before the current file (FirstLine - 1 entries: with FirstLine
  // 201 that is 200) and recomputes TimesAscending for them, then appends the current lines'
  // times. This is needed whenever lines inside the current file were replaced or moved, not only
  // appended.
  Times.resize(static_cast<std::size_t>(FileList.back().FirstLine - 1));
  TimesAscending = std::is_sorted(Times.begin(), Times.end());
  AppendTimes(*Current, 0);
  FileList.back().LineCount = Current->Count();
}

void TEventLogFile::Open() {
  std::error_code ec;
  // A failure to create the folder is only reported; the opens that follow fail and are handled
  // where they happen.
  fs::create_directories(LogFolder, ec);
  if (ec) Problem(Format("Cannot create the log folder %s (%s)", {LogFolder, ec.message()}));
  // The lock file ".<prefix>lock" in the log folder stays open for the log's lifetime, and each
  // append, refresh, flush and close locks it. If it cannot be opened, LockFd is -1 and nothing is
  // locked.
  const std::string lockPath = LogFolder + "." + FilePrefix + "lock";
  LockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Held while the files are read, so no other program rotates or rewrites them halfway through.
  TLock lock(LockFd);

  const std::vector<std::string> paths = ListLogFiles(LogFolder, FilePrefix);
  // A file that cannot be read still gets an entry with the lines read so far (usually none), so
  // the numbering of later files still follows the files on disk.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    TLines lines;
    std::string reason;
    if (!ReadLogFile(paths[i], lines, reason))
      Problem(Format("Log file %s cannot be read (%s); its lines are missing from the log", {paths[i], reason}));
    if (i + 1 < paths.size()) {
      AddFile(paths[i], std::move(lines));
      continue;
    }
    // The last file is the current one.
    FileList.push_back(TFileEntry{paths[i], LineCount() + 1, lines.Count()});
    *Current = std::move(lines);
    AppendTimes(*Current, 0);
    OpenCurrentForAppend();
  }
  // With no file yet, a new one is started; its first line records its path and whether finished
  // files are compressed.
  if (FileList.empty()) {
    StartNewFile();
    AppendLocked('I', "New log file created;File," + FileList.back().Path + ";Compressed," +
                          (CompressFiles ? "Yes" : "No"));
  }
  // LastSync starts now, so the first fdatasync from WritePending waits a full SyncInterval.
  LastSync = SteadySeconds();
}

// Opens the current file for appending; a file that is missing gets every line in memory written
// again.
void TEventLogFile::OpenCurrentForAppend() {
  if (CurrentFd >= 0) ::close(CurrentFd);
  CurrentFd = -1;
  const std::string& path = FileList.back().Path;
  struct stat info {};
  // A missing file means none of the lines in memory are on disk. All of them become pending, and
  // the state describes an empty plain file, so WritePending writes them all again.
  if (::stat(path.c_str(), &info) != 0) {
    PendingLines = static_cast<std::size_t>(Current->Count());
    KnownSize = 0;
    EndsWithLineBreak = true;
    CurrentOnDiskCompressed = false;
  }
  // O_APPEND puts each write at the end even when other programs append in between, and O_CREAT
  // recreates a deleted file. On failure CurrentFd stays -1, and WritePending tries the open again
  // later.
  CurrentFd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (CurrentFd < 0) return;
  if (::fstat(CurrentFd, &info) == 0) {
    CurrentInode = static_cast<std::uint64_t>(info.st_ino);
    if (PendingLines == static_cast<std::size_t>(Current->Count()) && info.st_size > 0) {
      // Someone else created it meanwhile; take in what it holds before our lines.
      KnownSize = 0;
      ReloadCurrent("");
      return;
    }
    if (KnownSize == 0 && info.st_size > 0) {
      // Opened at start: what the file holds is what was read.
      KnownSize = static_cast<std::uintmax_t>(info.st_size);
      // A compressed file is marked so that the next write rewrites it as plain text; for a plain
      // file, the last byte tells whether the next write must begin with a line break.
      char head[2] = {0, 0};
      if (::pread(CurrentFd, head, 2, 0) == 2) CurrentOnDiskCompressed = IsZlibStream(std::string_view(head, 2));
      char last = '\n';
      if (!CurrentOnDiskCompressed && ::pread(CurrentFd, &last, 1, info.st_size - 1) == 1)
        EndsWithLineBreak = last == '\n';
    }
  }
}

// --- adding --------------------------------------------------------------------------------------------

std::string TEventLogFile::FormatLine(TDateTime time, char kind, std::string_view text) {
  // "%15.9f" gives the time right-aligned in 15 characters with 9 decimals; example: 45000.25
  // gives "45000.250000000". The kind follows at index 15 and the text from index 16, which
  // LineKind and LineText rely on.
  char stamp[64];
  const int n = std::snprintf(stamp, sizeof stamp, "%15.9f", time);
  std::string line(stamp, static_cast<std::size_t>(n > 0 ? n : 0));
  line += kind;
  line.append(text);
  return line;
}

std::string TEventLogFile::NewFileName() const {
  // The name is the prefix plus the clock as yymmddhhnnss, so names sort by creation time.
  const std::string stamp = FormatDateTime("yymmddhhnnss", Options.Clock(), TFormatSettings::Invariant());
  std::string name = FilePrefix + stamp;
  // A new file must sort after the current one: a second file in the same second, or a clock set
  // back, continues the current name with a counter.
  if (!FileList.empty()) {
    const std::string current = ChangeFileExt(ExtractFileName(FileList.back().Path), "");
    if (UpperCase(name + ".log") <= UpperCase(current + ".log")) {
      std::string base = current;
      int counter = 0;
      // Example: a current name ending in "_0007" (an underscore and exactly four digits)
      // continues with the same base and "_0008"; a name without such a suffix gets "_0001"
      // appended.
      const std::size_t underscore = current.rfind('_');
      if (underscore != std::string::npos && underscore + 5 == current.size() &&
          current.find_first_not_of("0123456789", underscore + 1) == std::string::npos) {
        base = current.substr(0, underscore);
        counter = std::stoi(current.substr(underscore + 1));
      }
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_%04d", counter + 1);
      name = base + suffix;
    }
  }
  return LogFolder + name + ".log";
}

void TEventLogFile::FinishFile(const std::string& path, const TLines& lines) {
  // fdatasync comes first so the plain text is on disk before any rewrite. Nothing is compressed
  // when compression is off, the file is empty, or another program already left it compressed. The
  // compressed content is made from the lines in memory, not read from the file, and replaces the
  // file through AtomicWriteFile.
  if (CurrentFd >= 0) (void)::fdatasync(CurrentFd);
  if (!CompressFiles || lines.Count() == 0 || CurrentOnDiskCompressed) return;
  try {
    if (const int error = AtomicWriteFile(path, Deflate(lines.Joined(lines.Count()))); error != 0)
      Problem(Format("Log file %s could not be compressed (%s); it stays plain text", {path, ErrnoText(error)}));
  } catch (const std::exception& e) {
    Problem(Format("Log file %s could not be compressed (%s); it stays plain text", {path, e.what()}));
  }
}

void TEventLogFile::StartNewFile() {
  if (!FileList.empty()) {
    // The old file's pending lines are written first; any still left are reported lost, because
    // Current is replaced below.
    WritePending();
    if (PendingLines > 0)
      Problem(Format("%d lines could not be written to log file %s and are lost", {static_cast<int>(PendingLines),
                                                                                  FileList.back().Path}));
    FinishFile(FileList.back().Path, *Current);
  }
  if (CurrentFd >= 0) ::close(CurrentFd);
  CurrentFd = -1;
  const std::string path = NewFileName();
  Current = std::make_unique<TLines>();
  PendingLines = 0;
  KnownSize = 0;
  EndsWithLineBreak = true;
  CurrentOnDiskCompressed = false;
  // The entry is added before the file is opened, so the log moves to the new file even when the
  // file cannot be created; its lines stay pending, and WritePending tries the open again later.
  FileList.push_back(TFileEntry{path, LineCount() + 1, 0});
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    Problem(Format("Cannot create log file %s (%s); lines are kept in memory until it can be written",
                   {path, ErrnoText(errno)}));
    // Set so that WritePending does not report the same failure a second time.
    WriteProblemReported = true;
    return;
  }
  CurrentFd = fd;
  struct stat info {};
  if (::fstat(fd, &info) == 0) CurrentInode = static_cast<std::uint64_t>(info.st_ino);
}

bool TEventLogFile::WritePending() {
  // The pending lines are the last PendingLines lines of Current; they go out in one WriteAll and
  // count as written only when that call succeeds.
  if (PendingLines == 0) return true;
  if (CurrentFd < 0) OpenCurrentForAppend();
  if (CurrentFd < 0) {
    if (!WriteProblemReported)
      Problem(Format("Cannot write log file %s (%s); lines are kept in memory until it can be written",
                     {FileList.back().Path, ErrnoText(errno)}));
    WriteProblemReported = true;
    return false;
  }
  const int total = Current->Count();
  const int first = total - static_cast<int>(PendingLines);
  if (CurrentOnDiskCompressed) {
    // A file another program finished compressed: it is written plain again before lines are added.
    if (AtomicWriteFile(FileList.back().Path, Current->Joined(first)) != 0) return false;
    OpenCurrentForAppend();
    if (CurrentFd < 0) return false;
    struct stat info {};
    if (::fstat(CurrentFd, &info) == 0) KnownSize = static_cast<std::uintmax_t>(info.st_size);
    CurrentOnDiskCompressed = false;
    EndsWithLineBreak = true;
  }
  // When the file's last line has no line break (written by another program), CR LF goes first so
  // the first pending line does not join that line.
  std::string bytes = EndsWithLineBreak ? "" : "\r\n";
  for (int i = first; i < total; ++i) {
    bytes.append(Current->Line(i));
    bytes += "\r\n";
  }
  int error = 0;
  if (!WriteAll(CurrentFd, bytes, error)) {
    if (!WriteProblemReported)
      Problem(Format("Cannot write log file %s (%s); lines are kept in memory until it can be written",
                     {FileList.back().Path, ErrnoText(error)}));
    WriteProblemReported = true;
    // Part of the bytes may have reached the file: read it again before the next attempt.
    struct stat info {};
    if (::fstat(CurrentFd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) != KnownSize) ReloadCurrent("");
    return false;
  }
  if (WriteProblemReported) Problem(Format("Log file %s is written again", {FileList.back().Path}));
  WriteProblemReported = false;
  struct stat info {};
  // KnownSize is the file's size as this object last left it; any other size after the write means
  // bytes also came from elsewhere.
  if (::fstat(CurrentFd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) != KnownSize + bytes.size()) {
    // Someone wrote without the lock; the file is the truth.
    PendingLines = 0;
    ReloadCurrent("");
    return true;
  }
  KnownSize += bytes.size();
  EndsWithLineBreak = true;
  PendingLines = 0;
  // SyncInterval is in days (86400 seconds each). Here fdatasync runs at most once per interval;
  // Flush and CloseEventLog sync regardless of it.
  if (SteadySeconds() - LastSync >= Options.SyncInterval * 86400.0) SyncToDisk();
  return true;
}

void TEventLogFile::SyncToDisk() {
  if (CurrentFd >= 0) (void)::fdatasync(CurrentFd);
  LastSync = SteadySeconds();
}

void TEventLogFile::AppendLocked(char kind, std::string_view text) {
  // Rotation happens before the line is added, once the current file holds MaxLines lines. The new
  // file's first line names it, and both that line and the entry go into the new file.
  if (Current->Count() >= MaxLines) {
    StartNewFile();
    AppendLocked('I', "Event file created;File," + FileList.back().Path);
  }
  std::string clean = OneLineText(text);
  // 16 bytes are kept back for the stamp and the kind so that the whole line fits in
  // kEventLogMaxLineLength.
  if (clean.size() > kEventLogMaxLineLength - 16) {
    Problem(Format("A log entry of %d bytes was cut to 1 MB", {static_cast<long long>(clean.size())}));
    std::size_t keep = kEventLogMaxLineLength - 16;
    while (keep > 0 && (static_cast<unsigned char>(clean[keep]) & 0xC0) == 0x80) --keep;  // whole characters
    clean.resize(keep);
  }
  const std::string line = FormatLine(Options.Clock(), kind, clean);
  Current->Add(line);
  ++PendingLines;
  FileList.back().LineCount = Current->Count();
  // Only the new line's time is appended, because earlier lines keep theirs.
  AppendTimes(*Current, static_cast<std::size_t>(Current->Count() - 1));
  // A failed write leaves the line pending in memory; the next append, flush or close tries again.
  WritePending();
}

void TEventLogFile::AddEntry(char kind, std::string_view text) {
  // After CloseEventLog the log takes no more entries.
  if (Closed) return;
  int added = 0;
  try {
    TLock lock(LockFd);
    const int before = LineCount();
    // Lines other programs added are taken in first, so this line gets the number after them, just
    // as it will on disk.
    SyncWithDisk();
    AppendLocked(kind, text);
    // added counts every line that appeared, including other programs' lines and the first line of
    // a rotated file.
    added = LineCount() - before;
  } catch (const std::exception& e) {
    Problem(Format("Log entry lost: %s", {e.what()}));
  } catch (...) {
    Problem("Log entry lost");
  }
  // OnChange runs once for each added line, after the lock is released, and its exceptions are
  // ignored.
  for (int i = 0; i < added; ++i)
    try {
      if (OnChange) OnChange();
    } catch (...) {
    }
}

// --- other programs' lines ----------------------------------------------------------------------------------

void TEventLogFile::ReloadCurrent(const std::string& why) {
  // Pending lines are lifted off first and put back after the file's lines, so they remain the
  // last PendingLines lines. If the file cannot be read, Current ends up holding only the pending
  // lines.
  std::vector<std::string> pending = Current->TakeLast(PendingLines);
  TLines lines;
  std::string reason;
  const std::string& path = FileList.back().Path;
  if (!ReadLogFile(path, lines, reason)) Problem(Format("Log file %s cannot be read again (%s)", {path, reason}));
  const int before = Current->Count();
  // A loss is reported when a reason is given, or when the file now holds fewer lines than memory
  // had for it.
  if (!why.empty() || lines.Count() < before)
    Problem(why.empty() ? Format("Log file %s lost %d lines outside this program", {path, before - lines.Count()}) : why);
  *Current = std::move(lines);
  for (const auto& p : pending) Current->Add(p);
  struct stat info {};
  KnownSize = 0;
  CurrentOnDiskCompressed = false;
  EndsWithLineBreak = true;
  // KnownSize, the compressed flag and the trailing line break are taken from the file as it is
  // now; if the file is gone, they describe an empty plain file.
  if (::stat(path.c_str(), &info) == 0) {
    KnownSize = static_cast<std::uintmax_t>(info.st_size);
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    char head[2] = {0, 0}, last = '\n';
    if (fd.Valid() && ::pread(fd.Get(), head, 2, 0) == 2) CurrentOnDiskCompressed = IsZlibStream(std::string_view(head, 2));
    if (fd.Valid() && !CurrentOnDiskCompressed && info.st_size > 0 && ::pread(fd.Get(), &last, 1, info.st_size - 1) == 1)
      EndsWithLineBreak = last == '\n';
  }
  RebuildCurrentTimes();
}

// Returns whether Current changed. The new bytes are read from KnownSize on and added as lines
// only when the file grew and ends at a line break; a shrunk file, a partial last line or a
// compressed file is read whole again through ReloadCurrent.
bool TEventLogFile::TakeInTail() {
  struct stat info {};
  if (::fstat(CurrentFd, &info) != 0) return false;
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size == KnownSize) return false;
  if (size < KnownSize || !EndsWithLineBreak || CurrentOnDiskCompressed) {
    ReloadCurrent("");
    return true;
  }
  TFileDescriptor fd(::open(FileList.back().Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::string bytes, reason;
  if (!fd.Valid() || !ReadBytes(fd.Get(), bytes, reason, KnownSize)) {
    ReloadCurrent("");
    return true;
  }
  // A file that was empty and now starts with compressed data was finished by another program, so
  // it is read whole to be inflated.
  if (IsZlibStream(bytes) && KnownSize == 0) {
    ReloadCurrent("");
    return true;
  }
  std::vector<std::string> pending = Current->TakeLast(PendingLines);
  const int before = Current->Count();
  int cut = 0;
  EndsWithLineBreak = SplitLines(bytes, *Current, cut);
  KnownSize += bytes.size();
  for (const auto& p : pending) Current->Add(p);
  // With no pending lines the new lines were only appended, so only their times are appended;
  // otherwise the pending lines moved behind them and all the current file's times are rebuilt.
  if (pending.empty()) {
    FileList.back().LineCount = Current->Count();
    AppendTimes(*Current, static_cast<std::size_t>(before));
  } else {
    RebuildCurrentTimes();
  }
  return true;
}

void TEventLogFile::TakeInNewerFiles() {
  // Names that sort after the current one come from another program's rotations.
  const std::vector<std::string> paths = ListLogFiles(LogFolder, FilePrefix);
  const std::string currentKey = UpperCase(ExtractFileName(FileList.back().Path));
  std::vector<std::string> newer;
  for (const auto& p : paths)
    if (UpperCase(ExtractFileName(p)) > currentKey) newer.push_back(p);
  if (newer.empty()) return;
  // Another program finished the current file and started the newer ones; our unwritten lines go
  // to the newest.
  std::vector<std::string> pending = Current->TakeLast(PendingLines);
  PendingLines = 0;
  RebuildCurrentTimes();
  // Every newer file except the last is finished and added whole; the last one becomes the current
  // file.
  for (std::size_t i = 0; i + 1 < newer.size(); ++i) {
    TLines lines;
    std::string reason;
    if (!ReadLogFile(newer[i], lines, reason))
      Problem(Format("Log file %s cannot be read (%s); its lines are missing from the log", {newer[i], reason}));
    AddFile(newer[i], std::move(lines));
  }
  if (CurrentFd >= 0) ::close(CurrentFd);
  CurrentFd = -1;
  FileList.push_back(TFileEntry{newer.back(), LineCount() + 1, 0});
  *Current = TLines{};
  KnownSize = 0;
  EndsWithLineBreak = true;
  CurrentOnDiskCompressed = false;
  OpenCurrentForAppend();  // reads what the file holds
  // The pending lines go after the new current file's lines and stay pending, so they are written
  // to that file.
  for (const auto& p : pending) Current->Add(p);
  PendingLines = pending.size();
  RebuildCurrentTimes();
}

bool TEventLogFile::SyncWithDisk() {
  const int before = LineCount();
  const std::string& path = FileList.back().Path;
  if (CurrentFd >= 0) {
    struct stat info {};
    // An st_nlink of 0 means the open file was unlinked. If the path exists again, another program
    // replaced it, so it is reopened and read whole. If not, it was deleted, and
    // OpenCurrentForAppend recreates it and marks every line pending.
    if (::fstat(CurrentFd, &info) == 0 && info.st_nlink == 0) {
      struct stat now {};
      if (::stat(path.c_str(), &now) == 0) {
        // Replaced by another program (a file compressed or written plain again).
        ::close(CurrentFd);
        CurrentFd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        ReloadCurrent("");
      } else {
        const int onDisk = Current->Count() - static_cast<int>(PendingLines);
        Problem(Format("Log file %s was deleted while in use; its %d lines are written again from memory",
                       {path, onDisk}));
        OpenCurrentForAppend();
      }
    } else {
      TakeInTail();
    }
  } else {
    OpenCurrentForAppend();
  }
  // Only when the file on disk is full can another program already have rotated, so newer files
  // are looked for only then.
  if (Current->Count() - static_cast<int>(PendingLines) >= MaxLines) TakeInNewerFiles();
  // True when the total line count changed.
  return LineCount() != before;
}

bool TEventLogFile::Refresh() {
  // Returns whether lines from other programs were taken in; OnChange runs once for each of them
  // after the lock is released.
  if (Closed) return false;
  int added = 0;
  {
    TLock lock(LockFd);
    const int before = LineCount();
    SyncWithDisk();
    added = LineCount() - before;
  }
  for (int i = 0; i < added; ++i)
    if (OnChange) OnChange();
  return added > 0;
}

void TEventLogFile::Flush() {
  if (Closed) return;
  TLock lock(LockFd);
  // Writes the pending lines and forces them to disk at once, whatever SyncInterval says.
  WritePending();
  SyncToDisk();
}

void TEventLogFile::CloseEventLog() {
  if (Closed) return;
  try {
    TLock lock(LockFd);
    WritePending();
    if (PendingLines > 0)
      Problem(Format("%d lines could not be written to log file %s and are lost",
                     {static_cast<int>(PendingLines), FileList.back().Path}));
    SyncToDisk();
    // The current file is compressed only when everything reached it, because FinishFile rebuilds
    // it from memory.
    if (CompressFiles && PendingLines == 0) FinishFile(FileList.back().Path, *Current);
  } catch (...) {
  }
  // The descriptors are closed even when writing failed; Closed then makes every later call,
  // including the destructor's, return at once.
  if (CurrentFd >= 0) ::close(CurrentFd);
  CurrentFd = -1;
  if (LockFd >= 0) ::close(LockFd);
  LockFd = -1;
  Closed = true;
}

// --- reading -----------------------------------------------------------------------------------------------

std::string TEventLogFile::CurrentFileName() const { return FileList.empty() ? std::string() : FileList.back().Path; }

std::string TEventLogFile::GetLine(int n) {
  // n is a global line number counted from 1. Lines of the current file come from memory, and
  // earlier files come from two caches that each hold one whole file. Invalid UTF-8 is converted
  // by BytesToUTF8, and a failure gives a message text instead of a line.
  if (n < 1 || n > LineCount()) return Format("Invalid log file index (%d)", {n});
  const auto text = [](std::string_view line) { return IsValidUTF8(line) ? std::string(line) : BytesToUTF8(line); };
  const TFileEntry& current = FileList.back();
  if (n >= current.FirstLine) {
    const int i = n - current.FirstLine;
    return i < Current->Count() ? text(Current->Line(i)) : Format("Line not found (%d)", {n});
  }
  // The cache used last is tried first.
  for (const int c : {LastUsedCache, 1 - LastUsedCache}) {
    const TCache& cache = *Caches[c];
    if (cache.FileIndex >= 0 && n >= cache.FirstLine && n < cache.FirstLine + FileList[cache.FileIndex].LineCount) {
      LastUsedCache = c;
      const int i = n - cache.FirstLine;
      return i < cache.Lines.Count() ? text(cache.Lines.Line(i)) : Format("Line not found (%d)", {n});
    }
  }
  const auto it = std::upper_bound(FileList.begin(), FileList.end(), n,
                                   [](int line, const TFileEntry& e) { return line < e.FirstLine; });
  if (it == FileList.begin()) return Format("Line not found (%d)", {n});
  const int index = static_cast<int>(it - FileList.begin()) - 1;
  const TFileEntry& entry = FileList[static_cast<std::size_t>(index)];
  if (n >= entry.FirstLine + entry.LineCount) return Format("Line not found (%d)", {n});
  // The file is loaded into the cache not used last, so the two most recently read files stay in
  // memory.
  const int c = 1 - LastUsedCache;
  TCache& cache = *Caches[c];
  cache = TCache{};
  std::string reason;
  try {
    if (!ReadLogFile(entry.Path, cache.Lines, reason)) {
      cache = TCache{};
      return Format("Exception - line not found (%d)", {n});
    }
  } catch (...) {
    cache = TCache{};
    return Format("Exception - line not found (%d)", {n});
  }
  cache.FileIndex = index;
  cache.FirstLine = entry.FirstLine;
  LastUsedCache = c;
  const int i = n - entry.FirstLine;
  return i < cache.Lines.Count() ? text(cache.Lines.Line(i)) : Format("Line not found (%d)", {n});
}

int TEventLogFile::FindLineByTime(TDateTime time) {
  // Returns how many lines have a time before the given time, and at least 1: the last line before
  // that time. Example: times {1, 2, 2, 3} and time 2 give 1; time 2.5 gives 3.
  if (Times.empty()) return 1;
  const std::vector<double>* search = &Times;
  if (!TimesAscending) {
    // A clock set back: the last line before t is the last whose suffix minimum lies before t.
    if (!SuffixMinimumValid) {
      SuffixMinimum.assign(Times.begin(), Times.end());
      for (std::size_t i = SuffixMinimum.size() - 1; i-- > 0;)
        SuffixMinimum[i] = std::min(SuffixMinimum[i], SuffixMinimum[i + 1]);
      SuffixMinimumValid = true;
    }
    search = &SuffixMinimum;
  }
  const auto first = std::lower_bound(search->begin(), search->end(), time);
  const int count = static_cast<int>(first - search->begin());
  return count < 1 ? 1 : count;
}

TDateTime TEventLogFile::LineTime(std::string_view line) {
  // 0 when the line has no readable stamp.
  const auto stamp = StampOf(line);
  return stamp ? *stamp : 0.0;
}

// The kind sits at index 15, right after the 15-character stamp; a shorter line gives '\0'.
char TEventLogFile::LineKind(std::string_view line) { return line.size() >= 16 ? line[15] : '\0'; }

std::string TEventLogFile::LineText(std::string_view line) {
  // Gives the text up to its first ';', at most 1024 bytes. Example: an entry "New log file
  // created;File,..." gives "New log file created"; a line of 16 characters or fewer has no text.
  if (line.size() <= 16) return {};
  std::string_view text = line.substr(16, 1024);
  const std::size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos) text = text.substr(0, semicolon);
  return std::string(text);
}

}  // namespace qvs
