// The report's account of what it was computed from: the data files table with each file's hash,
// and the run details, placed on a recording page with hand-checkable metrics.

#include "reports/ReportProvenance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "FixedMetrics.h"
#include "RecordingConsole.h"
#include "ScopedTimeZone.h"
#include "TempFolder.h"
#include "core/FileStatus.h"
#include "core/Version.h"
#include "project/Project.h"
#include "reports/RecordingPage.h"

namespace qvs {
namespace {

const std::string kHashA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

using test::TScopedTimeZone;

class ReportProvenance : public ::testing::Test {
 protected:
  // A loaded file read when it was last modified at 2024-03-15 14:30:00 UTC.
  void AddFile(const std::string& path, const std::string& hash, long long bytes, const std::string& integrity,
               bool enabled = true) {
    auto e = std::make_unique<TQVSDataSet>();
    e->Enabled = enabled;
    e->FileStatus = fsLoaded;
    e->LoggerData.SourceSHA256 = hash;
    e->LoggerData.SourceBytes = bytes;
    e->LoggerData.IntegrityText = integrity;
    e->LoadedFrom.Known = true;
    e->LoadedFrom.Size = bytes;
    e->LoadedFrom.ModifiedSeconds = std::llround(DateTimeToUnix(EncodeDateTime(2024, 3, 15, 14, 30, 0)));
    Ctx.DataFileList.AddEntry(path, std::move(e));
  }

  // A page with the metrics of FixedMetrics.h: at 8 pt a character is 0.8 mm wide and a line 4 mm.
  std::unique_ptr<TRecordingPage> MakePage(TPaperSize size, double margin) {
    auto page = std::make_unique<TRecordingPage>(size, std::make_shared<TFixedMetrics>());
    page->SetMargins(margin, margin, margin, margin);
    page->BeginDocument();
    return page;
  }

  test::TRecordingConsole Console;
  TQVSContext Ctx{Console, TFormatSettings::Invariant(), [] { return EncodeDateTime(2024, 1, 10, 9, 0, 0); }};
};

TEST_F(ReportProvenance, OneRowPerEnabledFileWithItsHashBelow) {
  AddFile("/data/cold room.kv", kHashA, 1234, "CRC Passed");
  AddFile("/data/d.kvx", "", 99, "");
  AddFile("/data/off.kv", kHashA, 1, "CRC Passed", false);
  auto page = MakePage({210, 297}, 10);
  TSummaryLayout layout(*page, Ctx, false);
  PrintDataFilesSection(layout);

  const TPageOp* heading = page->FindText("Data Files");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->Font, kHeadingFont);
  EXPECT_EQ(page->FindText("off.kv"), nullptr);

  // Columns at their natural widths (widest text and two blanks): File 14 characters ("cold room.kv  "),
  // Size 6, Modified 26, Status 8, Integrity 13; sizes right-aligned before their gap.
  const TFontSpec headFont{"Tahoma", 8, 0x808080, false}, rowFont{"Tahoma", 8, 0x000000, false};
  struct Cell {
    const char* Text;
    double X;
    TTextAlign Align;
    const TFontSpec& Font;
  };
  const Cell cells[] = {
      {"File", 10, TTextAlign::Left, headFont},
      {"Size", 10 + 11.2 + 4.8 - 1.6, TTextAlign::Right, headFont},
      {"Modified", 26, TTextAlign::Left, headFont},
      {"Status", 26 + 20.8, TTextAlign::Left, headFont},
      {"Integrity", 26 + 20.8 + 6.4, TTextAlign::Left, headFont},
      {"cold room.kv", 10, TTextAlign::Left, rowFont},
      {"1234", 24.4, TTextAlign::Right, rowFont},
      {"Fri 15 Mar 2024 14:30:00", 26, TTextAlign::Left, rowFont},
      {"loaded", 46.8, TTextAlign::Left, rowFont},
      {"CRC Passed", 53.2, TTextAlign::Left, rowFont},
      {"99", 24.4, TTextAlign::Right, rowFont},
      {"Not checked", 53.2, TTextAlign::Left, rowFont},
      {"not recorded", 10 + 0.8 * (2 + 9), TTextAlign::Left, rowFont},
  };
  for (const Cell& c : cells) {
    const TPageOp* op = page->FindText(c.Text);
    ASSERT_NE(op, nullptr) << c.Text << " among " << testing::PrintToString(page->Texts());
    EXPECT_NEAR(op->X1, c.X, 1e-9) << c.Text;
    EXPECT_EQ(op->Align, c.Align) << c.Text;
    EXPECT_EQ(op->Font, c.Font) << c.Text;
  }
  // Each file's hash is on the line after its row, behind its grey label; the headings come with
  // half a line of space before the first row.
  const TPageOp* name = page->FindText("cold room.kv");
  const TPageOp* hash = page->FindText(kHashA);
  ASSERT_NE(hash, nullptr);
  EXPECT_NEAR(hash->Y1, name->Y1 + 4, 1e-9);
  EXPECT_NEAR(name->Y1, page->FindText("File")->Y1 + 6, 1e-9);
  std::vector<double> labelLines;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Text))
    if (op.Text == "SHA-256") {
      EXPECT_EQ(op.Font, headFont);
      EXPECT_NEAR(op.X1, 10 + 1.6, 1e-9);
      labelLines.push_back(op.Y1);
    }
  ASSERT_EQ(labelLines.size(), 2u);
  EXPECT_NEAR(labelLines[0], hash->Y1, 1e-9);
  EXPECT_NEAR(labelLines[1], page->FindText("not recorded")->Y1, 1e-9);
  EXPECT_NEAR(page->FindText("d.kvx")->Y1, hash->Y1 + 4 + 1, 1e-9);  // a quarter line between files
}

TEST_F(ReportProvenance, TheReferenceFilesReadFollowTheDataFiles) {
  AddFile("/data/a.kv", kHashA, 1234, "CRC Passed");
  const TDateTime modified = EncodeDateTime(2024, 3, 16, 8, 15, 0);
  TSourceFile csv{"/refs/probes.csv", 4321, std::string(64, 'c'), "", modified};
  TSourceFile kv{"/refs/ref.kv", 77, "", "CRC Passed", modified};
  struct TCase {
    const char* What;
    TSourceFile Temperature, Humidity;
    std::vector<std::vector<std::string>> Rows;  // name, size, status, integrity, hash
  };
  const TCase cases[] = {
      {"none", {}, {}, {}},
      {"one file for both", csv, csv,
       {{"probes.csv", "4321", "Temperature and humidity reference", "None in the file", std::string(64, 'c')}}},
      {"two files", csv, kv,
       {{"probes.csv", "4321", "Temperature reference", "None in the file", std::string(64, 'c')},
        {"ref.kv", "77", "Humidity reference", "CRC Passed", "not recorded"}}},
      {"humidity only", {}, kv, {{"ref.kv", "77", "Humidity reference", "CRC Passed", "not recorded"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Ctx.Results.Temperature.Reference.Source = c.Temperature;
    Ctx.Results.Humidity.Reference.Source = c.Humidity;
    const std::vector<TDataFileRow> rows = DataFileRows(Ctx);
    ASSERT_EQ(rows.size(), 1 + c.Rows.size());
    EXPECT_EQ(rows[0].Name, "a.kv");
    for (std::size_t i = 0; i < c.Rows.size(); ++i) {
      const TDataFileRow& r = rows[i + 1];
      EXPECT_EQ((std::vector<std::string>{r.Name, r.Size, r.Status, r.Integrity, r.SHA256}), c.Rows[i]);
      EXPECT_EQ(r.Modified, "Sat 16 Mar 2024 08:15:00");
    }
  }
}

// On a narrow page in a large font nothing runs past the section: long texts wrap in their
// columns, and a hash too wide for its line is split into halves.
TEST_F(ReportProvenance, NarrowPagesWrapCellsAndSplitTheHash) {
  const std::string longName = "freezer 3 shelf 2 logger with a long name.kvx";
  AddFile("/data/" + longName, kHashA, 1234567, "File digest does not match user passphrase");
  AddFile("/data/z.kv", "", 5, "CRC Passed");
  auto page = MakePage({148, 210}, 15);  // A5 portrait: a section 118 mm wide
  TSummaryLayout layout(*page, Ctx, false);
  PrintDataFilesSection(layout, 16);  // 1.6 mm a character: the hash alone is 102.4 mm

  std::string names, integrity, hash;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Text)) {
    EXPECT_GE(op.X2, page->SectionLeft() - 1e-9) << op.Text;
    EXPECT_LE(op.X2 + op.Width, page->SectionRight() + 1e-9) << op.Text;
    if (op.Font.Size != 16) continue;
    if (op.X2 == page->SectionLeft() && op.Text != "File") names += (names.empty() ? "" : " ") + op.Text;
    if (op.Text.find_first_not_of("0123456789abcdef") == std::string::npos && op.Text.size() >= 16) hash += op.Text;
    if (op.Text.find("igest") != std::string::npos || op.Text.find("passphrase") != std::string::npos ||
        op.Text == "does not" || op.Text == "match" || op.Text == "user")
      integrity += (integrity.empty() ? "" : " ") + op.Text;
  }
  EXPECT_EQ(names, longName + " z.kv");
  EXPECT_EQ(hash, kHashA);
  EXPECT_EQ(page->FindText(kHashA), nullptr);  // not on one line
  EXPECT_NE(page->FindText(kHashA.substr(0, 32)), nullptr);
  EXPECT_NE(page->FindText(kHashA.substr(32)), nullptr);
  EXPECT_NE(integrity.find("File digest"), std::string::npos);
  EXPECT_NE(page->FindText("not recorded"), nullptr);  // a missing hash is said, not split
}

// A new page repeats the column headings, and a file's row never parts from its hash.
TEST_F(ReportProvenance, ANewPageRepeatsTheHeadingsAndKeepsEachFileTogether) {
  for (int i = 0; i < 30; ++i) AddFile("/data/l" + std::to_string(100 + i) + ".kv", kHashA, 10, "CRC Passed");
  auto page = MakePage({148, 100}, 10);  // 80 mm of section: 21 lines of 4 mm
  TSummaryLayout layout(*page, Ctx, false);
  PrintDataFilesSection(layout);
  ASSERT_GT(page->PageNumber(), 2);
  int headings = 0;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Text)) {
    if (op.Text == "File") {
      ++headings;
      EXPECT_LE(op.Y1, page->SectionTop() + 12) << "page " << op.Page;  // at a page's top, or under the title
    }
    EXPECT_LE(op.Y1, page->SectionBottom() + 1e-9) << op.Text;
  }
  EXPECT_EQ(headings, page->PageNumber());
  const auto ops = page->OfKind(TPageOpKind::Text);
  for (std::size_t k = 0; k < ops.size(); ++k)
    if (ops[k].Text.rfind("l1", 0) == 0) {
      const auto label = std::find_if(ops.begin() + static_cast<long>(k), ops.end(),
                                      [](const TPageOp& op) { return op.Text == "SHA-256"; });
      ASSERT_NE(label, ops.end());
      EXPECT_EQ(label->Page, ops[k].Page) << ops[k].Text;
    }
}

TEST_F(ReportProvenance, RunDetailsNameProgramTimeZoneAndTheOptionsThatTookTheirDefaults) {
  TScopedTimeZone berlin("Europe/Berlin");
  Ctx.Options.DefaultedKeys = {"SummaryReportDataFiles", "SummaryReportRunDetails"};
  auto page = MakePage({210, 297}, 10);
  TSummaryLayout layout(*page, Ctx, false);
  PrintRunDetailsSection(layout);
  ASSERT_NE(page->FindText("Run Details"), nullptr);
  const struct {
    const char* Label;
    std::string Value;
  } lines[] = {
      {"Program Version", std::string("QVS ") + QVSVersion()},
      {"Program Build", QVSBuild()},
      {"Time Zone", "Europe/Berlin (CET, UTC+01:00)"},  // January
      {"Options Using Defaults", "SummaryReportDataFiles, SummaryReportRunDetails"},
  };
  for (const auto& l : lines) {
    const TPageOp* label = page->FindText(l.Label);
    const TPageOp* value = page->FindText(l.Value);
    ASSERT_NE(label, nullptr) << l.Label;
    ASSERT_NE(value, nullptr) << l.Value;
    EXPECT_EQ(label->X1, 10);
    EXPECT_EQ(value->X1, 10 + kLabelColumnWidth);
    EXPECT_EQ(label->Y1, value->Y1) << l.Label;
  }
  EXPECT_NE(QVSBuild().find(" build, "), std::string::npos);

  // In summer, with every option read from the file.
  Ctx.Now = [] { return EncodeDateTime(2024, 7, 10, 9, 0, 0); };
  Ctx.Options.DefaultedKeys.clear();
  const auto details = RunDetails(Ctx);
  EXPECT_EQ(details[2].Value, "Europe/Berlin (CEST, UTC+02:00)");
  EXPECT_EQ(details[3].Value, "None");
}

TEST(TimeZoneText, NamesTheZoneItsAbbreviationAndOffset) {
  const struct {
    TTimeZoneInfo Zone;
    const char* Text;
  } cases[] = {
      {{"Europe/Berlin", "CEST", 120}, "Europe/Berlin (CEST, UTC+02:00)"},
      {{"America/St_Johns", "NST", -210}, "America/St_Johns (NST, UTC-03:30)"},
      {{"UTC", "UTC", 0}, "UTC (UTC+00:00)"},
      {{"", "CET", 60}, "CET (UTC+01:00)"},
      {{"Asia/Kolkata", "", 330}, "Asia/Kolkata (UTC+05:30)"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeZoneText(c.Zone), c.Text);
  TScopedTimeZone tz(":America/St_Johns");
  const TTimeZoneInfo zone = LocalTimeZoneAt(EncodeDateTime(2024, 1, 10, 12, 0, 0));
  EXPECT_EQ(zone.Name, "America/St_Johns");
  EXPECT_EQ(zone.OffsetMinutes, -210);
}

// Each section has its option; both off leave nothing on the page.
TEST_F(ReportProvenance, EachSectionIsLeftOutWhenItsOptionIsOff) {
  AddFile("/data/a.kv", kHashA, 10, "CRC Passed");
  for (const bool dataFiles : {false, true})
    for (const bool runDetails : {false, true}) {
      Ctx.Options.SummaryReportDataFiles = dataFiles;
      Ctx.Options.SummaryReportRunDetails = runDetails;
      auto page = MakePage({210, 297}, 10);
      TSummaryLayout layout(*page, Ctx, false);
      PrintDataFilesSection(layout);
      PrintRunDetailsSection(layout);
      EXPECT_EQ(page->FindText("Data Files") != nullptr, dataFiles);
      EXPECT_EQ(page->FindText(kHashA) != nullptr, dataFiles);
      EXPECT_EQ(page->FindText("Run Details") != nullptr, runDetails);
      EXPECT_EQ(page->FindText("Time Zone") != nullptr, runDetails);
      if (!dataFiles && !runDetails) {
        EXPECT_TRUE(page->OfKind(TPageOpKind::Text).empty());
      }
    }
}

// A project file written before these sections existed lacks their keys: the report prints both, and
// names the two keys among the options that took their defaults.
TEST_F(ReportProvenance, AnOlderProjectFileWithoutTheKeysPrintsBothSections) {
  test::TTempFolder dir;
  const std::string path = dir.Write("Older.qvs",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QVSProject>"
                                     "<Client>Acme</Client><SummaryReportCalibration>1</SummaryReportCalibration>"
                                     "</QVSProject>\r\n");
  TProjectState state;
  ASSERT_TRUE(LoadProject(Ctx, state, path)) << state.LastError;
  AddFile("/data/a.kv", kHashA, 10, "CRC Passed");
  auto page = MakePage({210, 297}, 10);
  TSummaryLayout layout(*page, Ctx, false);
  PrintDataFilesSection(layout);
  PrintRunDetailsSection(layout);
  EXPECT_NE(page->FindText(kHashA), nullptr);
  const std::vector<TRunDetail> details = RunDetails(Ctx);
  const std::string& defaults = details[3].Value;
  EXPECT_NE(defaults.find("SummaryReportDataFiles, SummaryReportRunDetails"), std::string::npos) << defaults;
  EXPECT_EQ(defaults.find("Client"), std::string::npos) << defaults;
  EXPECT_EQ(defaults.find("SummaryReportCalibration"), std::string::npos) << defaults;
}

}  // namespace
}  // namespace qvs
