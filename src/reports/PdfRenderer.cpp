/*
 * Builds the report's PDF in two passes: one layout counts the pages, then a cairo PDF page prints
 * the report with that count and returns its bytes.
 */
#include "reports/PdfRenderer.h"

#include <memory>

#include "core/DateTime.h"
#include "core/Version.h"
#include "reports/CairoPage.h"
#include "reports/ReportFonts.h"

namespace qvs {

std::string RenderPDFReport(const TReportDecor& decor, const TReportBody& body) {
  // The same font object goes to the page count and to the PDF page, so both passes use one set of
  // metrics.
  auto fonts = std::make_shared<TReportFonts>(decor.Debug);
  // The same report laid out once on a recording page gives the total behind "%Pages%".
  TReportDecor final = decor;
  final.Pages = CountReportPages(decor, body, fonts);
  TPdfInfo info;
  info.Title = decor.Setup.Title;
  info.Creator = std::string("QVS ") + QVSVersion();
  // The print time is turned from local to universal time, then to Unix seconds, before it is
  // formatted.
  info.CreationDate = TCairoPage::IsoDate(static_cast<long long>(DateTimeToUnix(LocalToUniversal(decor.PrintTime))));
  auto page = TCairoPage::Pdf("", TPaperSize{decor.Setup.WidthMM, decor.Setup.HeightMM}, fonts, info);
  if (const std::string error = PrintReport(*page, final, body); !error.empty()) throw EReportError(error);
  return page->PdfBytes();
}

}  // namespace qvs
