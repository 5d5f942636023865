/*
 * Resolves report fonts through a private fontconfig configuration and measures text with cairo,
 * caching each stage for the object's lifetime. FaceOf turns a name and weight into a cairo font
 * face, falling back to kFallbackFamily when fontconfig's best match lacks the family. ScaledFont
 * sizes that face in millimetres without hinting, and LineMetricsOf derives line spacing from the
 * scaled font. Every measurement clamps the size with UsableSize first, so measuring and drawing
 * agree.
 */
#include "reports/ReportFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "core/Utf8.h"

namespace qvs {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Sizes the output can draw: a size that is not a number, or out of any sensible range, is brought
// into it.
double UsableSize(double points) {
  // NaN and infinities become 10 points; finite sizes are clamped, so 0.2 becomes 0.5 and 2000
  // becomes 1000.
  if (!std::isfinite(points)) return 10;
  return std::clamp(points, 0.5, 1000.0);
}

// The best match of fontconfig for a family and weight, or null.
FcPattern* Match(FcConfig* config, const std::string& family, bool bold) {
  // The substitution steps fill in the defaults fontconfig needs before matching; the request
  // pattern is freed here, while the returned match belongs to the caller.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

// fontconfig returns a best match even for an absent family, so every family name the match lists
// is compared with the request, ignoring ASCII case.
bool HasFamily(FcPattern* match, const std::string& family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    if (SameName(reinterpret_cast<const char*>(value), family)) return true;
  return false;
}

std::string StringOf(FcPattern* match, const char* object) {
  FcChar8* value = nullptr;
  return FcPatternGetString(match, object, 0, &value) == FcResultMatch ? reinterpret_cast<const char*>(value) : "";
}

}  // namespace

std::vector<std::string> TReportFonts::DefaultFontFiles() {
  return {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};
}

// Paths that are not regular files are skipped silently; a debug line is written only when
// fontconfig refuses an existing file and a sink was given.
TReportFonts::TReportFonts(TDebugSink debug, std::vector<std::string> fontFiles) : Debug(std::move(debug)) {
  Config = FcInitLoadConfigAndFonts();
  if (!Config) throw std::runtime_error("fontconfig could not load its configuration");
  for (const std::string& file : fontFiles) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    if (!FcConfigAppFontAddFile(Config, reinterpret_cast<const FcChar8*>(file.c_str())) && Debug)
      Debug("Unable to add the font file " + file);
  }
}

TReportFonts::~TReportFonts() {
  for (auto& [key, font] : ScaledFonts) cairo_scaled_font_destroy(font);
  for (auto& [key, face] : Faces) cairo_font_face_destroy(face.Face);
  FcConfigDestroy(Config);
}

TReportFonts::TFace& TReportFonts::FaceOf(const TFontSpec& font) {
  // One entry per name and weight; std::map keeps the returned reference valid as later faces are
  // added.
  const std::string key = font.Name + (font.Bold ? "\x01" : "\x00");
  auto it = Faces.find(key);
  if (it != Faces.end()) return it->second;

  FcPattern* match = Match(Config, font.Name, font.Bold);
  // No match and a match lacking the family both lead to the same weight of the fallback family;
  // the error is thrown only when even that fails.
  if (!match || !HasFamily(match, font.Name)) {
    if (match) FcPatternDestroy(match);
    if (Debug) Debug("Font \"" + font.Name + "\" is not installed; using " + kFallbackFamily);
    match = Match(Config, kFallbackFamily, font.Bold);
    if (!match) throw EReportError("No font found for \"" + font.Name + "\" (fontconfig found no font at all)");
  }
  TFace face;
  // Both strings are copied before the pattern is freed; Family keeps the requested spelling when
  // it matched, and otherwise names the substitute.
  face.Family = HasFamily(match, font.Name) ? font.Name : StringOf(match, FC_FAMILY);
  face.File = StringOf(match, FC_FILE);
  face.Face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  if (cairo_font_face_status(face.Face) != CAIRO_STATUS_SUCCESS)
    throw EReportError("Unable to load the font " + face.File + ": " +
                       cairo_status_to_string(cairo_font_face_status(face.Face)));
  return Faces.emplace(key, std::move(face)).first->second;
}

_cairo_scaled_font* TReportFonts::ScaledFont(const TFontSpec& font) {
  const double size = UsableSize(font.Size);
  // The size in the key is the clamped one as std::to_string prints it, with six decimals, so
  // sizes that agree to that point share one font.
  const std::string key = font.Name + (font.Bold ? "\x01" : "\x00") + std::to_string(size);
  auto it = ScaledFonts.find(key);
  if (it != ScaledFonts.end()) return it->second;

  TFace& face = FaceOf(font);
  cairo_matrix_t fontMatrix, ctm;
  // 10 pt gives 10 × 25.4 / 72 ≈ 3.528 mm; with an identity device matrix, one user unit is one
  // millimetre.
  const double mm = size * 25.4 / 72;
  cairo_matrix_init_scale(&fontMatrix, mm, mm);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face.Face, &fontMatrix, &ctm, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_scaled_font_status(scaled));
    cairo_scaled_font_destroy(scaled);
    throw EReportError("Unable to use the font " + face.File + ": " + why);
  }
  ScaledFonts.emplace(key, scaled);
  return scaled;
}

// Text that is already valid UTF-8 without C0 controls or DEL is returned as it is; otherwise each
// code point is re-encoded with those controls as blanks, so "a\tb" becomes "a b".
std::string TReportFonts::DrawableText(std::string_view text) {
  if (IsValidUTF8(text)) {
    bool plain = true;
    for (char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) plain = false;
    if (plain) return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::uint32_t cp = NextCodePoint(text, i);
    AppendUTF8(out, cp < 0x20 || cp == 0x7F ? ' ' : cp);
  }
  return out;
}

double TReportFonts::ActualSize(const TFontSpec& font) { return UsableSize(font.Size); }

double TReportFonts::TextWidth(const TFontSpec& font, std::string_view text) {
  // Empty text measures 0 without loading a font; otherwise the width is cairo's x advance of the
  // whole string, trailing blanks included.
  if (text.empty()) return 0;
  const std::string drawable = DrawableText(text);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(ScaledFont(font), drawable.c_str(), &extents);
  return extents.x_advance;
}

// Line spacing as the fonts' Windows metrics give it (the ascent and descent of the OS/2 table),
// which is what report layouts are made for; fonts without them use their own extents.
TReportFonts::TLineMetrics TReportFonts::LineMetricsOf(const TFontSpec& font) {
  cairo_scaled_font_t* scaled = ScaledFont(font);
  // Cached per scaled font pointer, which ScaledFonts keeps alive and unique until destruction.
  auto it = LineMetrics.find(scaled);
  if (it != LineMetrics.end()) return it->second;
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(scaled, &extents);
  TLineMetrics metrics{extents.ascent, extents.height};
  if (FT_Face face = cairo_ft_scaled_font_lock_face(scaled)) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && face->units_per_EM > 0 && os2->usWinAscent + os2->usWinDescent > 0) {
      // Millimetres per font unit: at 10 pt and 2048 units per em, 3.528 / 2048 ≈ 0.00172, so a
      // win ascent of 2000 and a descent of 500 give an ascent of about 3.44 mm and a height of
      // about 4.31 mm.
      const double em = UsableSize(font.Size) * 25.4 / 72 / face->units_per_EM;
      metrics.Ascent = os2->usWinAscent * em;
      metrics.Height = (os2->usWinAscent + os2->usWinDescent) * em;
    }
    cairo_ft_scaled_font_unlock_face(scaled);
  }
  LineMetrics.emplace(scaled, metrics);
  return metrics;
}

double TReportFonts::LineHeight(const TFontSpec& font) { return LineMetricsOf(font).Height; }
double TReportFonts::Ascent(const TFontSpec& font) { return LineMetricsOf(font).Ascent; }

std::string TReportFonts::ResolvedFamily(const TFontSpec& font) { return FaceOf(font).Family; }
std::string TReportFonts::ResolvedFile(const TFontSpec& font) { return FaceOf(font).File; }

}  // namespace qvs
