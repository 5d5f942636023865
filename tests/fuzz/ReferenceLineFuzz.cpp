// Feeds arbitrary bytes to the instrument line parser under a point and a comma locale. Nothing may
// crash; a reading must be a finite number that the line really holds; an identification is the
// line itself; anything else is one of the parser's error texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "reference/ReferenceMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  static const std::set<std::string> errors = {
      "Unknown reference ID",        "Invalid line start character",
      "Invalid character after 't'", "Invalid delimiter after temperature value",
      "Invalid inits specifier",     "Invalid temperature"};
  static const TFormatSettings point = TFormatSettings::Invariant();
  static const TFormatSettings comma = [] {
    TFormatSettings s = TFormatSettings::Invariant();
    s.DecimalSeparator = ",";
    return s;
  }();
  for (const TFormatSettings* fs : {&point, &comma}) {
    const TReferenceThreadMessage m = ParseReferenceLine(line, *fs);
    switch (m.Kind) {
      case rtmReading:
        if (!std::isfinite(m.Value) || line.substr(0, 2) != "t:") std::abort();
        break;
      case rtmReferenceID:
        if (m.Text != line || line.substr(0, 4) != "HART") std::abort();
        break;
      case rtmError:
        if (!errors.count(m.Text)) std::abort();
        break;
      default:
        std::abort();
    }
  }
  return 0;
}
