#pragma once
// The file check of the data file entries, advanced on every refresh of the file list.

#include <exception>
#include <string>

#include "core/QVSContext.h"

namespace qvs {

// Takes every entry that is not yet final through its checks: exists, size and time readable,
// recognised as a logger data file, loaded. On reaching "loaded" the entry's series are rebuilt,
// the run extents recomputed and, while the summary start is unset, the summary interval reset.
// Returns the number of entries that changed state.
int RefreshDataFileStatus(TQVSContext& ctx);

// A file read apart from its entry (on another thread, say), put into the entry in the entry's turn.
struct TDataFileRead {
  TLoggerData Data;  // what the entry held, then what the services read into it
  TLoadedFileIdentity Identity;
  bool Loaded = false;
  std::exception_ptr Raised;  // what the reading raised, raised again when the read is taken
};
// Reads the file into read.Data through the services, noting what the file was.
void ReadDataFile(TRunServices* services, const std::string& path, TDataFileRead& read);
// Puts the read into its entry; true when the file may be used.
bool TakeDataFileRead(TQVSDataSet& entry, TDataFileRead&& read);

// What the file at the path is now (unknown when it cannot be examined).
TLoadedFileIdentity CurrentFileIdentity(const std::string& path);
// Reads the file into the entry's logger data through the run services and notes what the file
// was. False, with the logger data's ErrorText, when the file may not be used. The series are left
// to the caller to rebuild.
bool LoadDataFileEntry(TQVSContext& ctx, const std::string& path, TQVSDataSet& entry);
// Whether the entry holds what was read from its file and the file is still as it was then.
bool LoadedDataCurrent(const std::string& path, const TQVSDataSet& entry);

// The text of a file status for listings ("loaded", "not found", ...).
const char* FileStatusText(std::uint8_t status);

}  // namespace qvs
