/*
 * Writes the summary report as a PDF file and can open it afterwards. WriteSummaryReport works out
 * the target path, either the job's TargetPath or the report folder plus the expanded name
 * picture, and creates the folder. An inner try then builds the page decor, refuses targets that
 * are read-only or protected, lets job.Render turn the body into bytes, and writes those bytes
 * whole. Whether or not that worked, the path is added to the past reports; the file is opened
 * only if it was written. An outer catch turns any other std::exception into an error box, and the
 * sequence number grows once a report was asked for.
 */
#include "reports/SummaryReportFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/AtomicFile.h"
#include "core/Format.h"
#include "core/TextForms.h"

extern char** environ;

namespace qvs {
namespace {

constexpr const char* kDebugTag = "REPORT";

std::string CannotCreateText(const std::string& name, const std::string& error) {
  return Format("Unable to create report %s (is the PDF file already open?)\r\rError: %s", {name, error});
}

// Why the report may not replace an existing file: one the owner made read-only is left alone,
// although the folder would let a new file take its place.
std::string ReadOnlyProblem(const std::string& path) {
  struct stat st{};
  // A missing path or anything other than a regular file yields no problem here; other write
  // problems are left to the later checks.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  // No write bit is set for anyone (for example mode 0444), so the file counts as read-only.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "The file is read-only";
  // Write bits are present but access() refuses with EACCES, so the system's text for EACCES is
  // returned; any other access() failure passes.
  if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) return std::strerror(EACCES);
  return "";
}

// The folder and every missing parent; "" or why not.
std::string CreateFolder(const std::string& folder) {
  std::error_code ec;
  // The error_code overload does not throw. Success is judged afterwards by is_directory, so a
  // folder that already exists passes, and a path that is an existing file gets "It is not a
  // folder".
  std::filesystem::create_directories(folder, ec);
  if (std::filesystem::is_directory(folder)) return "";
  return ec ? ec.message() : std::string("It is not a folder");
}

}  // namespace

bool OpenWithDefaultProgram(const std::string& path) {
  const char* const argv[] = {"xdg-open", path.c_str(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // xdg-open's own chatter would mix with the program's output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // posix_spawnp returns an error number instead of setting errno; a nonzero rc means xdg-open was
  // not started.
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // The wait is retried when a signal interrupts it; any other waitpid failure counts as failing
  // to open.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  // Only a normal exit with status 0 counts as success, so being killed by a signal or a nonzero
  // exit code is a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TSummaryReportResult WriteSummaryReport(TQVSContext& ctx, TReportOutputState& state, const TSummaryReportJob& job) {
  TSummaryReportResult result;
  // The early return leaves Asked false and does not increase the sequence number.
  if (!ctx.Options.SummaryReport) return result;
  result.Asked = true;
  TOperatorConsole& console = ctx.Console;
  const TDateTime now = ctx.Now();
  const bool open = job.Open.value_or(ctx.Options.SummaryOpenPDF);
  // name is declared outside the try so the outer catch can name the file; it is still "" if the
  // failure comes before the path is worked out.
  std::string name;
  try {
    TReportFieldValues fields = ReportFieldValuesFor(ctx.Settings, ctx.Options, job.ProjectFile);
    fields.User = job.User;
    fields.Computer = job.Computer;
    fields.Workgroup = job.Workgroup;
    std::string folder, path;
    if (job.TargetPath.empty()) {
      folder = IncludeTrailingPathDelimiter(ExpandFileName(ReportFolder(ctx.Settings, ctx.DataFileList)));
      const std::string expanded = ExpandNamePicture(ctx.Settings.SummaryReportFilename, ctx.Settings.SequenceNumber,
                                                     now, fields, ctx.FormatSettings, job.Environment);
      path = folder + ReportFileName(expanded);
    } else {
      path = ExpandFileName(job.TargetPath);
      folder = ExtractFilePath(path);
    }
    name = ExtractFileName(path);
    result.Path = path;

    if (const std::string why = CreateFolder(folder); !why.empty()) {
      result.Error = "Unable to create folder: " + folder + " (" + why + ")";
      // After a folder failure nothing is written or listed. result.Error holds the reason, while
      // the error box shows only the folder.
      console.ShowError(Format("Unable to create folder: %s", {folder}), kHelpCannotCreateReportFolder);
    } else {
      console.WriteOutput("Writing summary report file " + path);
      console.SetStatus("Writing summary report file " + path);
      if (open)
        console.WriteDebug(kDebugTag, "a viewer that shows an earlier " + name + " is not closed on this system");

      // Producing the file: a failure here is shown and the report is still listed.
      state.CurrentReportFile = path;
      // The decor's fields receive the file name only now, after the path has been worked out.
      fields.Filename = name;
      try {
        TReportDecor decor;
        decor.Setup = ReportPageSetup(ctx.Options, ctx.Settings);
        decor.Settings = ctx.Settings;
        decor.Fields = fields;
        decor.FormatSettings = ctx.FormatSettings;
        decor.PrintTime = now;
        decor.Environment = job.Environment;
        // Both callbacks capture console and ctx by reference, so the decor must not outlive this
        // call.
        decor.Debug = [&console](const std::string& line) { console.WriteDebug(kDebugTag, line); };
        decor.RecordInternalError = [&ctx](const std::string& where, const std::string& what) {
          ctx.RecordInternalError(where, what);
        };
        if (!decor.Setup.PaperKnown)
          console.WriteOutput("Paper size \"" + ctx.Options.PaperSize + "\" is not known; the report is printed on A4");
        // The target checks run before rendering, so no rendering is done for a file that may not
        // be written.
        if (const std::string problem = ReadOnlyProblem(path); !problem.empty()) throw std::runtime_error(problem);
        if (const std::string problem = WriteTargetProblem(path, job.DoNotReplace); !problem.empty())
          throw std::runtime_error(problem);
        if (!job.Render) throw std::logic_error("no renderer for the report");
        const std::string bytes = job.Render(decor, job.Body);
        if (const std::string error = WriteWholeFile(path, bytes, job.DoNotReplace); !error.empty())
          throw std::runtime_error(error);
        // Written becomes true only after WriteWholeFile has reported no error.
        result.Written = true;
      } catch (const std::exception& e) {
        result.Error = e.what();
        console.ShowError(CannotCreateText(name, e.what()), kHelpCannotWriteReport);
      }

      // The path is listed even when writing failed, because this step lies outside the inner try.
      AddPastReport(ctx.Settings, path);
      if (state.PastReportsGrid) state.PastReportsGrid->Refresh(ctx.Settings, ctx.FormatSettings);
      ctx.Options.LastReportRunDate = now;

      // When opening fails, OpenFailed and Error are set while Written stays true.
      if (open && result.Written && !job.OpenFile(path)) {
        result.OpenFailed = true;
        result.Error = "Unable to open PDF report file " + path;
        console.ShowError(Format("Unable to open PDF report file %s", {path}), kHelpCannotWriteReport);
      }
    }
  } catch (const std::exception& e) {
    // An error already recorded (for example by the inner catch) is kept, but Written is forced to
    // false.
    if (result.Error.empty()) result.Error = e.what();
    result.Written = false;
    console.ShowError(CannotCreateText(name, e.what()), kHelpCannotWriteReport);
  }
  // The sequence number is increased after any std::exception caught above, as well as after
  // success.
  ++ctx.Settings.SequenceNumber;
  return result;
}

}  // namespace qvs
