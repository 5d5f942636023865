/*
 * Frames every page of a report with a header band, a body section and a footer band, and runs a
 * report body through a page's document cycle. PrintReport installs PrintPageHeader and
 * PrintPageFooter as the page's start and end hooks, so the body only starts pages and prints
 * while the hooks read one TReportDecor shared by all pages. CountReportPages runs the same path
 * on a page whose drawing calls do nothing, so its count follows the same layout as the real
 * output with the same metrics.
 */
#include "reports/ReportPrinting.h"

#include <algorithm>
#include <exception>

namespace qvs {
namespace {

constexpr const char* kReportFont = "Tahoma";
constexpr TColour kHeaderFooterColour = 0x808080;
// Outlines of the sections when GraphDebug is on.
constexpr TColour kDebugHeaderColour = 0x008000, kDebugBodyColour = 0x0000FF, kDebugFooterColour = 0xFF00FF;
constexpr double kDebugLineWidth = 0.1;

// A page that lays the report out and keeps nothing of what is drawn on it: counting the pages of a
// report with thousands of trace points costs no memory for them.
class TLayoutPage : public TReportPage {
 public:
  using TReportPage::TReportPage;

 protected:
  // Layout still happens in the base class; only the drawing primitives are empty, so positions
  // and page breaks match a real page.
  void DoBeginPage(int) override {}
  void DoEndPage(int) override {}
  std::string DoEndDocument() override { return ""; }
  void DoText(double, double, std::string_view, bool, TTextAlign, double) override {}
  void DoMoveTo(double, double) override {}
  void DoLineTo(double, double, double, double) override {}
  void DoEllipse(double, double, double, double) override {}
  void DoFillRect(double, double, double, double) override {}
  void DoFrameRect(double, double, double, double) override {}
  void DoPicture(double, double, double, double, const TReportPicture&) override {}
};

// Saves the caller's pen and brush, frames the rectangle with a thin unfilled outline, then
// restores both so the section's own drawing is unchanged.
void Outline(TReportPage& page, const TPageRect& r, TColour colour) {
  const TPenSpec pen = page.Pen();
  const TBrushSpec brush = page.Brush();
  page.SetPen(colour, TPenStyle::Solid, TReportPage::PenWidthOf(kDebugLineWidth));
  page.ClearBrush();
  page.FrameRect(r.Left, r.Top, r.Right, r.Bottom);
  page.SetPen(pen);
  page.SetBrush(brush);
}

// Left, centre and right texts on the first line of the section.
void PrintThreeTexts(TReportPage& page, const TReportDecor& decor, const std::string& left, const std::string& centre,
                     const std::string& right) {
  // During the first layout decor.Pages is still 0, so the total falls back to the current page
  // number and a "page N of M" text never shows M below N.
  const TPageTextValues values{page.PageNumber(), std::max(decor.Pages, page.PageNumber()), decor.PrintTime};
  auto expand = [&](const std::string& text) {
    return ExpandPageText(text, values, decor.Fields, decor.FormatSettings, decor.Environment);
  };
  page.PrintLeft(page.SectionLeft(), expand(left));
  // The centre text is centred on the midpoint of the section, e.g. a section from 20 to 190 mm
  // centres it at 105 mm.
  page.PrintCentre((page.SectionLeft() + page.SectionRight()) / 2, expand(centre));
  page.PrintRight(page.SectionRight(), expand(right));
}

}  // namespace

void DrawQVSLogo(TReportPage& page, const TPageRect& box) {
  page.PushFont();
  const TPenSpec pen = page.Pen();
  const TBrushSpec brush = page.Brush();
  const double w = box.Width(), h = box.Height();
  // A deep blue tile, a thermometer bulb and stem on the left, "QVS" on the right and a green tick
  // under the letters: a validated temperature.
  page.SetBrush(RGBColour(0x1F, 0x3A, 0x68));
  page.FillRect(box.Left, box.Top, box.Right, box.Bottom);
  const double bulbR = h * 0.17, stemX = box.Left + w * 0.12;
  page.SetBrush(RGBColour(0xE0, 0x3C, 0x31));
  page.SetPen(RGBColour(0xFF, 0xFF, 0xFF), TPenStyle::Solid, TReportPage::PenWidthOf(h * 0.03));
  page.FillRect(stemX - bulbR * 0.4, box.Top + h * 0.15, stemX + bulbR * 0.4, box.Bottom - h * 0.2 - bulbR);
  page.Ellipse(stemX - bulbR, box.Bottom - h * 0.2 - 2 * bulbR, stemX + bulbR, box.Bottom - h * 0.2);
  page.SetFont(kReportFont, 12, RGBColour(0xFF, 0xFF, 0xFF), true);
  const double room = w * 0.66;
  const double width12 = page.TextWidth("QVS");
  // The font is measured at 12 pt and scaled linearly, and the smaller of the width fit and the
  // height fit wins: room 30, width 15 gives 24 pt; a height limit of 12.4 with ascent 4 gives
  // 37.2 pt, so 24 pt. A zero width falls back to 6 pt.
  const double size = width12 > 0 ? std::min(12.0 * room / width12, 12.0 * (h * 0.62) / page.Ascent()) : 6;
  page.SetFont(kReportFont, size, RGBColour(0xFF, 0xFF, 0xFF), true);
  const double textCentre = box.Left + w * 0.6;
  // Ascent here is that of the scaled font, so the baseline follows the chosen size.
  const double baseline = box.Top + h * 0.12 + page.Ascent() * 0.85;
  page.TextAt(textCentre, baseline, "QVS", TTextAlign::Centre);
  page.SetPen(RGBColour(0x4C, 0xC2, 0x6A), TPenStyle::Solid, TReportPage::PenWidthOf(h * 0.07));
  const double tickY = box.Bottom - h * 0.14;
  page.MoveTo(textCentre - room * 0.42, tickY - h * 0.08);
  page.LineTo(textCentre - room * 0.3, tickY);
  page.LineTo(textCentre + room * 0.45, tickY - h * 0.02);
  page.SetPen(pen);
  page.SetBrush(brush);
  page.PopFont();
}

void PrintPageHeader(TReportPage& page, const TReportDecor& decor) {
  const TProgramSettings& s = decor.Settings;
  const TPageBands bands = PageBands(decor.Setup, s, kLogoAspect);
  if (s.HeaderEnable) {
    const TPageRect& band = bands.HeaderBand;
    page.SetSection(band.Left, band.Top, band.Right, band.Bottom);
    page.Home();
    page.PushFont();
    page.SetFont(kReportFont, s.HeaderFontSize, kHeaderFooterColour);
    PrintThreeTexts(page, decor, s.HeaderLeft, s.HeaderCenter, s.HeaderRight);
    // A failure in the logo is reported through RecordInternalError and the header texts already
    // printed stay; the page carries on.
    try {
      DrawQVSLogo(page, bands.LogoBox);
    } catch (const std::exception& e) {
      if (decor.RecordInternalError) decor.RecordInternalError("PrintHeaderKestovaLogo", e.what());
    }
    page.PopFont();
    if (s.GraphDebug) Outline(page, band, kDebugHeaderColour);
  }
  // The body section is set whether or not the header is enabled, so the body always prints inside
  // bands.Body from its top-left corner.
  page.SetSection(bands.Body.Left, bands.Body.Top, bands.Body.Right, bands.Body.Bottom);
  if (s.GraphDebug) Outline(page, bands.Body, kDebugBodyColour);
  page.Home();
}

void PrintPageFooter(TReportPage& page, const TReportDecor& decor) {
  const TProgramSettings& s = decor.Settings;
  if (!s.FooterEnable) return;
  // Bands are recomputed from the same setup and settings as the header, so both agree on where
  // the footer sits.
  const TPageRect band = PageBands(decor.Setup, s, kLogoAspect).FooterBand;
  page.SetSection(band.Left, band.Top, band.Right, band.Bottom);
  page.Home();
  page.PushFont();
  page.SetFont(kReportFont, s.FooterFontSize, kHeaderFooterColour);
  PrintThreeTexts(page, decor, s.FooterLeft, s.FooterCenter, s.FooterRight);
  page.PopFont();
  if (s.GraphDebug) Outline(page, band, kDebugFooterColour);
}

std::string PrintReport(TReportPage& page, const TReportDecor& decor, const TReportBody& body) {
  const TReportPageSetup& setup = decor.Setup;
  page.SetMargins(setup.MarginLeft, setup.MarginTop, setup.MarginRight, setup.MarginBottom);
  // The hooks capture decor by reference, so decor must outlive the document.
  page.OnPageStart = [&decor](TReportPage& p) { PrintPageHeader(p, decor); };
  page.OnPageEnd = [&decor](TReportPage& p) { PrintPageFooter(p, decor); };
  page.BeginDocument();
  if (body) body(page);
  std::string error = page.EndDocument();
  // Clearing the hooks after EndDocument leaves the page holding no reference to decor.
  page.OnPageStart = nullptr;
  page.OnPageEnd = nullptr;
  return error;
}

int CountReportPages(const TReportDecor& decor, const TReportBody& body, std::shared_ptr<TTextMetrics> metrics) {
  TLayoutPage layout(TPaperSize{decor.Setup.WidthMM, decor.Setup.HeightMM}, std::move(metrics));
  PrintReport(layout, decor, body);
  // PageNumber after EndDocument is the number of the last page started, which is the page count.
  return layout.PageNumber();
}

}  // namespace qvs
