// qvs-cli run: a whole processing run of a project, with the console as operator console.

#include <locale.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "application/RunRecord.h"
#include "cli/Commands.h"
#include "cli/Workstation.h"
#include "core/AtomicFile.h"
#include "core/FileStatus.h"
#include "core/Format.h"
#include "core/Processing.h"
#include "core/StreamConsole.h"
#include "core/TextForms.h"
#include "core/Version.h"
#include "project/Project.h"
#include "reports/SummaryReport.h"
#include "reports/PdfRenderer.h"
#include "reports/SummaryReportFile.h"
#include "reports/TextReport.h"
#include "project/EventLog.h"
#include "services/RecordedLogReference.h"
#include "services/StandardRunServices.h"

namespace qvs::cli {
namespace {

// Runs one project from the command line: it checks the options and output targets, opens the
// workstation and the project, installs a report writer that builds the PDF and the text summary
// report, and then processes the data with Ctrl-C wired to the run's halt flag. After the run, the
// text report goes to standard output or to a file. Only a run that was not halted gets an event
// log entry naming the project, user, report target and data files. The exit status is chosen from
// the halt, then the PDF outcome, then the text report outcome.
const char* const kText = R"(Loads the project, reads every enabled logger data file, obtains the temperature and humidity
references, computes the statistics and prints the summary report as text: per logger the samples,
window, minimum, maximum, mean, standard deviation, time below and above the limits and the error
against the reference, then the mean of the loggers, the reference, the variance, SD, spread and
pooled rows, the advisories and the notes. Ctrl-C halts the run as the Halt command does.

When the project asks for a summary report, the run also writes it as a PDF file: into the report
folder of the workstation settings (SummaryReportFolder, or beside the first data file when
SameAsDataFolder is set), named by the settings' name picture (SummaryReportFilename, '#' the
sequence number), and prints "Writing summary report file" with its path. --pdf FILE writes it to
FILE instead, --no-pdf leaves it out, --open opens it with the desktop's default program
(xdg-open); the project's own open option is left to the desktop program. A file is only ever
replaced whole: when the report cannot be written, an earlier file of that name stays as it was.

The run uses the workstation's settings and its reference sample log (a recorded-log reference),
writes a startup log, and adds an entry to the event log for every completed run naming the
project, the user, the report (the PDF when one was written) and each data file with the size and
SHA-256 of the bytes the run read ('qvs-cli log' shows it).)";

const char* const kExitStatusText = R"(Exit status: 0 the run completed; 1 bad options (an unknown --locale too); 2 the project could
not be loaded; 3 the run stopped because of an error in the data or the options; 4 the report could
not be written (the text report or the PDF); 130 halted with Ctrl-C.)";

// Filled by the command line parser. LocaleGiven is set from the --locale option's count in the
// action, so an explicitly given name is told apart from no option at all.
struct TRunOptions {
  std::string Project;
  std::string ReportFile;
  std::string Locale;
  bool LocaleGiven = false;
  bool Quiet = false;
  bool Status = false;
  bool Debug = false;
  bool NoReport = false;
  std::string SampleLog;
  TWorkstationOptions Workstation;
  std::string PdfFile;
  bool NoPdf = false;
  bool OpenPdf = false;
};

constexpr int kExitStopped = 3;
constexpr int kExitReportNotWritten = 4;
constexpr int kExitHalted = 130;

// Points at the context's halt flag only while DoProcessData runs. gInterrupted tells a Ctrl-C
// halt (exit 130) from a halt for any other reason (exit 3).
std::atomic<bool>* gHaltFlag = nullptr;
std::atomic<bool> gInterrupted{false};

// Sets both flags, so the halt reaches the run and the exit status can later name Ctrl-C as its
// cause.
extern "C" void OnInterrupt(int) {
  gInterrupted.store(true);
  if (gHaltFlag) gHaltFlag->store(true);
  // A second Ctrl-C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

// Debug lines of the run itself (shown with --debug).
constexpr const char* kDebugTag = "RUN";

// 'C' and 'POSIX' are accepted without asking the system. Any other name counts as present only
// when newlocale can build it, and the probe locale is freed at once because only the answer is
// needed.
bool LocaleExists(const std::string& name) {
  if (name == "C" || name == "POSIX") return true;
  const locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (loc) freelocale(loc);
  return loc != static_cast<locale_t>(nullptr);
}

// What the dates and numbers of the output will look like, the first thing to check when they look wrong.
void DebugFormatSettings(TOperatorConsole& console, const std::string& locale, const TFormatSettings& fs) {
  console.WriteDebug(kDebugTag, "locale " + (locale.empty() ? std::string("of the environment") : locale) +
                                    ": decimal separator \"" + fs.DecimalSeparator + "\", dates \"" +
                                    fs.ShortDateFormat + "\", times \"" + fs.LongTimeFormat + "\"");
}

// Returns the process exit status, while option errors are thrown as EUsage. The locale, sample
// log, project, report and PDF checks all end the run before any data is processed.
int RunProject(const TRunOptions& o, const TCommandIO& io) {
  std::ostream& out = io.Out;
  std::ostream& err = io.Err;
  const std::string& project = o.Project;
  const std::string& reportFile = o.ReportFile;
  const std::string& locale = o.Locale;
  const bool quiet = o.Quiet, status = o.Status, debug = o.Debug, noReport = o.NoReport, localeGiven = o.LocaleGiven;
  TStreamConsole console(out, err);
  console.Quiet = quiet;
  console.ShowStatus = status;
  console.LogDebugEvents = debug;
  // Checked before the workstation is built, because the workstation is given format settings made
  // from this name.
  if (localeGiven && !LocaleExists(locale))
    throw EUsage("--locale: there is no locale '" + locale + "' on this system ('locale -a' lists them)");
  // Another folder's reference sample log (one copied from the recording machine) instead of the
  // workstation's. Declared before the workstation, so that the run services never outlive it.
  std::unique_ptr<TEventLogFile> sampleLog;
  // The recorded reference reads from sampleLog and is handed to the run services, so both must
  // outlive the workstation. When the log cannot be opened, no reference is made and
  // services.ReferenceLog is left as the workstation set it.
  std::unique_ptr<TRecordedLogReference> recorded;
  if (!o.SampleLog.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.SampleLog, ec))
      throw EUsage("--sample-log: there is no folder " + o.SampleLog);
    TEventLogOptions logOptions;
    logOptions.OnProblem = [&err](const std::string& text) { err << "qvs-cli run: " << text << "\n"; };
    sampleLog = TEventLogFile::OpenEventLog(o.SampleLog, kSampleLogPrefix, kEventLogMaxLines, false, logOptions);
    if (sampleLog) recorded = std::make_unique<TRecordedLogReference>(*sampleLog);
  }
  // The run uses the workstation's settings and logs, and leaves its entry in the event log.
  TWorkstation workstation(console, io, o.Workstation, debug,
                           localeGiven ? TFormatSettings::FromLocale(locale) : TFormatSettings::FromLocale());
  TApplication& app = workstation.App();
  TQVSContext& ctx = app.Context();
  TStandardRunServices& services = app.RunServices();
  if (recorded) services.ReferenceLog = recorded.get();
  if (!quiet) out << "qvs-cli " << QVSVersion() << "\n";
  DebugFormatSettings(ctx.Console, localeGiven ? locale : "", ctx.FormatSettings);

  TProjectState& state = app.Project();
  const std::string path = ExpandFileName(project);
  // A project that fails to load ends the run with kExitFailed and the state's last error, before
  // any output file is checked.
  if (!app.OpenCommandLineProject(path, false)) {
    err << "qvs-cli run: cannot load project " << path << ": " << state.LastError << "\n";
    return kExitFailed;
  }
 ctx.Console.WriteDebug(kDebugTag, "project " + path + ": " + std::to_string(ctx.DataFileList.Count()) + " data files");

  // The report never replaces a file the run reads, however its name is spelled, and a report that
  // cannot be written at all is found before the run rather than after it.
  std::vector<std::string> inputs = RunInputFiles(ctx);
  // The project file itself joins the data files as a file no report may overwrite.
  inputs.push_back(path);
  // An empty name or '-' means standard output, so --report - and no --report behave the same;
  // --no-report overrides both.
  const bool reportToFile = !noReport && !reportFile.empty() && reportFile != "-";
  if (reportToFile) {
    if (const std::string problem = WriteTargetProblem(reportFile, inputs); !problem.empty()) {
      err << "qvs-cli run: cannot write the report to " << reportFile << ": " << problem << "\n";
      return kExitReportNotWritten;
    }
  }
  // A missing folder for the PDF is made when it is written; anything else wrong is found now.
  const std::string pdfTarget = o.PdfFile.empty() ? "" : ExpandFileName(o.PdfFile);
  // Only an explicit --pdf whose folder already exists is checked here; the default target in the
  // report folder is not known at this point.
  if (!o.NoPdf && !pdfTarget.empty() && std::filesystem::is_directory(ExtractFilePath(pdfTarget))) {
    if (const std::string problem = WriteTargetProblem(pdfTarget, inputs); !problem.empty()) {
      err << "qvs-cli run: cannot write the PDF report to " << o.PdfFile << ": " << problem << "\n";
      return kExitReportNotWritten;
    }
  }

  // The file list's checks, as the main window makes them before a run.
  RefreshDataFileStatus(ctx);
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    const TQVSDataSet& e = ctx.DataFileList.Entry(i);
    // Disabled or loaded files print nothing here. The debug line below lists every file with a
    // 1-based number whatever its state.
    if (e.Enabled && e.FileStatus != fsLoaded && !quiet) {
      err << "qvs-cli run: data file " << FileStatusText(e.FileStatus) << ": " << ctx.DataFileList.Path(i);
      if (e.FileStatus == fsUnreadable && !e.LoggerData.ErrorText.empty()) err << " (" << e.LoggerData.ErrorText << ")";
      err << "\n";
    }
    ctx.Console.WriteDebug(kDebugTag, "data file " + std::to_string(i + 1) + (e.Enabled ? "" : " (disabled)") + ": " +
                                      FileStatusText(e.FileStatus) + ": " + ctx.DataFileList.Path(i));
  }

  std::string report;
  TReportOutputState pdfState;
  TSummaryReportResult pdf;
  // Captures RunProject's locals by reference and leaves its results in pdf and report, which the
  // code after DoProcessData reads. An empty report afterwards means no text report was made.
  services.ReportWriter = [&](TQVSContext& c) {
    const TDateTime printed = c.Now();  // both reports name the same time
    if (!o.NoPdf) {
      TSummaryReportJob job;
      job.ProjectFile = path;
      job.User = app.Platform().UserName();
      job.Computer = app.Platform().ComputerName();
      job.Workgroup = app.Platform().Workgroup();
      job.TargetPath = o.PdfFile;
      job.Open = o.OpenPdf;
      // The same list that guarded the targets above keeps the PDF from replacing the project or a
      // data file.
      job.DoNotReplace = inputs;
      job.Render = RenderPDFReport;
      TSummaryReportInfo info;
      info.ProjectName = state.ProjectName();
      info.UserName = job.User;
      info.Now = printed;
      info.Release = QVSRelease();
      // The callback reads pdfState's current report file name when it is called, not the name it
      // holds while the job is being built.
      job.Body = SummaryReportBody(c, info, [&pdfState] { return ExtractFileName(pdfState.CurrentReportFile); });
      pdf = WriteSummaryReport(c, pdfState, job);
    }
    // The PDF is made even with --no-report; only the text report stops here.
    if (noReport) return;
    TTextReportInfo info;
    info.ProjectName = state.ProjectName();
    info.ReportFileName = reportFile.empty() || reportFile == "-" ? "" : ExtractFileName(reportFile);
    info.UserName = app.Platform().UserName();
    info.Now = printed;
    info.Release = QVSRelease();
    report = TextSummaryReport(c, info);
  };
  // With both reports off, no writer is installed at all.
  if (noReport && o.NoPdf) services.ReportWriter = nullptr;

  // The halt flag is published before the handler is installed and withdrawn after it is removed,
  // so the handler never holds a pointer outside the run.
  gHaltFlag = &ctx.HaltRequested;
  std::signal(SIGINT, OnInterrupt);
  const auto started = std::chrono::steady_clock::now();
  DoProcessData(ctx);
  std::signal(SIGINT, SIG_DFL);
  gHaltFlag = nullptr;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  ctx.Console.WriteDebug(kDebugTag, Format("run %s after %1.3f s", {ctx.Halted ? "halted" : "completed", took.count()}));

  bool reportWritten = true;
  // Starts as the event log's report target: 'none' when no text report exists, otherwise the
  // expanded file name or 'standard output'. A PDF that was written replaces it below.
  std::string reportTarget = noReport || report.empty() ? "none" : reportToFile ? ExpandFileName(reportFile) : "standard output";
  if (!report.empty()) {
    if (!reportToFile) {
      if (!quiet) out << "\n" << report << std::flush;
      // The stream's failure state catches a write to standard output that did not succeed.
      if (!out) {
        err << "qvs-cli run: cannot write the report to standard output\n";
        reportWritten = false;
      }
    } else {
      out.flush();  // the report file may be this program's own standard output
      if (const std::string error = WriteWholeFile(reportFile, report, inputs); !error.empty()) {
        err << "qvs-cli run: cannot write the report to " << reportFile << ": " << error << "\n";
        reportWritten = false;
      } else if (!quiet) {
        err << "qvs-cli run: report written to " << reportFile << "\n";
      }
    }
    // For example, a failed file write leaves the target as the file name followed by ' (not
    // written)' in the event log entry.
    if (!reportWritten) reportTarget += " (not written)";
  }
  // A halted run returns before the event log entry and before the PDF outcome is considered, even
  // when its text report was written above.
  if (ctx.Halted) return gInterrupted.load() ? kExitHalted : kExitStopped;
  if (pdf.Written) reportTarget = pdf.Path;
  // The audit trail of the run: who, which project, which files exactly, where the report went.
  app.AddInfo(RunEntryText({path, app.Platform().UserName(), reportTarget, RunDataFiles(ctx), RunReferenceFiles(ctx)}));
  // The entry is written first, so a run whose PDF was asked for but not written is still logged,
  // then exits with status 4.
  if (pdf.Asked && !pdf.Written) return kExitReportNotWritten;
  return reportWritten ? kExitOK : kExitReportNotWritten;
}

}  // namespace

// The options live in a shared object captured by the action, so they outlive this function and
// are read when the command runs.
void AddRunCommand(CLI::App& cli, TCommandIO& io) {
  auto o = std::make_shared<TRunOptions>();
  CLI::App* run = AddCommand(cli, "run", "process a project and print its summary report", kText, kExitStatusText);
  run->add_option("PROJECT.qvs", o->Project, "the project file")->required();
  run->add_option("--report", o->ReportFile, "write the report to FILE instead of standard output\n(\"-\" for standard output)")
      ->type_name("FILE");
  run->add_flag("--no-report", o->NoReport, "run without writing the text report");
  run->add_option("--pdf", o->PdfFile, "write the PDF report to FILE instead of the report folder")->type_name("FILE");
  run->add_flag("--no-pdf", o->NoPdf, "do not write the PDF report");
  run->add_flag("--open", o->OpenPdf, "open the PDF report when it is written");
  run->add_option("--sample-log", o->SampleLog,
                  "read the recorded reference (RefTSource=log) from the reference sample\nlog in this folder instead of the workstation's")
      ->type_name("DIR");
  run->add_flag("-q,--quiet", o->Quiet, "print nothing but errors (the exit status tells the outcome)");
  run->add_flag("--status", o->Status, "show the status texts of the run on standard error");
  run->add_flag("--debug", o->Debug, "include debug lines in the output");
  CLI::Option* locale = run->add_option("--locale", o->Locale, "date and number forms of this locale (default: the environment's)")
                            ->type_name("NAME");
  SetAction(*run, io, [o, locale, &io] {
    o->LocaleGiven = locale->count() > 0;
    return RunProject(*o, io);
  });
}

}  // namespace qvs::cli
