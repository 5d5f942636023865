#pragma once
// The event log and the reference sample log: append-only series of text files in one folder, each
// file holding at most a fixed number of lines ("QVS Events yymmddhhnnss.log", "QVS Reference Samples
// yymmddhhnnss.log"). A line is its time stamp (days since 1899-12-30, "%15.9f"), a kind character
// and a text whose ";"-separated parts are detail rows; lines end with CR LF.
//
// Evidence is never held back: AddEntry writes its line to the file (one append) before it returns,
// so a process that is killed loses nothing it added. The file is synced to the disk itself when a
// file is finished (rotation), at close, by Flush, and by the first AddEntry more than SyncInterval
// after the last sync, so a power failure loses at most that much.
//
// Several programs on one workstation may write the same log at once (a recorder writing the
// reference sample log while a run reads it, two runs writing the event log): every append and
// every rotation happens under an exclusive lock on a lock file in the folder (".<prefix>lock"),
// and before appending each program takes in the lines the others added, so the lines of a file are
// in time order and each file holds at most the maximum. Refresh takes in other programs' lines
// without adding one.
//
// Files written compressed (a zlib stream, which begins 78 5E) are read whatever the log's own
// compressed flag; a compressed log keeps its current file plain while it is written and compresses
// each file when it is finished.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "project/EventSink.h"

namespace qvs {

inline constexpr std::string_view kEventLogPrefix = "QVS Events ";
inline constexpr std::string_view kSampleLogPrefix = "QVS Reference Samples ";
inline constexpr int kEventLogMaxLines = 10000;
// Longer lines are cut to this length when added or read.
inline constexpr std::size_t kEventLogMaxLineLength = 1024 * 1024;

struct TEventLogOptions {
  TClock Clock = NowLocal;
  // Receives what the operator should know: lines that were lost or cut, files that do not read or
  // cannot be written. Without it problems are dropped.
  std::function<void(const std::string&)> OnProblem;
  double SyncInterval = kOneSecond;  // days
};

class TEventLogFile : public TEventSink {
 public:
  // OpenEventLog: the log in the folder (made absolute; created with its parents) with the file
  // name prefix. A folder without log files gets a new file whose first line is
  // "New log file created;File,<path>;Compressed,No" (or "Yes"). Files that cannot be read leave
  // the log holding what could be read; the operator is told what was lost.
  static std::unique_ptr<TEventLogFile> OpenEventLog(const std::string& folder, std::string_view prefix,
                                                     int maxLinesPerFile = kEventLogMaxLines, bool compressed = false,
                                                     TEventLogOptions options = {});
  ~TEventLogFile() override;
  TEventLogFile(const TEventLogFile&) = delete;
  TEventLogFile& operator=(const TEventLogFile&) = delete;

  // Adds a line stamped now: CR LF, CR, LF and TAB in the text become one blank. A full current
  // file is first finished and a new one started with "Event file created;File,<path>". Never
  // throws; a line that cannot be written stays in memory and is written with the next line that
  // can be (the operator is told).
  void AddEntry(char kind, std::string_view text);
  void AddInfo(std::string_view text) { AddEntry('I', text); }
  void AddAlert(std::string_view text) { AddEntry('!', text); }
  void WriteEvent(char kind, const std::string& text) override { AddEntry(kind, text); }

  // The number of lines over all files; lines are numbered from 1 in file order.
  int LineCount() const { return static_cast<int>(Times.size()); }
  // The line's whole text, or "Invalid log file index (%d)" for a number outside the log, "Line not
  // found (%d)" when the line's file no longer holds it, "Exception - line not found (%d)" when the
  // file cannot be read. Lines of the current file and of two older files are held in memory; any
  // other line reads its whole file.
  std::string GetLine(int lineNumber);
  // The number of the last line time-stamped before the time (exact; lines without a readable
  // time stamp count as stamped at the time of the line before them), or 1 when there is none.
  int FindLineByTime(TDateTime time);
  // The path of the file lines are added to.
  std::string CurrentFileName() const;
  // Takes in the lines other programs added since; true when there were any (OnChange is called
  // for each).
  bool Refresh();
  // Syncs the current file to the disk.
  void Flush();
  // CloseEventLog: writes what is still in memory, compresses the current file of a compressed
  // log, syncs and releases the files. The destructor does the same.
  void CloseEventLog();

  const std::string& Folder() const { return LogFolder; }
  const std::string& Prefix() const { return FilePrefix; }
  int MaxLinesPerFile() const { return MaxLines; }
  bool Compressed() const { return CompressFiles; }
  // The files of the log in order: path, number of the first line, number of lines.
  struct TFileEntry {
    std::string Path;
    int FirstLine = 1;
    int LineCount = 0;
  };
  const std::vector<TFileEntry>& Files() const { return FileList; }

  // Called after every added line (also lines taken in from other programs).
  std::function<void()> OnChange;

  // Parts of a line's text.
  // The first 15 characters read as a decimal number, 0 when they are not one.
  static TDateTime LineTime(std::string_view line);
  // The 16th character, or '\0' when the line is shorter.
  static char LineKind(std::string_view line);
  // Characters 17 to 1040 up to, not including, the first ";".
  static std::string LineText(std::string_view line);
  // The line as AddEntry writes it (without the line break).
  static std::string FormatLine(TDateTime time, char kind, std::string_view text);

 private:
  struct TLines;
  struct TCache;
  class TLock;

  TEventLogFile(std::string folder, std::string prefix, int maxLines, bool compressed, TEventLogOptions options);
  void Open();
  void Problem(const std::string& text);
  // Reads a whole log file into lines (decompressing when needed); false with the reason.
  bool ReadLogFile(const std::string& path, TLines& lines, std::string& reason);
  void AddFile(const std::string& path, TLines&& lines);
  void AppendTimes(const TLines& lines, std::size_t from);
  void RebuildCurrentTimes();
  void StartNewFile();
  std::string NewFileName() const;
  bool SyncWithDisk();
  bool TakeInTail();
  void ReloadCurrent(const std::string& why);
  void TakeInNewerFiles();
  void AppendLocked(char kind, std::string_view text);
  bool WritePending();
  void FinishFile(const std::string& path, const TLines& lines);
  void SyncToDisk();
  void OpenCurrentForAppend();

  std::string LogFolder, FilePrefix;
  int MaxLines;
  bool CompressFiles;
  TEventLogOptions Options;

  std::vector<TFileEntry> FileList;
  // The time stamp of every line (a line without one takes the time of the line before it).
  std::vector<double> Times;
  bool TimesAscending = true;
  std::vector<double> SuffixMinimum;  // built when the times are not ascending
  bool SuffixMinimumValid = false;

  std::unique_ptr<TLines> Current;      // the current file's lines (on disk, then pending)
  std::size_t PendingLines = 0;         // the last lines of Current that are not on disk yet
  std::uintmax_t KnownSize = 0;         // bytes of the current file taken into Current
  bool EndsWithLineBreak = true;        // whether those bytes end with a line break
  int CurrentFd = -1;
  std::uint64_t CurrentInode = 0;
  bool CurrentOnDiskCompressed = false;
  bool WriteProblemReported = false;
  TDateTime LastSync = 0;
  bool Closed = false;

  std::unique_ptr<TCache> Caches[2];
  int LastUsedCache = 0;
  int LockFd = -1;
};

}  // namespace qvs
