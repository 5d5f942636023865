// The page header and footer of every report page, and the page count behind "%Pages%".

#include "reports/ReportPrinting.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "FixedMetrics.h"
#include "RecordingConsole.h"
#include "core/DateTime.h"
#include "reports/RecordingPage.h"

namespace qvs {
namespace {

// A4 portrait, margins 25 15 15 10; header and footer 7 pt: ascent 2.8 mm, line 3.5 mm.
TReportDecor Decor() {
  // Pages is the total that "%Pages%" shows; PrintReport uses the number given rather than
  // counting pages. The lower-case "%company%" checks that the footer's fields also ignore case.
  TReportDecor d;
  d.Setup = TReportPageSetup{};
  d.Settings.HeaderLeft = "L %Page%";
  d.Settings.HeaderCenter = "%Client%";
  d.Settings.HeaderRight = "Filename: %Filename%";
  d.Settings.FooterLeft = "Project Name: %Project%";
  d.Settings.FooterCenter = "%company%";
  d.Settings.FooterRight = "Page %Page% of %Pages%";
  d.Fields.Client = "Client X";
  d.Fields.Project = "Cold Room";
  d.Fields.Company = "Acme";
  d.Fields.Filename = "r.pdf";
  d.Pages = 3;
  return d;
}

// A body of n pages, one line on each.
TReportBody Pages(int n) {
  // Only the pages after the first begin with NewPage, so n lines give exactly n pages.
  return [n](TReportPage& page) {
    page.SetFont("Tahoma", 10);
    for (int i = 1; i <= n; ++i) {
      if (i > 1) page.NewPage();
      page.PrintLn("body " + std::to_string(i));
    }
  };
}

// The page gets no margins or font here; every position the tests expect comes from the decor's
// setup once PrintReport runs.
std::unique_ptr<TRecordingPage> Page() {
  return std::make_unique<TRecordingPage>(TPaperSize{210, 297}, std::make_shared<TFixedMetrics>());
}

// Header baselines are 15 + 2.8 = 17.8 and footer baselines are 279 + 2.8 = 281.8. The header
// centre is at (42 + 195) / 2 = 118.5 because the header starts after the logo, while the footer
// centre is at (25 + 195) / 2 = 110. Right-aligned texts are anchored at 195.
TEST(ReportPrintingTest, HeaderAndFooterTextsSitInTheirBandsOnEveryPage) {
  auto page = Page();
  const TReportDecor decor = Decor();
  ASSERT_EQ(PrintReport(*page, decor, Pages(3)), "");
  EXPECT_EQ(page->PageNumber(), 3);
  const struct {
    const char* Text;
    double X, Baseline;
    TTextAlign Align;
  } expected[] = {
      {"L 1", 42, 17.8, TTextAlign::Left},
      {"Client X", 118.5, 17.8, TTextAlign::Centre},
      {"Filename: r.pdf", 195, 17.8, TTextAlign::Right},
      {"body 1", 25, 30, TTextAlign::Left},  // body from 15 + 8 + 3, ascent 4
      {"Project Name: Cold Room", 25, 281.8, TTextAlign::Left},
      {"Acme", 110, 281.8, TTextAlign::Centre},
      {"Page 1 of 3", 195, 281.8, TTextAlign::Right},
      {"Page 3 of 3", 195, 281.8, TTextAlign::Right},
      {"body 3", 25, 30, TTextAlign::Left},
  };
  for (const auto& e : expected) {
    const TPageOp* op = page->FindText(e.Text);
    ASSERT_NE(op, nullptr) << e.Text;
    EXPECT_NEAR(op->X1, e.X, 0.005) << e.Text;
    EXPECT_NEAR(op->Y1, e.Baseline, 0.005) << e.Text;
    EXPECT_EQ(op->Align, e.Align) << e.Text;
  }
  // Header and footer texts use the decor's small grey Tahoma rather than the body's font.
  const TPageOp* footer = page->FindText("Page 1 of 3");
  EXPECT_EQ(footer->Font.Size, 7);
  EXPECT_EQ(footer->Font.Colour, 0x808080u);
  EXPECT_EQ(footer->Font.Name, "Tahoma");
  EXPECT_EQ(page->FindText("Page 3 of 3")->Page, 3);
  // The body's font is not changed by the header or footer of the page it continues on.
  EXPECT_EQ(page->FindText("body 3")->Font.Size, 10);
}

// Filled rectangles and ellipses above y = 23 belong to the logo. Each must stay within 25 to 40
// mm across and between the band's bottom and 15 mm x kLogoAspect above it.
TEST(ReportPrintingTest, TheLogoIsFifteenMillimetresWideOnTheLeftMarginAndTheBandsBottom) {
  auto page = Page();
  PrintReport(*page, Decor(), Pages(1));
  bool any = false;
  for (const TPageOp& op : page->Ops) {
    if (op.Kind != TPageOpKind::FillRect && op.Kind != TPageOpKind::Ellipse) continue;
    // The small tolerance keeps a shape that ends exactly on the band's bottom counted as part of
    // the logo.
    if (op.Y1 > 23.0001) continue;  // the body's shapes, if any
    any = true;
    EXPECT_GE(op.X1, 25 - 1e-9);
    EXPECT_LE(op.X2, 40 + 1e-9);
    EXPECT_GE(op.Y1, 23 - 15 * kLogoAspect - 1e-9);
    EXPECT_LE(op.Y2, 23 + 1e-9);
  }
  EXPECT_TRUE(any);
  const TPageOp* q = page->FindText("QVS");
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->Font.Bold);
}

// The body's first baseline is its top plus the 4 mm ascent: 15 + 4 when a switched-off header
// gives its space, otherwise 26 + 4. The logo's "QVS" appears only with the header, and no footer
// text appears once the footer is off.
TEST(ReportPrintingTest, SwitchedOffHeaderAndFooterLeaveTheirSpaceAsAsked) {
  const struct {
    bool Header, UseHeaderSpace, Footer;
    double FirstBaseline;
    bool FooterPrinted;
  } cases[] = {
      {false, true, true, 15 + 4, true},
      {false, false, false, 26 + 4, false},
      {true, true, false, 26 + 4, false},
  };
  for (const auto& c : cases) {
    TReportDecor d = Decor();
    d.Settings.HeaderEnable = c.Header;
    d.Settings.UseHeaderSpace = c.UseHeaderSpace;
    d.Settings.FooterEnable = c.Footer;
    auto page = Page();
    PrintReport(*page, d, Pages(1));
    ASSERT_NE(page->FindText("body 1"), nullptr);
    EXPECT_NEAR(page->FindText("body 1")->Y1, c.FirstBaseline, 1e-9);
    EXPECT_EQ(page->FindText("L 1") != nullptr, c.Header);
    EXPECT_EQ(page->FindText("QVS") != nullptr, c.Header);
    EXPECT_EQ(page->FindText("Page 1 of 3") != nullptr, c.FooterPrinted);
  }
}

// With GraphDebug each band gets one frame, in order header (top 15), body (top 26) and footer
// (top 279), each in its own colour and drawn with the 0.1 mm pen.
TEST(ReportPrintingTest, GraphDebugOutlinesTheSections) {
  TReportDecor d = Decor();
  d.Settings.GraphDebug = true;
  auto page = Page();
  PrintReport(*page, d, Pages(1));
  std::vector<std::pair<TColour, double>> frames;  // colour, top
  for (const TPageOp& op : page->OfKind(TPageOpKind::FrameRect)) frames.emplace_back(op.Pen.Colour, op.Y1);
  const std::vector<std::pair<TColour, double>> expected{{0x008000, 15}, {0x0000FF, 26}, {0xFF00FF, 279}};
  EXPECT_EQ(frames, expected);
  for (const TPageOp& op : page->OfKind(TPageOpKind::FrameRect)) EXPECT_EQ(op.Pen.Width, TReportPage::PenWidthOf(0.1));
}

// A page whose filled rectangles cannot be drawn: the logo fails, the page goes on.
class TNoFillPage : public TRecordingPage {
 public:
  using TRecordingPage::TRecordingPage;

 protected:
  // Every fill throws, so each logo drawing fails inside PrintReport.
  void DoFillRect(double, double, double, double) override { throw std::runtime_error("no fills today"); }
};

// The failure is passed to RecordInternalError with the logo routine's name, once for each of the
// two pages. PrintReport still returns an empty string and prints both the body and the footers.
TEST(ReportPrintingTest, ALogoThatCannotBeDrawnIsRecordedAndThePageGoesOn) {
  TReportDecor d = Decor();
  std::vector<std::string> recorded;
  d.RecordInternalError = [&](const std::string& where, const std::string& what) { recorded.push_back(where + ": " + what); };
  TNoFillPage page(TPaperSize{210, 297}, std::make_shared<TFixedMetrics>());
  ASSERT_EQ(PrintReport(page, d, Pages(2)), "");
  EXPECT_EQ(recorded, (std::vector<std::string>{"PrintHeaderKestovaLogo: no fills today",
                                                "PrintHeaderKestovaLogo: no fills today"}));
  EXPECT_NE(page.FindText("body 2"), nullptr);
  EXPECT_NE(page.FindText("Page 2 of 3"), nullptr) << "the footer of page 2 names the total given";
}

// With Pages set to 0, CountReportPages lays the report out on a page using the given metrics and
// returns the number of pages used. So one explicit page per NewPage gives 1 and 5.
TEST(ReportPrintingTest, ThePageCountComesFromALayoutOfTheSameReport) {
  TReportDecor d = Decor();
  d.Pages = 0;
  EXPECT_EQ(CountReportPages(d, Pages(1), std::make_shared<TFixedMetrics>()), 1);
  EXPECT_EQ(CountReportPages(d, Pages(5), std::make_shared<TFixedMetrics>()), 5);
  // A body that fills its sections line by line breaks where the section ends.
  const TReportBody flowing = [](TReportPage& page) {
    page.SetFont("Tahoma", 10);
    for (int i = 0; i < 100; ++i) {
      // A line starting at y fits when y + 5 <= 276. The 50th line starts at 26 + 49 x 5 = 271 and
      // fits; the 51st would end at 281 and opens page 2, so 100 lines take 2 pages.
      if (page.YPos() + page.LineHeight() > page.SectionBottom()) page.NewPage();
      page.PrintLn("line");
    }
  };
  // Body 26 .. 276 mm: 50 lines of 5 mm a page.
  EXPECT_EQ(CountReportPages(d, flowing, std::make_shared<TFixedMetrics>()), 2);
}

}  // namespace
}  // namespace qvs
