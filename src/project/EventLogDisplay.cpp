/*
 * Turns the log's lines into the cells of the event grid and the detail grid, and moves the view
 * in answer to keys, wheel turns, clicks and the scroll bar. The view holds Top, the line shown in
 * grid row 1, and Selected, a grid row; the selected line is derived from both, so moving Top
 * moves the selected line with it. The constructor hooks Follow into the log's OnChange so added
 * lines can advance Top, and the destructor unhooks it. CachedLine remembers the last line read so
 * that drawing one row reads the log once.
 */
#include "project/EventLogDisplay.h"

#include <algorithm>
#include <random>

#include "core/FormatDateTime.h"

namespace qvs {
namespace {

// Splits at every separator and keeps empty parts, so "a;;b" gives "a", "", "b" and empty text
// gives one empty part; DetailRows relies on there always being a first part.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

TEventKindIcon EventKindIcon(char kind) {
  switch (kind) {
    case '!': return TEventKindIcon::Alert;
    case 'E': return TEventKindIcon::Error;
    case 'I': return TEventKindIcon::Information;
    case 'W': return TEventKindIcon::Warning;
    case 'v': return TEventKindIcon::OK;
    // Any other kind character, '\0' from a short line included, has no icon.
    default: return TEventKindIcon::None;
  }
}

TEventLogFileDisplay::TEventLogFileDisplay(TEventLogFile& log, TFormatSettings formatSettings)
    : Log(log), Settings(std::move(formatSettings)) {
  std::random_device seed;
  // The number is drawn from 0 to 999999, both ends included.
  ComponentName = "EventLog" + std::to_string(std::uniform_int_distribution<int>(0, 999999)(seed));
  // The log holds one OnChange hook; the destructor clears it so the log never calls a destroyed
  // view.
  Log.OnChange = [this] { Follow(); };
  ShowNewest();
}

TEventLogFileDisplay::~TEventLogFileDisplay() { Log.OnChange = nullptr; }

int TEventLogFileDisplay::GridRowCount(int height, int rowHeight) {
  // For example a height of 200 and a row height of 20 give 12 rows; a row height of zero or less
  // gives 2.
  return (rowHeight > 0 ? height / rowHeight : 0) + 2;
}

int TEventLogFileDisplay::EventColumnWidth(int gridWidth, int dateWidth, int timeWidth, int iconWidth) {
  return gridWidth - dateWidth - timeWidth - iconWidth - 4;
}

void TEventLogFileDisplay::SetVisibleRows(int rows) {
  // Shrinking the rows pulls the selection in, e.g. Selected 8 becomes 5 when 5 rows remain.
  Rows = std::max(rows, 1);
  Selected = std::clamp(Selected, 1, Rows);
}

void TEventLogFileDisplay::ShowNewest() { Top = Log.LineCount(); }

void TEventLogFileDisplay::Follow() {
  // An empty log leaves Top at 0; its first line makes Top 1, which is that newest line.
  Top = std::max(Top, 1);
  // When the newest line was in row 1 before this line arrived (Top was the old count), Top moves
  // up one so the new line takes row 1, e.g. 50 lines with Top 50 become 51 lines with Top 51; a
  // view scrolled back stays where it is.
  if (Top == Log.LineCount() - 1) ++Top;
  // Forgets the remembered line so the next row read goes to the log.
  LastLineNumber = 0;
}

void TEventLogFileDisplay::SetTopLine(int line) { Top = std::clamp(line, 1, std::max(Log.LineCount(), 1)); }

int TEventLogFileDisplay::LineOfRow(int row) const {
  if (row < 1 || row > Rows) return 0;
  const int line = Top - row + 1;
  return line >= 1 && line <= Log.LineCount() ? line : 0;
}

std::string TEventLogFileDisplay::CachedLine(int line) {
  // Drawing a row reads its line once for its four cells.
  if (line != LastLineNumber) {
    LastLineText = Log.GetLine(line);
    LastLineNumber = line;
  }
  return LastLineText;
}

std::string TEventLogFileDisplay::EventText(std::string_view line) {
  // A ";" in the text part (from the 17th character) marks detail parts; only the part before it
  // is shown.
  if (line.size() > 16 && line.find(';', 16) != std::string_view::npos) return TEventLogFile::LineText(line) + " ...";
  return line.size() > 16 ? std::string(line.substr(16)) : std::string();
}

TEventRowCells TEventLogFileDisplay::Row(int row) {
  TEventRowCells cells;
  // An empty log has no line to number, so only row 1 carries the message.
  if (Log.LineCount() == 0) {
    if (row == 1) cells.Event = kNoEvents;
    return cells;
  }
  cells.Line = LineOfRow(row);
  if (cells.Line == 0) return cells;
  const std::string line = CachedLine(cells.Line);
  const TDateTime time = TEventLogFile::LineTime(line);
  cells.Date = FormatDateTime(DateFormat, time, Settings);
  cells.Time = FormatDateTime(TimeFormat, time, Settings);
  cells.Icon = EventKindIcon(TEventLogFile::LineKind(line));
  cells.Event = EventText(line);
  return cells;
}

int TEventLogFileDisplay::ScrollMaximum() const { return std::max(Log.LineCount(), 2); }

// The newest line at the top is position 1, e.g. 100 lines with Top 100 give 1 and Top 1 gives
// 100.
int TEventLogFileDisplay::ScrollPosition() const { return Log.LineCount() - Top + 1; }

void TEventLogFileDisplay::SetScrollPosition(int position) {
  position = std::clamp(position, 1, ScrollMaximum());
  // The inverse of ScrollPosition; Top never falls below 1, even for an empty log.
  Top = std::max(Log.LineCount() - position + 1, 1);
}

void TEventLogFileDisplay::PageUp(bool shift) {
  if (shift) return;
  // Paging up shows newer lines (a larger Top), stopping at the newest.
  if (Top < Log.LineCount()) Top = std::min(Top + Rows, Log.LineCount());
}

void TEventLogFileDisplay::PageDown(bool shift) {
  if (shift) return;
  // Paging down shows older lines, e.g. Top 5 with 10 rows becomes 1.
  if (Top >= 2) Top = Top - Rows > 0 ? Top - Rows : 1;
}

void TEventLogFileDisplay::KeyUp(bool shift) {
  // The arrow keys move only the selection inside the visible rows; they never scroll.
  if (!shift && Selected > 1) --Selected;
}

void TEventLogFileDisplay::KeyDown(bool shift) {
  if (!shift && Selected < Rows) ++Selected;
}

void TEventLogFileDisplay::WheelUp() {
  // The selection moves first; only in row 1 does the wheel scroll toward newer lines.
  if (Selected > 1)
    --Selected;
  else
    Top = std::min(Top + 1, Log.LineCount());
}

void TEventLogFileDisplay::WheelDown() {
  // Only on the last row does the wheel scroll toward older lines.
  if (Selected < Rows)
    ++Selected;
  else if (Top > 1)
    --Top;
}

void TEventLogFileDisplay::ClickRow(int row) {
  if (row >= 1 && row <= Rows) Selected = row;
}

std::vector<std::vector<std::string>> TEventLogFileDisplay::DetailRows() {
  std::vector<std::vector<std::string>> rows;
  try {
    const int number = SelectedLine();
    const bool inLog = number >= 1 && number <= Log.LineCount();
    const std::string line = inLog ? CachedLine(number) : std::string();
    std::vector<std::string> parts = Split(line, ';');
    // The first part, time stamp, kind and text up to the first ";", is replaced by the line
    // number row.
    parts[0] = "Event Line " + (inLog ? std::to_string(number) : std::string("---"));
    // A selection outside the log has an empty line, whose time reads as 0, so its date row shows
    // day 0.
    const TDateTime time = TEventLogFile::LineTime(line);
    parts.insert(parts.begin() + 1, "Date," + FormatDateTime("ddd d mmm yyyy", time, Settings) + "," +
                                        FormatDateTime("hh:nn:ss", time, Settings));
    for (const auto& part : parts) {
      std::vector<std::string> cells;
      for (auto& cell : Split(part, ','))
        if (static_cast<int>(cells.size()) < kDetailColumns) cells.push_back(" " + cell);
      rows.push_back(std::move(cells));
    }
  } catch (...) {
    // Any failure leaves two rows, "Exception" and an empty one, so the grid still holds its
    // minimum.
    rows.assign(2, {});
    rows[0] = {"Exception"};
  }
  return rows;
}

}  // namespace qvs
