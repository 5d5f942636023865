#pragma once
// Values as people type them on a command line, for the commands that set options by name
// (`project set`, `settings`): flags, numbers, dates and times in ISO 8601 or the locale's forms,
// durations such as "30s" or "1h30m". A parser returns the value, or nothing when the text is not
// of the form; the caller names the key and what it expects. The texts written back are forms the
// parsers read, so a value shown can be given again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/FormatSettings.h"

namespace qvs::cli {

// yes/no, true/false, on/off, 1/0 (any case).
std::optional<bool> ParseFlag(std::string_view text);
// A whole number in decimal, with an optional sign.
std::optional<long long> ParseWholeNumber(std::string_view text);
// A decimal number with "." or the locale's decimal separator; no "inf" or "nan".
std::optional<double> ParseNumber(std::string_view text, const TFormatSettings& fs);
// "2026-11-02T08:30", "2026-11-02 08:30:15", "2026-11-02" (midnight), or the locale's short date
// form with an optional time of day ("02/11/2026 08:30").
std::optional<TDateTime> ParseDateTime(std::string_view text, const TFormatSettings& fs);
// A date alone: "2026-11-02" or the locale's short date form.
std::optional<TDateTime> ParseDate(std::string_view text, const TFormatSettings& fs);
// A time of day: "08:30", "08:30:15", "8:30 PM" (the locale's markers too).
std::optional<TDateTime> ParseTimeOfDay(std::string_view text, const TFormatSettings& fs);
// A duration in seconds: "90" (in `plainUnit` seconds), "30s", "90m", "1h30m", "2d", "-15m"; the
// units d, h, m (minutes) and s may be combined from the largest down.
std::optional<double> ParseDuration(std::string_view text, double plainUnit);

// "2026-11-02 08:30:00", "2026-11-02", "08:30:00"; "never" for the zero date-time.
std::string DateTimeText(TDateTime t);
std::string DateText(TDateTime t);
std::string TimeOfDayText(TDateTime t);
// The shortest text that reads back as the same number ("8.5", "-10", "0.1").
std::string NumberText(double v);
// "1h30m", "-15m", "45s", "0m".
std::string DurationText(double seconds);

// "; did you mean A or B?" naming up to three of the names nearest to a mistyped one, by the whole
// name or by its beginning for a name typed short ("SummaryUpperTemprature" is near both
// "...TemperatureLimit" and "...TemperaturePlot"); "" when none is near. Letter case is ignored.
std::string DidYouMean(std::string_view typed, const std::vector<std::string>& names);

// A JSON string literal of UTF-8 text, quotes included.
std::string JsonQuoted(std::string_view text);

}  // namespace qvs::cli
