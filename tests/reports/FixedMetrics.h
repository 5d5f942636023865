#pragma once
// Text metrics that make layouts easy to work out by hand: every character (UTF-8 sequence) is as
// wide as a tenth of the font size in millimetres, a line is half the size high, the ascent is 0.4 of
// the size (a 10 pt font: 1 mm per character, 5 mm lines, 4 mm ascent).

#include <string_view>

#include "reports/ReportPage.h"

namespace qvs {

class TFixedMetrics : public TTextMetrics {
 public:
  double ActualSize(const TFontSpec& font) override { return font.Size; }
  double TextWidth(const TFontSpec& font, std::string_view text) override {
    double n = 0;
    for (char c : text)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) n += 1;
    return n * font.Size / 10;
  }
  double LineHeight(const TFontSpec& font) override { return font.Size / 2; }
  double Ascent(const TFontSpec& font) override { return font.Size * 0.4; }
};

}  // namespace qvs
