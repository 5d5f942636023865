/*
 * Turns command-line text into flags, whole and decimal numbers, date-times, dates, times of day
 * and durations, and turns values back into texts that those parsers accept. Each parser trims its
 * text and returns std::nullopt when the text is not of its form. The date and time parsers try
 * fixed ISO settings before the caller's locale settings, so ISO text reads the same under any
 * locale. DidYouMean ranks candidate names by edit distance to build an error hint, and JsonQuoted
 * escapes text for JSON output.
 */
#include "cli/CliValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/TextForms.h"
#include "reference/Levenshtein.h"
#include "reference/ReferenceConversions.h"

namespace qvs::cli {
namespace {

// Only ASCII capitals are lowered; every other byte, including those of UTF-8 sequences, passes
// through unchanged.
std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Starts from the invariant settings and sets ISO 8601 separators and a year-month-day short date,
// so "2026-11-02 08:30" is tried in one fixed form before any locale form.
TFormatSettings IsoSettings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.ShortDateFormat = "yyyy-mm-dd";
  fs.DateSeparator = "-";
  fs.TimeSeparator = ":";
  fs.DecimalSeparator = ".";
  return fs;
}

bool HasDate(std::string_view text, const TFormatSettings& fs, TDateTime& t) {
  // A text read as a time of day alone lies on day zero; a date has a day.
  return TryTextToDateTime(text, fs, t) && DateOf(t) != 0;
}

}  // namespace

std::optional<bool> ParseFlag(std::string_view text) {
  const std::string s = Lower(Trim(std::string(text)));
  if (s == "yes" || s == "true" || s == "on" || s == "1" || s == "y") return true;
  if (s == "no" || s == "false" || s == "off" || s == "0" || s == "n") return false;
  return std::nullopt;
}

std::optional<long long> ParseWholeNumber(std::string_view text) {
  const std::string s = Trim(std::string(text));
  // std::from_chars accepts a leading '-' but not a '+', so a single '+' is stepped over here
  // before parsing.
  const char* begin = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
  long long v = 0;
  const auto r = std::from_chars(begin, s.data() + s.size(), v);
  // Rejects empty text, values beyond the range of long long (from_chars reports an error) and
  // trailing characters, so "12x" and "1.5" both fail.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseNumber(std::string_view text, const TFormatSettings& fs) {
  double v = 0;
  if (!TryReadingToFloat(text, fs.DecimalSeparator, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<TDateTime> ParseDateTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime t = 0;
  if (HasDate(text, IsoSettings(), t) || HasDate(text, fs, t)) return t;
  return std::nullopt;
}

std::optional<TDateTime> ParseDate(std::string_view text, const TFormatSettings& fs) {
  const auto t = ParseDateTime(text, fs);
  // "2026-11-02" passes because its time of day is zero; "2026-11-02 08:30" parses as a date-time
  // but is refused here.
  if (!t || TimeOf(*t) != 0) return std::nullopt;
  return t;
}

std::optional<TDateTime> ParseTimeOfDay(std::string_view text, const TFormatSettings& fs) {
  TDateTime t = 0;
  if (TryTextToTime(text, IsoSettings(), t) || TryTextToTime(text, fs, t)) return t;
  return std::nullopt;
}

std::optional<double> ParseDuration(std::string_view text, double plainUnit) {
  std::string s = Lower(Trim(std::string(text)));
  // A bare whole number is scaled by plainUnit: "90" with plainUnit 60 gives 5400 seconds.
  if (const auto n = ParseWholeNumber(s)) return static_cast<double>(*n) * plainUnit;
  double sign = 1;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    sign = s[0] == '-' ? -1 : 1;
    s.erase(0, 1);
  }
  static constexpr struct {
    char Unit;
    double Seconds;
  } kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
  double total = 0;
  std::size_t pos = 0, next = 0;
  // Worked trace for "1h30m": "1" runs up to 'h', which is unit index 1, adding 3600; "30" runs up
  // to 'm', index 2, adding 1800; the total is 5400.
  while (pos < s.size()) {
    const std::size_t digits = s.find_first_not_of("0123456789.", pos);
    // A number with no unit after it ("1h30") fails, and so does a unit with no number before it
    // ("h").
    if (digits == pos || digits == std::string::npos) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data() + pos, s.data() + digits, v);
    if (r.ec != std::errc() || r.ptr != s.data() + digits) return std::nullopt;
    while (next < std::size(kUnits) && kUnits[next].Unit != s[digits]) ++next;
    // next only moves forward, so each unit is used at most once and in d, h, m, s order: "30m1h"
    // fails at 'h'.
    if (next == std::size(kUnits)) return std::nullopt;  // unknown unit, or units out of order
    total += v * kUnits[next++].Seconds;
    pos = digits + 1;
  }
  // Text that is empty after the sign is removed ("" or "-") has no parts and is refused, as is a
  // total that overflowed to infinity.
  if (s.empty() || !std::isfinite(total)) return std::nullopt;
  return sign * total;
}

std::string DateTimeText(TDateTime t) {
  if (t == 0) return "never";
  return DateText(t) + " " + TimeOfDayText(t);
}

std::string DateText(TDateTime t) {
  const TDateParts d = DecodeDate(t);
  char s[16];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return s;
}

std::string TimeOfDayText(TDateTime t) {
  const TTimeParts tm = DecodeTime(t);
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d", tm.Hour, tm.Minute, tm.Second);
  return s;
}

std::string NumberText(double v) {
  char s[32];
  const auto r = std::to_chars(s, s + sizeof s, v);
  return std::string(s, r.ptr);
}

std::string DurationText(double seconds) {
  std::string s = seconds < 0 ? "-" : "";
  // The value is rounded to whole seconds first: 5399.6 becomes 5400, giving "1h30m". Hours are
  // not folded into days.
  long long rest = std::llround(std::fabs(seconds));
  const long long h = rest / 3600, m = rest / 60 % 60, sec = rest % 60;
  if (h) s += std::to_string(h) + "h";
  // Minutes are written when they are nonzero or when nothing else would be: 0 gives "0m", 3600
  // gives "1h", and 45 gives "45s".
  if (m || (!h && !sec)) s += std::to_string(m) + "m";
  if (sec) s += std::to_string(sec) + "s";
  return s;
}

std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += u;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string DidYouMean(std::string_view typed, const std::vector<std::string>& names) {
  const std::string upper = UpperCase(typed);
  std::vector<std::string> nearest;
  // Only distances below best are kept. For a 22-letter name best starts at 22/4+1 = 6, so names
  // within 5 edits can be suggested.
  int best = static_cast<int>(std::max<std::size_t>(2, upper.size() / 4)) + 1;
  for (const std::string& name : names) {
    const std::string key = UpperCase(name);
    const int d =
        std::min(LevenshteinDistance(upper, key), LevenshteinDistance(upper, key.substr(0, upper.size())) + 1);
    // A strictly nearer name restarts the list and equal ones are appended, so ties keep the order
    // of names.
    if (d < best) nearest.clear(), best = d;
    if (d == best) nearest.push_back(name);
  }
  std::string hint;
  for (std::size_t i = 0; i < nearest.size() && i < 3; ++i) hint += (i ? " or " : "; did you mean ") + nearest[i];
  return hint.empty() ? hint : hint + "?";
}

}  // namespace qvs::cli
