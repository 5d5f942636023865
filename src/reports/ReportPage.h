#pragma once
// The report page: what reports, tables and graphs draw on. Positions are millimetres from the
// page's top-left corner, y growing downwards; font sizes are points. The page keeps the print state
// (fonts, pens, brush, print position, section, tab stops, pushed fonts and positions) and the line
// layout, so every implementation lays a report out identically; an implementation only draws the
// primitive operations (text at a baseline, lines, ellipses, rectangles, pictures, pages).
//
// Implementations: TCairoPage (PDF files and PNG page images) and TRecordingPage (keeps every
// operation with its coordinates, for tests). Both measure text with the same font metrics.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvs {

// 24-bit colour written $BBGGRR: red in the low byte, blue in the high byte.
using TColour = std::uint32_t;

constexpr TColour RGBColour(unsigned r, unsigned g, unsigned b) {
  return (b & 0xFFu) << 16 | (g & 0xFFu) << 8 | (r & 0xFFu);
}
constexpr unsigned RedOf(TColour c) { return c & 0xFFu; }
constexpr unsigned GreenOf(TColour c) { return (c >> 8) & 0xFFu; }
constexpr unsigned BlueOf(TColour c) { return (c >> 16) & 0xFFu; }

// A drawing that cannot be made (a pen width or a count outside the 32-bit range): ends the report.
class EReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TPenStyle { Solid, Dash, Dot, DashDot, DashDotDot };
enum class TTextAlign { Left, Centre, Right };

struct TFontSpec {
  std::string Name = "Tahoma";
  double Size = 10;  // points
  TColour Colour = 0;
  bool Bold = false;
  bool operator==(const TFontSpec&) const = default;
};

// Width in device units of the output (see TReportPage::DotsPerInch); 0 is the thinnest line the
// output can draw.
struct TPenSpec {
  TColour Colour = 0;
  TPenStyle Style = TPenStyle::Solid;
  std::int32_t Width = 1;
  bool operator==(const TPenSpec&) const = default;
};

// A solid brush of a colour, or none (shapes are then only outlined).
struct TBrushSpec {
  TColour Colour = 0xFFFFFF;
  bool Solid = false;
  bool operator==(const TBrushSpec&) const = default;
};

// A column of a table row: its left edge (mm from the page's left edge), width, and the alignment
// of its text inside it.
struct TTabStop {
  double Left = 0;
  double Width = 0;
  TTextAlign Align = TTextAlign::Left;
};

// An image for a report page: the bytes of a PNG file and its size in pixels.
struct TReportPicture {
  std::string Png;
  int PixelWidth = 0;
  int PixelHeight = 0;
};
// Reads a PNG file's bytes and size; throws EReportError naming the file when it is not a PNG.
TReportPicture ReadPngPicture(const std::string& path);
// The same from bytes in memory; `what` names them in the error.
TReportPicture PngPictureFromBytes(std::string bytes, const std::string& what);

// Paper sizes in millimetres, portrait.
struct TPaperSize {
  double Width = 210;
  double Height = 297;
};
// "A5", "A4", "A3", "Legal", "Letter" (letter case ignored); false for any other name.
bool PaperSizeByName(std::string_view name, TPaperSize& size);

// Measures text in a font. The real metrics come from the fonts of the machine (TReportFonts); tests
// may use simple metrics of their own.
class TTextMetrics {
 public:
  virtual ~TTextMetrics() = default;
  // The size the output really uses for a requested size, points.
  virtual double ActualSize(const TFontSpec& font) = 0;
  // Advance width of the text, mm.
  virtual double TextWidth(const TFontSpec& font, std::string_view text) = 0;
  // Distance between the baselines of two lines, mm.
  virtual double LineHeight(const TFontSpec& font) = 0;
  // Height above the baseline, mm (a line's top to its baseline).
  virtual double Ascent(const TFontSpec& font) = 0;
};

class TReportPage {
 public:
  // Called at the start of every page (after the page exists) and at its end (before the next
  // page or the end of the document): the page header and footer of a report.
  using TPageEvent = std::function<void(TReportPage&)>;

  TReportPage(TPaperSize size, std::shared_ptr<TTextMetrics> metrics);
  virtual ~TReportPage();
  TReportPage(const TReportPage&) = delete;
  TReportPage& operator=(const TReportPage&) = delete;

  // --- document and pages ---
  TPageEvent OnPageStart;
  TPageEvent OnPageEnd;
  // Starts the first page (any drawing starts it too); calls OnPageStart.
  void BeginDocument();
  // Ends the current page (OnPageEnd) and starts the next one (OnPageStart). The print position
  // goes to the section's top-left corner; fonts, pens and brush are kept.
  void NewPage();
  // Ends the last page (OnPageEnd) and completes the output. Returns "" or why the output could not
  // be completed. Nothing may be drawn afterwards.
  std::string EndDocument();
  // The current page, 1-based (0 before the first page).
  int PageNumber() const { return Page; }
  bool Ended() const { return Finished; }

  // --- geometry ---
  double PageWidth() const { return Size.Width; }
  double PageHeight() const { return Size.Height; }
  // Margins, mm from the page's edges. Setting them also makes the section the area inside them.
  void SetMargins(double left, double top, double right, double bottom);
  double MarginLeft() const { return Margin[0]; }
  double MarginTop() const { return Margin[1]; }
  double MarginRight() const { return Margin[2]; }
  double MarginBottom() const { return Margin[3]; }
  // The section: the area the body prints into, mm from the page's top-left corner.
  void SetSection(double left, double top, double right, double bottom);
  double SectionLeft() const { return Section[0]; }
  double SectionTop() const { return Section[1]; }
  double SectionRight() const { return Section[2]; }
  double SectionBottom() const { return Section[3]; }
  // Device units per inch of pen widths.
  static constexpr double DotsPerInch() { return 1200; }
  // nearest(mm / 25.4 × DotsPerInch), halves to even; EReportError outside the 32-bit range.
  static std::int32_t PenWidthOf(double mm);

  // --- print position: XPos from the left edge, YPos the top of the current line ---
  double XPos() const { return X; }
  double YPos() const { return Y; }
  void GotoXY(double x, double y);
  void SetXPos(double x) { X = x; }
  void SetYPos(double y) { Y = y; }
  // The section's top-left corner.
  void Home();
  // Down one line of the current font; XPos to the section's left edge; the next tab is the first.
  void NewLine();
  // Down by a number of lines of the current font (may be a fraction), XPos kept.
  void AdvanceLines(double lines);
  // The baseline of the current line.
  double Baseline();

  // --- fonts ---
  // Selecting a font keeps the print position.
  void SetFont(const TFontSpec& font);
  void SetFont(std::string_view name, double points, TColour colour = 0, bool bold = false);
  const TFontSpec& Font() const { return CurrentFont; }
  // The size the output uses for the current font, points.
  double FontSize();
  double TextWidth(std::string_view text);
  double LineHeight();
  double Ascent();
  TTextMetrics& Metrics() { return *MetricsSource; }

  // --- text ---
  // A text with its baseline at y; x is its left edge, centre or right edge by the alignment.
  void TextAt(double x, double baseline, std::string_view text, TTextAlign align = TTextAlign::Left);
  // A text rotated by 90 degrees, reading from the bottom upwards, its baseline on the vertical line
  // at x (the glyphs stand to the left of it); y is the text's lower end, middle or upper end by the
  // alignment (Left: starts at y going up).
  void TextRotatedAt(double x, double y, std::string_view text, TTextAlign align = TTextAlign::Left);
  // On the current line: at XPos (which moves past the text), or aligned at x.
  void Print(std::string_view text);
  void PrintLeft(double x, std::string_view text) { TextAt(x, Baseline(), text, TTextAlign::Left); }
  void PrintCentre(double x, std::string_view text) { TextAt(x, Baseline(), text, TTextAlign::Centre); }
  void PrintRight(double x, std::string_view text) { TextAt(x, Baseline(), text, TTextAlign::Right); }
  // Print then NewLine.
  void PrintLn(std::string_view text);

  // --- tab stops: table rows ---
  void ClearTabs();
  void AddTab(double left, double width, TTextAlign align);
  // Adds a column right after the last one (the first at the section's left edge).
  void AddNextTab(double width, TTextAlign align);
  const std::vector<TTabStop>& Tabs() const { return TabStops; }
  // The text in the next column of the current line, aligned in it; the column after is next.
  // Past the last column the text is printed at XPos.
  void PrintTab(std::string_view text);
  int NextTabIndex() const { return NextTab; }

  // --- word wrapping ---
  // The text broken into lines no wider than width in the current font: at blanks, and inside a
  // word only when the word alone is wider. Line breaks (CR LF, LF, CR) always break.
  std::vector<std::string> WrapText(std::string_view text, double width);

  // --- pens, brushes, shapes ---
  void SetPen(const TPenSpec& pen);
  void SetPen(TColour colour, TPenStyle style, std::int32_t width) { SetPen(TPenSpec{colour, style, width}); }
  const TPenSpec& Pen() const { return CurrentPen; }
  void SetBrush(const TBrushSpec& brush);
  void SetBrush(TColour colour) { SetBrush(TBrushSpec{colour, true}); }
  void ClearBrush() { SetBrush(TBrushSpec{CurrentBrush.Colour, false}); }
  const TBrushSpec& Brush() const { return CurrentBrush; }
  void MoveTo(double x, double y);
  // A line with the pen from the current point; the end becomes the current point.
  void LineTo(double x, double y);
  // An ellipse in a bounding box: filled with the brush when solid, outlined with the pen.
  void Ellipse(double left, double top, double right, double bottom);
  void FillRect(double left, double top, double right, double bottom);   // brush colour, no outline
  void FrameRect(double left, double top, double right, double bottom);  // pen, no fill
  void Picture(double left, double top, double right, double bottom, const TReportPicture& picture);

  // --- saved state ---
  void PushFont();
  void PopFont();
  void PushPos();
  void PopPos();

 protected:
  // The primitives an implementation draws. Coordinates are mm from the page's top-left corner.
  virtual void DoBeginPage(int page) = 0;
  virtual void DoEndPage(int page) = 0;
  virtual std::string DoEndDocument() = 0;
  // Text anchored at (x, y) on its baseline as TextAt or TextRotatedAt describe, in the current font;
  // width is its advance width.
  virtual void DoText(double x, double y, std::string_view text, bool rotated, TTextAlign align, double width) = 0;
  virtual void DoMoveTo(double x, double y) = 0;
  virtual void DoLineTo(double x0, double y0, double x1, double y1) = 0;
  virtual void DoEllipse(double left, double top, double right, double bottom) = 0;
  virtual void DoFillRect(double left, double top, double right, double bottom) = 0;
  virtual void DoFrameRect(double left, double top, double right, double bottom) = 0;
  virtual void DoPicture(double left, double top, double right, double bottom, const TReportPicture& picture) = 0;

  void EnsurePage();

 private:
  TPaperSize Size;
  std::shared_ptr<TTextMetrics> MetricsSource;
  double Margin[4] = {0, 0, 0, 0};
  double Section[4];
  double X = 0, Y = 0;
  double CurrentX = 0, CurrentY = 0;  // the pen's current point
  int Page = 0;
  bool Finished = false;
  bool InPageEvent = false;
  TFontSpec CurrentFont;
  TPenSpec CurrentPen;
  TBrushSpec CurrentBrush;
  std::vector<TTabStop> TabStops;
  int NextTab = 0;
  std::vector<TFontSpec> FontStack;
  std::vector<std::pair<double, double>> PosStack;
};

}  // namespace qvs
