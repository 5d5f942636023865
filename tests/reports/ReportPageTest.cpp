// The report page: fonts, line layout, tab stops, word wrapping, page events, pens and pictures.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FixedMetrics.h"
#include "TempFolder.h"
#include "reports/RecordingPage.h"
#include "reports/ReportFonts.h"

namespace qvs {
namespace {

// The default font lookup finds both weights under the Wine fonts folder, with bold in its own
// file. A font that is found writes no debug line.
TEST(ReportFonts, TahomaResolvesToTheFontsWineFilesInBothWeights) {
  std::vector<std::string> debug;
  TReportFonts fonts([&](const std::string& line) { debug.push_back(line); });
  EXPECT_EQ(fonts.ResolvedFamily({"Tahoma", 9}), "Tahoma");
  EXPECT_EQ(fonts.ResolvedFile({"Tahoma", 9}), "/usr/share/wine/fonts/tahoma.ttf");
  EXPECT_EQ(fonts.ResolvedFile({"Tahoma", 9, 0, true}), "/usr/share/wine/fonts/tahomabd.ttf");
  EXPECT_TRUE(debug.empty());
  // Tahoma metrics: a line is 2472/2048 of the size, the ascent 2049/2048; bold is wider.
  const double mmPerPoint = 25.4 / 72;
  // For 10 pt, 10 x 25.4 / 72 = 3.528 mm. The line height is then 3.528 x 2472 / 2048 ≈ 4.26 mm,
  // and the ascent is just over 3.528 mm.
  EXPECT_NEAR(fonts.LineHeight({"Tahoma", 10}), 10 * mmPerPoint * 2472 / 2048, 0.01);
  EXPECT_NEAR(fonts.Ascent({"Tahoma", 10}), 10 * mmPerPoint * 2049 / 2048, 0.01);
  EXPECT_GT(fonts.TextWidth({"Tahoma", 10, 0, true}, "Key"), fonts.TextWidth({"Tahoma", 10}, "Key"));
}

// Widths come from per-character metrics: they add up character by character and grow in
// proportion to the point size. So sixteen Ms measure sixteen times one M, and 16 pt doubles 8 pt.
TEST(ReportFonts, WidthsAddUpAndScaleWithTheSize) {
  TReportFonts fonts;
  const double m = fonts.TextWidth({"Tahoma", 8}, "M");
  EXPECT_GT(m, 2.0);
  EXPECT_NEAR(fonts.TextWidth({"Tahoma", 8}, std::string(16, 'M')), 16 * m, 1e-9);
  EXPECT_NEAR(fonts.TextWidth({"Tahoma", 16}, "M"), 2 * m, 1e-9);
  EXPECT_EQ(fonts.TextWidth({"Tahoma", 8}, ""), 0);
  // Bytes that are not UTF-8 and control characters are measured, not refused.
  EXPECT_GT(fonts.TextWidth({"Tahoma", 8}, "a\xff\x01z"), 0);
}

// The second constructor argument is the list of font files to look in. With only a missing file,
// Tahoma falls back to DejaVu Sans, and text can still be measured.
TEST(ReportFonts, AMissingFontFallsBackToDejaVuSansWithADebugLine) {
  std::vector<std::string> debug;
  TReportFonts fonts([&](const std::string& line) { debug.push_back(line); }, {"/nonexistent/tahoma.ttf"});
  EXPECT_EQ(fonts.ResolvedFamily({"Tahoma", 9}), "DejaVu Sans");
  EXPECT_GT(fonts.TextWidth({"Tahoma", 9}, "x"), 0);
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0], "Font \"Tahoma\" is not installed; using DejaVu Sans");
  fonts.ResolvedFamily({"Tahoma", 12});  // resolved once per family and weight
  EXPECT_EQ(debug.size(), 1u);
}

// ActualSize clamps a size to the range 0.5 to 1000 points, so zero and negatives become 0.5. A
// NaN size becomes 10.
TEST(ReportFonts, SizesThatCannotBeDrawnAreBroughtIntoRange) {
  TReportFonts fonts;
  EXPECT_EQ(fonts.ActualSize({"Tahoma", 8.25}), 8.25);
  EXPECT_EQ(fonts.ActualSize({"Tahoma", 0}), 0.5);
  EXPECT_EQ(fonts.ActualSize({"Tahoma", -3}), 0.5);
  EXPECT_EQ(fonts.ActualSize({"Tahoma", 1e9}), 1000);
  EXPECT_EQ(fonts.ActualSize({"Tahoma", std::nan("")}), 10);
}

std::unique_ptr<TRecordingPage> FixedPage() {
  auto page = std::make_unique<TRecordingPage>(TPaperSize{210, 297}, std::make_shared<TFixedMetrics>());
  page->SetMargins(25, 15, 15, 10);
  page->SetFont("Tahoma", 10);
  return page;
}

// BeginDocument puts the position at the section's top-left corner. Print advances X by the text's
// width (2 mm for "ab"), and PrintLn moves down by the current font's line height: 15 + 5 = 20,
// then 20 + 10 = 30 at 20 pt. Text ops record the baseline in Y1.
TEST(ReportPage, LinesStartAtTheSectionAndMoveDownByTheLineHeight) {
  auto page = FixedPage();
  page->BeginDocument();
  EXPECT_EQ(page->XPos(), 25);
  EXPECT_EQ(page->YPos(), 15);
  page->Print("ab");
  EXPECT_EQ(page->XPos(), 27);
  page->PrintLn("c");
  page->SetFont("Tahoma", 20);  // keeps the position
  EXPECT_EQ(page->YPos(), 20);
  page->PrintLn("d");
  EXPECT_EQ(page->YPos(), 30);
  const auto texts = page->OfKind(TPageOpKind::Text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_DOUBLE_EQ(texts[0].Y1, 19);  // baseline: line top 15 + ascent 4
  EXPECT_DOUBLE_EQ(texts[1].X1, 27);
  EXPECT_DOUBLE_EQ(texts[2].Y1, 28);  // line top 20 + ascent 8
  EXPECT_EQ(texts[2].Font.Size, 20);
}

// The columns follow one another from the left margin: 25 to 55 left-aligned, 55 to 75
// right-aligned, 75 to 85 centred. So "123", 3 mm wide, starts at 75 - 3 = 72, and "ab" starts at
// 75 + (10 - 2) / 2 = 79. X2 and Y2 are checked as each text's left edge and baseline.
TEST(ReportPage, TabStopsPlaceCellsInTheirColumnsByAlignment) {
  auto page = FixedPage();
  page->ClearTabs();
  page->AddNextTab(30, TTextAlign::Left);
  page->AddNextTab(20, TTextAlign::Right);
  page->AddNextTab(10, TTextAlign::Centre);
  page->PrintTab("Logger");
  page->PrintTab("123");
  page->PrintTab("ab");
  page->PrintTab("x");  // past the last column: at the print position
  page->NewLine();
  page->PrintTab("again");  // a new line starts at the first column
  const auto texts = page->OfKind(TPageOpKind::Text);
  ASSERT_EQ(texts.size(), 5u);
  struct {
    double Left;
    double Baseline;
  } expected[] = {{25, 19}, {72, 19}, {79, 19}, {85, 19}, {25, 24}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_DOUBLE_EQ(texts[i].X2, expected[i].Left) << texts[i].Text;
    EXPECT_DOUBLE_EQ(texts[i].Y2, expected[i].Baseline) << texts[i].Text;
  }
}

// At 1 mm a character, "one two" exactly fills 7 mm and stays on one line, but not in 6.99 mm, so
// a line may be as wide as the limit. A word longer than the width is cut into width-sized pieces.
// Both CRLF and LF end a line, and an empty line is kept.
TEST(ReportPage, WrapTextBreaksAtBlanksAndInsideOnlyTooLongWords) {
  auto page = FixedPage();  // 1 mm per character
  struct {
    const char* Text;
    double Width;
    std::vector<std::string> Lines;
  } cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 6.99, {"one", "two", "three"}},
      {"abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
      {"line one\r\nline two\nend", 20, {"line one", "line two", "end"}},
      {"a\n\nb", 20, {"a", "", "b"}},
      {"\xc2\xb0\xc2\xb0\xc2\xb0", 2, {"\xc2\xb0\xc2\xb0", "\xc2\xb0"}},  // never inside a character
      {"wide", 0, {"w", "i", "d", "e"}},                                  // at least a character a line
  };
  for (const auto& c : cases) EXPECT_EQ(page->WrapText(c.Text, c.Width), c.Lines) << c.Text << " in " << c.Width;
}

// The start handler moves the section down to 30 on every page, so NewPage ends page 1, starts
// page 2 and puts the position at (25, 30). EndDocument returns an empty string on success and
// fires the end event of the last page. After that, printing throws.
TEST(ReportPage, PageEventsFrameEveryPageAndNewPagesStartAtTheSection) {
  auto page = FixedPage();
  std::vector<std::string> events;
  page->OnPageStart = [&](TReportPage& p) {
    events.push_back("start " + std::to_string(p.PageNumber()));
    p.SetSection(25, 30, 195, 270);
  };
  page->OnPageEnd = [&](TReportPage& p) { events.push_back("end " + std::to_string(p.PageNumber())); };
  page->Home();
  page->PrintLn("first");  // starts the document
  EXPECT_EQ(page->PageNumber(), 1);
  page->NewPage();
  EXPECT_EQ(page->YPos(), 30);
  EXPECT_EQ(page->XPos(), 25);
  page->PrintLn("second");
  EXPECT_EQ(page->EndDocument(), "");
  EXPECT_EQ(events, (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2"}));
  const auto texts = page->OfKind(TPageOpKind::Text);
  EXPECT_EQ(texts[1].Page, 2);
  EXPECT_THROW(page->PrintLn("late"), std::logic_error);
}

// The font and position stacks are separate. Each pop restores its own push, and a pop with
// nothing pushed throws.
TEST(ReportPage, PushAndPopRestoreFontAndPosition) {
  auto page = FixedPage();
  page->GotoXY(40, 50);
  page->PushFont();
  page->PushPos();
  page->SetFont("Tahoma", 7, 0x808080, true);
  page->GotoXY(1, 2);
  page->PopPos();
  page->PopFont();
  EXPECT_EQ(page->XPos(), 40);
  EXPECT_EQ(page->YPos(), 50);
  EXPECT_EQ(page->Font(), (TFontSpec{"Tahoma", 10, 0, false}));
  EXPECT_THROW(page->PopFont(), std::logic_error);
}

// The conversion is to dots at 1200 an inch: 0.1 mm x 1200 / 25.4 = 4.72, which rounds to 5. A
// width that is too large or negative, or a NaN, throws EReportError rather than giving a pen.
TEST(ReportPage, PenWidthsAreDeviceUnitsAndRefuseTheOutOfRange) {
  EXPECT_EQ(TReportPage::PenWidthOf(0.1), 5);    // 4.72 dots
  EXPECT_EQ(TReportPage::PenWidthOf(0.25), 12);  // 11.81
  EXPECT_EQ(TReportPage::PenWidthOf(0), 0);
  EXPECT_EQ(TReportPage::PenWidthOf(25.4 * 2.5 / 1200), 2);  // a half goes to the even neighbour
  EXPECT_THROW(TReportPage::PenWidthOf(1e9), EReportError);
  EXPECT_THROW(TReportPage::PenWidthOf(std::nan("")), EReportError);
  EXPECT_THROW(TReportPage::PenWidthOf(-1e12), EReportError);
}

// A file whose bytes do not start with the PNG signature is refused, and the error names the
// file's path. The 24 bytes built below hold the signature, the IHDR chunk's length and type, and
// its big-endian width and height, which is enough for PngPictureFromBytes to read the pixel size.
TEST(ReportPage, PicturesArePngFilesAndAnythingElseIsNamed) {
  test::TTempFolder folder;
  const std::string notPng = folder.Write("logo.png", "GIF89a not a png at all, long enough");
  try {
    ReadPngPicture(notPng);
    FAIL() << "a GIF was read as a PNG";
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()), "Not a PNG picture: " + notPng);
  }
  EXPECT_THROW(ReadPngPicture(folder.File("missing.png")), EReportError);
  std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x20", 24);
  const TReportPicture picture = PngPictureFromBytes(header, "logo");
  EXPECT_EQ(picture.PixelWidth, 64);
  EXPECT_EQ(picture.PixelHeight, 32);
}

// Names match in any letter case and the size is written through the reference. An unlisted name
// returns false.
TEST(ReportPage, PaperSizesByName) {
  TPaperSize size;
  ASSERT_TRUE(PaperSizeByName("a4", size));
  EXPECT_EQ(size.Width, 210);
  EXPECT_EQ(size.Height, 297);
  ASSERT_TRUE(PaperSizeByName("Letter", size));
  EXPECT_EQ(size.Width, 215.9);
  EXPECT_FALSE(PaperSizeByName("B5", size));
}

}  // namespace
}  // namespace qvs
