/*
 * Turns project options and program settings into the shared page set-up, the page bands, the
 * output folder and the report field values. ReportPageSetup produces the paper and margins that
 * PageBands then divides into header, logo, body and footer rectangles; the other functions read
 * the settings directly.
 */
#include "reports/ReportOutput.h"

#include <algorithm>
#include <array>

#include "core/TextForms.h"

namespace qvs {
namespace {

struct TPaper {
  std::string_view Name;
  double WidthMM, HeightMM;  // portrait
};

constexpr std::array<TPaper, 5> kPapers{{
    {"A5", 148, 210},
    {"A4", 210, 297},
    {"A3", 297, 420},
    {"Legal", 215.9, 355.6},
    {"Letter", 215.9, 279.4},
}};

// The header band is 8 mm high with 3 mm below it; the footer band 8 mm with 3 mm above it.
constexpr double kBandHeight = 8, kBandGap = 3;
constexpr double kLogoWidth = 15, kLogoGap = 2;

const TPaper* PaperByName(std::string_view name) {
  for (const TPaper& p : kPapers)
    if (SameText(p.Name, Trim(name))) return &p;
  return nullptr;
}

}  // namespace

double LimitMargin(double mm) {
  // mm == mm is false only for NaN, which becomes 0; infinities are clamped to -100 or 200.
  if (!(mm == mm)) return 0;  // NaN
  return std::clamp(mm, -100.0, 200.0);
}

TReportPageSetup ReportPageSetup(const TProjectOptions& options, const TProgramSettings& settings) {
  TReportPageSetup s;
  // An unknown or blank paper name falls back to A4 with PaperKnown false. Any orientation other
  // than 1 is portrait, and landscape swaps the sides, so landscape A4 is 297 × 210 mm.
  const TPaper* paper = PaperByName(options.PaperSize);
  s.PaperKnown = paper != nullptr;
  if (!paper) paper = PaperByName("A4");
  s.PaperName = std::string(paper->Name);
  s.Landscape = options.PaperOrientation == 1;
  s.WidthMM = s.Landscape ? paper->HeightMM : paper->WidthMM;
  s.HeightMM = s.Landscape ? paper->WidthMM : paper->HeightMM;
  s.MarginLeft = LimitMargin(settings.MarginLeft);
  s.MarginRight = LimitMargin(settings.MarginRight);
  s.MarginTop = LimitMargin(settings.MarginTop);
  s.MarginBottom = LimitMargin(settings.MarginBottom);
  return s;
}

// With A4 portrait and margins 25/15/15/10, the content spans x 25–195 and y 15–287. The header
// band is then 42–195 by 15–23, a logo aspect of 0.5 gives a logo box at y 15.5–23, the body runs
// from 26 to 276, and the footer band is 279–287.
TPageBands PageBands(const TReportPageSetup& setup, const TProgramSettings& settings, double logoAspect) {
  TPageBands b;
  b.Header = settings.HeaderEnable;
  b.Footer = settings.FooterEnable;
  const double left = setup.MarginLeft, right = setup.WidthMM - setup.MarginRight;
  const double top = setup.MarginTop, bottom = setup.HeightMM - setup.MarginBottom;
  b.HeaderBand = {left + kLogoGap + kLogoWidth, top, right, top + kBandHeight};
  // A non-positive or NaN aspect gives a logo box of zero height.
  const double logoHeight = kLogoWidth * (logoAspect > 0 ? logoAspect : 0);
  b.LogoBox = {left, top + kBandHeight - logoHeight, left + kLogoWidth, top + kBandHeight};
  b.Body.Left = left;
  b.Body.Right = right;
  if (settings.HeaderEnable)
    b.Body.Top = top + kBandHeight + kBandGap;
  else
    b.Body.Top = settings.UseHeaderSpace ? top : top + kBandHeight + kBandGap;
  // The footer's space is given to the body only when the footer is off and the setting asks for it.
  const bool footerSpaceUsed = !settings.FooterEnable && settings.UseFooterSpace;
  b.Body.Bottom = footerSpaceUsed ? bottom : bottom - kBandHeight - kBandGap;
  b.FooterBand = {left, bottom - kBandHeight, right, bottom};
  return b;
}

std::string ReportFolder(const TProgramSettings& settings, const TDataFileList& dataFiles) {
  if (settings.SameAsDataFolder && dataFiles.Count() > 0) return ExtractFilePath(dataFiles.Path(0));
  return IncludeTrailingPathDelimiter(settings.SummaryReportFolder);
}

TReportFieldValues ReportFieldValuesFor(const TProgramSettings& settings, const TProjectOptions& options,
                                        std::string_view projectFile) {
  TReportFieldValues v;
  v.Company = Trim(settings.Company);
  v.Client = Trim(options.Client);
  v.Site = Trim(options.Site);
  v.Project = ChangeFileExt(ExtractFileName(projectFile), "");
  v.FileVersion = ProgramFileVersion();
  return v;
}

}  // namespace qvs
