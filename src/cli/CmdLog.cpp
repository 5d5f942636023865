// qvs-cli log: the workstation's event log or reference sample log, by line numbers or by time,
// newest or oldest first.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <ostream>

#include "cli/CliValues.h"
#include "cli/Commands.h"
#include "cli/Workstation.h"
#include "core/Format.h"
#include "core/FormatDateTime.h"
#include "core/StreamConsole.h"
#include "core/TextForms.h"

namespace qvs::cli {
namespace {

// Help body for `qvs-cli log`; AddLogCommand appends kWorkstationHelp after it, so workstation
// options are described below this text.
const char* const kText = R"(Prints the lines of the workstation's event log (program starts and shutdowns, completed runs,
projects created) or, with --samples, of its reference sample log (the live reference's readings).
Each line shows its number, date and time, its kind (! alert, I information, R reading, E error,
W warning) and its text; the ";"-separated detail parts of an entry follow on their own lines.

Without a range the newest 50 lines are shown. --from-line/--to-line select by line number (lines
are numbered from 1 over all files of the log), --since/--until by time ("2026-11-02 08:30",
"2026-11-02"; both ends included); --count limits the lines shown to the newest ones of the range.
The log opens as the program starts, so its newest lines are this command's own "QVS startup".
)";

const char* const kExitStatusText =
    "Exit status: 0 done (also when no line is in the range); 1 bad options, a range that is empty\n"
    "by its own ends, or a time that does not read; 2 the log could not be opened.";

// Filled by the CLI11 bindings in AddLogCommand. FromLine and ToLine stay 0 when not given, which
// ShowLog reads as no bound, since the options only accept positive numbers. Count stays -1 when
// --count is absent, which lets ShowLog pick the default of 50.
struct TLogOptions {
  bool Samples = false;
  int FromLine = 0, ToLine = 0;
  std::string Since, Until;
  int Count = -1;
  bool OldestFirst = false;
  bool Brief = false;
  bool Raw = false;
  TWorkstationOptions Workstation;
};

constexpr int kDefaultCount = 50;

// Raw prints the stored line unchanged. Otherwise the line's first 16 characters hold its stamp
// and kind, which TEventLogFile reads. The rest is the message: its first ";"-separated part goes
// on the numbered line, and each later part goes on its own indented line.
void PrintLine(std::ostream& out, int number, const std::string& line, const TLogOptions& o) {
  if (o.Raw) {
    out << ShownText(line, line.size() + 1) << "\n";
    return;
  }
  // A stamp of 0 or less prints as "(no time)", padded with spaces so the kind and text columns
  // stay aligned with dated lines.
  const TDateTime t = TEventLogFile::LineTime(line);
  const char kind = TEventLogFile::LineKind(line);
  // A line of 16 characters or fewer has no message, so it prints an empty text.
  const std::string text = line.size() > 16 ? line.substr(16) : std::string();
  out << Format("%6d", {number}) << "  " << (t > 0 ? DateTimeText(t) : std::string("(no time)          ")) << "  "
      << (kind >= 32 && kind < 127 ? kind : '?') << "  ";
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string::npos) {
    out << ShownText(text) << "\n";
    return;
  }
  // With --brief the " ..." marks that detail parts were left out.
  out << ShownText(text.substr(0, semicolon)) << (o.Brief ? " ...\n" : "\n");
  if (o.Brief) return;
  // Each detail part: its label, then its values.
  std::size_t start = semicolon + 1;
  for (;;) {
    const std::size_t end = text.find(';', start);
    // The last part has no ";" after it, so npos takes the rest of the text.
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t comma = part.find(',');
    std::string shown = part;
    if (comma != std::string::npos) {
      // A label that ends in its own colon ("File:") gets no second one.
      const std::string label = part.substr(0, comma);
      shown = label + (label.ends_with(':') ? " " : ": ");
      // Values are separated by ","; a value may itself read "1 hour, 5 minutes".
      const std::string values = part.substr(comma + 1);
      for (std::size_t i = 0; i < values.size(); ++i) {
        shown += values[i];
        // A space is added only after a comma that has none. For example "Runs,3,5" shows as
        // "Runs: 3, 5", while a value such as "1 hour, 5 minutes" keeps its single space.
        if (values[i] == ',' && (i + 1 >= values.size() || values[i + 1] != ' ')) shown += ' ';
      }
    }
    out << "          " << ShownText(shown) << "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Every option is checked before the workstation opens, so a usage error throws EUsage without
// touching the log. Times become line numbers through FindLineByTime. FromLine, ToLine, the time
// bounds and the count then narrow the range [first, last] in turn.
int ShowLog(const TLogOptions& o, const TCommandIO& io) {
  const TFormatSettings fs = TFormatSettings::FromLocale();
  std::optional<TDateTime> since, until;
  if (!o.Since.empty() && !(since = ParseDateTime(o.Since, fs)))
    throw EUsage("--since: \"" + o.Since + "\" is not a date and time (2026-11-02 08:30, 2026-11-02)");
  if (!o.Until.empty() && !(until = ParseDateTime(o.Until, fs)))
    throw EUsage("--until: \"" + o.Until + "\" is not a date and time (2026-11-02 08:30, 2026-11-02)");
  // A date alone as the end means the whole of that day.
  if (until && DateOf(*until) == *until && o.Until.find(':') == std::string::npos) *until += 1 - kOneMillisecond;
  if (since && until && *since > *until) throw EUsage("--since is after --until");
  if (o.FromLine && o.ToLine && o.FromLine > o.ToLine) throw EUsage("--from-line is after --to-line");

  TStreamConsole console(io.Out, io.Err);
  TWorkstation workstation(console, io, o.Workstation);
  TEventLogFile* log = o.Samples ? workstation.App().SampleLog() : workstation.App().EventLog();
  if (!log) {
    io.Err << "qvs-cli log: the " << (o.Samples ? "reference sample log" : "event log") << " could not be opened in "
           << workstation.App().Folders().EventLogFolder << "\n";
    return kExitFailed;
  }
  log->Refresh();
  const int count = log->LineCount();
  int first = 1, last = count;
  if (o.FromLine > 0) first = std::max(first, o.FromLine);
  if (o.ToLine > 0) last = std::min(last, o.ToLine);
  if (since) {
    // FindLineByTime gives the last line before the time (or 1 when none is).
    // Stamps are kept to nine decimals of a day: a line within half a millisecond counts as at the time.
    const TDateTime from = *since - kOneMillisecond / 2;
    const int before = log->FindLineByTime(from);
    const bool isBefore = TEventLogFile::LineTime(log->GetLine(before)) < from;
    first = std::max(first, isBefore ? before + 1 : before);
  }
  if (until) {
    const int before = log->FindLineByTime(*until + kOneMillisecond / 2);
    const bool isBefore = TEventLogFile::LineTime(log->GetLine(before)) < *until + kOneMillisecond / 2;
    // If even the found line is not before the end, no line is, so last becomes 0 and the range is
    // empty. For example, when every stamp is after --until, the output says "none in the range".
    last = std::min(last, isBefore ? before : 0);
  }
  const bool ranged = o.FromLine || o.ToLine || since || until;
  // An explicit --count wins, and 0 there means every line. Without --count, a ranged query shows
  // all lines and an unranged one shows the newest 50.
  const int limit = o.Count >= 0 ? o.Count : ranged ? 0 : kDefaultCount;
  // The count keeps the newest lines of the range. With 200 lines and no range, first becomes 151
  // and last stays 200.
  if (limit > 0 && last - first + 1 > limit) first = last - limit + 1;
  io.Out << (o.Samples ? "Reference sample log" : "Event log") << " " << log->Folder() << log->Prefix() << "*.log: "
         << count << (count == 1 ? " line" : " lines");
  // An empty range still returns kExitOK, as the exit status text promises.
  if (last >= first)
    io.Out << ", showing " << first << " to " << last << (o.OldestFirst ? ", oldest first" : ", newest first");
  else
    io.Out << ", none in the range";
  io.Out << "\n";
  if (o.OldestFirst)
    for (int n = first; n <= last; ++n) PrintLine(io.Out, n, log->GetLine(n), o);
  else
    for (int n = last; n >= first; --n) PrintLine(io.Out, n, log->GetLine(n), o);
  return kExitOK;
}

}  // namespace

void AddLogCommand(CLI::App& cli, TCommandIO& io) {
  // The options live in a shared_ptr that the action lambda keeps, so they outlive this function
  // until CLI11 runs the action after parsing.
  auto o = std::make_shared<TLogOptions>();
  CLI::App* log = AddCommand(cli, "log", "print the workstation's event log or reference sample log",
                             std::string(kText) + "\n" + kWorkstationHelp, kExitStatusText);
  log->add_flag("--samples", o->Samples, "the reference sample log instead of the event log");
  log->add_option("--from-line", o->FromLine, "the first line number to show")->type_name("N")->check(CLI::PositiveNumber);
  log->add_option("--to-line", o->ToLine, "the last line number to show")->type_name("N")->check(CLI::PositiveNumber);
  log->add_option("--since", o->Since, "lines stamped at or after this time")->type_name("TIME");
  log->add_option("--until", o->Until, "lines stamped at or before this time")->type_name("TIME");
  log->add_option("-n,--count", o->Count, "show at most N lines, the newest of the range (0: all)")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  log->add_flag("--oldest-first", o->OldestFirst, "oldest line first (default: newest first)");
  log->add_flag("--brief", o->Brief, "one line per entry, without its detail parts");
  log->add_flag("--raw", o->Raw, "the lines as the log files hold them");
  AddWorkstationOptions(*log, o->Workstation);
  SetAction(*log, io, [o, &io] { return ShowLog(*o, io); });
}

}  // namespace qvs::cli
