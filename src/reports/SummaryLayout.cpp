#include "reports/SummaryLayout.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/Format.h"
#include "core/Processing.h"

namespace qvs {

TSummaryLayout::TSummaryLayout(TReportPage& page, TQVSContext& ctx, bool graphDebug, THaltPoint* haltPoint)
    : P(page), Ctx(ctx), Debug(graphDebug), HaltAt(haltPoint) {}

int TSummaryLayout::LinesLeft() {
  const double room = P.SectionBottom() - P.YPos();
  if (room < 0) return 0;
  return static_cast<int>(std::trunc(room / P.LineHeight())) + 1;
}

void TSummaryLayout::DebugMark(int n, bool newPage) {
  const double baseline = P.YPos() + P.LineHeight();  // one line of the current font below
  P.PushFont();
  P.PushPos();
  P.SetFont(kDebugMarkFont);
  if (newPage) P.TextAt(P.MarginLeft() - 15, baseline, "*");
  P.TextAt(P.MarginLeft() - 10, baseline, Format("p%d", {n}));
  P.PopPos();
  P.PopFont();
}

int TSummaryLayout::PageLines() {
  return static_cast<int>(std::trunc((P.SectionBottom() - P.SectionTop()) / P.LineHeight())) + 1;
}

bool TSummaryLayout::AtSectionTop() const { return P.PageNumber() > 0 && P.YPos() <= P.SectionTop(); }

void TSummaryLayout::EnsureLines(int n) {
  // A new page would give no more room than the empty section already has.
  const bool newPage = !(n < LinesLeft()) && !AtSectionTop();
  if (Debug) DebugMark(n, newPage);
  if (newPage) P.NewPage();
}

void TSummaryLayout::BlankLine() {
  EnsureLines(1);
  if (!AtSectionTop()) P.NewLine();
}

void TSummaryLayout::PrintLine(std::string_view text) {
  EnsureLines(1);
  P.PrintLeft(P.SectionLeft(), text);
  P.NewLine();
}

void TSummaryLayout::PrintHeading(std::string_view text) {
  P.SetFont(kHeadingFont);
  EnsureLines(4);
  PrintLine(text);
  P.SetXPos(P.SectionLeft());
  P.AdvanceLines(0.5);
}

void TSummaryLayout::PrintLabelValue(std::string_view label, std::string_view value) {
  P.SetFont(kLabelFont);
  const double labelLeft = P.MarginLeft();
  const double valueLeft = labelLeft + kLabelColumnWidth;
  const double valueRight = P.PageWidth() - P.MarginRight();
  P.SetFont(kValueFont);
  std::vector<std::string> lines = P.WrapText(value, valueRight - valueLeft);
  if (lines.empty()) lines.emplace_back();
  // The lines of one value stay together on a page unless they are more than a page holds.
  const int n = static_cast<int>(lines.size());
  const bool together = n < PageLines();
  P.SetFont(kLabelFont);
  EnsureLines(together ? n : 1);
  P.PrintLeft(labelLeft, label);
  P.SetFont(kValueFont);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && !together) EnsureLines(1);
    if (!lines[i].empty()) P.PrintLeft(valueLeft, lines[i]);
    P.NewLine();
  }
}

void TSummaryLayout::PrintParagraph(std::string_view text) {
  P.SetFont(kValueFont);
  // Pieces between line breaks; WrapText breaks at them too, but each piece is kept together.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::vector<std::string> lines = P.WrapText(piece, P.SectionRight() - P.SectionLeft());
    if (lines.empty()) lines.emplace_back();
    const int n = static_cast<int>(lines.size());
    // A piece longer than a whole page is printed line by line rather than past the page's bottom.
    const int pageLines = PageLines();
    if (n < pageLines) EnsureLines(n);
    for (const std::string& line : lines) {
      if (n >= pageLines) EnsureLines(1);
      P.PrintLeft(P.SectionLeft(), line);
      P.NewLine();
    }
    if (end == std::string_view::npos) break;
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

bool TSummaryLayout::Halted() {
  if (Stop) return true;
  const int check = Checks++;
  if (HaltAt && HaltAt->Check >= 0) {
    Stop = check >= HaltAt->Check;
    return Stop;
  }
  if (!Ctx.Halted && !PollHalt(Ctx)) return false;
  if (HaltAt) HaltAt->Check = check;
  Stop = true;
  return true;
}

}  // namespace qvs
