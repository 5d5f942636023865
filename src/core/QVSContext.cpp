/*
 * Implements the context's note and internal-error recording, plus two helpers over a run's files:
 * one lists every file the project names as input, the other lists the reference files actually
 * read.
 */
#include "core/QVSContext.h"

namespace qvs {

void TQVSContext::WriteNote(const std::string& text) {
  Console.AddOutputLine("Note: " + text);
  Results.ProcessingNotes.push_back(text);
}

void TQVSContext::RecordInternalError(const std::string& location, const std::string& message) noexcept {
  try {
    LastInternalError.Message = message;
    LastInternalError.Location = location;
    // Now may hold no callable, so the time falls back to NowLocal.
    LastInternalError.Time = Now ? Now() : NowLocal();
    ++LastInternalError.Count;
  } catch (...) {
    // The record of a failure must not fail in turn.
  }
}

std::vector<std::string> RunInputFiles(const TQVSContext& ctx) {
  std::vector<std::string> files;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) files.push_back(ctx.DataFileList.Path(i));
  // Paths are collected whatever source each quantity selects, so a report cannot overwrite a
  // reference file named only by an unused source.
  for (const TReferenceOptions* r : {&ctx.Options.TemperatureReference, &ctx.Options.HumidityReference})
    for (const std::string* f : {&r->LoggerFile, &r->ASCIIFile, &r->CSVFile})
      if (!f->empty()) files.push_back(*f);
  return files;
}

std::vector<TReferenceFileRead> ReferenceFilesRead(const TRunResults& results) {
  const TSourceFile& t = results.Temperature.Reference.Source;
  const TSourceFile& h = results.Humidity.Reference.Source;
  std::vector<TReferenceFileRead> files;
  if (!t.Path.empty()) files.push_back({&t, true, false});
  if (!h.Path.empty()) {
    // Entries point into results and stay valid only while it lives. Same path but different
    // hashes (the file changed between reads) gives two entries.
    if (!files.empty() && t.Path == h.Path && t.SHA256 == h.SHA256)
      files.back().Humidity = true;
    else
      files.push_back({&h, false, true});
  }
  return files;
}

}  // namespace qvs
