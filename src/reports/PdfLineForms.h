#pragma once
// Long runs of lines on a PDF page, written by the program itself instead of by cairo.
//
// A traces graph holds hundreds of thousands of line segments. Cairo prints every coordinate with
// its general number formatter and deflates the page at zlib's default level: about two microseconds
// a segment, a second for such a page, and the page holds several megabytes. Runs of lines longer
// than a threshold are collected here instead, as whole numbers on the page's grid of 1/16 point in
// rows of fixed width, deflated after PNG's "Up" predictor (which PDF readers undo) into form
// XObjects: two thirds of the size of the same numbers deflated as text at the same level. Cairo
// draws, at the place in the page's content where the lines belong, a small placeholder image whose
// data carries a marker; when cairo has finished the document, an incremental update (an appended
// revision, as PDF editors write) redefines each placeholder's object as the form that holds the
// lines. Nothing cairo wrote is changed.
//
// Form space: the placeholder covers 16 × 16 points at the page's top-left corner, and the form's
// matrix [1/256 0 0 −1/256 0 1] maps that square's image space so that form coordinates are
// sixteenths of a point from the page's top-left corner, y downwards, as cairo's own are.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/ReportPage.h"

struct z_stream_s;

namespace qvs {

class TPdfLineForms {
 public:
  // The side of the placeholder's square, in points.
  static constexpr double kPlaceholderPoints = 16;
  // Coordinates are in units of 1/kGrid point.
  static constexpr int kGrid = 16;
  // The bytes of a row of the content, the unit of its predictor.
  static constexpr std::size_t kRowBytes = 14;

  TPdfLineForms();
  ~TPdfLineForms();
  TPdfLineForms(const TPdfLineForms&) = delete;
  TPdfLineForms& operator=(const TPdfLineForms&) = delete;

  // A run of lines with one pen: its colour, width and dash pattern in points.
  void BeginRun(TColour colour, double widthPoints, const std::vector<double>& dashPoints);
  void MoveTo(std::int32_t x, std::int32_t y);
  void LineTo(std::int32_t x, std::int32_t y);
  void EndRun();

  bool FormOpen() const { return Open; }
  // Ends the form the runs went into and returns its placeholder: the bytes of a 1 × 1 JPEG image
  // whose comment holds the form's marker.
  std::string CloseForm();

  // Appends the forms to a finished PDF as an incremental update. "" when done, else why not (the
  // document is then unchanged).
  std::string Attach(std::string& pdf, double pageWidthPoints, double pageHeightPoints) const;

 private:
  // The markers are this text followed by the form's index and ".".
  std::string MarkerPrefix() const { return "QVS line form " + Nonce + " "; }
  // Deflates the content collected so far into the open form's stream (all of it when finishing).
  void Deflate(bool finish);

  std::string Nonce;
  bool Open = false;
  std::string Content;  // not yet deflated: whole rows
  std::string Predicted;
  std::array<std::uint8_t, kRowBytes> Above{};  // the last row deflated
  std::string Stream;   // the open form's deflated content
  ::z_stream_s* Zip = nullptr;
  std::vector<std::string> Forms;  // the deflated content of each closed form
};

}  // namespace qvs
