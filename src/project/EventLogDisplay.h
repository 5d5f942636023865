#pragma once
// What the log views of the main window show, without a window: an event grid of the newest lines
// at the top with a scroll bar beside it, and a detail grid of the selected line's parts. The
// desktop program draws the cells and passes keys, wheel turns and clicks here; qvs-cli prints the
// same rows.
//
// The view keeps a top line number; grid row r (from 1) shows line top - r + 1, so the newest line
// stands at the top when top is the log's line count.

#include <string>
#include <string_view>
#include <vector>

#include "core/FormatSettings.h"
#include "project/EventLog.h"

namespace qvs {

// The icon of a line's kind character.
enum class TEventKindIcon { None, Alert, Error, Information, Warning, OK };
TEventKindIcon EventKindIcon(char kind);

// The cells of one event grid row.
struct TEventRowCells {
  int Line = 0;  // 0 for a blank row
  std::string Date, Time, Event;
  TEventKindIcon Icon = TEventKindIcon::None;
};

class TEventLogFileDisplay {
 public:
  static constexpr const char* kNoEvents = "No events logged.";

  // Attaches itself as the log's change hook (follow) and shows the newest line. The name is
  // "EventLog" + a random number below 1000000.
  TEventLogFileDisplay(TEventLogFile& log, TFormatSettings formatSettings = TFormatSettings::Invariant());
  ~TEventLogFileDisplay();
  TEventLogFileDisplay(const TEventLogFileDisplay&) = delete;
  TEventLogFileDisplay& operator=(const TEventLogFileDisplay&) = delete;

  // The number of grid rows that fit a height (height / row height + 2, the header row included).
  static int GridRowCount(int height, int rowHeight);
  // The width left to the "Event" column.
  static int EventColumnWidth(int gridWidth, int dateWidth, int timeWidth, int iconWidth);

  // The data rows the grid shows (without its header row); at least 1.
  void SetVisibleRows(int rows);
  int VisibleRows() const { return Rows; }

  // The top line becomes the newest line.
  void ShowNewest();
  // The log's change hook: keeps the newest line in view when it was in view.
  void Follow();
  int TopLine() const { return Top; }
  void SetTopLine(int line);
  // The line grid row r (from 1) shows, or 0 when the row shows none.
  int LineOfRow(int row) const;
  // The cells of a row; an empty log shows "No events logged." in the first row's "Event" cell.
  TEventRowCells Row(int row);
  // The "Event" cell of a line: its text up to the first ";" followed by " ..." when it has detail
  // parts, else its whole text from character 17.
  static std::string EventText(std::string_view line);

  // The scroll bar: minimum 1, maximum the larger of the line count and 2, page the visible rows.
  int ScrollMaximum() const;
  int ScrollPosition() const;
  std::string ScrollHint() const { return std::to_string(ScrollPosition()); }
  void SetScrollPosition(int position);

  // Keys on the event grid (ignored while Shift is held), the wheel and the mouse.
  void PageUp(bool shift = false);
  void PageDown(bool shift = false);
  void KeyUp(bool shift = false);
  void KeyDown(bool shift = false);
  void WheelUp();
  void WheelDown();
  void ClickRow(int row);
  int SelectedRow() const { return Selected; }
  // The selected line's number (top - selected row + 1).
  int SelectedLine() const { return Top - Selected + 1; }

  // The detail grid of the selected line: rows of cells, each cell text after a blank. The first row
  // is "Event Line " + the number ("---" outside the log), the second the date and time, then one row
  // per ";" part split at ",". At least 2 rows; "Exception" in the first cell when the line fails.
  std::vector<std::vector<std::string>> DetailRows();
  static constexpr int kDetailColumns = 24;
  // The "Copy" item of the detail grid is enabled only for a cell below the header.
  static bool CanCopyDetailCell(int row) { return row >= 1; }

  // The height of the detail panel (the settings' splitter positions).
  int DetailHeight = 100;
  std::string DateFormat = "dd/mm/yy";
  std::string TimeFormat = "hh:nn:ss";
  const std::string& Name() const { return ComponentName; }

 private:
  std::string CachedLine(int line);

  TEventLogFile& Log;
  TFormatSettings Settings;
  std::string ComponentName;
  int Top = 0;
  int Rows = 1;
  int Selected = 1;
  int LastLineNumber = 0;
  std::string LastLineText;
};

}  // namespace qvs
