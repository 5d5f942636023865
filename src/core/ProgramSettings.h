#pragma once
// The workstation settings: everything that belongs to the workstation rather than to a project.
//
// One instance lives in TQVSContext::Settings; every module reads it from there (the run, the
// readers, the reports). The settings file "QVS.CFG" stores it (project/Settings.h: LoadSettings
// and SaveSettings, and the key table with kinds and ranges); the application object
// (application/Application.h) loads it at start-up, before the last project is opened, and saves it
// at shutdown. The initial values below are the defaults of the keys that do not depend on the
// workstation's folders or on the date; DefaultProgramSettings (project/Settings.h) adds those.

#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/History.h"

namespace qvs {

struct TProgramSettings {
  std::string Company = "Kestova International Ltd.";
  std::string CurrentDatafileFolder;  // default: the data folder
  THistory CurrentFolderHistory{20, /*caseSensitive=*/true};
  THistory DatafileHistory{20, true};
  THistory ReferenceDataFileHistory{20, true};
  THistory ReferenceASCIIFileHistory{20, true};
  THistory ReferenceCSVFileHistory{20, true};
  THistory ReferenceCSVChannelIDHistory{20, false};
  std::string CurrentProjectFolder;  // default: the data folder + "Projects/"
  // The current project's path; empty when no project or the unsaved "New Project" is current.
  std::string CurrentProject;
  THistory ProjectFileHistory{10, true};
  THistory OVANDatafilePathHistory{10, true};
  // Name picture of summary report files.
  std::string SummaryReportFilename = "\"%Project%\" yyyymmdd hhnnss";
  THistory SummaryReportHistory{20, false};
  std::string SummaryReportFolder;  // default: the data folder + "Reports/"
  THistory ReportFolderHistory{20, true};
  // Initial "Use file date" choice and date of the temperature ASCII reference.
  bool UseFileDatestamp = true;
  TDateTime FileDatestamp = 0;  // whole day; default: today
  // Stable-region settings, stored and shown only (durations are fractions of a day).
  TDateTime ReferenceScanWindowDuration = 1.0 / 24;
  TDateTime DataFileScanSegmentDuration = 1.0 / 96;
  TDateTime MinRegionDuration = 1.0 / 24;
  double MaxGradient = 0.1, MaxRange = 0.1, MaxFit = 0.1, MaxSD = 0.1;
  // Reports go to the data file folder instead of SummaryReportFolder.
  bool SameAsDataFolder = false;
  // "Produce summary report" before a project sets it.
  bool SummaryReport = true;

  // Reference correction coefficients: correction(x) = A + B x + C x^2 + D x^3, held as singles.
  float TRef_A = 0, TRef_B = 0, TRef_C = 0, TRef_D = 0;
  std::string TRefProbeID, TRefUnitID;
  std::vector<std::string> TRefDescription;
  float HRef_A = 0, HRef_B = 0, HRef_C = 0, HRef_D = 0;
  std::string HRefProbeID, HRefUnitID;
  std::vector<std::string> HRefDescription;

  // Live reference instrument: 1-based position in the serial port list (0: none selected).
  int ReferenceCOMPort = 1;
  bool ApplyTCorrectionWhenLogging = true;
  bool SimulateReference = false;
  double SimulatedReferenceTemperature = 25;

  // Log views of the main window.
  int EventLogSplitter = 100;
  std::vector<int> EventLogColWidths{72, 64, 20, 420};
  std::vector<int> EventLogDetailColWidths = DesignedDetailColWidths();
  int SampleLogSplitter = 100;
  std::vector<int> SampleLogColWidths{72, 64, 20, 420};
  std::vector<int> SampleLogDetailColWidths = DesignedDetailColWidths();
  int LogsSplitter = 592;  // half the designed client width

  // Limits of the main window's limit group (stored and shown only).
  double MADMaxSpin = 1, MADMinSpin = 1, MADRangeSpin = 1, MADMeanSpin = 1, MADGradientSpin = 1;

  // Main window placement (the designed position and size) and page.
  int MainFormLeft = 100, MainFormTop = 60, MainFormWidth = 1200, MainFormHeight = 820;
  int MainFormState = 0;  // 0 normal, 1 minimised, 2 maximised
  int TabIndex = 0;

  // Data file browser and grid.
  std::string FileMask = "*.kv";
  std::vector<int> FileListGridColWidths{44, 180, 90, 260, 80, 160, 80, 64, 80, 70, 160, 160};
  int FileListSortCol = 1;
  bool FileListSortAsc = true;

  // Past reports (full paths, oldest first) and their grid.
  std::vector<int> PastReportsGridColWidths{260, 340, 90, 150};
  std::vector<std::string> PastReports;
  int PastReportsSortCol = 0;
  bool PastReportsSortAsc = true;

  // A second report name picture, edited and stored; no report file is named by it.
  std::string LoggerReportPicture = "\"Logger\" # \"Validation Report \" dd mmm yyyy";
  int SequenceNumber = 0;
  int MaxPastReportsEntries = 200;

  // Graph traces (mm) and report page margins (mm).
  double LoggerTraceWidth = 0.25, MeanTraceWidth = 0.4, ReferenceTraceWidth = 0.4;
  double MarginLeft = 25, MarginRight = 15, MarginTop = 15, MarginBottom = 10;
  bool ShowFailedRegions = false;
  bool ShowExtraInfo = false;
  bool DontShowWizardonStartup = false;

  // Access control.
  std::string AccessMasterPasswordFile;  // default: the maker's shared folder + "Master.acf"
  THistory AccessPasswordFileHistory{20, true};
  int AccessTimeout = 1;  // minutes
  bool AccessHideUsernames = false;
  int AccessPasswordLength = 8, AccessPasswordAlpha = 4, AccessPasswordNumber = 2, AccessPasswordSpecial = 2;
  std::string AccessColWidths = "32 120 140 220";  // widths separated by single blanks

  // Report page header and footer.
  THistory HeaderAndFooterHistory{20, false};
  bool HeaderEnable = true, FooterEnable = true;
  bool UseHeaderSpace = false, UseFooterSpace = false;
  std::string HeaderLeft = "%PrintDate%";
  std::string HeaderCenter = "%Client%";
  std::string HeaderRight = "Filename: %Filename%";
  std::string FooterLeft = "Project Name: %Project%";
  std::string FooterCenter = "%Company%";
  std::string FooterRight = "Page %Page%";
  int HeaderFontSize = 7, FooterFontSize = 7;  // points
  bool GraphDebug = false;
  bool GraphTest = false;

  // How CSV reference files write their time field.
  std::string CSVDateFormat = "dd/mm/yy";
  std::string CSVTimeFormat = "hh:nn:ss";
  std::string CSVDateSeparator = "/";
  std::string CSVTimeSeparator = ":";

  // The designed widths of the 24 columns of a log view's detail grid.
  static std::vector<int> DesignedDetailColWidths() {
    std::vector<int> widths(24, 90);
    widths[0] = 130;
    widths[1] = 150;
    return widths;
  }
};

}  // namespace qvs
