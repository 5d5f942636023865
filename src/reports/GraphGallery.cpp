/*
 * Draws ten sample graphs on a report page from made-up data, which exercise the graph renderer
 * with many traces and long key texts, few samples, very short and very long time spans, NaN and
 * infinite samples, flat data, a y axis from zero and a numeric x axis. TGallery puts two graphs
 * on each page, upper and lower half of the section, and calls the progress callback before each
 * one. The data come from a seeded xorshift generator, so every run draws the same pages. Draw
 * frames ten graphs, which matches the total that GraphGalleryCount gives to the progress
 * callback.
 */
#include "reports/GraphGallery.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/SampleRecord.h"
#include "reports/GraphRenderer.h"

namespace qvs {

namespace {

constexpr TColour kReference = 0x008000, kMean = 0xFF00FF, kUpper = 0x0000FF, kLower = 0xFF0000, kError = 0x0000FF;
constexpr double kLoggerWidth = 0.25, kMeanWidth = 0.4, kReferenceWidth = 0.4;
// A fixed start time keeps the time axes the same on every run.
const TDateTime kStart = EncodeDateTime(2026, 3, 14, 9, 30, 0);

// A small deterministic generator, so the gallery is the same on every run.
class TNoise {
 public:
  // Multiplying spreads nearby seeds apart, and the +1 keeps seed 0 from giving state 0, which
  // xorshift would never leave.
  explicit TNoise(std::uint32_t seed) : State(seed * 2654435761u + 1) {}
  // Xorshift32 with shifts 13, 17 and 5; State / 2³¹ lies in [0, 2), so the result runs from −1 up
  // to just under 1.
  double Next() {  // -1 .. 1
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return static_cast<double>(State) / 2147483648.0 - 1;
  }

 private:
  std::uint32_t State;
};

// A room's temperature: a daily cycle, the logger's own offset and some noise.
TSampleRecord RoomSeries(int logger, TDateTime start, double period, int count, double level, double swing) {
  TSampleRecord s;
  s.StartTime = start;
  s.SamplePeriod = period;
  s.Reserve(count);
  // The logger number picks the seed, so each logger has its own offset and noise, and the same
  // logger repeats exactly.
  TNoise noise(static_cast<std::uint32_t>(logger + 1));
  const double offset = 0.15 * noise.Next();
  for (int i = 0; i < count; ++i) {
    const double t = start + i * period;
    // t is in days, so the sine makes one cycle a day and peaks when 2π(t − 0.3) = π/2, that is at
    // 0.55 of a day, about 13:12.
    s.Add(level + offset + swing * std::sin(2 * M_PI * (t - 0.3)) + 0.05 * noise.Next());
  }
  return s;
}

// Expects at least one record, all at least as long as the first; a NaN in any logger makes that
// mean sample NaN.
TSampleRecord MeanOf(const std::vector<TSampleRecord>& loggers) {
  TSampleRecord mean;
  mean.StartTime = loggers[0].StartTime;
  mean.SamplePeriod = loggers[0].SamplePeriod;
  for (int i = 0; i < loggers[0].Count(); ++i) {
    double sum = 0;
    for (const TSampleRecord& s : loggers) sum += s[i];
    mean.Add(sum / static_cast<double>(loggers.size()));
  }
  return mean;
}

struct TBox {
  double Left, Top, Right, Bottom;
};

class TGallery {
 public:
  TGallery(TReportPage& page, const TFormatSettings& formats, const std::function<void(int, int)>& progress)
      : Page(page), Graph(formats), Progress(progress) {}

  // The next graph's box: the upper or the lower half of the section.
  TBox NextBox() {
    // A new page starts before the third, fifth and each later odd-numbered graph.
    if (Number > 0 && Number % 2 == 0) Page.NewPage();
    if (Progress) Progress(Number + 1, GraphGalleryCount());
    const double half = (Page.SectionBottom() - Page.SectionTop()) / 2;
    const double top = Page.SectionTop() + (Number % 2) * half;
    ++Number;
    // Number has already been counted up, so an even value means the lower half, which moves down
    // 4 to leave a gap below the upper graph; both boxes lose 4 at the bottom.
    return {Page.SectionLeft(), top + (Number % 2 == 0 ? 4 : 0), Page.SectionRight(), top + half - 4};
  }

  void Frame(const char* title, const char* xLabel, const char* yLabel, bool time, double x0, double x1, double y0,
             double y1) {
    const TBox b = NextBox();
    Graph.DrawGraphFrame(Page, title, xLabel, yLabel, time, b.Left, b.Top, b.Right, b.Bottom, x0, x1, y0, y1);
  }

  void Traces(const char* title, int loggers, double period, int count, bool limits, bool longNames) {
    std::vector<TSampleRecord> series;
    for (int i = 0; i < loggers; ++i) series.push_back(RoomSeries(i, kStart, period, count, 20, 1.2));
    // Seed 1000 keeps the reference apart from every logger's series.
    const TSampleRecord reference = RoomSeries(1000, kStart, period, count, 20, 1.2);
    const TSampleRecord mean = MeanOf(series);
    // For example, 2880 one-minute samples span 2879/1440 ≈ 2.0 days, with 0.1 day of margin at
    // either end.
    const double span = period * (count - 1), margin = span * 0.05;
    Frame(title, "Time",
          "Temperature (\xC2\xB0"
          "C)",
          true, kStart - margin, kStart + span + margin, 18.2, 21.8);
    if (limits) {
      Graph.DrawLimitLine(Page, kUpper, 21.0);
      Graph.DrawLimitLine(Page, kLower, 19.0);
    }
    for (int i = 0; i < loggers; ++i) Graph.DrawTrace(Page, TraceColour(i), 1, count, series[i], kLoggerWidth);
    Graph.DrawTrace(Page, kReference, 1, count, reference, kReferenceWidth);
    Graph.DrawTrace(Page, kMean, 1, count, mean, kMeanWidth);
    // The key has the loggers plus three lines: the reference text, the reference entry and the
    // mean.
    Graph.DrawKeyBox(Page, loggers + 3);
    for (int i = 0; i < loggers; ++i) {
      const std::string serial = std::to_string(10450000 + 17 * i);
      Graph.AddKeyEntry(
          Page, longNames ? "Cold room shelf " + std::to_string(i + 1) + " by the door, serial " + serial : serial,
          TraceColour(i), kLoggerWidth);
    }
    Graph.AddKeyText(Page, "Reference");
    Graph.AddKeyEntry(Page, "(Logger 10459999)", kReference, kReferenceWidth);
    Graph.AddKeyEntry(Page, "Mean", kMean, kMeanWidth);
  }

  void Single(const char* title, const char* yLabel, const TSampleRecord& s, TColour colour, bool fromZero) {
    // Only finite samples set the range, so gaps and infinite values do not stretch the axis.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < s.Count(); ++i)
      if (std::isfinite(s[i])) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
      }
    const double span = s.SamplePeriod * (s.Count() - 1), margin = span * 0.05;
    // With fromZero the axis runs from 0 to 105% of the highest sample; otherwise 5% of the range
    // is added at both ends, so equal samples give a zero-height range here.
    const double y0 = fromZero ? 0 : lo - (hi - lo) * 0.05, y1 = fromZero ? hi * 1.05 : hi + (hi - lo) * 0.05;
    Frame(title, "Time", yLabel, true, s.StartTime - margin, s.StartTime + span + margin, y0, y1);
    Graph.DrawTrace(Page, colour, 1, s.Count(), s, kLoggerWidth);
    Graph.DrawKeyBox(Page, 1);
    Graph.AddKeyEntry(Page, "Logger 10450017", colour, kLoggerWidth);
  }

  void Draw() {
    // Periods are fractions of a day: 1/1440 is a minute, so this is two days of one-minute
    // samples.
    Traces("Temperature - All logger traces, Mean and Reference", 10, 1.0 / 1440, 2 * 1440, true, false);
    Traces("Temperature - 40 loggers, key texts shortened", 40, 5.0 / 1440, 3 * 288, false, true);

    Single("Few samples: 12 points with markers",
           "Temperature (\xC2\xB0"
           "C)",
           RoomSeries(3, kStart, 10.0 / 1440, 12, 5, 0.8), TraceColour(3), false);
    Single("21 samples: no markers",
           "Temperature (\xC2\xB0"
           "C)",
           RoomSeries(4, kStart, 10.0 / 1440, 21, 5, 0.8), TraceColour(4), false);

    // 20 samples two seconds apart span only 38 seconds.
    Single("Less than a minute (drawn as one minute)", "Humidity (%RH)", RoomSeries(5, kStart, 2.0 / 86400, 20, 45, 30),
           TraceColour(5), false);
    Single("Sixty days", "Humidity (%RH)", RoomSeries(6, kStart, 1.0 / 24, 60 * 24, 55, 8), TraceColour(6), false);

    TSampleRecord gaps = RoomSeries(7, kStart, 15.0 / 1440, 96, -18, 2);
    // Samples 30 to 35 become NaN and sample 60 infinite, to test how the renderer treats them.
    for (int i = 30; i < 36; ++i) gaps.Values.Mutable()[static_cast<std::size_t>(i)] = std::numeric_limits<float>::quiet_NaN();
    gaps.Values.Mutable()[60] = std::numeric_limits<float>::infinity();
    Single("Freezer with a gap (NaN) and an infinite sample",
           "Temperature (\xC2\xB0"
           "C)",
           gaps, TraceColour(7), false);
    TSampleRecord flat = RoomSeries(8, kStart, 1.0 / 1440, 600, 0, 0);
    // Every sample is overwritten, so the seed's noise is gone and the series is perfectly flat.
    for (float& v : flat.Values.Mutable()) v = 4.0f;
    Single("All samples equal (the range widens to 0.01)",
           "Temperature (\xC2\xB0"
           "C)",
           flat, TraceColour(8), false);

    TSampleRecord spread = RoomSeries(9, kStart, 1.0 / 1440, 1440, 0, 0);
    for (int i = 0; i < spread.Count(); ++i)
      spread.Values.Mutable()[static_cast<std::size_t>(i)] = static_cast<float>(0.3 + 0.1 * std::sin(i / 100.0));
    Single("Temperature - Spread Across Samples",
           "Temperature Spread (\xC2\xB0"
           "C)",
           spread, kMean, true);

    // Error against the reference value: a numeric x axis.
    const TSampleRecord reference = RoomSeries(1000, kStart, 5.0 / 1440, 288, 20, 1.2);
    TSampleRecord error = reference;
    TNoise noise(77);
    for (int i = 0; i < error.Count(); ++i)
      error.Values.Mutable()[static_cast<std::size_t>(i)] = static_cast<float>(0.05 * (reference[i] - 20) + 0.04 * noise.Next());
    double lo = reference[0], hi = reference[0], e = 0;
    for (int i = 0; i < reference.Count(); ++i) {
      lo = std::min(lo, reference[i]);
      hi = std::max(hi, reference[i]);
      e = std::max(e, std::fabs(error[i]));
    }
    Frame("Temperature - Error vs. Temperature",
          "Reference Temperature (\xC2\xB0"
          "C)",
          "Temperature Error (\xC2\xB0"
          "C)",
          false, lo - (hi - lo) * 0.05, hi + (hi - lo) * 0.05, -1.1 * e, 1.1 * e);
    Graph.DrawScatter(Page, kError, 1, reference.Count(), error, reference);
  }

  TReportPage& Page;
  TGraphRenderer Graph;
  // Held by reference; the function that DrawGraphGallery receives outlives the gallery, which
  // exists only during that call.
  const std::function<void(int, int)>& Progress;
  int Number = 0;
};

}  // namespace

// The number of graphs Draw frames, used as the progress total.
int GraphGalleryCount() { return 10; }

void DrawGraphGallery(TReportPage& page, const TFormatSettings& formats,
                      const std::function<void(int graph, int total)>& progress) {
  TGallery gallery(page, formats, progress);
  gallery.Draw();
}

}  // namespace qvs
