#pragma once
// The placement rules of the summary report body: how its lines, headings, label/value lines and
// paragraphs find their place on the report page, when a new page starts, and the halt check
// between sections. The body, its tables and its graphs all place their lines through one layout.

#include <string_view>

#include "core/QVSContext.h"
#include "reports/ReportPage.h"

namespace qvs {

// Fonts of the body (all "Tahoma").
inline constexpr const char* kSummaryFont = "Tahoma";
inline const TFontSpec kHeadingFont{"Tahoma", 10, 0x808080, true};
inline const TFontSpec kVersionFont{"Tahoma", 8, 0x808080, false};
inline const TFontSpec kLabelFont{"Tahoma", 9, 0x000000, true};
inline const TFontSpec kValueFont{"Tahoma", 9, 0x000000, false};
inline const TFontSpec kDebugMarkFont{"Tahoma", 8, 0x808080, false};

// Width of the label column of a label/value line, mm from the page's left margin.
inline constexpr double kLabelColumnWidth = 75;

// Where a halted report body stopped: the number of the halt check that found the run halted. A
// report is laid out twice (once to count its pages, once into the file); given the same halt
// point, the second layout stops at the same check as the first even when the halt came during the
// first, so the page count stays true.
struct THaltPoint {
  int Check = -1;  // -1: not halted
};

class TSummaryLayout {
 public:
  // graphDebug prints the debug marks of EnsureLines. haltPoint (may be null) is shared by the
  // layouts of one report.
  TSummaryLayout(TReportPage& page, TQVSContext& ctx, bool graphDebug, THaltPoint* haltPoint = nullptr);

  TReportPage& Page() { return P; }
  TQVSContext& Context() { return Ctx; }
  bool GraphDebug() const { return Debug; }

  // The lines left in the section in the current font: trunc((bottom - y) / line height) + 1, or 0
  // when the print position is below the section's bottom.
  int LinesLeft();
  // A new page unless n < LinesLeft(). A page whose section is still empty is never left blank:
  // lines that do not fit a whole page start where they are.
  void EnsureLines(int n);
  // EnsureLines(1), then an empty line unless the print position is on the page's first line.
  void BlankLine();
  // EnsureLines(1) and the text on a line of its own at the section's left edge.
  void PrintLine(std::string_view text);
  // Heading font, EnsureLines(4), the text on its line, then half a line of space.
  void PrintHeading(std::string_view text);
  // A label (bold) in a 75 mm column from the left margin and its value in the rest of the line. A
  // value too long for its column wraps onto further lines of the value column, kept on one page.
  void PrintLabelValue(std::string_view label, std::string_view value);
  // Paragraph font; each piece between line breaks is word-wrapped between the section's edges,
  // kept together on a page when it fits one, and printed. A piece longer than a page is printed
  // line by line across pages. A line break at the very end adds no empty line.
  void PrintParagraph(std::string_view text);

  // The halt check between sections: honours a pending halt request; true when the run is halted
  // and the body must stop. Once halted, always true.
  bool Halted();
  // True once a halt check of this layout has found the run halted.
  bool Stopped() const { return Stop; }

 private:
  void DebugMark(int n, bool newPage);
  bool AtSectionTop() const;
  // LinesLeft() on an empty section in the current font.
  int PageLines();

  TReportPage& P;
  TQVSContext& Ctx;
  bool Debug;
  THaltPoint* HaltAt;
  int Checks = 0;
  bool Stop = false;
};

}  // namespace qvs
