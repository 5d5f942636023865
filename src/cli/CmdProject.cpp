// qvs-cli project: make, show and change a project from the command line, through the project
// operations (load, save, save as) and the project file's key table.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/CliValues.h"
#include "cli/Commands.h"
#include "cli/Workstation.h"
#include "core/FileStatus.h"
#include "core/StreamConsole.h"
#include "core/TextForms.h"
#include "project/Project.h"
#include "project/ProjectKeys.h"
#include "services/StandardRunServices.h"

namespace qvs::cli {
namespace {

namespace fs = std::filesystem;

// Exit status help for the subcommands that write the project file; kExitStatusRead below is for
// the ones that only read it.
constexpr const char* kExitStatusChange =
    "Exit status: 0 done; 1 bad options, an unknown key or a value refused (nothing is written then);\n"
    "2 the project could not be loaded or saved.";
constexpr const char* kExitStatusRead =
    "Exit status: 0 done; 1 bad options or an unknown key; 2 the project could not be loaded.";

// A project loaded for one command, with the console that the project operations talk to.
struct TSession {
  // Ctx is built from Console, which works because Console is declared before Ctx and members are
  // initialized in declaration order. Ctx.Services points at this session's own Services member,
  // so the pointer is valid only while this session object lives.
  TSession(std::ostream& out, std::ostream& err) : Console(out, err), Ctx(Console, TFormatSettings::FromLocale()) {
    Ctx.Services = &Services;
  }
  TStreamConsole Console;
  TQVSContext Ctx;
  TStandardRunServices Services;  // the loading front, for the status of the data files
  TProjectState State;
  // The expanded project path. Load sets it; New sets it only after a successful save as.
  std::string Path;
};

// Loads the project file; throws the load error (exit status 2).
void Load(TSession& s, const std::string& file) {
  // The path is expanded before loading, so the error message and later saves both use the full
  // path.
  s.Path = ExpandFileName(file);
  if (!LoadProject(s.Ctx, s.State, s.Path))
    throw std::runtime_error("cannot load project " + s.Path + ": " + s.State.LastError);
}

void Save(TSession& s) {
  s.State.Modified = true;  // so that the save records the edit date
  if (!SaveProject(s.Ctx, s.State, s.Path))
    throw std::runtime_error("cannot save project " + s.Path + ": " + s.State.LastError);
}

// --- Keys and values -------------------------------------------------------------------------

bool IsTimeOffset(const TProjectKey& k) { return k.Name.size() > 10 && k.Name.ends_with("TimeOffset"); }

// Appends every byte outside tab, CR, LF and 32 to 127 to `dropped` and reports whether none was
// found. Callers pass an empty string and quote it in their refusal; a UTF-8 letter such as "é"
// adds both of its bytes.
bool StorableText(std::string_view text, std::string& dropped) {
  for (unsigned char c : text)
    if (!(c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 127))) dropped += static_cast<char>(c);
  return dropped.empty();
}

std::string RangeText(double low, double high) {
  // Both ends infinite means the key is unbounded, so the refusal says just "a number".
  if (std::isinf(low) && std::isinf(high)) return "a number";
  return "a number from " + NumberText(low) + " to " + NumberText(high);
}

// What a key takes, for refusals and for `project keys`.
std::string Expects(const TProjectKey& k) {
  // These texts serve both refusals and `project keys`. They describe what SetValue accepts for
  // each kind, and time offsets get their own wording within Integer.
  switch (k.Kind) {
    case TProjectKeyKind::Text:
      return "text (letters, digits and signs of plain ASCII)";
    case TProjectKeyKind::Lines:
      return "text; \"\\n\" starts a new line";
    case TProjectKeyKind::Path:
      return "the path of an existing file, or nothing to clear it";
    case TProjectKeyKind::DateTime:
      return "a date and time such as 2026-11-02T08:30 (or the locale's form), or \"never\"";
    case TProjectKeyKind::WholeDay:
      return "a date such as 2026-11-02 (or the locale's form)";
    case TProjectKeyKind::TimeOfDay:
      return "a time of day such as 08:30 or 08:30:15";
    case TProjectKeyKind::Integer:
      if (IsTimeOffset(k)) return "whole minutes from -1440 to 1440, as 90, 1h30m or -15m";
      return "a whole number from " + NumberText(k.Low) + " to " + NumberText(k.High);
    case TProjectKeyKind::Enumeration: {
      std::string names;
      for (std::size_t i = 0; i < k.ValueNames.size(); ++i) names += (i ? ", " : "") + k.ValueNames[i];
      return "one of " + names + " (or the number " + NumberText(k.Low) + " to " + NumberText(k.High) + ")";
    }
    case TProjectKeyKind::Flag:
      return "yes or no (true/false, on/off, 1/0)";
    case TProjectKeyKind::Real:
      return RangeText(k.Low, k.High) + " (\".\" or the locale's decimal separator)";
    case TProjectKeyKind::PaperSize: {
      std::string names;
      for (const auto& n : PaperSizeNames()) names += (names.empty() ? "" : ", ") + n;
      return "one of " + names;
    }
    case TProjectKeyKind::DataFiles:
      return "the data file list";
  }
  return "";
}

std::string JoinLines(const std::vector<std::string>& lines, const std::string& separator) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? separator : "") + lines[i];
  return s;
}

// The value in the form `set` reads back.
std::string ValueText(const TProjectKey& k, const TDataFileList& files) {
  switch (k.Kind) {
    case TProjectKeyKind::Text:
    case TProjectKeyKind::Path:
    case TProjectKeyKind::PaperSize:
      return *std::get<std::string*>(k.Field);
    case TProjectKeyKind::Lines:
      // Lines are joined with a literal backslash-n, the two-character form that SetValue splits
      // back into lines.
      return JoinLines(*std::get<std::vector<std::string>*>(k.Field), "\\n");
    case TProjectKeyKind::DateTime:
      return DateTimeText(*std::get<double*>(k.Field));
    case TProjectKeyKind::WholeDay:
      return DateText(*std::get<double*>(k.Field));
    case TProjectKeyKind::TimeOfDay:
      return TimeOfDayText(*std::get<double*>(k.Field));
    case TProjectKeyKind::Integer:
      // Time offsets are stored as whole minutes, but DurationText takes seconds, so 90 minutes is
      // passed as 5400 seconds.
      return IsTimeOffset(k) ? DurationText(static_cast<double>(k.IntegerValue()) * 60)
                             : std::to_string(k.IntegerValue());
    case TProjectKeyKind::Enumeration: {
      const long long v = k.IntegerValue();
      // Names are indexed from Low: with Low 1, the value 3 picks ValueNames[2]. A value below Low
      // wraps to a huge size_t and falls back to printing the bare number.
      const auto i = static_cast<std::size_t>(v - static_cast<long long>(k.Low));
      return i < k.ValueNames.size() ? k.ValueNames[i] : std::to_string(v);
    }
    case TProjectKeyKind::Flag:
      return k.IntegerValue() ? "yes" : "no";
    case TProjectKeyKind::Real:
      return NumberText(*std::get<double*>(k.Field));
    case TProjectKeyKind::DataFiles:
      return std::to_string(files.Count()) + " data files";
  }
  return "";
}

// The value as a JSON value of its kind.
std::string ValueJson(const TProjectKey& k, const TDataFileList& files) {
  switch (k.Kind) {
    case TProjectKeyKind::Lines: {
      std::string a = "[";
      for (const auto& line : *std::get<std::vector<std::string>*>(k.Field))
        a += (a.size() > 1 ? ", " : "") + JsonQuoted(line);
      return a + "]";
    }
    case TProjectKeyKind::Integer:
      return IsTimeOffset(k) ? JsonQuoted(ValueText(k, files)) : std::to_string(k.IntegerValue());
    case TProjectKeyKind::Flag:
      return k.IntegerValue() ? "true" : "false";
    case TProjectKeyKind::Real:
      return NumberText(*std::get<double*>(k.Field));
    case TProjectKeyKind::DataFiles:
      return std::to_string(files.Count());
    default:
      return JsonQuoted(ValueText(k, files));
  }
}

// The keys' order and kinds do not depend on the options they point into.
const TProjectKey* FindKey(const std::vector<TProjectKey>& keys, const std::string& name) {
  // An exact name match is tried before the SameText match, so the exact match is the one found
  // when both would fit.
  for (const auto& k : keys)
    if (k.Name == name) return &k;
  for (const auto& k : keys)
    if (SameText(k.Name, name)) return &k;
  return nullptr;
}

[[noreturn]] void UnknownKey(const std::vector<TProjectKey>& keys, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& k : keys) names.push_back(k.Name);
  // The refusal lists every key name to DidYouMean, which builds the suggestion placed after the
  // unknown name.
  throw EUsage("unknown key '" + name + "'" + DidYouMean(name, names) + " ('qvs-cli project keys' lists them)");
}

const TProjectKey& KeyNamed(const std::vector<TProjectKey>& keys, const std::string& name) {
  const TProjectKey* k = FindKey(keys, name);
  if (!k) UnknownKey(keys, name);
  return *k;
}

// "KEY: expects WHAT, not 'VALUE'", or with a reason "KEY 'VALUE': WHY".
[[noreturn]] void Refuse(const TProjectKey& k, const std::string& value, const std::string& why = "") {
  if (why.empty()) throw EUsage(k.Name + ": expects " + Expects(k) + ", not '" + value + "'");
  throw EUsage(k.Name + " '" + value + "': " + why);
}

// Sets one key from the text a user typed; refuses (EUsage) a value that does not fit.
void SetValue(const TProjectKey& k, const std::string& text, const TFormatSettings& fs) {
  if (k.Kind == TProjectKeyKind::DataFiles)
    throw EUsage(k.Name +
                 " is the data file list: change it with 'qvs-cli project add', 'remove', 'enable', "
                 "'disable' and 'set-id'");
  if (k.WrittenBySave) throw EUsage(k.Name + " is set by every save of the project and cannot be set");
  switch (k.Kind) {
    case TProjectKeyKind::Text:
    case TProjectKeyKind::Lines: {
      std::string dropped;
      // The check runs on the raw text before it is split, so one refusal names all the bytes that
      // would be lost.
      if (!StorableText(text, dropped))
        Refuse(k, text, "a project file keeps plain ASCII text only; it would lose '" + dropped + "'");
      if (k.Kind == TProjectKeyKind::Text) {
        *std::get<std::string*>(k.Field) = text;
      } else {
        std::vector<std::string> lines;
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
          // Both a real newline and the two characters backslash-n end a line, and CR is dropped.
          // For example "a\nb" (literal backslash) followed by CR LF and "c" gives ["a", "b",
          // "c"]. Empty text gives one empty line.
          if (text[i] == '\n' || (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')) {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\\') ++i;
          } else if (text[i] != '\r') {
            line += text[i];
          }
        }
        lines.push_back(line);
        *std::get<std::vector<std::string>*>(k.Field) = lines;
      }
      return;
    }
    case TProjectKeyKind::Path: {
      // Blank or spaces-only text clears the path without checking any file.
      if (Trim(text).empty()) {
        *std::get<std::string*>(k.Field) = "";
        return;
      }
      const std::string path = ExpandFileName(text);
      std::error_code ec;
      // The file must exist now. The ASCII check runs on the expanded path, because that is the
      // value stored.
      if (!fs::is_regular_file(path, ec)) Refuse(k, text, "there is no file " + path);
      std::string dropped;
      if (!StorableText(path, dropped))
        Refuse(k, text, "a project file keeps plain ASCII paths only; it would lose '" + dropped + "'");
      *std::get<std::string*>(k.Field) = path;
      return;
    }
    case TProjectKeyKind::DateTime: {
      // "never" (after trimming, SameText match) is stored as 0. Anything else must parse as a
      // date and time.
      const auto t = SameText(Trim(text), "never") ? std::optional<TDateTime>(0) : ParseDateTime(text, fs);
      if (!t) Refuse(k, text);
      *std::get<double*>(k.Field) = *t;
      return;
    }
    case TProjectKeyKind::WholeDay: {
      const auto t = ParseDateTime(text, fs);
      if (!t) Refuse(k, text);
      // A value with a time of day is refused, and the message names the sibling key by swapping
      // the last four letters for "Time". For example FooDate points to FooTime.
      if (TimeOf(*t) != 0)
        Refuse(k, text, "a date alone; the time of day goes in " + k.Name.substr(0, k.Name.size() - 4) + "Time");
      *std::get<double*>(k.Field) = *t;
      return;
    }
    case TProjectKeyKind::TimeOfDay: {
      const auto t = ParseTimeOfDay(text, fs);
      if (!t) Refuse(k, text);
      *std::get<double*>(k.Field) = *t;
      return;
    }
    case TProjectKeyKind::Integer: {
      std::optional<long long> v;
      if (IsTimeOffset(k)) {
        const auto seconds = ParseDuration(text, 60);
        // ParseDuration yields seconds, and only whole minutes are accepted. For example "1h30m"
        // is 5400 seconds, which becomes 90; a duration with leftover seconds leaves v empty and
        // is refused.
        if (seconds && std::fmod(*seconds, 60) == 0) v = static_cast<long long>(*seconds / 60);
      } else {
        v = ParseWholeNumber(text);
      }
      if (!v || *v < k.Low || *v > k.High) Refuse(k, text);
      k.SetIntegerValue(*v);
      return;
    }
    case TProjectKeyKind::Enumeration: {
      std::optional<long long> v = ParseWholeNumber(text);
      // A whole number is taken as the value itself; only other text is matched against the names
      // and display texts. The match at index i gives Low + i. A number outside Low..High is
      // refused, never matched as a name.
      for (std::size_t i = 0; !v && i < k.ValueNames.size(); ++i)
        if (SameText(Trim(text), k.ValueNames[i]) || SameText(Trim(text), k.ValueTexts[i]))
          v = static_cast<long long>(k.Low) + static_cast<long long>(i);
      if (!v || *v < k.Low || *v > k.High) Refuse(k, text);
      k.SetIntegerValue(*v);
      return;
    }
    case TProjectKeyKind::Flag: {
      const auto v = ParseFlag(text);
      if (!v) Refuse(k, text);
      k.SetIntegerValue(*v ? 1 : 0);
      return;
    }
    case TProjectKeyKind::Real: {
      const auto v = ParseNumber(text, fs);
      if (!v || *v < k.Low || *v > k.High) Refuse(k, text);
      *std::get<double*>(k.Field) = *v;
      return;
    }
    case TProjectKeyKind::PaperSize: {
      // The canonical name from PaperSizeNames is stored, not the text as typed.
      for (const auto& name : PaperSizeNames())
        if (SameText(Trim(text), name)) {
          *std::get<std::string*>(k.Field) = name;
          return;
        }
      // Refuse does not return, so control never falls into the DataFiles case below.
      Refuse(k, text);
    }
    case TProjectKeyKind::DataFiles:
      break;
  }
}

// Checks between keys, after all assignments of one command.
void CheckTogether(const TProjectOptions& o) {
  // This runs on the options after every assignment of the command, so a pair can move together in
  // any order. For example, raising the lower limit to 30 while the upper stays 27 is refused, but
  // doing it together with an upper of 35 passes.
  const auto limits = [](const char* upperKey, double upper, const char* lowerKey, double lower) {
    if (upper < lower)
      throw EUsage(std::string(upperKey) + " " + NumberText(upper) + " is below " + lowerKey + " " + NumberText(lower) +
                   " (give both in one command to change them together)");
  };
  limits("SummaryUpperTemperatureLimit", o.SummaryUpperTemperatureLimit, "SummaryLowerTemperatureLimit",
         o.SummaryLowerTemperatureLimit);
  limits("SummaryUpperHumidityLimit", o.SummaryUpperHumidityLimit, "SummaryLowerHumidityLimit",
         o.SummaryLowerHumidityLimit);
}

// What a reference source needs that the project does not give; said after a change.
std::vector<std::string> SourceWarnings(const TProjectOptions& o) {
  std::vector<std::string> w;
  // These are warnings only. Report prints them to the error stream after the change has been
  // saved; they never stop a save.
  const auto check = [&w](const char* prefix, const TReferenceOptions& r) {
    const std::string p = prefix;
    if (r.Source == rdsLogger && r.LoggerFile.empty())
      w.push_back(p + "Source is logger but " + p + "LoggerFile is empty");
    if (r.Source == rdsASCII && r.ASCIIFile.empty()) w.push_back(p + "Source is ascii but " + p + "ASCIIFile is empty");
    if (r.Source == rdsCSV && r.CSVFile.empty()) w.push_back(p + "Source is csv but " + p + "CSVFile is empty");
    if (r.Source == rdsCSV && !r.CSVUseChannelNumber && Trim(r.CSVChannelID).empty())
      w.push_back(p + "CSVUseChannelNumber is no but " + p + "CSVChannelID is empty");
  };
  check("RefT", o.TemperatureReference);
  check("RefH", o.HumidityReference);
  return w;
}

// Applies KEY=VALUE assignments to the session's options: all or none.
void Assign(TSession& s, const std::vector<std::string>& assignments) {
  // Keys point into this copy, so a refused value or a failed CheckTogether throws before
  // s.Ctx.Options is replaced. That leaves the session, and so the file, unchanged. A key given
  // twice keeps its last value.
  TProjectOptions changed = s.Ctx.Options;
  const auto keys = ProjectKeys(changed);
  for (const std::string& a : assignments) {
    const auto eq = a.find('=');
    if (eq == std::string::npos || eq == 0) throw EUsage("'" + a + "' is not KEY=VALUE");
    // The key is trimmed but the value is not. Everything after the first '=' is the value, so a
    // value may itself contain '='.
    SetValue(KeyNamed(keys, Trim(a.substr(0, eq))), a.substr(eq + 1), s.Ctx.FormatSettings);
  }
  CheckTogether(changed);
  s.Ctx.Options = changed;
}

// --- Data files --------------------------------------------------------------------------------

bool IsDataFileName(const fs::path& p) {
  // UpperCase makes the check case-insensitive, so "x.Kv" counts as a data file.
  const std::string ext = UpperCase(p.extension().string());
  return ext == ".KV" || ext == ".KVX";
}

// The data files (*.kv, *.kvx) in a folder, sorted; with `recursive` in its sub-folders too.
std::vector<std::string> DataFilesIn(const std::string& folder, bool recursive) {
  std::vector<std::string> found;
  std::error_code ec;
  // An entry whose type cannot be read is skipped rather than ending the listing.
  const auto consider = [&found](const fs::directory_entry& e) {
    std::error_code ec2;
    if (e.is_regular_file(ec2) && IsDataFileName(e.path())) found.push_back(e.path().string());
  };
  if (recursive) {
    // Sub-folders denied by permission are skipped; any other error stops the loop, and the check
    // after it throws.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      consider(*it);
  } else {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
  }
  if (ec) throw EUsage("cannot read the folder " + folder + ": " + ec.message());
  // The paths are sorted as strings, so a folder adds its files in a fixed order however the file
  // system lists them.
  std::sort(found.begin(), found.end());
  return found;
}

// The files the arguments name: a file as it is, a folder as the data files in it. Refuses a
// name that is neither, before anything is changed.
std::vector<std::string> FilesToAdd(const std::vector<std::string>& names, bool recursive) {
  // Every name is resolved before the caller changes anything. A bad name therefore throws EUsage
  // while the project is still untouched, and a folder must give at least one data file.
  std::vector<std::string> files;
  for (const std::string& name : names) {
    const std::string path = ExpandFileName(name);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      const auto found = DataFilesIn(path, recursive);
      if (found.empty())
        throw EUsage("no data files (*.kv, *.kvx) in the folder " + path +
                     (recursive ? "" : " (--recursive looks in its sub-folders)"));
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(path, ec)) {
      files.push_back(path);
    } else {
      throw EUsage(fs::exists(path, ec) ? path + " is not a regular file" : "there is no file " + path);
    }
    std::string dropped;
    if (!StorableText(files.back(), dropped))
      throw EUsage("a project file keeps plain ASCII paths only; " + files.back() + " would lose '" + dropped + "'");
  }
  return files;
}

// Adds files to the list; returns how many were new.
int AddFiles(TSession& s, const std::vector<std::string>& files) {
  int added = 0;
  for (const std::string& f : files) {
    // AddEntry returns false for a file already in the list; such a file is reported and left as
    // it is. Each new entry gets a fresh empty data set.
    if (s.Ctx.DataFileList.AddEntry(f, std::make_unique<TQVSDataSet>()))
      ++added;
    else
      s.Console.WriteOutput("already in the project: " + f);
  }
  return added;
}

// The entries that the words name: a number as `show` lists it, a path, a file name or an ID.
std::vector<int> EntriesNamed(const TDataFileList& list, const std::vector<std::string>& words) {
  // Each word is tried as a 1-based number first, then as a full path, then as a file name or ID
  // that must match exactly one entry. A whole-number word is therefore never read as a file name
  // or ID. Duplicate matches are dropped, so the result lists each index once, in first-named
  // order.
  std::vector<int> found;
  for (const std::string& w : words) {
    int match = -1;
    if (const auto n = ParseWholeNumber(w)) {
      if (*n < 1 || *n > list.Count())
        throw EUsage("there is no data file number " + w + " (the project has " + std::to_string(list.Count()) + ")");
      match = static_cast<int>(*n - 1);
    } else if (const int at = list.IndexOf(ExpandFileName(w)); at >= 0) {
      match = at;
    } else {
      std::vector<int> candidates;
      for (int i = 0; i < list.Count(); ++i)
        if (ExtractFileName(list.Path(i)) == w || list.Entry(i).ID == w) candidates.push_back(i);
      if (candidates.empty())
        throw EUsage("no data file of the project is named '" + w + "' (by number, path, file name or ID)");
      if (candidates.size() > 1)
        throw EUsage("'" + w + "' names " + std::to_string(candidates.size()) +
                     " data files; give their numbers or paths");
      match = candidates.front();
    }
    if (std::find(found.begin(), found.end(), match) == found.end()) found.push_back(match);
  }
  return found;
}

// --- show ------------------------------------------------------------------------------------

void ShowText(TSession& s, std::ostream& out) {
  // A new project's values serve as the comparison that marks "(default)". Its ReportKind is reset
  // to TProjectOptions' own initial value before comparing.
  TProjectOptions fresh;
  TDataFileList none;
  ApplyNewProjectValues(fresh, none, s.Ctx.Now());
  fresh.ReportKind = TProjectOptions{}.ReportKind;
  const auto keys = ProjectKeys(s.Ctx.Options);
  // keys and newKeys are indexed alike, because the key order does not depend on the options.
  const auto newKeys = ProjectKeys(fresh);

  out << "Project: " << s.Path << "\n";
  // Sections in the order they first appear, each with all its keys.
  std::vector<std::string> headings;
  // The map gathers each section's keys, while the headings vector keeps the order in which
  // sections first appear, which the map alone would sort away.
  std::map<std::string, std::vector<std::size_t>> sections;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].Kind == TProjectKeyKind::DataFiles) continue;
    const std::string h = keys[i].Group + (keys[i].Section.empty() ? "" : ": " + keys[i].Section);
    if (!sections.count(h)) headings.push_back(h);
    sections[h].push_back(i);
  }
  for (const std::string& heading : headings) {
    out << "\n" << heading << "\n";
    for (const std::size_t i : sections[heading]) {
      const TProjectKey& k = keys[i];
      std::string value = ValueText(k, s.Ctx.DataFileList);
      if (value.empty()) value = "(empty)";
      if (k.Kind == TProjectKeyKind::Lines)
        value = JoinLines(*std::get<std::vector<std::string>*>(k.Field), "\n" + std::string(40, ' '));
      if (k.Kind == TProjectKeyKind::Enumeration) {
        const auto v = static_cast<std::size_t>(k.IntegerValue() - static_cast<long long>(k.Low));
        if (v < k.ValueTexts.size()) value += " (" + k.ValueTexts[v] + ")";
      }
      const bool timeDependent = k.Kind == TProjectKeyKind::DateTime || k.Kind == TProjectKeyKind::WholeDay ||
                                 k.Kind == TProjectKeyKind::TimeOfDay;
      // Date and time kinds are never marked default, since a new project's values for them come
      // from the current time.
      const bool isDefault = !timeDependent && ValueText(k, s.Ctx.DataFileList) == ValueText(newKeys[i], none);
      std::string line = "  " + k.Name;
      // The name column is padded to 40 characters with at least one space, so a 45-character name
      // line becomes 46.
      line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
      line += value;
      out << line << (isDefault ? "  (default)" : "") << "\n" << std::string(6, ' ') << k.Meaning << "\n";
    }
  }

  const TDataFileList& list = s.Ctx.DataFileList;
  out << "\nData files (" << list.Count() << ", " << list.CountEnabled() << " enabled)\n";
  if (list.Count() == 0) out << "  none: add them with 'qvs-cli project add " << s.Path << " FILES...'\n";
  for (int i = 0; i < list.Count(); ++i) {
    const TQVSDataSet& e = list.Entry(i);
    // The narrower indent for numbers 1 to 9 right-aligns them with two-digit numbers.
    out << (i < 9 ? "   " : "  ") << (i + 1) << ". " << (e.Enabled ? "enabled " : "disabled") << "  "
        << FileStatusText(e.FileStatus) << "  " << list.Path(i) << (e.ID.empty() ? "" : "  ID: " + e.ID) << "\n";
  }
}

// Uses the same default comparison as ShowText, but lists keys in key order without section
// grouping.
void ShowJson(TSession& s, std::ostream& out) {
  TProjectOptions fresh;
  TDataFileList none;
  ApplyNewProjectValues(fresh, none, s.Ctx.Now());
  fresh.ReportKind = TProjectOptions{}.ReportKind;
  const auto keys = ProjectKeys(s.Ctx.Options);
  const auto newKeys = ProjectKeys(fresh);
  out << "{\n  \"file\": " << JsonQuoted(s.Path) << ",\n  \"options\": [";
  bool first = true;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const TProjectKey& k = keys[i];
    if (k.Kind == TProjectKeyKind::DataFiles) continue;
    const bool timeDependent = k.Kind == TProjectKeyKind::DateTime || k.Kind == TProjectKeyKind::WholeDay ||
                               k.Kind == TProjectKeyKind::TimeOfDay;
    out << (first ? "\n" : ",\n") << "    {\"key\": " << JsonQuoted(k.Name) << ", \"group\": " << JsonQuoted(k.Group)
        << ", \"section\": " << JsonQuoted(k.Section) << ", \"value\": " << ValueJson(k, s.Ctx.DataFileList)
        << ", \"default\": "
        << (!timeDependent && ValueText(k, s.Ctx.DataFileList) == ValueText(newKeys[i], none) ? "true" : "false")
        << ", \"meaning\": " << JsonQuoted(k.Meaning) << "}";
    first = false;
  }
  out << "\n  ],\n  \"dataFiles\": [";
  const TDataFileList& list = s.Ctx.DataFileList;
  for (int i = 0; i < list.Count(); ++i) {
    const TQVSDataSet& e = list.Entry(i);
    out << (i ? ",\n" : "\n") << "    {\"number\": " << (i + 1) << ", \"path\": " << JsonQuoted(list.Path(i))
        << ", \"enabled\": " << (e.Enabled ? "true" : "false") << ", \"id\": " << JsonQuoted(e.ID)
        << ", \"status\": " << JsonQuoted(FileStatusText(e.FileStatus)) << "}";
  }
  // An empty list closes as "[]" on the same line.
  out << (list.Count() ? "\n  ]\n}\n" : "]\n}\n");
}

// --- Commands ----------------------------------------------------------------------------------

struct TProjectOptionsCli {
  std::string File;
  std::vector<std::string> Words;  // data files, entries or KEY=VALUE assignments
  std::string FromFolder;
  std::string Entry;
  std::string Id;
  bool Recursive = false;
  bool Json = false;
};

std::string DataFiles(std::size_t n) { return std::to_string(n) + (n == 1 ? " data file" : " data files"); }

void Report(TCommandIO& io, TSession& s, const std::string& what) {
  io.Out << what << " (" << s.Path << ")\n";
  for (const auto& w : SourceWarnings(s.Ctx.Options)) io.Err << "qvs-cli project: warning: " << w << "\n";
}

// Order matters: the file's absence is checked, new-project values are applied, folder files are
// collected and assignments checked, all before anything is saved. So any refusal leaves no file
// behind. kProjectExtension is appended when the name has none.
int New(TProjectOptionsCli& o, TCommandIO& io) {
  TSession s(io.Out, io.Err);
  std::string path = ExpandFileName(o.File);
  if (ExtractFileExt(path).empty()) path += kProjectExtension;
  std::error_code ec;
  if (fs::exists(path, ec)) throw EUsage(path + " exists; change it with 'qvs-cli project set' or give another name");
  ApplyNewProjectValues(s.Ctx.Options, s.Ctx.DataFileList, s.Ctx.Now());
  std::vector<std::string> files;
  if (!o.FromFolder.empty()) files = FilesToAdd({o.FromFolder}, o.Recursive);
  Assign(s, o.Words);
  AddFiles(s, files);
  // The chosen path goes to the console as FileToSave and its folder to the state before
  // SaveProjectAs runs; s.Path is set only once the save returns mrYes.
  s.Console.FileToSave = path;
  s.State.ProjectFolder = ExtractFilePath(path);
  // The workstation's event log records the project's creation, as the desktop program's does.
  TWorkstation workstation(s.Console, io, TWorkstationOptions{});
  // The event log stays owned by the workstation object; EventSink only points at it while this
  // function runs.
  s.State.EventSink = workstation.App().EventLog();
  if (SaveProjectAs(s.Ctx, s.State, NewProjectFileName(s.State)) != mrYes) return kExitFailed;
  s.Path = path;
  Report(io, s, "Created the project with " + DataFiles(static_cast<std::size_t>(s.Ctx.DataFileList.Count())));
  return kExitOK;
}

int Show(TProjectOptionsCli& o, TCommandIO& io) {
  TSession s(io.Out, io.Err);
  Load(s, o.File);
  // The data files' status is refreshed after loading, so `show` prints their current state.
  RefreshDataFileStatus(s.Ctx);
  if (o.Json)
    ShowJson(s, io.Out);
  else
    ShowText(s, io.Out);
  return kExitOK;
}

// An unknown key throws before anything is printed. With no key every key is printed, the data
// file list among them as its count. A single key prints its bare value, and several print as
// KEY=VALUE lines.
int Get(TProjectOptionsCli& o, TCommandIO& io) {
  TSession s(io.Out, io.Err);
  Load(s, o.File);
  const auto keys = ProjectKeys(s.Ctx.Options);
  std::vector<const TProjectKey*> chosen;
  for (const auto& name : o.Words) chosen.push_back(&KeyNamed(keys, name));
  if (o.Words.empty())
    for (const auto& k : keys) chosen.push_back(&k);
  if (o.Json) {
    io.Out << "{";
    for (std::size_t i = 0; i < chosen.size(); ++i)
      io.Out << (i ? ",\n " : "") << JsonQuoted(chosen[i]->Name) << ": " << ValueJson(*chosen[i], s.Ctx.DataFileList);
    io.Out << "}\n";
  } else if (o.Words.size() == 1) {
    io.Out << ValueText(*chosen.front(), s.Ctx.DataFileList) << "\n";
  } else {
    for (const TProjectKey* k : chosen) io.Out << k->Name << "=" << ValueText(*k, s.Ctx.DataFileList) << "\n";
  }
  return kExitOK;
}

int Set(TProjectOptionsCli& o, TCommandIO& io) {
  // The empty check comes before loading, so a missing assignment fails without reading the
  // project.
  if (o.Words.empty()) throw EUsage("give one KEY=VALUE or more");
  TSession s(io.Out, io.Err);
  Load(s, o.File);
  Assign(s, o.Words);
  // Save runs only after Assign returned, so a refused value writes nothing.
  Save(s);
  Report(io, s, "Set " + std::to_string(o.Words.size()) + (o.Words.size() == 1 ? " value" : " values"));
  return kExitOK;
}

int Add(TProjectOptionsCli& o, TCommandIO& io) {
  TSession s(io.Out, io.Err);
  Load(s, o.File);
  const int added = AddFiles(s, FilesToAdd(o.Words, o.Recursive));
  // When every file was already in the project, nothing is saved, but the report still prints.
  if (added > 0) Save(s);
  Report(io, s,
         "Added " + DataFiles(static_cast<std::size_t>(added)) + ", " + std::to_string(s.Ctx.DataFileList.Count()) +
             " in all");
  return kExitOK;
}

int Remove(TProjectOptionsCli& o, TCommandIO& io) {
  TSession s(io.Out, io.Err);
  Load(s, o.File);
  auto entries = EntriesNamed(s.Ctx.DataFileList, o.Words);
  // Deleting from the highest index down keeps the lower indices valid. For example, indices 2 and
  // 0 are deleted in that order.
  std::sort(entries.rbegin(), entries.rend());
  for (const int i : entries) s.Ctx.DataFileList.DeleteEntry(i);
  Save(s);
  Report(io, s, "Removed " + DataFiles(entries.size()) + ", " + std::to_string(s.Ctx.DataFileList.Count()) + " left");
  return kExitOK;
}

int Enable(TProjectOptionsCli& o, TCommandIO& io, bool enable) {
  TSession s(io.Out, io.Err);
  Load(s, o.File);
  const auto entries = EntriesNamed(s.Ctx.DataFileList, o.Words);
  // Entries already in the wanted state are set again, and the project is saved in any case.
  for (const int i : entries) s.Ctx.DataFileList.Entry(i).Enabled = enable;
  Save(s);
  Report(io, s,
         std::string(enable ? "Enabled " : "Disabled ") + DataFiles(entries.size()) + ", " +
             std::to_string(s.Ctx.DataFileList.CountEnabled()) + " of " + std::to_string(s.Ctx.DataFileList.Count()) +
             " enabled");
  return kExitOK;
}

int SetId(TProjectOptionsCli& o, TCommandIO& io) {
  TSession s(io.Out, io.Err);
  Load(s, o.File);
  std::string dropped;
  // The ID is checked before the entry is looked up, and an empty ID is accepted, which clears it.
  if (!StorableText(o.Id, dropped))
    throw EUsage("a project file keeps plain ASCII IDs only; the ID would lose '" + dropped + "'");
  // One word gives exactly one index, so front() is the entry meant.
  const auto entries = EntriesNamed(s.Ctx.DataFileList, {o.Entry});
  s.Ctx.DataFileList.Entry(entries.front()).ID = o.Id;
  Save(s);
  Report(io, s, "Data file " + std::to_string(entries.front() + 1) + " has the ID \"" + o.Id + "\"");
  return kExitOK;
}

int Keys(TCommandIO& io) {
  // Default options suffice here, since only names, meanings and kinds are printed, and those do
  // not depend on the values.
  TProjectOptions options;
  for (const auto& k : ProjectKeys(options)) {
    io.Out << k.Name << "\n      " << k.Meaning << "\n      " << (k.WrittenBySave ? "set by every save" : Expects(k))
           << "\n";
  }
  return kExitOK;
}

CLI::App* Subcommand(CLI::App& project, const char* name, const char* summary, const char* text, const char* exit) {
  return AddCommand(project, name, summary, text, exit);
}

}  // namespace

void AddProjectCommand(CLI::App& cli, TCommandIO& io) {
  CLI::App* project =
      AddCommand(cli, "project", "make, show and change projects",
                 R"(Makes a project from the command line, shows every option with its meaning, and changes options and
the data file list. Every change loads the project, changes it and saves it the way the desktop
program does (paths relative to the project file, unknown elements kept); a value that does not fit
its key is refused with what the key expects, and nothing is written then.)",
                 "");
  // At most one subcommand may follow `project`.
  project->require_subcommand(0, 1);

  // Each subcommand binds the required project file position to its own options object.
  const auto file = [](CLI::App* c, TProjectOptionsCli& o) {
    c->add_option("PROJECT.qvs", o.File, "the project file")->required();
  };

  {
    // Each subcommand owns a separate options object, kept alive by its action lambda in the same
    // way as in AddLogCommand.
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c = Subcommand(
        *project, "new", "create a project",
        R"(Creates a project file with the values of a new project, optionally with the data files of a folder
and with KEY=VALUE settings (as 'project set' takes them). An existing file is not replaced. The
workstation's event log records the creation ('qvs-cli log' shows it).
Example: qvs-cli project new chamber.qvs --from-folder loggers/ SummaryPlotWhat=both)",
        kExitStatusChange);
    file(c, *o);
    c->add_option("KEY=VALUE", o->Words, "settings of the new project");
    c->add_option("--from-folder", o->FromFolder, "add every data file (*.kv, *.kvx) of this folder")->type_name("DIR");
    c->add_flag("-r,--recursive", o->Recursive, "with --from-folder: look in its sub-folders too");
    SetAction(*c, io, [o, &io] { return New(*o, io); });
  }
  {
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c = Subcommand(
        *project, "show", "show every option and the data files",
        "Shows every option of the project grouped as the desktop program's tabs group them, with its value,\n"
        "\"(default)\" when it has the value of a new project, and its meaning; then the data files with their\n"
        "number, enabled state, status and ID.",
        kExitStatusRead);
    file(c, *o);
    c->add_flag("--json", o->Json, "the same as JSON, for scripts");
    SetAction(*c, io, [o, &io] { return Show(*o, io); });
  }
  {
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c = Subcommand(
        *project, "get", "print the values of keys",
        R"(Prints the value of one key alone, of several keys as KEY=VALUE lines, or of every key without KEY.
Values are printed in the form 'project set' takes.)",
        kExitStatusRead);
    file(c, *o);
    c->add_option("KEY", o->Words, "the keys, by their names in the project file");
    c->add_flag("--json", o->Json, "a JSON object of the keys and their values");
    SetAction(*c, io, [o, &io] { return Get(*o, io); });
  }
  {
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c =
        Subcommand(*project, "set", "change options: KEY=VALUE...",
                   R"(Sets keys by their names in the project file ('qvs-cli project keys' lists them with what each
takes). Values in the forms people type: dates and times in ISO 8601 (2026-11-02T08:30) or the
locale's form, durations as 90, 1h30m or -15m, flags as yes/no/true/false/1/0, reference sources by
name (none, constant, log, ascii, mean, logger, csv), paper sizes by name. All values are checked
before anything is written.
Example: qvs-cli project set chamber.qvs RefTSource=csv RefTCSVFile=ref.csv RefTCSVUseChannelNumber=no
         RefTCSVChannelID="Chamber T" SummaryUpperTemperatureLimit=27 SummaryLowerTemperatureLimit=23)",
                   kExitStatusChange);
    file(c, *o);
    c->add_option("KEY=VALUE", o->Words, "the settings")->required();
    SetAction(*c, io, [o, &io] { return Set(*o, io); });
  }
  {
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c = Subcommand(
        *project, "add", "add data files",
        R"(Adds data files to the project; a folder adds the data files (*.kv, *.kvx) in it. A file already in
the project is left as it is.)",
        kExitStatusChange);
    file(c, *o);
    c->add_option("FILES", o->Words, "data files or folders")->required();
    c->add_flag("-r,--recursive", o->Recursive, "folders: look in their sub-folders too");
    SetAction(*c, io, [o, &io] { return Add(*o, io); });
  }
  const char* const kEntries = "data files by number (as 'project show' lists them), path, file name or ID";
  {
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c =
        Subcommand(*project, "remove", "remove data files from the project",
                   R"(Removes data files from the project's list (the files themselves stay).)", kExitStatusChange);
    file(c, *o);
    c->add_option("ENTRY", o->Words, kEntries)->required();
    SetAction(*c, io, [o, &io] { return Remove(*o, io); });
  }
  // One block builds both `enable` and `disable`; the lambda captures `enable` by value, so each
  // action keeps its own flag.
  for (const bool enable : {true, false}) {
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c = Subcommand(*project, enable ? "enable" : "disable",
                             enable ? "include data files in the run" : "leave data files out of the run",
                             enable ? "Includes data files in the processing run again."
                                    : "Leaves data files out of the processing run; they stay in the project.",
                             kExitStatusChange);
    file(c, *o);
    c->add_option("ENTRY", o->Words, kEntries)->required();
    SetAction(*c, io, [o, &io, enable] { return Enable(*o, io, enable); });
  }
  {
    auto o = std::make_shared<TProjectOptionsCli>();
    CLI::App* c =
        Subcommand(*project, "set-id", "give a data file its ID",
                   R"(Sets the ID a data file is shown with in the results ("" to clear it).)", kExitStatusChange);
    file(c, *o);
    c->add_option("ENTRY", o->Entry, "the data file by number, path, file name or ID")->required();
    c->add_option("ID", o->Id, "the ID")->required();
    SetAction(*c, io, [o, &io] { return SetId(*o, io); });
  }
  {
    CLI::App* c =
        Subcommand(*project, "keys", "list every key with what it takes",
                   R"(Lists every key of the project file, in file order, with its meaning and the values it takes.)",
                   "Exit status: 0.");
    // `keys` loads no project, so its action needs only the output streams.
    SetAction(*c, io, [&io] { return Keys(io); });
  }
}

}  // namespace qvs::cli
