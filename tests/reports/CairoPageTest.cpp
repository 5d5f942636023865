// PDF and PNG output of the cairo page, checked with the independent PDF tools qpdf and poppler.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "reports/CairoPage.h"
#include "reports/GraphGallery.h"
#include "reports/GraphRenderer.h"
#include "reports/PdfLineForms.h"
#include "reports/RecordingPage.h"

namespace qvs {
namespace {

struct TRun {
  int Status = -1;
  std::string Output;
};

// Runs a command, its standard output and error collected. A tool that is missing fails the test.
TRun RunTool(const std::string& command) {
  TRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (run.Status == 127) ADD_FAILURE() << "a test tool is missing (run scripts/setup.sh): " << command;
  return run;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::shared_ptr<TReportFonts> Fonts() {
  static auto fonts = std::make_shared<TReportFonts>();
  return fonts;
}

TPdfInfo Info() {
  TPdfInfo info;
  info.Creator = "QVS test";
  info.CreationDate = "2026-12-13T11:43:34Z";
  return info;
}

TEST(CairoPage, TheGalleryIsAValidPdfWithEmbeddedFontsAndItsMetadata) {
  test::TTempFolder folder;
  const std::string path = folder.File("gallery.pdf");
  auto page = TCairoPage::Pdf(path, {210, 297}, Fonts(), Info());
  page->SetMargins(25, 15, 15, 10);
  DrawGraphGallery(*page, TFormatSettings::Invariant());
  ASSERT_EQ(page->EndDocument(), "");
  EXPECT_EQ(page->PageNumber(), (GraphGalleryCount() + 1) / 2);

  const TRun check = RunTool("qpdf --check " + Quoted(path));
  EXPECT_EQ(check.Status, 0) << check.Output;

  // Every font embedded as a subset: the "emb" and "sub" columns say yes.
  const TRun fonts = RunTool("pdffonts " + Quoted(path));
  ASSERT_EQ(fonts.Status, 0) << fonts.Output;
  EXPECT_NE(fonts.Output.find("Tahoma"), std::string::npos) << fonts.Output;
  int rows = 0;
  std::size_t at = fonts.Output.find("-\n");
  for (std::size_t line = fonts.Output.find('\n', at) + 1; line < fonts.Output.size();
       line = fonts.Output.find('\n', line) + 1) {
    const std::string row = fonts.Output.substr(line, fonts.Output.find('\n', line) - line);
    if (row.empty()) break;
    ++rows;
    EXPECT_NE(row.find(" yes yes "), std::string::npos) << row;
  }
  EXPECT_EQ(rows, 2);  // regular and bold

  const TRun info = RunTool("pdfinfo " + Quoted(path));
  EXPECT_NE(info.Output.find("Title:           Kestova QVS Report"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Creator:         QVS test"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("CreationDate:    Sun Dec 13 11:43:34 2026"), std::string::npos) << info.Output;

  const TRun text = RunTool("pdftotext -layout " + Quoted(path) + " -");
  for (const char* expected : {"Temperature - All logger traces, Mean and Reference", "Key", "Reference", "(Logger",
                               "Temperature - Error vs. Temperature", "14-03-26"})
    EXPECT_NE(text.Output.find(expected), std::string::npos) << expected;
}

TEST(CairoPage, CoordinatesThatAreNotNumbersOrFarAwayDoNotSpoilTheDocument) {
  test::TTempFolder folder;
  const std::string path = folder.File("odd.pdf");
  auto page = TCairoPage::Pdf(path, {210, 297}, Fonts(), Info());
  page->SetPen(0, TPenStyle::Dash, 0);
  page->MoveTo(10, 10);
  page->LineTo(NAN, 20);
  page->LineTo(1e30, -1e30);
  page->LineTo(50, 50);
  page->Ellipse(10, 10, 10, 20);  // no width
  page->Ellipse(INFINITY, 0, 1, 1);
  page->TextAt(NAN, 20, "lost");
  page->SetFont("Tahoma", 0);
  page->TextAt(20, 20, "tiny but drawn \xff\x01");
  page->FillRect(0, 0, NAN, 5);
  ASSERT_EQ(page->EndDocument(), "");
  const TRun check = RunTool("qpdf --check " + Quoted(path));
  EXPECT_EQ(check.Status, 0) << check.Output;
}

// The numbers before each "m" and "l" in a PDF whose streams qpdf has uncompressed.
std::vector<std::pair<double, double>> PathEnds(const std::string& pdf, const std::string& plain) {
  const TRun expand = RunTool("qpdf --qdf --object-streams=disable " + Quoted(pdf) + " " + Quoted(plain));
  EXPECT_EQ(expand.Status, 0) << expand.Output;
  std::ifstream in(plain, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<double> numbers;
  std::vector<std::pair<double, double>> ends;
  std::string word;
  while (content >> word) {
    if ((word == "m" || word == "l") && numbers.size() >= 2)
      ends.emplace_back(numbers[numbers.size() - 2], numbers.back());
    char* stop = nullptr;
    const double v = std::strtod(word.c_str(), &stop);
    if (stop != word.c_str() && *stop == 0)
      numbers.push_back(v);
    else
      numbers.clear();
  }
  return ends;
}

TEST(CairoPage, LineEndsLieOnASixteenthOfAPointNearestToThem) {
  // A short run goes through cairo, which writes points; a long one through the program's own line
  // writer, which writes sixteenths of a point. Both from the page's top-left corner. The last run
  // starts left of the page and ends far beyond its right edge: numbers that do not fit the
  // writer's five-digit columns.
  struct TCase {
    std::size_t Points;
    double Left, Step;
  };
  for (const TCase& c : {TCase{40, 20, 0.0537}, TCase{600, 20, 0.0537}, TCase{300, -50, 10.37}}) {
    SCOPED_TRACE(c.Points);
    const std::size_t points = c.Points;
    test::TTempFolder folder;
    const std::string path = folder.File("lines.pdf"), plain = folder.File("plain.pdf");
    auto page = TCairoPage::Pdf(path, {210, 297}, Fonts(), Info());
    page->SetPen(0x800000, TPenStyle::Solid, 12);
    std::vector<std::pair<double, double>> mm;
    for (std::size_t i = 0; i < points; ++i) mm.emplace_back(c.Left + i * c.Step, 100 + 30 * std::sin(i * 0.7));
    page->MoveTo(mm[0].first, mm[0].second);
    for (std::size_t i = 1; i < mm.size(); ++i) page->LineTo(mm[i].first, mm[i].second);
    ASSERT_EQ(page->EndDocument(), "");
    const std::vector<std::pair<double, double>> ends = PathEnds(path, plain);
    ASSERT_EQ(ends.size(), mm.size());
    const bool sixteenths = points - 1 >= TCairoPage::kLongRun;
    const double pointsPerMM = 72 / 25.4;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      for (const auto& [pdf, at] : {std::pair{ends[i].first, mm[i].first}, std::pair{ends[i].second, mm[i].second}}) {
        // Cairo writes three decimals: a sixteenth (0.0625) may show as 0.062 or 0.063.
        EXPECT_NEAR(sixteenths ? pdf : pdf * 16, std::nearbyint(at * pointsPerMM * 16), sixteenths ? 0 : 0.01)
            << i << ": " << pdf << " for " << at << " mm";
      }
    }
  }
}

// A page of PPM pixels rendered by poppler.
std::string RenderedPage(const std::string& pdf, int page, const std::string& prefix) {
  const TRun render = RunTool("pdftoppm -r 100 -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                              Quoted(pdf) + " " + Quoted(prefix));
  EXPECT_EQ(render.Status, 0) << render.Output;
  std::ifstream in(prefix + "-" + std::to_string(page) + ".ppm", std::ios::binary);
  std::stringstream pixels;
  pixels << in.rdbuf();
  return pixels.str();
}

// Long runs in every pen style, width and a few colours, a short run between two long ones, a box
// filled over some lines and text drawn after them, on two pages.
void DrawLinesPage(TReportPage& page) {
  const TPenStyle styles[] = {TPenStyle::Solid, TPenStyle::Dash, TPenStyle::Dot, TPenStyle::DashDot,
                              TPenStyle::DashDotDot};
  for (int p = 0; p < 2; ++p) {
    if (p) page.NewPage();
    int row = 0;
    for (const TPenStyle style : styles) {
      for (const std::int32_t width : {0, 12, 59}) {
        page.SetPen(TraceColour(row), style, width);
        const double y = 20 + row * 16 + p * 3;
        page.MoveTo(15, y);
        for (int i = 1; i <= 400; ++i) page.LineTo(15 + i * 0.45, y + 6 * std::sin(i * 0.11 + p));
        if (row == 7) {
          page.SetPen(0x0000FF, TPenStyle::Solid, 30);  // a short run between long ones
          page.MoveTo(20, y + 8);
          page.LineTo(180, y + 8);
        }
        ++row;
      }
    }
    page.SetBrush(0xF0FBFF);
    page.FillRect(100, 150, 150, 240);  // over the lines drawn before it
    page.SetFont("Tahoma", 12);
    page.TextAt(105, 190, "over the lines");
  }
}

TEST(CairoPage, LongRunsOfLinesLookTheSameAsWhenCairoDrawsThem) {
  test::TTempFolder folder;
  const std::string own = folder.File("own.pdf"), cairo = folder.File("cairo.pdf");
  for (const std::string& path : {own, cairo}) {
    auto page = TCairoPage::Pdf(path, {210, 297}, Fonts(), Info());
    if (path == cairo) page->SetLongRunSegments(SIZE_MAX);
    DrawLinesPage(*page);
    ASSERT_EQ(page->EndDocument(), "");
    const TRun check = RunTool("qpdf --check " + Quoted(path));
    EXPECT_EQ(check.Status, 0) << check.Output;
  }
  std::ifstream in(own, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_NE(bytes.str().find("/Subtype /Form"), std::string::npos);

  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string a = RenderedPage(own, page, folder.File("own")), b = RenderedPage(cairo, page, folder.File("cairo"));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 100000u);
    // The same shapes on the same grid: only the anti-aliasing of an edge or a dash's end, where the
    // two ways round differently, may differ a little.
    std::size_t differing = 0, inked = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
      largest = std::max(largest, d);
      if (d > 16) ++differing;
      if (static_cast<unsigned char>(b[i]) < 128) ++inked;
    }
    EXPECT_GT(inked, 20000u);  // the lines are there
    EXPECT_LE(largest, 128);
    EXPECT_LT(differing, inked / 40);
  }
}

TEST(CairoPage, TheLineFormsRefuseADocumentTheyCannotUpdate) {
  TPdfLineForms forms;
  forms.BeginRun(0x112233, 1, {});
  forms.MoveTo(0, 0);
  forms.LineTo(160, 160);
  forms.EndRun();
  const std::string placeholder = forms.CloseForm();
  EXPECT_EQ(placeholder.substr(0, 2), "\xFF\xD8");
  // A document of cairo's that never drew the placeholder, and one that is not a PDF at all.
  auto page = TCairoPage::Pdf("", {210, 297}, Fonts(), Info());
  page->PrintLn("text");
  ASSERT_EQ(page->EndDocument(), "");
  for (const auto& [document, why] :
       {std::pair{page->PdfBytes(), "a placeholder of the page's lines is missing"},
        std::pair{std::string("%PDF-1.5\nnothing else"), "the PDF's trailer was not found"},
        std::pair{std::string("%PDF-1.5\ntrailer\n<< >>\nstartxref\n0\n%%EOF\n"), "the PDF's trailer could not be read"}}) {
    std::string pdf = document;
    EXPECT_EQ(forms.Attach(pdf, 595, 842), why);
    EXPECT_EQ(pdf, document);
  }
}

TEST(CairoPage, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
  test::TTempFolder folder;
  const std::string path = folder.File("missing-folder/report.pdf");
  auto page = TCairoPage::Pdf(path, {210, 297}, Fonts(), Info());
  page->PrintLn("text");
  const std::string why = page->EndDocument();
  EXPECT_NE(why, "");
  EXPECT_FALSE(std::filesystem::exists(path));
  // Kept in memory when no path is given.
  auto memory = TCairoPage::Pdf("", {210, 297}, Fonts(), Info());
  memory->PrintLn("text");
  ASSERT_EQ(memory->EndDocument(), "");
  EXPECT_EQ(memory->PdfBytes().substr(0, 5), "%PDF-");
}

TEST(CairoPage, PngPagesAtTheRequestedResolution) {
  test::TTempFolder folder;
  const std::string prefix = folder.File("page");
  auto page = TCairoPage::Png(prefix, {148, 210}, Fonts(), 50);
  page->PrintLn("first");
  page->NewPage();
  page->PrintLn("second");
  ASSERT_EQ(page->EndDocument(), "");
  for (const char* name : {"page-1.png", "page-2.png"}) {
    const TReportPicture png = ReadPngPicture(folder.File(name));
    EXPECT_EQ(png.PixelWidth, 292);  // 148 mm at 50 dpi, rounded up
    EXPECT_EQ(png.PixelHeight, 414);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("page-3.png")));
  EXPECT_THROW(TCairoPage::Png(prefix, {148, 210}, Fonts(), 0), EReportError);
}

TEST(CairoPage, LaysOutTextExactlyAsTheRecordingPage) {
  // The same paragraph wrapped on both pages gives the same lines: both measure with one set of metrics.
  const std::string text =
      "The entire temperature sample record (more or less) for each logger was analyzed. The reporting interval "
      "has been reduced to an interval that includes the time interval logged by every logger.";
  auto pdf = TCairoPage::Pdf("", {210, 297}, Fonts(), Info());
  TRecordingPage recording({210, 297}, Fonts());
  for (TReportPage* page : {static_cast<TReportPage*>(pdf.get()), static_cast<TReportPage*>(&recording)})
    page->SetFont("Tahoma", 9);
  EXPECT_EQ(pdf->WrapText(text, 170), recording.WrapText(text, 170));
  EXPECT_EQ(recording.WrapText(text, 170).size(), 2u);
  EXPECT_EQ(pdf->LineHeight(), recording.LineHeight());
}

}  // namespace
}  // namespace qvs
