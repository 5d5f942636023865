#include "core/FileStatus.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "core/FileAccess.h"
#include "core/Statistics.h"

namespace qvs {
namespace {

// Files read at once at most; more threads than this only wait on the disk and the memory.
constexpr std::size_t kMaxReadingThreads = 4;

// One step of the chain up to "recognised"; returns the next state. The file's status is read
// once, by the first step, and kept for the second. Recognised files are read all together.
std::uint8_t Advance(TQVSContext& ctx, const std::string& path, TQVSDataSet& entry, struct stat& st) {
  switch (entry.FileStatus) {
    case fsNew:
      return ::stat(path.c_str(), &st) == 0 ? fsExists : fsNotFound;
    case fsExists:
      if (!S_ISREG(st.st_mode)) {
        // A folder, a named pipe or a device is never opened: reading it could block for ever.
        entry.LoggerData.ErrorText = NotRegularFileReason(st.st_mode);
        return fsUnreadable;
      }
      entry.FileSize = static_cast<std::int64_t>(st.st_size);
      entry.FileDate = UniversalToLocal(UnixToDateTime(static_cast<double>(st.st_mtim.tv_sec) +
                                                       static_cast<double>(st.st_mtim.tv_nsec) / 1e9));
      return fsSized;
    case fsSized:
      return ctx.Services && ctx.Services->IsDataFile(path) ? fsRecognised : fsUnrecognised;
    default:
      return entry.FileStatus;
  }
}

// Reads the entries' files into their logger data, on several threads when the services read
// files independently of each other. ok[k] is the outcome of reads[k]; what a read raises is kept
// for the caller to raise in list order.
void ReadEntries(TQVSContext& ctx, const std::vector<int>& reads, std::vector<char>& ok,
                 std::vector<std::exception_ptr>& raised) {
  TDataFileList& list = ctx.DataFileList;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < reads.size();) {
      try {
        ok[k] = LoadDataFileEntry(ctx, list.Path(reads[k]), list.Entry(reads[k])) ? 1 : 0;
      } catch (...) {
        raised[k] = std::current_exception();
      }
    }
  };
  std::size_t helpers = 0;
  if (ctx.Services && ctx.Services->ReadsConcurrently() && reads.size() > 1) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    helpers = std::min({cores, kMaxReadingThreads, reads.size()}) - 1;
  }
  std::vector<std::thread> threads;
  for (std::size_t h = 0; h < helpers; ++h) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no further thread: the threads there are read the rest
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace

int RefreshDataFileStatus(TQVSContext& ctx) {
  TDataFileList& list = ctx.DataFileList;
  const int n = list.Count();
  // Every entry through the quick checks first; the entries that come to be read are read together.
  std::vector<std::uint8_t> before(static_cast<std::size_t>(n));
  std::vector<int> reads;
  for (int i = 0; i < n; ++i) {
    TQVSDataSet& entry = list.Entry(i);
    before[static_cast<std::size_t>(i)] = entry.FileStatus;
    struct stat st {};
    while (entry.FileStatus < fsRecognised) entry.FileStatus = Advance(ctx, list.Path(i), entry, st);
    if (entry.FileStatus == fsRecognised) reads.push_back(i);
  }
  std::vector<char> ok(reads.size(), 0);
  std::vector<std::exception_ptr> raised(reads.size());
  ReadEntries(ctx, reads, ok, raised);
  bool loaded = false;
  for (std::size_t k = 0; k < reads.size(); ++k) {
    if (raised[k]) std::rethrow_exception(raised[k]);
    TQVSDataSet& entry = list.Entry(reads[k]);
    entry.FileStatus = ok[k] ? fsLoaded : fsUnreadable;
    if (ok[k]) {
      RebuildSeries(entry);
      loaded = true;
    }
  }
  int changed = 0;
  for (int i = 0; i < n; ++i)
    if (list.Entry(i).FileStatus != before[static_cast<std::size_t>(i)]) ++changed;
  if (loaded) {
    ComputeRunExtents(ctx);
    if (ctx.Options.SummaryStartDateTime() < 1.0) ResetSummaryInterval(ctx);
  }
  return changed;
}

TLoadedFileIdentity CurrentFileIdentity(const std::string& path) {
  TLoadedFileIdentity id;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
  id.Known = true;
  id.Device = static_cast<std::uint64_t>(st.st_dev);
  id.Inode = static_cast<std::uint64_t>(st.st_ino);
  id.Size = static_cast<std::int64_t>(st.st_size);
  id.ModifiedSeconds = st.st_mtim.tv_sec;
  id.ModifiedNanoseconds = st.st_mtim.tv_nsec;
  id.ChangedSeconds = st.st_ctim.tv_sec;
  id.ChangedNanoseconds = st.st_ctim.tv_nsec;
  id.UTCOffsetDays = LocalUTCOffsetDays(NowUniversal());
  return id;
}

void ReadDataFile(TRunServices* services, const std::string& path, TDataFileRead& read) {
  try {
    // Taken before the reading: a file that changes while it is read shows another identity later,
    // and is read again then.
    read.Identity = CurrentFileIdentity(path);
    read.Loaded = services && services->LoadDataFile(path, read.Data);
  } catch (...) {
    read.Raised = std::current_exception();
  }
}

bool TakeDataFileRead(TQVSDataSet& entry, TDataFileRead&& read) {
  entry.LoggerData = std::move(read.Data);
  entry.LoadedFrom = read.Loaded && !read.Raised ? read.Identity : TLoadedFileIdentity{};
  if (read.Raised) std::rethrow_exception(read.Raised);
  return read.Loaded;
}

bool LoadDataFileEntry(TQVSContext& ctx, const std::string& path, TQVSDataSet& entry) {
  const TLoadedFileIdentity before = CurrentFileIdentity(path);
  entry.LoadedFrom = TLoadedFileIdentity{};
  if (!ctx.Services || !ctx.Services->LoadDataFile(path, entry.LoggerData)) return false;
  entry.LoadedFrom = before;
  return true;
}

bool LoadedDataCurrent(const std::string& path, const TQVSDataSet& entry) {
  // A logger that had not started logging when it was read (ready, or in its start delay) has
  // times reckoned from the moment of reading: it is read again.
  const std::uint8_t mode = entry.LoggerData.RecalibrationFlagA;
  if (mode != 2 && mode != 3) return false;
  return entry.LoadedFrom.Known && CurrentFileIdentity(path) == entry.LoadedFrom;
}

const char* FileStatusText(std::uint8_t status) {
  switch (status) {
    case fsNew: return "new";
    case fsExists: return "found";
    case fsSized: return "checked";
    case fsRecognised: return "recognised";
    case fsLoaded: return "loaded";
    case fsNotFound: return "not found";
    case fsUnrecognised: return "unrecognised";
    case fsUnreadable: return "unreadable";
    default: return "unknown";
  }
}

}  // namespace qvs
