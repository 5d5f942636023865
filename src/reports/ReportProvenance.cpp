#include "reports/ReportProvenance.h"

#include <algorithm>
#include <array>

#include "core/FileStatus.h"
#include "core/TextForms.h"
#include "core/Version.h"
#include "reports/SummaryTables.h"

namespace qvs {
namespace {

constexpr std::size_t kColumns = 5;
constexpr std::array<const char*, kColumns> kHeadings{"File", "Size", "Modified", "Status", "Integrity"};
constexpr std::array<TTextAlign, kColumns> kAlign{TTextAlign::Left, TTextAlign::Right, TTextAlign::Left,
                                                  TTextAlign::Left, TTextAlign::Left};
constexpr const char* kGap = "  ";  // after the text of every column
constexpr const char* kHashLabel = "SHA-256";
constexpr double kTolerance = 1e-6;  // mm

std::array<std::string, kColumns> Cells(const TDataFileRow& r) { return {r.Name, r.Size, r.Modified, r.Status, r.Integrity}; }

// Widths of columns that share `total`: a column whose natural width is no more than an even share
// of what is left gets it; the columns that want more share the rest evenly.
std::array<double, kColumns> ShareWidth(const std::array<double, kColumns>& natural, double total) {
  std::array<double, kColumns> widths{};
  std::array<bool, kColumns> given{};
  double left = total;
  std::size_t open = kColumns;
  for (bool changed = true; changed && open > 0;) {
    changed = false;
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (given[c] || natural[c] > left / static_cast<double>(open)) continue;
      widths[c] = natural[c];
      left -= natural[c];
      given[c] = true;
      --open;
      changed = true;
    }
  }
  for (std::size_t c = 0; c < kColumns; ++c)
    if (!given[c]) widths[c] = left / static_cast<double>(open);
  return widths;
}

// The modification time the file had when it was read, in local time ("" when unknown).
TDateTime ModifiedWhenRead(const TQVSDataSet& entry) {
  if (entry.LoadedFrom.Known)
    return UniversalToLocal(UnixToDateTime(static_cast<double>(entry.LoadedFrom.ModifiedSeconds) +
                                           static_cast<double>(entry.LoadedFrom.ModifiedNanoseconds) / 1e9));
  return entry.FileDate;
}

// A modification time as the table shows it; "Unknown" when it was not read.
std::string ModifiedText(TDateTime modified, const TFormatSettings& fs) {
  return modified >= 1.0 ? LongDateTimeText(modified, fs) : "Unknown";
}

// A hash as the table shows it; "not recorded" when the reader took none.
std::string HashText(const std::string& hex) { return hex.empty() ? "not recorded" : hex; }

// The lines a SHA-256 takes beside its label: one, or its halves when `split` (or when it does not
// fit), or wrapped when even a half does not fit.
std::vector<std::string> HashLines(TReportPage& p, const std::string& hex, double width, bool split) {
  width += kTolerance;
  if (hex.size() != 64) return p.WrapText(hex, width);  // "not recorded"
  if (!split && p.TextWidth(hex) <= width) return {hex};
  const std::string first = hex.substr(0, hex.size() / 2), second = hex.substr(hex.size() / 2);
  if (p.TextWidth(first) <= width && p.TextWidth(second) <= width) return {first, second};
  return p.WrapText(hex, width);
}

}  // namespace

std::vector<TDataFileRow> DataFileRows(const TQVSContext& ctx) {
  std::vector<TDataFileRow> rows;
  const TDataFileList& list = ctx.DataFileList;
  for (int i = 0; i < list.Count(); ++i) {
    const TQVSDataSet& e = list.Entry(i);
    if (!e.Enabled) continue;
    const TLoggerData& d = e.LoggerData;
    TDataFileRow r;
    r.Name = ExtractFileName(list.Path(i));
    // The size of the bytes hashed, else the size the file had when it was read or checked.
    const long long size = !d.SourceSHA256.empty() ? d.SourceBytes : e.LoadedFrom.Known ? e.LoadedFrom.Size : e.FileSize;
    r.Size = std::to_string(size);
    r.Modified = ModifiedText(ModifiedWhenRead(e), ctx.FormatSettings);
    r.Status = FileStatusText(e.FileStatus);
    r.Integrity = d.IntegrityText.empty() ? "Not checked" : d.IntegrityText;
    r.SHA256 = HashText(d.SourceSHA256);
    rows.push_back(std::move(r));
  }
  // The reference files the run read: one row for a file both references came from.
  for (const TReferenceFileRead& f : ReferenceFilesRead(ctx.Results)) {
    const TSourceFile& source = *f.File;
    TDataFileRow r;
    r.Name = ExtractFileName(source.Path);
    r.Size = std::to_string(source.Bytes);
    r.Modified = ModifiedText(source.Modified, ctx.FormatSettings);
    r.Status = f.Temperature && f.Humidity ? "Temperature and humidity reference"
               : f.Temperature             ? "Temperature reference"
                                           : "Humidity reference";
    r.Integrity = source.Integrity.empty() ? "None in the file" : source.Integrity;
    r.SHA256 = HashText(source.SHA256);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<TRunDetail> RunDetails(const TQVSContext& ctx) {
  std::string defaulted;
  for (const std::string& key : ctx.Options.DefaultedKeys) defaulted += (defaulted.empty() ? "" : ", ") + key;
  return {
      {"Program Version", std::string("QVS ") + QVSVersion()},
      {"Program Build", QVSBuild()},
      {"Time Zone", TimeZoneText(LocalTimeZoneAt(LocalToUniversal(ctx.Now())))},
      {"Options Using Defaults", defaulted.empty() ? "None" : defaulted},
  };
}

void PrintDataFilesSection(TSummaryLayout& layout, double tableFontSize) {
  const TQVSContext& ctx = layout.Context();
  if (!ctx.Options.SummaryReportDataFiles || layout.Halted()) return;
  TReportPage& p = layout.Page();
  layout.PrintHeading("Data Files");
  const std::vector<TDataFileRow> rows = DataFileRows(ctx);
  if (rows.empty()) {
    p.SetFont(kValueFont);
    layout.PrintLine("No data files are enabled.");
    layout.BlankLine();
    return;
  }
  const TFontSpec headFont = TableHeadingFont(tableFontSize);
  const TFontSpec rowFont = TableFont(tableFontSize);
  const double left = p.SectionLeft(), right = p.SectionRight();

  // Column widths: each column's widest text and its gap, shared out when the page is narrow.
  std::array<double, kColumns> natural{};
  p.SetFont(headFont);
  for (std::size_t c = 0; c < kColumns; ++c) natural[c] = p.TextWidth(std::string(kHeadings[c]) + kGap);
  p.SetFont(rowFont);
  const double gap = p.TextWidth(kGap);
  for (const TDataFileRow& r : rows) {
    const auto cells = Cells(r);
    for (std::size_t c = 0; c < kColumns; ++c) natural[c] = std::max(natural[c], p.TextWidth(cells[c] + kGap));
  }
  const std::array<double, kColumns> widths = ShareWidth(natural, right - left);
  std::array<double, kColumns> lefts{};
  for (std::size_t c = 1; c < kColumns; ++c) lefts[c] = lefts[c - 1] + widths[c - 1];
  for (double& l : lefts) l += left;

  const auto printCell = [&](std::size_t c, const std::string& text) {
    if (kAlign[c] == TTextAlign::Right) p.PrintRight(lefts[c] + widths[c] - gap, text);
    else p.PrintLeft(lefts[c], text);
  };
  const auto printHeadings = [&] {
    p.SetFont(headFont);
    for (std::size_t c = 0; c < kColumns; ++c) printCell(c, kHeadings[c]);
    p.NewLine();
    p.AdvanceLines(0.5);
    p.SetFont(rowFont);
  };

  // The hash's label, then the hash where it fits.
  p.SetFont(headFont);
  const double hashLeft = left + gap + p.TextWidth(std::string(kHashLabel) + kGap);
  p.SetFont(rowFont);

  // Hex digits differ in width: when one file's hash needs two lines, every file's takes two, so that
  // the hashes line up alike.
  const double hashWidth = std::max(right - hashLeft, gap);
  bool split = false;
  for (const TDataFileRow& r : rows) split = split || p.TextWidth(r.SHA256) > hashWidth + kTolerance;

  bool first = true;
  for (const TDataFileRow& r : rows) {
    const auto cells = Cells(r);
    std::array<std::vector<std::string>, kColumns> wrapped;
    std::size_t lines = 1;
    for (std::size_t c = 0; c < kColumns; ++c) {
      // A hair of tolerance: a text measured as exactly its column's width must not wrap.
      wrapped[c] = p.WrapText(cells[c], std::max(widths[c] - gap, gap) + kTolerance);
      lines = std::max(lines, wrapped[c].size());
    }
    const std::vector<std::string> hash = HashLines(p, r.SHA256, hashWidth, split);
    const int need = static_cast<int>(lines + hash.size());
    // A file's lines stay together; the headings go with the first file and open every new page.
    const int page = p.PageNumber();
    layout.EnsureLines(first ? need + 2 : need);
    if (first || p.PageNumber() != page) printHeadings();
    first = false;
    for (std::size_t k = 0; k < lines; ++k) {
      for (std::size_t c = 0; c < kColumns; ++c)
        if (k < wrapped[c].size()) printCell(c, wrapped[c][k]);
      p.NewLine();
    }
    for (std::size_t k = 0; k < hash.size(); ++k) {
      if (k == 0) {
        p.SetFont(headFont);
        p.PrintLeft(left + gap, kHashLabel);
        p.SetFont(rowFont);
      }
      p.PrintLeft(hashLeft, hash[k]);
      p.NewLine();
    }
    p.AdvanceLines(0.25);
  }
  p.SetFont(kValueFont);
  layout.BlankLine();
}

void PrintRunDetailsSection(TSummaryLayout& layout) {
  const TQVSContext& ctx = layout.Context();
  if (!ctx.Options.SummaryReportRunDetails || layout.Halted()) return;
  layout.PrintHeading("Run Details");
  for (const TRunDetail& d : RunDetails(ctx)) layout.PrintLabelValue(d.Label, d.Value);
  layout.BlankLine();
}

}  // namespace qvs
