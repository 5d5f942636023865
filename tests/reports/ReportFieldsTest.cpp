// Field macros of page texts and report file name pictures.

#include "reports/ReportFields.h"

#include <gtest/gtest.h>

#include <map>

#include "core/DateTime.h"

namespace qvs {
namespace {

TReportFieldValues Values() {
  TReportFieldValues v;
  v.Company = "  Kestova International Ltd. ";
  v.Client = " Cold Chain Co ";
  v.Site = "Depot 4";
  v.User = "alice";
  v.Computer = "lab-pc";
  v.Workgroup = "Unknown";
  v.Project = "Cold Room";
  v.FileVersion = {1, 2, 3, 45};
  v.Filename = "Cold Room 20260304 050607.pdf";
  return v;
}

TEnvironmentLookup FakeEnvironment() {
  static const std::map<std::string, std::string> vars{{"QVS_SITE", "Lab A"}, {"QVS_PAGE", "%Page%"}};
  return [](const std::string& name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

const TDateTime kTime = EncodeDateTime(2026, 3, 4, 5, 6, 7);

struct TNameCase {
  const char* Picture;
  int Number;
  const char* Client;  // nullptr: the default client
  const char* Expected;
};

TEST(ReportFieldsTest, NamePictureExpandsQuotesNumbersFieldsAndDateTime) {
  const TNameCase cases[] = {
      // The default picture: the project name, the date and the time without separators.
      {"\"%Project%\" yyyymmdd hhnnss", 1, nullptr, "Cold Room 20260304 050607"},
      // Unquoted words are date-time letters ("t" is the short time), the number always stays literal.
      {"Report #", 12, nullptr, "Repor05_06 12"},
      {"\"Report\" #", 12, nullptr, "Report 12"},
      {"\"Report #\"", 12, nullptr, "Report #"},
      // Separators outside quotes are the settings' separators and not allowed in names.
      {"hh:nn", 0, nullptr, "05_06"},
      {"yyyy/mm/dd", 0, nullptr, "2026_03_04"},
      // Fields ignore letter case; an unknown field stays as written.
      {"\"%PROJECT% %site%\"", 0, nullptr, "Cold Room Depot 4"},
      {"\"%Nope%\" yyyy", 0, nullptr, "%Nope% 2026"},
      // Environment variables only inside quotes; an unset one is empty.
      {"\"%%QVS_SITE%%\" yyyy", 0, nullptr, "Lab A 2026"},
      {"\"%%QVS_UNSET%%\"yyyy", 0, nullptr, "2026"},
      {"\"%%QVS_UNCLOSED\"", 0, nullptr, "%%QVS_UNCLOSED"},
      // An unbalanced quote quotes the rest of the picture.
      {"yyyy \"Report # of dd", 7, nullptr, "2026 Report # of dd"},
      // A field value outside quotes is read as date-time letters.
      {"%Client%", 0, "dd", "04"},
      // Characters a file name may not hold, from field values too.
      {"\"%Client%\"", 0, "A/B:C*D?E<F>G|H\\I", "A_B_C_D_E_F_G_H_I"},
      {"\"%Client%\"", 0, "two\nlines", "two_lines"},
  };
  for (const TNameCase& c : cases) {
    TReportFieldValues v = Values();
    if (c.Client) v.Client = c.Client;
    EXPECT_EQ(ExpandNamePicture(c.Picture, c.Number, kTime, v, TFormatSettings::Invariant(), FakeEnvironment()),
              c.Expected)
        << c.Picture;
  }
}

TEST(ReportFieldsTest, SampleNameKeepsTheExpansionAndFileNameEndsInPdf) {
  const TFormatSettings fs = TFormatSettings::Invariant();
  const TReportFieldValues v = Values();
  EXPECT_EQ(SampleReportName("\"%Project%\" yyyymmdd hhnnss", 1, kTime, v, fs), "Cold Room 20260304 050607.pdf");
  // A "." in the expansion: the sample shows it all, the file is cut at the last ".".
  EXPECT_EQ(SampleReportName("\"v1.2 \"yyyy", 1, kTime, v, fs), "v1.2 2026");
  EXPECT_EQ(ReportFileName("v1.2 2026"), "v1.pdf");
  EXPECT_EQ(ReportFileName("Cold Room 20260304 050607"), "Cold Room 20260304 050607.pdf");
  EXPECT_EQ(ReportFileName("report.txt"), "report.pdf");
  // Nothing left of the name: never a hidden ".pdf".
  EXPECT_EQ(ReportFileName(""), "Report.pdf");
  EXPECT_EQ(ReportFileName(".pdf"), "Report.pdf");
  EXPECT_EQ(ReportFileName("..."), "Report.pdf");
}

TEST(ReportFieldsTest, VeryLongNamesAreShortenedToAFileNameAtACharacterBoundary) {
  const TFormatSettings fs = TFormatSettings::Invariant();
  const std::string longName = ExpandNamePicture("\"" + std::string(1000, 'x') + "\"", 0, kTime, Values(), fs);
  EXPECT_EQ(longName.size(), 1000u);
  const std::string file = ReportFileName(longName);
  EXPECT_EQ(file, std::string(251, 'x') + ".pdf");
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";  // é
  const std::string cut = ReportFileName(accents);
  EXPECT_LE(cut.size(), kMaxFileNameBytes);
  EXPECT_EQ(cut.substr(0, cut.size() - 4).size() % 2, 0u) << "cut inside a character";
  EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
}

TEST(ReportFieldsTest, PageTextsExpandPageFieldsInAnyCaseAndEnvironmentEverywhere) {
  const TPageTextValues page{3, 7, kTime};
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"Page %Page% of %Pages%", "Page 3 of 7"},
      {"page %page% of %PAGES%", "page 3 of 7"},
      {"%PrintDate%", "04/03/2026 05:06:07"},
      {"Filename: %Filename%", "Filename: Cold Room 20260304 050607.pdf"},
      {"%Company%|%Client%|%Site%", "Kestova International Ltd.|Cold Chain Co|Depot 4"},
      {"%User%@%Computer% (%Workgroup%)", "alice@lab-pc (Unknown)"},
      {"Project Name: %Project%", "Project Name: Cold Room"},
      {"QVS %Version% build %Build%", "QVS 1.02.3.045 build 45"},
      {"%%QVS_SITE%% / %%QVS_UNSET%%.", "Lab A / ."},
      // An environment value is text like any other: its fields are expanded too.
      {"%%QVS_PAGE%%", "3"},
      {"100% sure", "100% sure"},
      {"%Unknown% %%QVS_UNCLOSED", "%Unknown% %%QVS_UNCLOSED"},
      {"\"%%QVS_SITE%%\"", "\"Lab A\""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandPageText(c.Text, page, Values(), TFormatSettings::Invariant(), FakeEnvironment()), c.Expected)
        << c.Text;
}

TEST(ReportFieldsTest, FieldsReplaceEveryOccurrenceOfALongText) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "%project%;";
  const std::string out = ExpandFields(text, Values());
  EXPECT_EQ(out.size(), 2000u * std::string("Cold Room;").size());
  EXPECT_EQ(out.find('%'), std::string::npos);
}

}  // namespace
}  // namespace qvs
