/*
 * Implements the device-independent part of TReportPage: PNG header parsing, paper lookup, and the
 * print state and line layout that every implementation shares, with each drawing call forwarded
 * to a Do* primitive. The document starts lazily, because EnsurePage opens page 1 on the first
 * drawing. NewPage and EndDocument run OnPageEnd and OnPageStart around DoEndPage and DoBeginPage
 * with InPageEvent set, so a header or footer cannot start a page itself. The print position and
 * the pen's current point are kept apart, and all measuring goes through the shared TTextMetrics
 * with the current font.
 */
#include "reports/ReportPage.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qvs {

namespace {

// Reads four bytes, most significant first; callers must keep at + 3 inside the string.
std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Length of the UTF-8 sequence that starts with the byte (1 for bytes that do not start one).
std::size_t SequenceLength(unsigned char c) {
  // Lead bytes 0xC2–0xDF give 2, 0xE0–0xEF give 3 and 0xF0–0xF4 give 4; continuation bytes, 0xC0,
  // 0xC1 and 0xF5 upward count as 1, so a bad byte never swallows its neighbours.
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

}  // namespace

TReportPicture PngPictureFromBytes(std::string bytes, const std::string& what) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // A PNG begins with its 8-byte signature and then the IHDR chunk, whose type sits at offset 12
  // and whose width and height are big-endian at 16 and 20; 24 bytes are needed to read them.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    throw EReportError("Not a PNG picture: " + what);
  TReportPicture picture;
  const std::uint32_t w = BigEndian32(bytes, 16), h = BigEndian32(bytes, 20);
  // Zero sides and sides over 100000 pixels are refused, which also keeps both within int.
  if (w == 0 || h == 0 || w > 100000 || h > 100000) throw EReportError("PNG picture of an impossible size: " + what);
  picture.PixelWidth = static_cast<int>(w);
  picture.PixelHeight = static_cast<int>(h);
  picture.Png = std::move(bytes);
  return picture;
}

TReportPicture ReadPngPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EReportError("Unable to read picture file: " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return PngPictureFromBytes(bytes.str(), path);
}

bool PaperSizeByName(std::string_view name, TPaperSize& size) {
  struct TPaper {
    const char* Name;
    double Width, Height;
  };
  static const TPaper kPapers[] = {
      {"A5", 148, 210}, {"A4", 210, 297}, {"A3", 297, 420}, {"Legal", 215.9, 355.6}, {"Letter", 215.9, 279.4}};
  for (const TPaper& p : kPapers)
    if (SameLetters(name, p.Name)) {
      size = {p.Width, p.Height};
      return true;
    }
  return false;
}

TReportPage::TReportPage(TPaperSize size, std::shared_ptr<TTextMetrics> metrics)
    : Size(size), MetricsSource(std::move(metrics)) {
  if (!MetricsSource) throw std::invalid_argument("a report page needs text metrics");
  // The section starts as the whole page, and the margins as zero, until SetMargins is called.
  Section[0] = 0;
  Section[1] = 0;
  Section[2] = Size.Width;
  Section[3] = Size.Height;
}

TReportPage::~TReportPage() = default;

std::int32_t TReportPage::PenWidthOf(double mm) {
  // 0.25 mm gives 0.25 / 25.4 × 1200 ≈ 11.81, rounded to 12 dots; the negated range test also
  // rejects NaN.
  const double dots = std::nearbyint(mm / 25.4 * DotsPerInch());
  if (!(dots >= -2147483648.0 && dots <= 2147483647.0))
    throw EReportError("Pen width out of range: " + std::to_string(mm) + " mm");
  return static_cast<std::int32_t>(dots);
}

void TReportPage::EnsurePage() {
  // Drawing starts the document on demand, so a report need not call BeginDocument; any drawing
  // after EndDocument is a logic error.
  if (Finished) throw std::logic_error("drawing on a report page after the end of its document");
  if (Page == 0) BeginDocument();
}

void TReportPage::BeginDocument() {
  // Page is set before OnPageStart, so drawing inside the header finds a page and does not start
  // the document again; the flag is cleared even when the handler throws.
  if (Page != 0 || Finished) return;
  Page = 1;
  Home();
  DoBeginPage(Page);
  if (OnPageStart && !InPageEvent) {
    InPageEvent = true;
    try {
      OnPageStart(*this);
    } catch (...) {
      InPageEvent = false;
      throw;
    }
    InPageEvent = false;
  }
}

void TReportPage::NewPage() {
  EnsurePage();
  // Starting a page from OnPageStart or OnPageEnd would recurse, so it is refused; the flag covers
  // the whole end-and-begin sequence and is cleared if any step throws.
  if (InPageEvent) throw std::logic_error("a new report page from inside a page header or footer");
  InPageEvent = true;
  try {
    if (OnPageEnd) OnPageEnd(*this);
    DoEndPage(Page);
    ++Page;
    Home();
    DoBeginPage(Page);
    if (OnPageStart) OnPageStart(*this);
  } catch (...) {
    InPageEvent = false;
    throw;
  }
  InPageEvent = false;
  // Reset after OnPageStart, so the body's first PrintTab uses the first column even if the header
  // used tabs.
  NextTab = 0;
}

std::string TReportPage::EndDocument() {
  // A second call draws nothing. An empty document still gets one page, with its header and
  // footer, through EnsurePage.
  if (Finished) return "";
  EnsurePage();
  InPageEvent = true;
  try {
    if (OnPageEnd) OnPageEnd(*this);
  } catch (...) {
    InPageEvent = false;
    throw;
  }
  InPageEvent = false;
  DoEndPage(Page);
  Finished = true;
  return DoEndDocument();
}

// For A4 and margins 25, 15, 15, 10, the section becomes 25, 15, 195, 287; the print position does
// not move.
void TReportPage::SetMargins(double left, double top, double right, double bottom) {
  Margin[0] = left;
  Margin[1] = top;
  Margin[2] = right;
  Margin[3] = bottom;
  SetSection(left, top, Size.Width - right, Size.Height - bottom);
}

void TReportPage::SetSection(double left, double top, double right, double bottom) {
  Section[0] = left;
  Section[1] = top;
  Section[2] = right;
  Section[3] = bottom;
}

void TReportPage::GotoXY(double x, double y) {
  X = x;
  Y = y;
}

void TReportPage::Home() {
  X = Section[0];
  Y = Section[1];
  NextTab = 0;
}

void TReportPage::NewLine() {
  Y += LineHeight();
  X = Section[0];
  NextTab = 0;
}

void TReportPage::AdvanceLines(double lines) { Y += lines * LineHeight(); }

double TReportPage::Baseline() {
  // The page must exist first, since starting it calls Home and moves Y.
  EnsurePage();  // the first page places the print position
  return Y + Ascent();
}

void TReportPage::SetFont(const TFontSpec& font) { CurrentFont = font; }

void TReportPage::SetFont(std::string_view name, double points, TColour colour, bool bold) {
  SetFont(TFontSpec{std::string(name), points, colour, bold});
}

double TReportPage::FontSize() { return MetricsSource->ActualSize(CurrentFont); }
double TReportPage::TextWidth(std::string_view text) { return MetricsSource->TextWidth(CurrentFont, text); }
double TReportPage::LineHeight() { return MetricsSource->LineHeight(CurrentFont); }
double TReportPage::Ascent() { return MetricsSource->Ascent(CurrentFont); }

void TReportPage::TextAt(double x, double baseline, std::string_view text, TTextAlign align) {
  EnsurePage();
  DoText(x, baseline, text, false, align, TextWidth(text));
}

void TReportPage::TextRotatedAt(double x, double y, std::string_view text, TTextAlign align) {
  EnsurePage();
  DoText(x, y, text, true, align, TextWidth(text));
}

void TReportPage::Print(std::string_view text) {
  EnsurePage();
  const double width = TextWidth(text);
  EnsurePage();
  DoText(X, Baseline(), text, false, TTextAlign::Left, width);
  X += width;
}

void TReportPage::PrintLn(std::string_view text) {
  Print(text);
  NewLine();
}

void TReportPage::ClearTabs() {
  TabStops.clear();
  NextTab = 0;
}

void TReportPage::AddTab(double left, double width, TTextAlign align) { TabStops.push_back({left, width, align}); }

void TReportPage::AddNextTab(double width, TTextAlign align) {
  // Columns follow each other: with the section's left edge at 25, widths 30 and 40 give columns
  // starting at 25 and 55.
  const double left = TabStops.empty() ? Section[0] : TabStops.back().Left + TabStops.back().Width;
  AddTab(left, width, align);
}

void TReportPage::PrintTab(std::string_view text) {
  EnsurePage();
  if (NextTab >= static_cast<int>(TabStops.size())) {
    Print(text);
    return;
  }
  const TTabStop& tab = TabStops[static_cast<std::size_t>(NextTab++)];
  switch (tab.Align) {
    case TTextAlign::Left:
      PrintLeft(tab.Left, text);
      break;
    case TTextAlign::Centre:
      PrintCentre(tab.Left + tab.Width / 2, text);
      break;
    case TTextAlign::Right:
      PrintRight(tab.Left + tab.Width, text);
      break;
  }
  // X moves to the column's right edge whatever the alignment, so a following Print continues
  // after the column.
  X = tab.Left + tab.Width;
}

// Leading and trailing blanks of a piece are dropped, and blanks between words on one line are
// kept as written. Text ending in a line break ends with an empty line, and empty text gives one
// empty line.
std::vector<std::string> TReportPage::WrapText(std::string_view text, double width) {
  std::vector<std::string> lines;
  // One piece between line breaks at a time.
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string line;
    std::size_t i = 0;
    while (i < piece.size()) {
      // The blanks before the next word, then the word.
      std::size_t wordStart = piece.find_first_not_of(' ', i);
      if (wordStart == std::string_view::npos) break;
      std::size_t wordEnd = piece.find(' ', wordStart);
      if (wordEnd == std::string_view::npos) wordEnd = piece.size();
      const std::string_view blanks = piece.substr(i, wordStart - i);
      const std::string_view word = piece.substr(wordStart, wordEnd - wordStart);
      std::string candidate = line.empty() ? std::string(word) : line + std::string(blanks) + std::string(word);
      // The word joins the line when the joined text fits; otherwise the line so far is emitted
      // and the word starts a new one.
      if (TextWidth(candidate) <= width || (line.empty() && TextWidth(word) <= width)) {
        line = std::move(candidate);
      } else {
        if (!line.empty()) {
          lines.push_back(line);
          line.clear();
        }
        if (TextWidth(word) <= width) {
          line = std::string(word);
        } else {
          // A word wider than the line: as many characters as fit (at least one) per line.
          std::size_t k = 0;
          // Each fragment takes whole UTF-8 sequences and always at least one. If "abc" fits but
          // "abcd" does not, "abcdefgh" yields "abc" and "def" as lines and leaves "gh" in line
          // for the next word to join.
          while (k < word.size()) {
            std::size_t take = 0, next = k;
            while (next < word.size()) {
              const std::size_t len =
                  std::min(SequenceLength(static_cast<unsigned char>(word[next])), word.size() - next);
              if (take > 0 && TextWidth(word.substr(k, next + len - k)) > width) break;
              next += len;
              take = next - k;
            }
            line = std::string(word.substr(k, take));
            k += take;
            if (k < word.size()) {
              lines.push_back(line);
              line.clear();
            }
          }
        }
      }
      i = wordEnd;
    }
    lines.push_back(line);  // an empty piece is an empty line
    if (end == std::string_view::npos) break;
    // CR LF counts as one break, so "a\r\nb" gives two lines while "a\n\nb" gives three with an
    // empty middle one.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

void TReportPage::SetPen(const TPenSpec& pen) { CurrentPen = pen; }
void TReportPage::SetBrush(const TBrushSpec& brush) { CurrentBrush = brush; }

void TReportPage::MoveTo(double x, double y) {
  // The pen's current point is kept apart from the print position, so text and lines do not move
  // each other.
  EnsurePage();
  CurrentX = x;
  CurrentY = y;
  DoMoveTo(x, y);
}

void TReportPage::LineTo(double x, double y) {
  EnsurePage();
  DoLineTo(CurrentX, CurrentY, x, y);
  CurrentX = x;
  CurrentY = y;
}

void TReportPage::Ellipse(double left, double top, double right, double bottom) {
  EnsurePage();
  DoEllipse(left, top, right, bottom);
}

void TReportPage::FillRect(double left, double top, double right, double bottom) {
  EnsurePage();
  DoFillRect(left, top, right, bottom);
}

void TReportPage::FrameRect(double left, double top, double right, double bottom) {
  EnsurePage();
  DoFrameRect(left, top, right, bottom);
}

void TReportPage::Picture(double left, double top, double right, double bottom, const TReportPicture& picture) {
  EnsurePage();
  DoPicture(left, top, right, bottom, picture);
}

void TReportPage::PushFont() { FontStack.push_back(CurrentFont); }

void TReportPage::PopFont() {
  if (FontStack.empty()) throw std::logic_error("report page: PopFont without PushFont");
  CurrentFont = FontStack.back();
  FontStack.pop_back();
}

// Only X and Y are saved; the tab index and the font are not.
void TReportPage::PushPos() { PosStack.emplace_back(X, Y); }

void TReportPage::PopPos() {
  if (PosStack.empty()) throw std::logic_error("report page: PopPos without PushPos");
  X = PosStack.back().first;
  Y = PosStack.back().second;
  PosStack.pop_back();
}

}  // namespace qvs
