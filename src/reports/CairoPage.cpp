/*
 * Draws report pages with cairo, either as a PDF that cairo streams into memory or on one image
 * surface that becomes a PNG per page. StartContext scales the context so every drawing call works
 * in millimetres. Line segments with the same pen collect into a run, and Flush draws the run when
 * the pen changes, another kind of drawing comes or the page ends. In a PDF, a run with at least
 * LongRun segments goes to TPdfLineForms instead, and every other drawing call first runs
 * CloseForm, so cairo paints the form's placeholder in drawing order. DoEndDocument finishes the
 * surface, passes the PDF bytes to Forms.Attach and writes the file.
 */
#include "reports/CairoPage.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/AtomicFile.h"

namespace qvs {

namespace {

// 72 points per inch over 25.4 mm per inch, about 2.835 points per mm.
constexpr double kPointsPerMM = 72 / 25.4;
// Coordinates further than this from the page are not drawn: cairo's fixed-point coordinates
// would wrap, and nothing there can be seen.
constexpr double kFarAway = 100000;

// Lines in a PDF end on a grid of 1/16 point (about 1/1150 inch, a dot of a 1200 dpi printer):
// finer positions cannot be seen, and the shorter numbers make dense traces much smaller.
constexpr double kPdfGrid = 16;

// Rejects NaN and infinity as well as far-off values; the values are millimetres, because of the
// scale that StartContext sets.
bool Drawable(double v) { return std::isfinite(v) && std::fabs(v) < kFarAway; }
// DoText passes 0 as the fourth value, so only x, y and width are really checked.
bool Drawable(double a, double b, double c, double d) {
  return Drawable(a) && Drawable(b) && Drawable(c) && Drawable(d);
}

// cairo's stream writer: each chunk is appended to the std::string given as closure, so the whole
// PDF or PNG builds up in memory and no write can fail here.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The PNG being read and how many of its bytes cairo has taken so far.
struct TReadState {
  const std::string* Bytes;
  std::size_t At;
};

cairo_status_t ReadFromString(void* closure, unsigned char* data, unsigned int length) {
  auto* state = static_cast<TReadState*>(closure);
  // cairo asks for exactly `length` bytes, so a shorter remainder is a read error rather than a
  // short read; At only grows after this check, so the subtraction cannot wrap.
  if (state->Bytes->size() - state->At < length) return CAIRO_STATUS_READ_ERROR;
  state->Bytes->copy(reinterpret_cast<char*>(data), length, state->At);
  state->At += length;
  return CAIRO_STATUS_SUCCESS;
}

// The dash pattern of a pen style in mm: dash, gap, dash, gap...; empty for a solid line.
const std::vector<double>& Dashes(TPenStyle style) {
  // Built once and returned by reference; the lengths are millimetres, which cairo takes as is
  // after the scale, and Flush converts them to points for the line forms.
  static const std::vector<double> kSolid, kDash = {1.8, 0.8}, kDot = {0.3, 0.5}, kDashDot = {1.8, 0.5, 0.3, 0.5},
                                           kDashDotDot = {1.8, 0.5, 0.3, 0.5, 0.3, 0.5};
  // Solid, and any value not listed, falls through to the empty pattern.
  switch (style) {
    case TPenStyle::Dash:
      return kDash;
    case TPenStyle::Dot:
      return kDot;
    case TPenStyle::DashDot:
      return kDashDot;
    case TPenStyle::DashDotDot:
      return kDashDotDot;
    case TPenStyle::Solid:
      break;
  }
  return kSolid;
}

// A pen's line width in mm: a width of 0 is the thinnest line, one device unit.
double PenWidthMM(const TPenSpec& pen) { return std::max<std::int32_t>(pen.Width, 1) * 25.4 / TReportPage::DotsPerInch(); }

// Scales each 0–255 channel to cairo's 0–1 range.
void SetColour(cairo_t* cr, TColour colour) {
  cairo_set_source_rgb(cr, RedOf(colour) / 255.0, GreenOf(colour) / 255.0, BlueOf(colour) / 255.0);
}

}  // namespace

// The base class is initialised first with a copy of `fonts`, so moving it into Fonts afterwards
// leaves the base its own reference.
TCairoPage::TCairoPage(TPaperSize size, std::shared_ptr<TReportFonts> fonts)
    : TReportPage(size, fonts), Fonts(std::move(fonts)) {}

// cairo's PDF surface keeps &page->Bytes as its closure, so the page is built on the heap first,
// and the address stays valid while the unique_ptr is moved to the caller.
std::unique_ptr<TCairoPage> TCairoPage::Pdf(const std::string& path, TPaperSize size,
                                            std::shared_ptr<TReportFonts> fonts, const TPdfInfo& info) {
  if (!fonts) fonts = std::make_shared<TReportFonts>();
  std::unique_ptr<TCairoPage> page(new TCairoPage(size, std::move(fonts)));
  page->IsPdf = true;
  page->Path = path;
  // The paper size in mm becomes the page size in points, for example 210 mm × 2.835 ≈ 595 points.
  page->Surface = cairo_pdf_surface_create_for_stream(AppendToString, &page->Bytes, size.Width * kPointsPerMM,
                                                      size.Height * kPointsPerMM);
  // The title is always set; creator and date are set only when they are given.
  cairo_pdf_surface_set_metadata(page->Surface, CAIRO_PDF_METADATA_TITLE, info.Title.c_str());
  if (!info.Creator.empty())
    cairo_pdf_surface_set_metadata(page->Surface, CAIRO_PDF_METADATA_CREATOR, info.Creator.c_str());
  if (!info.CreationDate.empty())
    cairo_pdf_surface_set_metadata(page->Surface, CAIRO_PDF_METADATA_CREATE_DATE, info.CreationDate.c_str());
  // After this scale, one user unit is one millimetre.
  page->StartContext(kPointsPerMM);
  return page;
}

std::unique_ptr<TCairoPage> TCairoPage::Png(const std::string& prefix, TPaperSize size,
                                            std::shared_ptr<TReportFonts> fonts, double dotsPerInch) {
  // Written as a negated range so that NaN throws as well.
  if (!(dotsPerInch >= 10 && dotsPerInch <= 1200)) throw EReportError("PNG resolution out of range (10 to 1200 dpi)");
  if (!fonts) fonts = std::make_shared<TReportFonts>();
  std::unique_ptr<TCairoPage> page(new TCairoPage(size, std::move(fonts)));
  page->IsPdf = false;
  page->Path = prefix;
  page->Dpi = dotsPerInch;
  // For example, 210 mm at 300 dpi gives 210 / 25.4 × 300 ≈ 2480.3, rounded up to 2481 pixels so
  // the image covers the whole page.
  const int w = static_cast<int>(std::ceil(size.Width / 25.4 * dotsPerInch));
  const int h = static_cast<int>(std::ceil(size.Height / 25.4 * dotsPerInch));
  page->Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  page->StartContext(dotsPerInch / 25.4);
  return page;
}

// With metric hinting and hint style off, glyph advances are not rounded to device pixels, so text
// measures the same in the PDF and at any PNG resolution.
void TCairoPage::StartContext(double scale) {
  Context = cairo_create(Surface);
  cairo_scale(Context, scale, scale);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(Context, options);
  cairo_font_options_destroy(options);
}

// DoEndDocument destroys both objects and nulls them, so these checks keep them from being
// destroyed twice.
TCairoPage::~TCairoPage() {
  if (Context) cairo_destroy(Context);
  if (Surface) cairo_surface_destroy(Surface);
}

std::string TCairoPage::IsoDate(long long unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is seconds east of UTC; for example, 19800 gives 19800/3600 = 5 and 1800/60 = 30, so
  // "+05:30", while -12600 gives "-03:30" because labs keeps the parts positive.
  const long offset = local.tm_gmtoff;
  std::string out = text;
  if (offset == 0) return out + "Z";
  char zone[40];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 3600,
                std::labs(offset) % 3600 / 60);
  return out + zone;
}

std::string TCairoPage::Problem() {
  // The context's error wins over the surface's.
  if (cairo_status(Context) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(Context));
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS)
    return cairo_status_to_string(cairo_surface_status(Surface));
  return "";
}

// A new image surface is zeroed, which is black for RGB24, and the one surface serves every page,
// so each PNG page is first painted white; save and restore keep the caller's source. A PDF page
// needs no background.
void TCairoPage::DoBeginPage(int) {
  if (!IsPdf) {
    cairo_save(Context);
    cairo_set_source_rgb(Context, 1, 1, 1);
    cairo_paint(Context);
    cairo_restore(Context);
  }
}

void TCairoPage::DoEndPage(int page) {
  // The pending run is drawn and the open form is closed first, so they land on this page before
  // it is shown or encoded.
  Flush();
  CloseForm();
  if (IsPdf) {
    cairo_show_page(Context);
    return;
  }
  cairo_surface_flush(Surface);
  std::string png;
  cairo_surface_write_to_png_stream(Surface, AppendToString, &png);
  const std::string file = Path + "-" + std::to_string(page) + ".png";
  const std::string why = WriteWholeFile(file, png);
  // Only the first failed page is reported, and later pages are still written.
  if (!why.empty() && WriteProblem.empty()) WriteProblem = file + ": " + why;
}

std::string TCairoPage::DoEndDocument() {
  // The error is read before the context is destroyed, since it cannot be queried afterwards.
  std::string why = Problem();
  cairo_destroy(Context);
  Context = nullptr;
  // Finishing makes cairo write the rest of the PDF through AppendToString, so Bytes is complete
  // only after this call; finishing can itself fail, which is checked next.
  cairo_surface_finish(Surface);
  if (why.empty() && cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS)
    why = cairo_status_to_string(cairo_surface_status(Surface));
  cairo_surface_destroy(Surface);
  Surface = nullptr;
  if (!why.empty()) return "The page could not be drawn: " + why;
  if (IsPdf) {
    // Forms.Attach gets the finished bytes and the page size in points.
    why = Forms.Attach(Bytes, PageWidth() * kPointsPerMM, PageHeight() * kPointsPerMM);
    if (!why.empty()) return "The page could not be drawn: " + why;
  }
  // Only DoEndPage's PNG branch sets WriteProblem, so a PDF kept in memory returns it empty.
  if (!IsPdf || Path.empty()) return WriteProblem;
  return WriteWholeFile(Path, Bytes);
}

void TCairoPage::UsePen(const TPenSpec& pen) {
  SetColour(Context, pen.Colour);
  cairo_set_line_width(Context, PenWidthMM(pen));
  // Butt caps keep a segment from reaching past its end points, and round joins smooth the corners
  // within a run.
  cairo_set_line_cap(Context, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(Context, CAIRO_LINE_JOIN_ROUND);
  const std::vector<double>& dashes = Dashes(pen.Style);
  cairo_set_dash(Context, dashes.data(), static_cast<int>(dashes.size()), 0);
}

void TCairoPage::Flush() {
  if (Run.empty()) return;
  // This branch does not call CloseForm, so consecutive long runs reach Forms with no cairo
  // drawing between them.
  if (IsPdf && RunSegments >= LongRun) {
    std::vector<double> dashes;
    for (const double d : Dashes(RunPen.Style)) dashes.push_back(d * kPointsPerMM);
    Forms.BeginRun(RunPen.Colour, PenWidthMM(RunPen) * kPointsPerMM, dashes);
    // Millimetres become points and then TPdfLineForms grid units, rounded to integers.
    const double toGrid = kPointsPerMM * TPdfLineForms::kGrid;
    for (const TRunPoint& p : Run) {
      const auto x = static_cast<std::int32_t>(std::nearbyint(p.X * toGrid)),
                 y = static_cast<std::int32_t>(std::nearbyint(p.Y * toGrid));
      if (p.Line)
        Forms.LineTo(x, y);
      else
        Forms.MoveTo(x, y);
    }
    Forms.EndRun();
  } else {
    // The open form is closed first, so its placeholder is painted before these cairo strokes and
    // the drawing order stays the same.
    CloseForm();
    UsePen(RunPen);
    for (const TRunPoint& p : Run) {
      if (p.Line)
        cairo_line_to(Context, p.X, p.Y);
      else
        cairo_move_to(Context, p.X, p.Y);
    }
    cairo_stroke(Context);
  }
  // Clearing the run lets the next DoLineTo start a new one with the pen current at that moment.
  Run.clear();
  RunSegments = 0;
}

void TCairoPage::CloseForm() {
  if (!Forms.FormOpen()) return;
  // The placeholder: a 1 × 1 image over the 16-point square at the page's top-left corner, its JPEG
  // data kept by cairo as it is, with the form's marker in it.
  auto* jpeg = new std::string(Forms.CloseForm());
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  if (cairo_surface_set_mime_data(
          image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(jpeg->data()), jpeg->size(),
          [](void* data) { delete static_cast<std::string*>(data); }, jpeg) != CAIRO_STATUS_SUCCESS) {
    delete jpeg;
    cairo_surface_destroy(image);
    throw EReportError("Unable to draw a page's lines");
  }
  cairo_save(Context);
  // The identity matrix drops the millimetre scale, so the image is scaled from the unit square to
  // kPlaceholderPoints in PDF points at the origin.
  cairo_identity_matrix(Context);
  cairo_scale(Context, TPdfLineForms::kPlaceholderPoints, TPdfLineForms::kPlaceholderPoints);
  cairo_set_source_surface(Context, image, 0, 0);
  cairo_paint(Context);
  cairo_restore(Context);
  cairo_surface_destroy(image);
}

void TCairoPage::DoText(double x, double y, std::string_view text, bool rotated, TTextAlign align, double width) {
  Flush();
  CloseForm();
  if (text.empty() || !Drawable(x, y, width, 0)) return;
  const std::string drawable = TReportFonts::DrawableText(text);
  // For example, right alignment with width 30 at x = 100 starts the text at 70, and centring
  // starts it at 85.
  const double shift = align == TTextAlign::Left ? 0 : align == TTextAlign::Centre ? width / 2 : width;
  cairo_save(Context);
  cairo_set_scaled_font(Context, Fonts->ScaledFont(Font()));
  SetColour(Context, Font().Colour);
  // Turned −90°, the text reads upward, so the start moves down the page by the shift instead of
  // left.
  if (rotated) {
    cairo_translate(Context, x, y + shift);
    cairo_rotate(Context, -M_PI / 2);
    cairo_move_to(Context, 0, 0);
  } else {
    cairo_move_to(Context, x - shift, y);
  }
  cairo_show_text(Context, drawable.c_str());
  cairo_restore(Context);
}

// DoLineTo gets both ends of every segment, so a move alone needs no drawing.
void TCairoPage::DoMoveTo(double, double) {}

double TCairoPage::Snap(double mm) const {
  if (!IsPdf) return mm;
  // For example, 10 mm × 45.354 grid units per mm = 453.54, which rounds to 454, or 10.0101 mm.
  return std::nearbyint(mm * kPointsPerMM * kPdfGrid) / (kPointsPerMM * kPdfGrid);
}

void TCairoPage::DoLineTo(double x0, double y0, double x1, double y1) {
  // A segment that cannot be drawn is dropped without flushing the run.
  if (!Drawable(x0, y0, x1, y1)) return;
  x0 = Snap(x0);
  y0 = Snap(y0);
  x1 = Snap(x1);
  y1 = Snap(y1);
  // A change of pen ends the current run, so every run is drawn with one pen.
  if (!Run.empty() && !(Pen() == RunPen)) Flush();
  if (Run.empty()) {
    RunPen = Pen();
    Run.push_back({x0, y0, false});
  } else if (x0 != Run.back().X || y0 != Run.back().Y) {
    Run.push_back({x0, y0, false});
  }
  Run.push_back({x1, y1, true});
  // Counts segments rather than points, for the LongRun threshold.
  ++RunSegments;
}

void TCairoPage::DoEllipse(double left, double top, double right, double bottom) {
  Flush();
  CloseForm();
  if (!Drawable(left, top, right, bottom)) return;
  // A zero width or height gives a zero radius and draws nothing.
  const double rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top) / 2;
  if (rx <= 0 || ry <= 0) return;
  cairo_save(Context);
  cairo_translate(Context, (left + right) / 2, (top + bottom) / 2);
  // The scale only applies while the arc's path is built; after the restore the path is kept, but
  // the stroke uses the unscaled matrix, so the line width stays even.
  cairo_scale(Context, rx, ry);
  cairo_new_path(Context);
  cairo_arc(Context, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(Context);
  if (Brush().Solid) {
    SetColour(Context, Brush().Colour);
    // The path is kept after the fill, so the outline is stroked on the same ellipse.
    cairo_fill_preserve(Context);
  }
  UsePen(Pen());
  cairo_stroke(Context);
}

void TCairoPage::DoFillRect(double left, double top, double right, double bottom) {
  Flush();
  CloseForm();
  if (!Drawable(left, top, right, bottom)) return;
  // cairo accepts a negative width or height, so left and right may come in either order.
  cairo_rectangle(Context, left, top, right - left, bottom - top);
  SetColour(Context, Brush().Colour);
  cairo_fill(Context);
}

void TCairoPage::DoFrameRect(double left, double top, double right, double bottom) {
  Flush();
  CloseForm();
  if (!Drawable(left, top, right, bottom)) return;
  cairo_rectangle(Context, left, top, right - left, bottom - top);
  UsePen(Pen());
  cairo_stroke(Context);
}

void TCairoPage::DoPicture(double left, double top, double right, double bottom, const TReportPicture& picture) {
  Flush();
  CloseForm();
  if (!Drawable(left, top, right, bottom) || right <= left || bottom <= top) return;
  TReadState state{&picture.Png, 0};
  // The PNG is decoded again on every call, and decoding failures throw.
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadFromString, &state);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_surface_status(image));
    cairo_surface_destroy(image);
    throw EReportError("Unable to draw the picture: " + why);
  }
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  cairo_save(Context);
  cairo_translate(Context, left, top);
  // The image's pixel size is stretched to fill the box exactly, so its aspect ratio is not kept.
  cairo_scale(Context, (right - left) / w, (bottom - top) / h);
  cairo_set_source_surface(Context, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(Context), CAIRO_FILTER_GOOD);
  cairo_paint(Context);
  cairo_restore(Context);
  cairo_surface_destroy(image);
}

}  // namespace qvs
