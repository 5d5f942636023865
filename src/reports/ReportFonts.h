#pragma once
// The fonts of report pages, found through fontconfig and measured through cairo. Reports ask for
// "Tahoma": the program adds the Tahoma-metric fonts of Debian's fonts-wine package to a font
// configuration of its own (nothing changes for the rest of the system), and a font that cannot be
// found is replaced by DejaVu Sans with a debug line.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ReportPage.h"

struct _cairo_font_face;
struct _cairo_scaled_font;
struct _FcConfig;

namespace qvs {

class TReportFonts : public TTextMetrics {
 public:
  using TDebugSink = std::function<void(const std::string&)>;

  // Font files added to the program's font configuration (by default the fonts-wine Tahoma files;
  // files that do not exist are left out). Debug lines (font replacements) go to the sink.
  explicit TReportFonts(TDebugSink debug = {}, std::vector<std::string> fontFiles = DefaultFontFiles());
  ~TReportFonts() override;
  TReportFonts(const TReportFonts&) = delete;
  TReportFonts& operator=(const TReportFonts&) = delete;

  static std::vector<std::string> DefaultFontFiles();
  static constexpr const char* kFallbackFamily = "DejaVu Sans";

  double ActualSize(const TFontSpec& font) override;
  double TextWidth(const TFontSpec& font, std::string_view text) override;
  double LineHeight(const TFontSpec& font) override;
  double Ascent(const TFontSpec& font) override;

  // The family and file that draw a font (after any replacement).
  std::string ResolvedFamily(const TFontSpec& font);
  std::string ResolvedFile(const TFontSpec& font);

  // The cairo font for a font: its size in mm (1 user unit = 1 mm), metrics not hinted, so text
  // measures the same on every output. Owned by this object.
  _cairo_scaled_font* ScaledFont(const TFontSpec& font);

  // Text cairo can draw: bytes that are not valid UTF-8 become U+FFFD, control characters blanks.
  static std::string DrawableText(std::string_view text);

 private:
  struct TFace {
    _cairo_font_face* Face = nullptr;
    std::string Family;
    std::string File;
  };
  TFace& FaceOf(const TFontSpec& font);
  struct TLineMetrics {
    double Ascent = 0;
    double Height = 0;
  };
  TLineMetrics LineMetricsOf(const TFontSpec& font);

  TDebugSink Debug;
  _FcConfig* Config = nullptr;
  std::map<std::string, TFace> Faces;                      // by name and weight
  std::map<std::string, _cairo_scaled_font*> ScaledFonts;  // by name, weight and size
  std::map<_cairo_scaled_font*, TLineMetrics> LineMetrics;
};

}  // namespace qvs
