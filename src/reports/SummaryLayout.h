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

class TSummaryLayout {
 public:
  // graphDebug prints the debug marks of EnsureLines.
  TSummaryLayout(TReportPage& page, TQVSContext& ctx, bool graphDebug);

  TReportPage& Page() { return P; }
  TQVSContext& Context() { return Ctx; }
  bool GraphDebug() const { return Debug; }

  // The lines left in the section in the current font: trunc((bottom - y) / line height) + 1, or 0
  // when the print position is below the section's bottom.
  int LinesLeft();
  // A new page unless n < LinesLeft().
  void EnsureLines(int n);
  // EnsureLines(1), then an empty line unless the print position is on the page's first line.
  void BlankLine();
  // EnsureLines(1) and the text on a line of its own at the section's left edge.
  void PrintLine(std::string_view text);
  // Heading font, EnsureLines(4), the text on its line, then half a line of space.
  void PrintHeading(std::string_view text);
  // A label (bold) in a 75 mm column from the left margin and its value in the rest of the line. A
  // value too long for its column wraps onto further lines of the value column.
  void PrintLabelValue(std::string_view label, std::string_view value);
  // Paragraph font; each piece between line breaks is word-wrapped between the section's edges,
  // kept together on a page when it fits one, and printed.
  void PrintParagraph(std::string_view text);

  // Honours a pending halt request; true when the run is halted and the body must stop. Once
  // halted, always true, so a first layout and the final output end at the same place.
  bool Halted();

 private:
  void DebugMark(int n, bool newPage);

  TReportPage& P;
  TQVSContext& Ctx;
  bool Debug;
};

}  // namespace qvs
