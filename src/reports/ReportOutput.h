#pragma once
// Report files: the page set-up every report page shares (paper, orientation, margins), the page
// header and footer bands, the folder reports go to, and the field values their texts name.

#include <string>
#include <string_view>

#include "core/DataFileList.h"
#include "core/ProgramSettings.h"
#include "core/ProjectOptions.h"
#include "reports/ReportFields.h"

namespace qvs {

// Help contexts of the report boxes.
inline constexpr int kHelpReportNotFound = 1319;
inline constexpr int kHelpCannotWriteReport = 1339;  // also: the finished report does not open
inline constexpr int kHelpCannotCreateReportFolder = 1341;
inline constexpr int kHelpCannotDeleteReport = 1342;

inline constexpr std::string_view kReportTitle = "Kestova QVS Report";

// A margin as the controls take it: limited to -100 .. 200 mm.
double LimitMargin(double mm);

// A rectangle on the page, mm from the top-left corner.
struct TPageRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
};

// What every report page shares.
struct TReportPageSetup {
  std::string Title{kReportTitle};
  std::string PaperName = "A4";
  bool PaperKnown = true;  // false when the project names a paper this program does not know (A4 is used)
  bool Landscape = false;
  double WidthMM = 210, HeightMM = 297;  // after the orientation
  double MarginLeft = 25, MarginRight = 15, MarginTop = 15, MarginBottom = 10;
};

// Paper by the project's PaperSize, landscape when PaperOrientation is 1, margins from the settings.
TReportPageSetup ReportPageSetup(const TProjectOptions& options, const TProgramSettings& settings);

// The bands a page is divided into by the header and footer settings.
struct TPageBands {
  bool Header = false;   // HeaderEnable
  bool Footer = false;   // FooterEnable
  TPageRect HeaderBand;  // the header texts (right of the logo)
  TPageRect LogoBox;     // 15 mm wide, height by the logo's aspect ratio, bottom on the band's bottom
  TPageRect Body;        // where the body prints
  TPageRect FooterBand;
};

// logoAspect is the logo's height divided by its width.
TPageBands PageBands(const TReportPageSetup& setup, const TProgramSettings& settings, double logoAspect);

// The folder reports are written to, with its trailing "/": the first data file's folder when
// SameAsDataFolder is set and the project lists a data file; otherwise SummaryReportFolder. Not yet
// made absolute.
std::string ReportFolder(const TProgramSettings& settings, const TDataFileList& dataFiles);

// The field values of the settings and the project (the machine's names and the report file name
// are left to the caller). projectFile is the project file's path.
TReportFieldValues ReportFieldValuesFor(const TProgramSettings& settings, const TProjectOptions& options,
                                        std::string_view projectFile);

}  // namespace qvs
