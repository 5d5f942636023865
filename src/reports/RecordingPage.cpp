/*
 * Records each drawing call of the report page as a TPageOp in Ops, so tests can read back what
 * was drawn and where. Add stamps every op with the current page number, font, pen and brush. The
 * query methods filter Ops in drawing order.
 */
#include "reports/RecordingPage.h"

#include "reports/ReportFonts.h"

namespace qvs {

// A null metrics pointer falls back to a new TReportFonts, so the base class always receives
// metrics.
TRecordingPage::TRecordingPage(TPaperSize size, std::shared_ptr<TTextMetrics> metrics)
    : TReportPage(size, metrics ? std::move(metrics) : std::make_shared<TReportFonts>()) {}

// The returned reference points into Ops and stays valid only until the next emplace_back, so each
// Do method fills its op before recording another.
TPageOp& TRecordingPage::Add(TPageOpKind kind) {
  TPageOp& op = Ops.emplace_back();
  op.Kind = kind;
  op.Page = PageNumber();
  op.Font = Font();
  op.Pen = Pen();
  op.Brush = Brush();
  return op;
}

void TRecordingPage::DoBeginPage(int) { Add(TPageOpKind::BeginPage); }
void TRecordingPage::DoEndPage(int) { Add(TPageOpKind::EndPage); }

void TRecordingPage::DoText(double x, double y, std::string_view text, bool rotated, TTextAlign align, double width) {
  TPageOp& op = Add(TPageOpKind::Text);
  op.X1 = x;
  op.Y1 = y;
  op.Text = std::string(text);
  op.Align = align;
  op.Rotated = rotated;
  op.Width = width;
  // Shift moves the anchor to the start of the text. For example, centred text of width 40
  // anchored at (100, 50) gives (80, 50), or (100, 70) when rotated, the lower end as y grows
  // downwards.
  const double shift = align == TTextAlign::Left ? 0 : align == TTextAlign::Centre ? width / 2 : width;
  op.X2 = rotated ? x : x - shift;
  op.Y2 = rotated ? y + shift : y;
}

void TRecordingPage::DoMoveTo(double x, double y) {
  TPageOp& op = Add(TPageOpKind::Move);
  op.X1 = x;
  op.Y1 = y;
}

void TRecordingPage::DoLineTo(double x0, double y0, double x1, double y1) {
  TPageOp& op = Add(TPageOpKind::Line);
  op.X1 = x0;
  op.Y1 = y0;
  op.X2 = x1;
  op.Y2 = y1;
}

namespace {
void SetBox(TPageOp& op, double left, double top, double right, double bottom) {
  op.X1 = left;
  op.Y1 = top;
  op.X2 = right;
  op.Y2 = bottom;
}
}  // namespace

void TRecordingPage::DoEllipse(double left, double top, double right, double bottom) {
  SetBox(Add(TPageOpKind::Ellipse), left, top, right, bottom);
}
void TRecordingPage::DoFillRect(double left, double top, double right, double bottom) {
  SetBox(Add(TPageOpKind::FillRect), left, top, right, bottom);
}
void TRecordingPage::DoFrameRect(double left, double top, double right, double bottom) {
  SetBox(Add(TPageOpKind::FrameRect), left, top, right, bottom);
}
void TRecordingPage::DoPicture(double left, double top, double right, double bottom, const TReportPicture& picture) {
  TPageOp& op = Add(TPageOpKind::Picture);
  SetBox(op, left, top, right, bottom);
  // Only the pixel size is kept, as text such as "640x480", not the image data.
  op.Text = std::to_string(picture.PixelWidth) + "x" + std::to_string(picture.PixelHeight);
}

std::vector<TPageOp> TRecordingPage::OfKind(TPageOpKind kind) const {
  std::vector<TPageOp> out;
  for (const TPageOp& op : Ops)
    if (op.Kind == kind) out.push_back(op);
  return out;
}

std::vector<std::string> TRecordingPage::Texts() const {
  std::vector<std::string> out;
  for (const TPageOp& op : Ops)
    if (op.Kind == TPageOpKind::Text) out.push_back(op.Text);
  return out;
}

const TPageOp* TRecordingPage::FindText(const std::string& text) const {
  for (const TPageOp& op : Ops)
    if (op.Kind == TPageOpKind::Text && op.Text == text) return &op;
  return nullptr;
}

}  // namespace qvs
