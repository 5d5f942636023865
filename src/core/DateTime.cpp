/*
 * Converts between civil dates and times and day-count doubles, and between universal and local
 * time under the process time zone. Encoding checks the parts, counts days since 0001-01-01 with
 * DaysFromCivil and subtracts kDeltaDate to reach the 1899-12-30 epoch. Decoding rounds to whole
 * milliseconds since 0001-01-01 in ToMilliseconds, then splits them with CivilFromDays and plain
 * division. Zone offsets and abbreviations come from localtime_r, and the zone's name from TZ, the
 * /etc/localtime link or /etc/timezone, in that order.
 */
#include "core/DateTime.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace qvs {
namespace {

// Days from 0001-01-01 to 1899-12-30.
constexpr int kDeltaDate = 693593;
constexpr double kMaxDateTime = 2958466.0;    // 10000-01-01
constexpr double kMinDateTime = -693593.0;    // 0001-01-01

// Counts in 400-year eras of 146097 days, with years starting on 1 March so the leap day falls
// last. For 1899-12-30: era 4, yoe 299, doy 304, doe 109511, so 584388 + 109511 - 306 = 693593,
// which is kDeltaDate.
long long DaysFromCivil(int y, int m, int d) {
  // Days since 0001-01-01 of a proleptic Gregorian date.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153u * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2u) / 5u + static_cast<unsigned>(d) - 1u;
  const unsigned doe = yoe * 365u + yoe / 4u - yoe / 100u + doy;
  return era * 146097 + static_cast<long long>(doe) - 306;  // 306: from 0000-03-01 to 0001-01-01
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 306;
  // Subtracting 146096 first makes the division floor for days before 0000-03-01.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so the civil year is one more.
  y = static_cast<int>(yy + (m <= 2));
}

// Milliseconds since 0001-01-01 00:00 of a date-time, rounded; false when out of range.
bool ToMilliseconds(TDateTime dt, long long& ms) {
  // One day of slack on each side only keeps the cast below in range; the exact limit is checked
  // on the result.
  if (!std::isfinite(dt) || dt < kMinDateTime - 1 || dt > kMaxDateTime + 1) return false;
  const double day = std::trunc(dt);
  // Before the epoch the time of day is the fraction's size: -1.25 is day -1 at 06:00, that is
  // 1899-12-29 06:00.
  const double frac = std::fabs(dt - day);
  const long long dayMs = static_cast<long long>(std::llround(frac * 86400000.0));
  ms = (static_cast<long long>(day) + kDeltaDate) * 86400000LL + dayMs;
  // 3652059 days is kMaxDateTime + kDeltaDate, so 10000-01-01 itself fails, including a value that
  // only reaches it by rounding.
  return ms >= 0 && ms < 3652059LL * 86400000LL;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return std::nullopt;
  return static_cast<double>(DaysFromCivil(year, month, day) - kDeltaDate);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return std::nullopt;
  return ((hour * 3600000.0) + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
}

TDateTime EncodeDate(int year, int month, int day) { return TryEncodeDate(year, month, day).value_or(0.0); }

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  return TryEncodeTime(hour, minute, second, millisecond).value_or(0.0);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const double d = EncodeDate(year, month, day);
  const double t = EncodeTime(hour, minute, second, millisecond);
  // A negative day number carries its time of day as a subtracted fraction, matching
  // ToMilliseconds.
  return d >= 0 ? d + t : d - t;
}

void DecodeDateTime(TDateTime dt, TDateParts& date, TTimeParts& time) {
  date = {};
  time = {};
  long long ms = 0;
  if (!ToMilliseconds(dt, ms)) return;
  const long long days = ms / 86400000LL;
  long long rest = ms % 86400000LL;
  CivilFromDays(days, date.Year, date.Month, date.Day);
  time.Hour = static_cast<int>(rest / 3600000);
  rest %= 3600000;
  time.Minute = static_cast<int>(rest / 60000);
  rest %= 60000;
  time.Second = static_cast<int>(rest / 1000);
  time.Millisecond = static_cast<int>(rest % 1000);
}

TDateParts DecodeDate(TDateTime dt) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(dt, d, t);
  return d;
}

TTimeParts DecodeTime(TDateTime dt) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(dt, d, t);
  return t;
}

int DayOfWeek(TDateTime dt) {
  long long ms = 0;
  if (!ToMilliseconds(dt, ms)) return 1;
  // Day 0 gives (0 + 1) % 7 + 1 = 2, Monday on the 1 = Sunday scale.
  const long long days = ms / 86400000LL;  // 0001-01-01 was a Monday
  return static_cast<int>((days + 1) % 7) + 1;
}

TDateTime DateOf(TDateTime dt) { return std::isfinite(dt) ? std::trunc(dt) : 0.0; }
TDateTime TimeOf(TDateTime dt) { return std::isfinite(dt) ? std::fabs(dt - std::trunc(dt)) : 0.0; }

TDateTime UnixToDateTime(double unixSeconds) { return unixSeconds / 86400.0 + kUnixEpoch; }
double DateTimeToUnix(TDateTime dt) { return (dt - kUnixEpoch) * 86400.0; }

double LocalUTCOffsetDays(TDateTime utcAt) {
  if (!std::isfinite(utcAt)) return 0.0;
  // Flooring keeps a moment within its whole second, also before 1970.
  const double secs = std::floor(DateTimeToUnix(utcAt));
  // Keeps the cast to time_t in range; out of range, the offset is 0.
  if (secs < -9.0e15 || secs > 9.0e15) return 0.0;
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0.0;
  // tm_gmtoff is in seconds east of universal time, so 3600 gives 1/24 day.
  return static_cast<double>(local.tm_gmtoff) / 86400.0;
}

TDateTime UniversalToLocal(TDateTime utc) { return utc + LocalUTCOffsetDays(utc); }

TDateTime LocalToUniversal(TDateTime local) {
  // The offset in force at the universal time that shows as this local time: two refinements
  // settle it except inside a skipped or repeated hour, where the earlier meaning is taken.
  double offset = LocalUTCOffsetDays(local);
  // The first call reads local as if it were universal time; the second takes the offset in force
  // at that first guess of the universal time.
  offset = LocalUTCOffsetDays(local - offset);
  return local - offset;
}

namespace {

// A zone file's path names the zone after ".../zoneinfo/".
std::string ZoneNameOfPath(const std::string& path) {
  const auto at = path.rfind("zoneinfo/");
  // 9 is the length of "zoneinfo/", so ".../zoneinfo/Europe/Berlin" gives "Europe/Berlin".
  return at == std::string::npos ? path : path.substr(at + 9);
}

std::string LocalZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    std::string name = tz;
    // A leading ':' in TZ is dropped, and a TZ left empty names UTC.
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    return name.empty() ? "UTC" : ZoneNameOfPath(name);
  }
  char target[4096];
  // readlink does not add a terminator, so only the first n bytes are used.
  const ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
  if (n > 0) {
    const std::string path(target, static_cast<std::size_t>(n));
    // A link that does not lead into a zoneinfo folder names no zone, and the file is tried next.
    if (path.find("zoneinfo/") != std::string::npos) return ZoneNameOfPath(path);
  }
  std::ifstream file("/etc/timezone");
  std::string line;
  if (file && std::getline(file, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
  }
  return "";
}

}  // namespace

TTimeZoneInfo LocalTimeZoneAt(TDateTime utc) {
  TTimeZoneInfo zone;
  zone.Name = LocalZoneName();
  if (!std::isfinite(utc)) return zone;
  const double secs = std::floor(DateTimeToUnix(utc));
  if (secs < -9.0e15 || secs > 9.0e15) return zone;
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  if (!localtime_r(&t, &local)) return zone;
  // Seconds are cut to whole minutes, toward zero.
  zone.OffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  if (local.tm_zone) zone.Abbreviation = local.tm_zone;
  return zone;
}

std::string TimeZoneText(const TTimeZoneInfo& zone) {
  // The sign is written separately, so -330 minutes gives "UTC-05:30".
  const int m = zone.OffsetMinutes < 0 ? -zone.OffsetMinutes : zone.OffsetMinutes;
  char offset[32];
  std::snprintf(offset, sizeof offset, "UTC%c%02d:%02d", zone.OffsetMinutes < 0 ? '-' : '+', m / 60, m % 60);
  if (zone.Name.empty()) return zone.Abbreviation.empty() ? offset : zone.Abbreviation + " (" + offset + ")";
  if (zone.Abbreviation.empty() || zone.Abbreviation == zone.Name) return zone.Name + " (" + offset + ")";
  return zone.Name + " (" + zone.Abbreviation + ", " + offset + ")";
}

TDateTime NowUniversal() {
  using namespace std::chrono;
  // Whole milliseconds are kept, which is the resolution NowLocal gives.
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return UnixToDateTime(static_cast<double>(ms) / 1000.0);
}

TDateTime NowLocal() { return UniversalToLocal(NowUniversal()); }

}  // namespace qvs
