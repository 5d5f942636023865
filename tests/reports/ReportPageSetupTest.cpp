// Page set-up, the header and footer bands, the report folder.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reports/ReportOutput.h"

namespace qvs {
namespace {

// Each listed name matches in any letter case and gives its size in millimetres. Orientation 1
// swaps width and height, so A4 landscape is 297 by 210, and every setup carries the same title.
TEST(ReportPageSetupTest, PaperByNameAndOrientation) {
  const struct {
    const char* Name;
    int Orientation;
    double Width, Height;
  } cases[] = {
      {"A4", 0, 210, 297},     {"A4", 1, 297, 210},         {"a3", 0, 297, 420},        {"A5", 1, 210, 148},
      {"Legal", 0, 215.9, 355.6}, {"LETTER", 1, 279.4, 215.9},
  };
  for (const auto& c : cases) {
    TProjectOptions o;
    o.PaperSize = c.Name;
    o.PaperOrientation = c.Orientation;
    const TReportPageSetup s = ReportPageSetup(o, TProgramSettings{});
    EXPECT_TRUE(s.PaperKnown) << c.Name;
    EXPECT_DOUBLE_EQ(s.WidthMM, c.Width) << c.Name;
    EXPECT_DOUBLE_EQ(s.HeightMM, c.Height) << c.Name;
    EXPECT_EQ(s.Landscape, c.Orientation == 1);
    EXPECT_EQ(s.Title, "Kestova QVS Report");
  }
  // An unlisted name gives PaperKnown false, and the setup uses A4 in its place so the page still
  // has a usable size.
  TProjectOptions odd;
  odd.PaperSize = "B5";
  odd.PaperOrientation = 0;
  const TReportPageSetup s = ReportPageSetup(odd, TProgramSettings{});
  EXPECT_FALSE(s.PaperKnown);
  EXPECT_EQ(s.PaperName, "A4");
  EXPECT_DOUBLE_EQ(s.HeightMM, 297);
}

// LimitMargin clamps a margin to the range -100 to 200 mm. For example, -100.5 becomes -100 and
// 1e9 becomes 200; the infinities go to the nearer end and NaN becomes 0.
TEST(ReportPageSetupTest, MarginsAreLimitedToTheControlsRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double In, Out;
  } cases[] = {{25, 25}, {-100, -100}, {-100.5, -100}, {200, 200}, {1e9, 200}, {-inf, -100}, {inf, 200}, {nan, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LimitMargin(c.In), c.Out) << c.In;
  // ReportPageSetup puts the program settings' margins through the same limit. The right and
  // bottom margins, left unset, keep their defaults of 15 and 10.
  TProgramSettings settings;
  settings.MarginLeft = 500;
  settings.MarginTop = -300;
  const TReportPageSetup s = ReportPageSetup(TProjectOptions{}, settings);
  EXPECT_DOUBLE_EQ(s.MarginLeft, 200);
  EXPECT_DOUBLE_EQ(s.MarginTop, -100);
  EXPECT_DOUBLE_EQ(s.MarginRight, 15);
  EXPECT_DOUBLE_EQ(s.MarginBottom, 10);
}

// With the default A4 portrait setup and margins of 25 left, 15 top, 15 right and 10 bottom, the
// body spans 25 to 195 across (210 less 15). The header band runs from 15 to 23 and the body
// starts 3 mm below it, at 26. The footer band runs from 279 to 287 and the body ends 3 mm above
// it, at 276.
TEST(ReportPageSetupTest, BandsFollowTheHeaderAndFooterSettings) {
  TReportPageSetup page;  // A4 portrait, margins 25 15 15 10
  const struct {
    bool Header, UseHeaderSpace, Footer, UseFooterSpace;
    double BodyTop, BodyBottom;
  } cases[] = {
      {true, false, true, false, 26, 276},   {true, true, true, true, 26, 276},
      {false, true, true, false, 15, 276},   {false, false, true, false, 26, 276},
      {true, false, false, true, 26, 287},   {true, false, false, false, 26, 276},
  };
  // A switched-off header gives its space to the body only when UseHeaderSpace is set, which gives
  // a top of 15. While the header is on, UseHeaderSpace is ignored. The footer follows the same
  // rule and frees the body down to 287.
  for (const auto& c : cases) {
    TProgramSettings s;
    s.HeaderEnable = c.Header;
    s.UseHeaderSpace = c.UseHeaderSpace;
    s.FooterEnable = c.Footer;
    s.UseFooterSpace = c.UseFooterSpace;
    const TPageBands b = PageBands(page, s, 0.5);
    EXPECT_DOUBLE_EQ(b.Body.Top, c.BodyTop) << c.Header << c.UseHeaderSpace << c.Footer << c.UseFooterSpace;
    EXPECT_DOUBLE_EQ(b.Body.Bottom, c.BodyBottom) << c.Header << c.UseHeaderSpace << c.Footer << c.UseFooterSpace;
    EXPECT_DOUBLE_EQ(b.Body.Left, 25);
    EXPECT_DOUBLE_EQ(b.Body.Right, 195);
  }
  // The third argument of PageBands scales the logo's height from its 15 mm width: 15 x 0.5 = 7.5
  // mm. So the logo box runs from 23 - 7.5 = 15.5 down to the band's bottom at 23, and the header
  // text starts 2 mm right of the logo, at 42.
  const TPageBands b = PageBands(page, TProgramSettings{}, 0.5);
  EXPECT_DOUBLE_EQ(b.HeaderBand.Left, 42);
  EXPECT_DOUBLE_EQ(b.HeaderBand.Top, 15);
  EXPECT_DOUBLE_EQ(b.HeaderBand.Right, 195);
  EXPECT_DOUBLE_EQ(b.HeaderBand.Bottom, 23);
  EXPECT_DOUBLE_EQ(b.LogoBox.Left, 25);
  EXPECT_DOUBLE_EQ(b.LogoBox.Right, 40);
  EXPECT_DOUBLE_EQ(b.LogoBox.Bottom, 23);
  EXPECT_DOUBLE_EQ(b.LogoBox.Top, 15.5);
  EXPECT_DOUBLE_EQ(b.FooterBand.Left, 25);
  EXPECT_DOUBLE_EQ(b.FooterBand.Top, 279);
  EXPECT_DOUBLE_EQ(b.FooterBand.Bottom, 287);
}

// The folder returned always ends in a separator. SameAsDataFolder takes the folder of the list's
// first entry, which is "room a" here even though it was added after "room b". With an empty list
// it falls back to SummaryReportFolder.
TEST(ReportPageSetupTest, ReportFolderIsTheFirstDataFilesFolderOnlyWhenAsked) {
  TProgramSettings s;
  s.SummaryReportFolder = "/home/alice/QVS/Reports";
  TDataFileList files;
  EXPECT_EQ(ReportFolder(s, files), "/home/alice/QVS/Reports/");
  s.SameAsDataFolder = true;
  EXPECT_EQ(ReportFolder(s, files), "/home/alice/QVS/Reports/") << "no data file listed";
  files.AddEntry("/data/room b/2.kv", std::make_unique<TQVSDataSet>());
  files.AddEntry("/data/room a/1.kv", std::make_unique<TQVSDataSet>());
  EXPECT_EQ(ReportFolder(s, files), "/data/room a/");
  s.SameAsDataFolder = false;
  EXPECT_EQ(ReportFolder(s, files), "/home/alice/QVS/Reports/");
}

// Company, client and site are trimmed. The project name is the file name with only its last
// extension removed, so ".v2" stays, and the Filename field is left empty.
TEST(ReportPageSetupTest, FieldValuesComeFromSettingsProjectAndFileName) {
  TProgramSettings s;
  s.Company = "  Acme Labs  ";
  TProjectOptions o;
  o.Client = " Client X ";
  o.Site = " Site Y";
  const TReportFieldValues v = ReportFieldValuesFor(s, o, "/p/Cold Room.v2.qvs");
  EXPECT_EQ(v.Company, "Acme Labs");
  EXPECT_EQ(v.Client, "Client X");
  EXPECT_EQ(v.Site, "Site Y");
  EXPECT_EQ(v.Project, "Cold Room.v2");
  EXPECT_EQ(v.Filename, "");
}

}  // namespace
}  // namespace qvs
