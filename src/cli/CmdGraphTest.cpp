// qvs-cli graph-test: writes a PDF gallery of graphs drawn from simulated series, to look at what
// the report graphs look like on this machine (fonts, grids, labels, traces, keys).

#include <CLI/CLI.hpp>
#include <ctime>
#include <memory>
#include <ostream>

#include "cli/Commands.h"
#include "core/Version.h"
#include "reports/CairoPage.h"
#include "reports/GraphGallery.h"
#include "reports/ReportFonts.h"

namespace qvs::cli {
namespace {

// The help text of the command.
const char* const kText = R"(Draws a gallery of graphs from simulated series into a PDF file, two graphs a page: logger
traces with reference, mean, limit lines and key; 40 loggers with shortened key texts; few samples
with markers; spans of less than a minute and of sixty days; gaps and samples that are not numbers;
equal samples; a spread graph; an error-against-reference scatter graph.

With --png the pages are also written as PNG images (PREFIX-1.png, PREFIX-2.png, ...).)";

const char* const kExitStatusText =
    "Exit status: 0 when the gallery was written; 1 for bad arguments; 2 when a file could not be written.";

// The defaults match those the option descriptions state: 80 dpi and A4 portrait.
struct TOptions {
  std::string Pdf;
  std::string Png;
  double Dpi = 80;
  std::string Paper = "A4";
  bool Landscape = false;
  bool Debug = false;
};

int Write(const TOptions& o, TCommandIO& io) {
  TPaperSize size;
  // An unknown paper name is a usage error, which the exit status text gives as 1.
  if (!PaperSizeByName(o.Paper, size)) throw EUsage("unknown paper '" + o.Paper + "' (A5, A4, A3, Legal, Letter)");
  // Landscape swaps the page's width and height.
  if (o.Landscape) std::swap(size.Width, size.Height);
  // The fonts object is shared by the PDF and PNG pages. Its callback writes resolution lines to
  // standard error only when --debug is given.
  auto fonts = std::make_shared<TReportFonts>([&](const std::string& line) {
    if (o.Debug) io.Err << "debug: " << line << "\n";
  });
  if (o.Debug) io.Err << "debug: Tahoma is drawn with " << fonts->ResolvedFile({"Tahoma", 9}) << "\n";
  TPdfInfo info;
  info.Creator = std::string("QVS ") + QVSVersion();
  info.CreationDate = TCairoPage::IsoDate(static_cast<long long>(std::time(nullptr)));
  const TFormatSettings formats = TFormatSettings::Invariant();

  // The same margins and gallery are drawn for both outputs. EndDocument returns an empty text on
  // success and the reason otherwise.
  auto draw = [&](TReportPage& page) {
    page.SetMargins(25, 15, 15, 10);
    DrawGraphGallery(page, formats);
    return page.EndDocument();
  };
  auto pdf = TCairoPage::Pdf(o.Pdf, size, fonts, info);
  std::string why = draw(*pdf);
  if (!why.empty()) {
    io.Err << "qvs-cli graph-test: unable to write " << o.Pdf << ": " << why << "\n";
    return kExitFailed;
  }
  io.Out << "Wrote the graph gallery to " << o.Pdf << " (" << pdf->PageNumber() << " pages)\n";
  // The PNG pages are drawn only after the PDF was written, and their failure is reported
  // separately.
  if (!o.Png.empty()) {
    auto png = TCairoPage::Png(o.Png, size, fonts, o.Dpi);
    why = draw(*png);
    if (!why.empty()) {
      io.Err << "qvs-cli graph-test: unable to write the PNG pages: " << why << "\n";
      return kExitFailed;
    }
    io.Out << "Wrote " << png->PageNumber() << " PNG pages as " << o.Png << "-N.png\n";
  }
  return kExitOK;
}

}  // namespace

void AddGraphTestCommand(CLI::App& cli, TCommandIO& io) {
  // The options live in a shared object so that the action lambda, which runs after this function
  // returns, can still read the values CLI11 stored.
  auto o = std::make_shared<TOptions>();
  CLI::App* command = AddCommand(cli, "graph-test", "write a PDF gallery of report graphs", kText, kExitStatusText);
  command->add_option("FILE", o->Pdf, "the PDF file to write")->required();
  command->add_option("--png", o->Png, "also write the pages as PNG images named PREFIX-N.png")->type_name("PREFIX");
  command->add_option("--dpi", o->Dpi, "resolution of the PNG images (10 to 1200, default 80)")
      ->check(CLI::Range(10.0, 1200.0));
  command->add_option("--paper", o->Paper, "paper: A5, A4, A3, Legal or Letter (default A4)");
  command->add_flag("--landscape", o->Landscape, "landscape pages");
  command->add_flag("--debug", o->Debug, "show which font files draw the text");
  SetAction(*command, io, [o, &io] { return Write(*o, io); });
}

}  // namespace qvs::cli
