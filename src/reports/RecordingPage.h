#pragma once
// A report page that keeps every drawing operation with its coordinates and the font, pen and brush
// it was drawn with, for tests. It measures text with the metrics it is given (the machine's fonts
// by default), so a layout on it equals the layout in a PDF.

#include <memory>
#include <string>
#include <vector>

#include "reports/ReportPage.h"

namespace qvs {

enum class TPageOpKind { BeginPage, EndPage, Text, Move, Line, Ellipse, FillRect, FrameRect, Picture };

struct TPageOp {
  TPageOpKind Kind = TPageOpKind::Text;
  int Page = 0;
  // Text: the anchor (X1, Y1) with the alignment, and the left end of the baseline (X2, Y2) (the
  // lower end for rotated text). Move: the point in (X1, Y1). Line: from (X1, Y1) to (X2, Y2).
  // Shapes and pictures: left, top, right, bottom.
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::string Text;
  TTextAlign Align = TTextAlign::Left;
  bool Rotated = false;
  double Width = 0;  // text: its advance width
  TFontSpec Font;
  TPenSpec Pen;
  TBrushSpec Brush;
};

class TRecordingPage : public TReportPage {
 public:
  // Metrics: the machine's fonts (TReportFonts) when none are given.
  explicit TRecordingPage(TPaperSize size = {}, std::shared_ptr<TTextMetrics> metrics = nullptr);

  std::vector<TPageOp> Ops;

  // The operations of one kind, in order.
  std::vector<TPageOp> OfKind(TPageOpKind kind) const;
  // The texts printed, in order.
  std::vector<std::string> Texts() const;
  // The first text operation with exactly this text (null when none).
  const TPageOp* FindText(const std::string& text) const;

 protected:
  void DoBeginPage(int page) override;
  void DoEndPage(int page) override;
  std::string DoEndDocument() override { return ""; }
  void DoText(double x, double y, std::string_view text, bool rotated, TTextAlign align, double width) override;
  void DoMoveTo(double x, double y) override;
  void DoLineTo(double x0, double y0, double x1, double y1) override;
  void DoEllipse(double left, double top, double right, double bottom) override;
  void DoFillRect(double left, double top, double right, double bottom) override;
  void DoFrameRect(double left, double top, double right, double bottom) override;
  void DoPicture(double left, double top, double right, double bottom, const TReportPicture& picture) override;

 private:
  TPageOp& Add(TPageOpKind kind);
};

}  // namespace qvs
