#pragma once
// The project file's keys as a table, for front ends that show, read and set them by name
// (`qvs-cli project`): each key's kind and range, where its value lives in the options, the tab of
// the desktop program that shows it and what it means. The table follows the project file's own
// key list, so it holds every key in file order.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/ProjectOptions.h"

namespace qvs {

enum class TProjectKeyKind {
  Text,         // free text; the project file keeps tab, line breaks and the codes 32 to 127
  Lines,        // lines of text (description, report notes)
  Path,         // a file path, stored relative to the project file's folder
  DateTime,     // a date and time of day
  WholeDay,     // a date; its time of day is in another key
  TimeOfDay,    // a time of day; its date is in another key
  Integer,      // a whole number from Low to High
  Enumeration,  // a whole number from Low to High that names a choice (ValueNames)
  Flag,         // yes or no
  Real,         // a number from Low to High (either may be infinite)
  PaperSize,    // one of the paper size names
  DataFiles,    // the data file list, changed by adding and removing files
};

// Where a key's value lives in a TProjectOptions (none for the data file list).
using TProjectKeyField =
    std::variant<std::monostate, std::string*, std::vector<std::string>*, double*, int*, std::uint8_t*, bool*>;

struct TProjectKey {
  std::string Name;
  TProjectKeyKind Kind = TProjectKeyKind::Text;
  double Low = 0, High = 0;
  std::string Group;    // the desktop program's tab: "Project Options", "Reference", "Summary Report", ...
  std::string Section;  // the part of the tab ("Temperature reference", "Graphs", ...)
  std::string Meaning;
  std::vector<std::string> ValueNames;  // Enumeration: the short name of each value from Low
  std::vector<std::string> ValueTexts;  // Enumeration: the caption of each value from Low
  bool WrittenBySave = false;           // set by every save (LastAccessDate, LastEditDate)
  TProjectKeyField Field;

  // The value of an Integer, Enumeration or Flag key as a number.
  long long IntegerValue() const;
  void SetIntegerValue(long long value) const;
};

// Every key of the project file in file order, with fields pointing into `options`.
std::vector<TProjectKey> ProjectKeys(TProjectOptions& options);

// The paper sizes a project can name.
const std::vector<std::string>& PaperSizeNames();

}  // namespace qvs
