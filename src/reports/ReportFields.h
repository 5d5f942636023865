#pragma once
// The field macros of report page texts and report file name pictures ("%Project%", "%Page%",
// "%%HOME%%", ...) and the name of the next report file.
//
// Fields are matched ignoring letter case. A name between doubled percent signs is the value of that
// environment variable (empty when it is not set). In a file name picture, text outside double
// quotes is a date-time picture, so a field value that lands there is read as date-time letters; the
// default picture quotes "%Project%" for that reason.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/DateTime.h"
#include "core/FormatSettings.h"

namespace qvs {

// What the fields stand for: values of the settings, the project, the machine (its platform layer
// reads them) and the program.
struct TReportFieldValues {
  std::string Company;                // "%Company%": the company name setting, blanks trimmed
  std::string Client;                 // "%Client%": the project's client, trimmed
  std::string Site;                   // "%Site%": the project's site, trimmed
  std::string User = "Unknown";       // "%User%"
  std::string Computer;               // "%Computer%"
  std::string Workgroup = "Unknown";  // "%Workgroup%": the NIS/DNS domain
  std::string Project;                // "%Project%": the project file's name without folder and extension
  std::array<int, 4> FileVersion{};   // "%Version%" as "%1d.%.2d.%1d.%.3d", "%Build%" the fourth number
  std::string Filename;               // "%Filename%": the report file being written, without folder
};

// The program's version as four numbers (the missing ones 0).
std::array<int, 4> ProgramFileVersion();

// Looks up an environment variable; nothing when it is not set.
using TEnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment.
TEnvironmentLookup ProcessEnvironment();

// Replaces "%Company%", "%Client%", "%Site%", "%User%", "%Computer%", "%Workgroup%", "%Project%",
// "%Version%", "%Build%" and "%Filename%", in this order, every occurrence, ignoring case.
std::string ExpandFields(std::string_view text, const TReportFieldValues& values);

// The page a header or footer text is printed on.
struct TPageTextValues {
  int Page = 1;
  int Pages = 1;
  TDateTime PrintTime = 0;  // "%PrintDate%": short date and long time of the format settings
};

// A page header or footer text: environment variables, then "%Page%", "%Pages%", "%PrintDate%",
// "%Filename%", then ExpandFields.
std::string ExpandPageText(std::string_view text, const TPageTextValues& page, const TReportFieldValues& values,
                           const TFormatSettings& fs, const TEnvironmentLookup& env = ProcessEnvironment());

// A report file name from a name picture, the sequence number and a time:
// 1. environment variables inside double-quoted parts (a single "%" starts a run copied unchanged up
//    to and including the next "%");
// 2. each "#" outside quotes becomes the sequence number in quotes;
// 3. ExpandFields;
// 4. the result is a date-time picture of t;
// 5. each of * / : < > ? \ | and every control character becomes "_".
std::string ExpandNamePicture(std::string_view picture, int sequenceNumber, TDateTime t,
                              const TReportFieldValues& values, const TFormatSettings& fs,
                              const TEnvironmentLookup& env = ProcessEnvironment());

// The name shown beside the picture: the expansion with ".pdf" appended when it has no extension.
std::string SampleReportName(std::string_view picture, int sequenceNumber, TDateTime t,
                             const TReportFieldValues& values, const TFormatSettings& fs,
                             const TEnvironmentLookup& env = ProcessEnvironment());

// The file name a report is written under: the expanded name with its extension (from its last ".")
// replaced by ".pdf". A name that would be empty or hidden (".pdf" alone) becomes "Report.pdf", and a
// name longer than a file name may be is shortened (at a character boundary) to fit.
std::string ReportFileName(std::string_view expandedName);

// The longest file name the file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace qvs
