/*
 * Checks stored calibration points, compares their wrapping sum with the logger's check word, and
 * fits one natural cubic spline of correction over value for each quantity, with an anchor knot
 * added at each end. TKV6SensorCorrection::Prepare builds both tables and switches each correction
 * on only when the sum matches and the table has at least one valid point.
 * TCorrectedReadings::Convert then turns packed 16-bit readings into corrected values. It corrects
 * each distinct reading once and keeps the results in a table indexed from TableLow, widening the
 * table when later readings fall outside it.
 */
#include "datafiles/SensorCorrection.h"

#include <algorithm>
#include <cmath>

namespace qvs {

bool IsValidCalibrationPoint(TCorrectedQuantity q, const TRawCalibrationPoint& p) {
  // The lowest 16-bit value is refused for both quantities before any range test.
  if (p.Value == -32768) return false;
  if (q == TCorrectedQuantity::Temperature)
    return p.Value >= -27315 && p.Correction >= -3000 && p.Correction <= 3000;
  // Humidity: a value within -5.00..105.00 and a correction within ±20.00.
  return p.Value >= -500 && p.Value <= 10500 && p.Correction >= -2000 && p.Correction <= 2000;
}

std::int16_t CalibrationCheckSum(std::span<const TRawCalibrationPoint> temperature,
                                 std::span<const TRawCalibrationPoint> humidity) {
  std::uint16_t sum = 0;  // unsigned arithmetic wraps exactly as the logger's 16-bit sum does
  for (const auto& p : temperature)
    if (IsValidCalibrationPoint(TCorrectedQuantity::Temperature, p))
      sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(p.Value) + static_cast<std::uint16_t>(p.Correction));
  for (const auto& p : humidity)
    if (IsValidCalibrationPoint(TCorrectedQuantity::Humidity, p))
      sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(p.Value) + static_cast<std::uint16_t>(p.Correction));
  // Reinterpreted as signed so it compares directly with the int16 check word.
  return static_cast<std::int16_t>(sum);
}

void TKV6CorrectionTable::Build(TCorrectedQuantity q, std::span<const TRawCalibrationPoint> points) {
  *this = TKV6CorrectionTable{};
  const bool temperature = q == TCorrectedQuantity::Temperature;
  Limit = temperature ? 30.0 : 20.0;

  std::array<TKV6CalibrationPoint, kMaxKnots> knots{};
  int n = 0;
  for (const auto& p : points) {
    // At most kMaxKnots - 2 = 4 valid points are kept, leaving slots 0 and n+1 for the anchors.
    // Any points after the fourth valid one are ignored.
    if (n >= kMaxKnots - 2) break;
    if (IsValidCalibrationPoint(q, p)) knots[static_cast<std::size_t>(1 + n++)] = {p.Value / 100.0, p.Correction / 100.0};
  }
  if (n == 0) return;
  // The stable sort keeps equal values in stored order; two equal values then make a zero-width
  // interval, and the fit is abandoned below.
  std::stable_sort(knots.begin() + 1, knots.begin() + 1 + n,
                   [](const TKV6CalibrationPoint& l, const TKV6CalibrationPoint& r) { return l.Value < r.Value; });
  // The left anchor carries the lowest point's correction, so below the first point the spline
  // heads toward that same correction.
  knots[0] = {temperature ? -273.15 : -150.0, knots[1].Correction};
  // The right anchor carries the highest point's correction. A temperature point at 327.67 equals
  // this anchor and leaves the table unfitted.
  knots[static_cast<std::size_t>(n + 1)] = {temperature ? 327.67 : 150.0, knots[static_cast<std::size_t>(n)].Correction};
  // Count runs from 3 (one point) to 6 (four points).
  Count = n + 2;
  // The knots are stored before the fit can fail. An unfitted table therefore still has Count >= 3
  // and a nonzero ValidPointCount, and Evaluate returns 0.
  for (int i = 0; i < Count; ++i) X[static_cast<std::size_t>(i)] = knots[static_cast<std::size_t>(i)].Value;

  // Natural cubic spline: second derivative zero at both ends; tridiagonal system for c.
  const int last = Count - 1;
  // a holds the correction at each knot, which is the spline value there.
  std::array<double, kMaxKnots> h{}, alpha{}, l{}, mu{}, z{}, a{};
  for (int i = 0; i < Count; ++i) a[static_cast<std::size_t>(i)] = knots[static_cast<std::size_t>(i)].Correction;
  for (int i = 0; i < last; ++i) {
    h[static_cast<std::size_t>(i)] = X[static_cast<std::size_t>(i + 1)] - X[static_cast<std::size_t>(i)];
    // The negated test also rejects NaN widths, and it returns before any coefficient is set.
    if (!(h[static_cast<std::size_t>(i)] >= 1e-7)) return;  // too close, out of order: no fit
  }
  for (int i = 1; i < last; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // The right-hand side of the tridiagonal system for the second-derivative terms c at the
    // interior knots.
    alpha[u] = 3.0 / h[u] * (a[u + 1] - a[u]) - 3.0 / h[u - 1] * (a[u] - a[u - 1]);
  }
  // l[0] = 1, with mu[0] and z[0] left at 0, pins c at the first knot to 0, which is the natural
  // end condition.
  l[0] = 1;
  for (int i = 1; i < last; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // Forward elimination of the tridiagonal system, one interior knot at a time.
    l[u] = 2.0 * (X[u + 1] - X[u - 1]) - h[u - 1] * mu[u - 1];
    mu[u] = h[u] / l[u];
    z[u] = (alpha[u] - h[u - 1] * z[u - 1]) / l[u];
  }
  // The natural end condition at the last knot.
  CC[static_cast<std::size_t>(last)] = 0;
  for (int j = last - 1; j >= 0; --j) {
    const auto u = static_cast<std::size_t>(j);
    // Back substitution gives c. Then b and d for interval j follow from c at both of its ends, so
    // the cubic matches the corrections at knots j and j+1.
    CC[u] = z[u] - mu[u] * CC[u + 1];
    CB[u] = (a[u + 1] - a[u]) / h[u] - h[u] * (CC[u + 1] + 2.0 * CC[u]) / 3.0;
    CD[u] = (CC[u + 1] - CC[u]) / (3.0 * h[u]);
  }
  // CA takes every knot's correction, including the last knot's, which no interval starts at.
  CA = a;
  IsFitted = true;
}

double TKV6CorrectionTable::Evaluate(double x) const {
  // Fewer than three knots means Build found no valid point.
  if (Count < 3) return 0;
  int lo = 0, hi = Count - 1;
  // Binary search for the interval with X[lo] <= x < X[lo+1]. An x below the first knot uses
  // interval 0, and an x at or beyond the last knot uses interval Count-2, extended past its end.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (x >= X[static_cast<std::size_t>(mid)]) lo = mid;
    else hi = mid;
  }
  const auto u = static_cast<std::size_t>(lo);
  const double t = x - X[u];
  const double r = CA[u] + t * (CB[u] + t * (CC[u] + t * CD[u]));
  // The result is clamped to ±Limit; for humidity, r = 25 gives 20.
  return r < -Limit ? -Limit : (r > Limit ? Limit : r);
}

void TKV6SensorCorrection::Prepare(std::span<const TRawCalibrationPoint> temperature,
                                   std::span<const TRawCalibrationPoint> humidity, std::int16_t checkWord) {
  Temperature.Build(TCorrectedQuantity::Temperature, temperature);
  Humidity.Build(TCorrectedQuantity::Humidity, humidity);
  // The sum covers every stored point of the spans, including valid ones beyond the four the
  // tables keep.
  CheckOK = CalibrationCheckSum(temperature, humidity) == checkWord;
  // A failed check turns both corrections off, even when the tables were built.
  TemperatureActive = CheckOK && Temperature.ValidPointCount() > 0;
  HumidityActive = CheckOK && Humidity.ValidPointCount() > 0;
}

TKV6CalibrationPoints TKV6SensorCorrection::ValidPoints(TCorrectedQuantity q,
                                                        std::span<const TRawCalibrationPoint> points) {
  TKV6CalibrationPoints out;
  for (const auto& p : points)
    if (IsValidCalibrationPoint(q, p)) out.push_back({p.Value / 100.0, p.Correction / 100.0});
  return out;
}

namespace {
// Low byte first, then the pair is reinterpreted as signed: bytes 0x9C 0xFF give -100.
std::int16_t Reading(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
}  // namespace

void TCorrectedReadings::Convert(const TKV6SensorCorrection& correction, const std::uint8_t* raw, std::size_t n,
                                 double* out) {
  // With no readings the table is left as it is.
  if (n == 0) return;
  const bool temperature = Quantity == TCorrectedQuantity::Temperature;
  const auto Correct = [&correction, temperature](std::int16_t reading) {
    const double x = reading / 100.0;
    return temperature ? correction.CorrectTemperature(x) : correction.CorrectHumidity(x);
  };
  // Kept in 16 bits, the range takes one packed minimum and maximum per eight readings.
  std::int16_t lowest = 32767, highest = -32768;
  // The minimum and maximum of this batch decide whether the table must grow.
  for (std::size_t i = 0; i < n; ++i) {
    const std::int16_t r = Reading(raw + 2 * i);
    lowest = r < lowest ? r : lowest;
    highest = r > highest ? r : highest;
  }
  const int low = lowest, high = highest;
  // For an empty table this is -1, but the Table.empty() tests below take care of that case.
  const int tableHigh = TableLow + static_cast<int>(Table.size()) - 1;
  if (Table.empty() || low < TableLow || high > tableHigh) {
    // The new range is the union of the old table and this batch, so values already computed are
    // kept.
    const int newLow = Table.empty() ? low : std::min(low, TableLow);
    const int newHigh = Table.empty() ? high : std::max(high, tableHigh);
    // When the span is too wide, for example readings -100..9000 (9101 values, more than 8192),
    // each reading is corrected directly and the table is left untouched.
    if (newHigh - newLow + 1 > kMaxTableSpan) {
      for (std::size_t i = 0; i < n; ++i) out[i] = Correct(Reading(raw + 2 * i));
      return;
    }
    std::vector<double> table(static_cast<std::size_t>(newHigh - newLow + 1));
    for (int r = newLow; r <= newHigh; ++r) {
      // Entries already in the table are copied rather than corrected again.
      const bool known = !Table.empty() && r >= TableLow && r <= tableHigh;
      table[static_cast<std::size_t>(r - newLow)] =
          known ? Table[static_cast<std::size_t>(r - TableLow)] : Correct(static_cast<std::int16_t>(r));
    }
    Table = std::move(table);
    TableLow = newLow;
  }
  const double* t = Table.data();
  const int base = TableLow;
  // Every reading lies within TableLow..tableHigh at this point, so the index is always within the
  // table.
  for (std::size_t i = 0; i < n; ++i) out[i] = t[Reading(raw + 2 * i) - base];
}

}  // namespace qvs
