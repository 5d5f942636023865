#pragma once
// The report page drawn by cairo: a PDF document (fonts embedded as subsets, compressed streams,
// title, creator and creation date), or one PNG image per page for previews. Nothing is written
// until EndDocument, and then the whole file at once, so a failed report never leaves part of a file.

#include <memory>
#include <string>
#include <vector>

#include "reports/PdfLineForms.h"
#include "reports/ReportFonts.h"
#include "reports/ReportPage.h"

struct _cairo;
struct _cairo_surface;

namespace qvs {

struct TPdfInfo {
  std::string Title = "Kestova QVS Report";
  std::string Creator;       // the program and its version
  std::string CreationDate;  // ISO 8601, "2026-12-13T11:43:34Z" or with an offset; "" for none
};

class TCairoPage : public TReportPage {
 public:
  // A PDF document written to `path` by EndDocument (through a temporary file and a rename). An
  // empty path keeps the document in memory (PdfBytes).
  static std::unique_ptr<TCairoPage> Pdf(const std::string& path, TPaperSize size, std::shared_ptr<TReportFonts> fonts,
                                         const TPdfInfo& info);
  // PNG images of the pages at a resolution, written as `prefix` + "-" + page number + ".png" as each
  // page ends.
  static std::unique_ptr<TCairoPage> Png(const std::string& prefix, TPaperSize size,
                                         std::shared_ptr<TReportFonts> fonts, double dotsPerInch);
  ~TCairoPage() override;

  // The finished PDF (after EndDocument, for a document kept in memory).
  const std::string& PdfBytes() const { return Bytes; }
  // "yyyy-mm-ddThh:nn:ss" with the local offset of a Unix time, for TPdfInfo::CreationDate.
  static std::string IsoDate(long long unixSeconds);

  // In a PDF, a run of lines with one pen that has at least this many segments is written by the
  // program's own line writer (PdfLineForms.h) instead of by cairo; the page looks the same.
  static constexpr std::size_t kLongRun = 256;
  void SetLongRunSegments(std::size_t segments) { LongRun = segments; }

 protected:
  void DoBeginPage(int page) override;
  void DoEndPage(int page) override;
  std::string DoEndDocument() override;
  void DoText(double x, double y, std::string_view text, bool rotated, TTextAlign align, double width) override;
  void DoMoveTo(double x, double y) override;
  void DoLineTo(double x0, double y0, double x1, double y1) override;
  void DoEllipse(double left, double top, double right, double bottom) override;
  void DoFillRect(double left, double top, double right, double bottom) override;
  void DoFrameRect(double left, double top, double right, double bottom) override;
  void DoPicture(double left, double top, double right, double bottom, const TReportPicture& picture) override;

 private:
  TCairoPage(TPaperSize size, std::shared_ptr<TReportFonts> fonts);
  void StartContext(double scale);
  void Flush();                          // draws the run of lines collected so far
  void CloseForm();                      // ends the current line form: cairo draws its placeholder
  void UsePen(const TPenSpec& pen);      // the pen as cairo's source, width and dashes
  double Snap(double mm) const;          // a line's end on the PDF's grid
  std::string Problem();         // cairo's error, "" when none

  std::shared_ptr<TReportFonts> Fonts;
  _cairo_surface* Surface = nullptr;
  _cairo* Context = nullptr;
  bool IsPdf = true;
  std::string Path;
  std::string Bytes;
  std::string WriteProblem;
  double Dpi = 0;
  // Lines are collected into one run while the pen stays the same: the points (in a PDF on its
  // grid), each reached by a move or a line.
  struct TRunPoint {
    double X, Y;
    bool Line;
  };
  std::vector<TRunPoint> Run;
  std::size_t RunSegments = 0;
  TPenSpec RunPen;
  std::size_t LongRun = kLongRun;
  TPdfLineForms Forms;
};

}  // namespace qvs
