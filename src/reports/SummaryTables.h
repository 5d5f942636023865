#pragma once
// The results tables and the calibration status table of the summary report, laid out on the page
// from the one results-table model (ResultsTables.h): columns as consecutive tab stops, widths
// measured in the table font, one line per row.

#include <vector>

#include "reports/ResultsTables.h"
#include "reports/SummaryLayout.h"

namespace qvs {

// The table font size and how it was found: the font asked for at 8 pt and the size the page uses
// for it, then the size that makes the temperature table as wide as the section (kept between 5
// and 11 pt) and the size the page uses for that.
struct TTableFontChoice {
  double RequestedDefault = 8;
  double ActualDefault = 8;
  double RequestedNew = 8;
  double ActualNew = 8;
};

// The font of the table rows at a size.
TFontSpec TableFont(double points);
// The font of the column heading rows at a size.
TFontSpec TableHeadingFont(double points);

// Sets the page's tab stops for the columns, measured in the page's current font: each column as
// wide as the wider of its heading and its width sample, each followed by two blanks; a column
// without a width sample fills the rest of the line between the margins.
void SetTableColumns(TReportPage& page, const std::vector<TResultsColumn>& columns);

// Chooses the table font size from the temperature table's columns; leaves the table font selected.
TTableFontChoice ChooseTableFontSize(TSummaryLayout& layout);

// The results table of a quantity: heading, column headings, logger rows, a blank line, summary rows
// and a blank line (only the blank line when no logger holds the quantity).
void PrintResultsTable(TSummaryLayout& layout, bool temperature, const TAverageErrors& errors, double fontSize);

// The calibration status of every enabled logger, when the project asks for it; now is the report's
// local date-time. A status too long for its column goes on in the column on further lines.
void PrintCalibrationTable(TSummaryLayout& layout, TDateTime now, double fontSize);

}  // namespace qvs
