#pragma once
// Calibration point correction of the older loggers: up to three temperature and two humidity
// points, each a value and the correction measured there, smoothed into a natural cubic spline that
// corrects every reading (and the humidity alarm limits) when the points' check word agrees.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "datafiles/LoggerDataSet.h"

namespace qvs {

enum class TCorrectedQuantity { Temperature, Humidity };

// A calibration point as the logger stores it: value and correction in hundredths of the unit.
struct TRawCalibrationPoint {
  std::int16_t Value = 0;
  std::int16_t Correction = 0;
};

// Whether a stored point counts for its quantity.
bool IsValidCalibrationPoint(TCorrectedQuantity q, const TRawCalibrationPoint& p);
// The signed 16-bit, wrapping sum of value + correction over every valid point of both quantities.
std::int16_t CalibrationCheckSum(std::span<const TRawCalibrationPoint> temperature,
                                 std::span<const TRawCalibrationPoint> humidity);

// A natural cubic spline of the correction over the point values, with anchor knots at both ends.
class TKV6CorrectionTable {
 public:
  static constexpr int kMaxKnots = 6;

  // Builds the table from the quantity's stored points (invalid ones are skipped). Without a valid
  // point the table is empty; with knots too close together (or out of order) every coefficient is 0.
  void Build(TCorrectedQuantity q, std::span<const TRawCalibrationPoint> points);
  // The correction at x, limited to -30..30 (temperature) or -20..20 (humidity); 0 with fewer than
  // three knots.
  double Evaluate(double x) const;

  int KnotCount() const { return Count; }
  int ValidPointCount() const { return Count >= 3 ? Count - 2 : 0; }
  bool Fitted() const { return IsFitted; }
  double KnotValue(int i) const { return X[static_cast<std::size_t>(i)]; }
  // Spline coefficients of interval i: a + t(b + t(c + t d)) with t = x - knot i.
  double A(int i) const { return CA[static_cast<std::size_t>(i)]; }
  double B(int i) const { return CB[static_cast<std::size_t>(i)]; }
  double C(int i) const { return CC[static_cast<std::size_t>(i)]; }
  double D(int i) const { return CD[static_cast<std::size_t>(i)]; }

 private:
  int Count = 0;
  bool IsFitted = false;
  double Limit = 30;
  std::array<double, kMaxKnots> X{}, CA{}, CB{}, CC{}, CD{};
};

// The correction state of one logger: both tables and the check word verdict.
class TKV6SensorCorrection {
 public:
  void Prepare(std::span<const TRawCalibrationPoint> temperature, std::span<const TRawCalibrationPoint> humidity,
               std::int16_t checkWord);

  // The value plus the temperature correction when it applies.
  double CorrectTemperature(double celsius) const {
    return TemperatureActive ? celsius + Temperature.Evaluate(celsius) : celsius;
  }
  // The value plus the humidity correction when it applies, then limited to -5..105 in every case.
  double CorrectHumidity(double rh) const {
    const double v = HumidityActive ? rh + Humidity.Evaluate(rh) : rh;
    return v < -5.0 ? -5.0 : (v > 105.0 ? 105.0 : v);
  }

  bool CheckPassed() const { return CheckOK; }
  bool TemperatureCorrectionActive() const { return TemperatureActive; }
  bool HumidityCorrectionActive() const { return HumidityActive; }
  const TKV6CorrectionTable& TemperatureTable() const { return Temperature; }
  const TKV6CorrectionTable& HumidityTable() const { return Humidity; }

  // The valid points of a quantity in stored order, in engineering units.
  static TKV6CalibrationPoints ValidPoints(TCorrectedQuantity q, std::span<const TRawCalibrationPoint> points);

 private:
  TKV6CorrectionTable Temperature, Humidity;
  bool CheckOK = false, TemperatureActive = false, HumidityActive = false;
};

// Converts stored readings (little-endian signed 16-bit hundredths) into corrected values. Readings
// take few distinct values, so each distinct value of the range met so far is corrected once and kept
// in a table; the results are exactly those of correcting every reading. A range too wide for a
// table is corrected reading by reading. The table belongs to one correction: Reset it when the
// correction changes.
class TCorrectedReadings {
 public:
  explicit TCorrectedReadings(TCorrectedQuantity quantity) : Quantity(quantity) {}

  // out[i] = the corrected value of reading i, for n readings of 2 bytes each.
  void Convert(const TKV6SensorCorrection& correction, const std::uint8_t* raw, std::size_t n, double* out);
  void Reset() {
    Table.clear();
    TableLow = 0;
  }

  // The widest range of distinct readings kept in a table.
  static constexpr int kMaxTableSpan = 8192;

 private:
  TCorrectedQuantity Quantity;
  std::vector<double> Table;  // the corrected value of reading TableLow + k at k
  int TableLow = 0;
};

}  // namespace qvs
