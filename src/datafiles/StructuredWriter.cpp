/*
 * Turns a logger data set into the text of a structured file in XML or JSON. Build drives one
 * TTreeWriter subclass through the Header and then the Body in a fixed key order. The writer
 * appends everything to Out and records where the body begins and ends and where the Digest value
 * starts. KVXFileText computes the digest over the recorded body bytes while the header still
 * holds a placeholder, then overwrites the placeholder in place. Test options can omit keys,
 * substitute raw values, or alter the body after the digest is taken.
 */
#include "datafiles/StructuredWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/AtomicFile.h"
#include "datafiles/Protection.h"

namespace qvs {
namespace {

// Non-finite values are written as "0". to_chars without a precision gives the shortest text that
// reads back to the same double, and 32 bytes hold any such form.
std::string RealText(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The tree of a structured file as text: objects, lists and values, in XML or JSON. It records
// where the body starts and ends, so the digest can be computed over exactly those bytes.
class TTreeWriter {
 public:
  // Options is kept by reference, so the options object must outlive the writer.
  TTreeWriter(const TKVXWriteOptions& options) : Options(options) {}
  virtual ~TTreeWriter() = default;

  virtual void BeginFile() = 0;
  virtual void EndFile() = 0;
  // An object that is a member (Header, Body) or an entry of a list (entryName: the XML element).
  virtual void BeginObject(const char* key) = 0;
  virtual void EndObject(const char* key) = 0;
  virtual void BeginList(const char* key) = 0;
  virtual void EndList(const char* key) = 0;
  // A value already in its encoding's form: escaped text, or a number.
  virtual void Value(const char* key, const std::string& encoded, bool isText) = 0;
  // A sample list's entry.
  virtual void Sample(double v) = 0;
  virtual std::string EscapeText(std::string_view text) const = 0;

  // A key in OmitKeys writes nothing. A key in RawValues writes its raw text instead of the
  // escaped one; in JSON a raw text value still goes inside the quotes.
  void Text(const char* key, std::string_view text) {
    if (Skip(key)) return;
    Value(key, Raw(key, EscapeText(text)), true);
  }
  void Integer(const char* key, long long v) {
    if (Skip(key)) return;
    Value(key, Raw(key, std::to_string(v)), false);
  }
  void Real(const char* key, double v) {
    if (Skip(key)) return;
    Value(key, Raw(key, RealText(v)), false);
  }
  // Booleans are written as the integers 1 and 0 in both encodings.
  void Boolean(const char* key, bool v) { Integer(key, v ? 1 : 0); }

  std::string Out;
  std::size_t BodyBegin = 0, BodyEnd = 0;
  // If Digest is omitted, DigestAt stays npos and KVXFileText returns the text with no digest
  // filled in.
  std::size_t DigestAt = std::string::npos;  // where the Digest value starts

 protected:
  // Only the value methods consult this. Objects, lists and samples are always written.
  bool Skip(const char* key) const { return Options.OmitKeys.count(key) > 0; }
  // A raw value given for the key replaces the encoded one.
  std::string Raw(const char* key, std::string encoded) const {
    const auto it = Options.RawValues.find(key);
    return it == Options.RawValues.end() ? encoded : it->second;
  }
  const TKVXWriteOptions& Options;
};

class TXMLWriter : public TTreeWriter {
 public:
  using TTreeWriter::TTreeWriter;
  // XML lines end in CR LF; JSON lines end in a bare LF.
  void BeginFile() override { Out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KestovaDataFile>\r\n"; }
  void EndFile() override { Out += "</KestovaDataFile>\r\n"; }
  void BeginObject(const char* key) override {
    Indent();
    // BodyBegin is taken after the indent, so the XML digest text starts exactly at "<Body>".
    // BodyEnd is taken before the CR LF, so it stops right after "</Body>".
    if (std::strcmp(key, "Body") == 0) BodyBegin = Out.size();
    Out += "<";
    Out += key;
    Out += ">\r\n";
    ++Depth;
  }
  void EndObject(const char* key) override {
    --Depth;
    Indent();
    Out += "</";
    Out += key;
    Out += ">";
    if (std::strcmp(key, "Body") == 0) BodyEnd = Out.size();
    Out += "\r\n";
  }
  // In XML a list is just an element, and each of its entries is an element named by the entry
  // key.
  void BeginList(const char* key) override { BeginObject(key); }
  void EndList(const char* key) override { EndObject(key); }
  void Value(const char* key, const std::string& encoded, bool) override {
    Indent();
    Out += "<";
    Out += key;
    Out += ">";
    // DigestAt points just past "<Digest>", where the placeholder characters begin.
    if (std::strcmp(key, "Digest") == 0) DigestAt = Out.size();
    Out += encoded;
    Out += "</";
    Out += key;
    Out += ">\r\n";
  }
  void Sample(double v) override {
    Indent();
    Out += "<Sample>";
    Out += RealText(v);
    Out += "</Sample>\r\n";
  }
  // Only element content is escaped, so quotes pass through. A CR becomes a character reference
  // because a parser would turn a raw CR into LF.
  std::string EscapeText(std::string_view text) const override {
    std::string s;
    for (char c : text) {
      switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '\r': s += "&#13;"; break;
        default:
          // Control characters other than tab and line feed cannot stand in XML 1.0.
          if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n') s += ' ';
          else s += c;
      }
    }
    return s;
  }

 private:
  // Indentation is two spaces per level, plus one level for the root element. A Header member at
  // Depth 1 gets four spaces.
  void Indent() { Out.append(2 * (Depth + 1), ' '); }
  int Depth = 0;
};

class TJSONWriter : public TTreeWriter {
 public:
  TJSONWriter(const TKVXWriteOptions& options, bool formatted) : TTreeWriter(options), Formatted(formatted) {}
  void BeginFile() override {
    Out += "{";
    // First gets one entry per open container, and the root object counts as one.
    First.push_back(true);
  }
  void EndFile() override {
    First.pop_back();
    NewLine(0);
    Out += "}";
    // In formatted JSON this line feed is the final byte, which the digest leaves out, so the
    // digest text then ends with a line feed and the root's "}". Compact JSON ends on the root
    // "}", so its digest text ends at the Body's closing brace.
    if (Formatted) Out += "\n";
  }
  void BeginObject(const char* key) override { Open(key, '{'); }
  // Only the closing of Body records BodyEnd. The JSON digest range does not use it.
  void EndObject(const char* key) override { Close('}', std::strcmp(key, "Body") == 0); }
  void BeginList(const char* key) override { Open(key, '['); }
  void EndList(const char*) override { Close(']', false); }
  void Value(const char* key, const std::string& encoded, bool isText) override {
    Member(key);
    if (isText) {
      Out += '"';
      // The Digest position is recorded only for a text value, and it points just past the opening
      // quote.
      if (std::strcmp(key, "Digest") == 0) DigestAt = Out.size();
      Out += encoded;
      Out += '"';
    } else {
      Out += encoded;
    }
  }
  // Samples are bare array entries with no key.
  void Sample(double v) override {
    Member(nullptr);
    Out += RealText(v);
  }
  std::string EscapeText(std::string_view text) const override {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        s += '\\';
        s += c;
      } else if (u < 32) {
        s += "\\u00";
        s += kHex[u >> 4];
        s += kHex[u & 15];
      } else {
        s += c;
      }
    }
    return s;
  }

 private:
  // Starts a member (key given) or an array entry (no key), after a comma when it is not the first.
  void Member(const char* key) {
    // Every entry after the first in a container is preceded by a comma.
    if (!First.back()) Out += ',';
    First.back() = false;
    // The indent depth is the number of open containers. A Header member, inside the root and
    // Header, is indented four spaces.
    NewLine(First.size());
    if (key) {
      // BodyBegin is the opening quote of the "Body" key, after any comma and newline, so the JSON
      // digest text starts with "Body".
      if (std::strcmp(key, "Body") == 0) BodyBegin = Out.size();
      Out += '"';
      Out += key;
      Out += Formatted ? "\": " : "\":";
    }
  }
  void Open(const char* key, char bracket) {
    // Entries of a list are objects without a key.
    Member(InList.empty() || !InList.back() ? key : nullptr);
    Out += bracket;
    First.push_back(true);
    InList.push_back(bracket == '[');
  }
  void Close(char bracket, bool body) {
    // An empty object or list closes on the same line, giving "[]" or "{}".
    const bool empty = First.back();
    First.pop_back();
    InList.pop_back();
    if (!empty) NewLine(First.size());
    Out += bracket;
    if (body) BodyEnd = Out.size();
  }
  void NewLine(std::size_t depth) {
    if (!Formatted) return;
    Out += '\n';
    Out.append(2 * depth, ' ');
  }
  bool Formatted;
  std::vector<bool> First;   // per open object or list: nothing written into it yet
  std::vector<bool> InList;  // per open object or list: it is a list
};

// The header comes before the body and lies outside the digest text. The encoding and hash formats
// come from the options, while compression and encryption come from the data set.
void WriteHeader(TTreeWriter& w, const TKV6LoggerDataSet& ds, const TKVXWriteOptions& o, const std::string& digest) {
  w.BeginObject("Header");
  w.Text("DataWebFileID", ds.DataWebFileID);
  w.Text("SoftwareVersionSaved", ds.SoftwareVersionSaved.ToString());
  w.Integer("FileFormatRevision", ds.FileFormatRevision);
  // The Digest value is the placeholder, or empty text when the hash format is hfNone.
  w.Text("Digest", digest);
  w.Text("EncodingFormat", EncodingFormatText(o.Encoding));
  w.Text("HashFormat", HashFormatText(o.Hash));
  w.Text("CompressionFormat", CompressionFormatText(ds.CompressionFormat));
  w.Text("EncryptionFormat", EncryptionFormatText(ds.EncryptionFormat));
  w.Real("UTCDateTimeFileLastSaved", ds.UTCDateTimeFileLastSaved);
  w.Real("TimezoneOffsetFileLastSaved", ds.TimezoneOffsetFileLastSaved);
  w.Text("TimezoneNameFileLastSaved", ds.TimezoneNameFileLastSaved);
  w.Real("GraphLDSDateTimeAtLeft", ds.GraphLDSDateTimeAtLeft);
  w.Real("GraphPixelsPerDay", ds.GraphPixelsPerDay);
  w.Real("GraphLoggedValueAtTop", ds.GraphLoggedValueAtTop);
  w.Real("GraphPixelsPerLoggedValue", ds.GraphPixelsPerLoggedValue);
  w.Boolean("ShowGraphComments", ds.ShowGraphComments);
  w.Integer("StartSample", ds.StartSample);
  w.Integer("EndSample", ds.EndSample);
  w.Integer("CursorSample", ds.CursorSample);
  w.EndObject("Header");
}

// No enclosing object is opened here. WriteBody wraps these fields in a "Channel" object and adds
// the sample list after them.
void WriteChannel(TTreeWriter& w, const TKV6LoggerChannel& c) {
  w.Integer("LoggedParameter", c.LoggedParameter);
  w.Integer("TemperatureSensor", c.TemperatureSensor);
  w.Integer("HumiditySensor", c.HumiditySensor);
  w.Integer("SensorLocation", c.SensorLocation);
  w.BeginList("CalibrationPoints");
  for (const auto& p : c.CalibrationPoints) {
    w.BeginObject("Point");
    w.Real("Value", p.Value);
    w.Real("Correction", p.Correction);
    w.EndObject("Point");
  }
  w.EndList("CalibrationPoints");
  w.Real("UpperLimit", c.UpperLimit);
  w.Real("LowerLimit", c.LowerLimit);
  w.Integer("AlarmDelay", c.AlarmDelay);
  w.Integer("SREDelay", c.SREDelay);
  w.Integer("SRELimit", c.SRELimit);
  w.Boolean("SREEnable", c.SREEnable);
  w.Boolean("UpperLimitExceeded", c.UpperLimitExceeded);
  w.Boolean("LowerLimitExceeded", c.LowerLimitExceeded);
  w.Integer("SafeRangeStatus", c.SafeRangeStatus);
  w.Boolean("InternalError", c.InternalError);
  w.Boolean("MaximumSaturation", c.MaximumSaturation);
  w.Boolean("MinimumSaturation", c.MinimumSaturation);
  w.Real("LoggedSamplesMean", c.LoggedSamplesMean);
  w.Real("LoggedSamplesMinimum", c.LoggedSamplesMinimum);
  w.Real("LoggedSamplesMaximum", c.LoggedSamplesMaximum);
  w.Real("DisplayUpperLimit", c.DisplayUpperLimit);
  w.Real("DisplayLowerLimit", c.DisplayLowerLimit);
  w.Real("MaxLoggedValue", c.MaxLoggedValue);
  w.Real("MinLoggedValue", c.MinLoggedValue);
  w.Real("Resolution", c.Resolution);
}

// The json flag only chooses the sample list's key: "Samples" in JSON, "LoggedSamples" in XML.
void WriteBody(TTreeWriter& w, const TKV6LoggerDataSet& ds, bool json) {
  w.BeginObject("Body");
  w.Text("FirmwareVersion", ds.FirmwareVersion.ToString());
  w.Real("UTCDateOfBuild", ds.UTCDateOfBuild);
  w.Integer("FirmwareBuildNumber", ds.FirmwareBuildNumber);
  w.Text("SoftwareVersionCreated", ds.SoftwareVersionCreated.ToString());
  w.Integer("OriginalFileFormatRevision", ds.OriginalFileFormatRevision);
  w.Text("OriginalFileID", ds.OriginalFileID);
  w.Text("UserName", ds.UserName);
  w.Text("Computer", ds.Computer);
  w.Text("Workgroup", ds.Workgroup);
  w.Text("Organization", ds.Organization);
  w.Text("MetaData", ds.MetaData);
  w.Real("UTCDateTimeFileCreated", ds.UTCDateTimeFileCreated);
  w.Real("TimezoneOffsetFileCreated", ds.TimezoneOffsetFileCreated);
  w.Text("TimezoneNameFileCreated", ds.TimezoneNameFileCreated);
  w.BeginList("Comments");
  for (const auto& c : ds.Comments) {
    w.BeginObject("Comment");
    w.Boolean("Locked", c.Locked);
    w.Boolean("DateTimeEnable", c.DateTimeEnable);
    w.Boolean("ValueEnable", c.ValueEnable);
    w.Integer("XPosition", c.XPosition);
    w.Integer("YPosition", c.YPosition);
    w.Real("UTCDateTimeCreated", c.UTCDateTimeCreated);
    w.Real("UTCDateTimeEdited", c.UTCDateTimeEdited);
    w.Real("LDSDateTimePosition", c.LDSDateTimePosition);
    w.Real("ValuePosition", c.ValuePosition);
    w.Text("Author", c.Author);
    w.Text("Editor", c.Editor);
    w.Text("Title", c.Title);
    w.Text("Text", c.Text);
    w.EndObject("Comment");
  }
  w.EndList("Comments");
  w.Integer("SerialNumber", static_cast<std::int32_t>(ds.SerialNumber));
  w.Text("FormattedSerialNumber", ds.FormattedSerialNumber);
  w.Boolean("FactoryConfigOK", ds.FactoryConfigOK);
  w.Integer("FactoryResetNeeded", ds.FactoryResetNeeded);
  w.Boolean("LoggedSamplesRecoverable", ds.LoggedSamplesRecoverable);
  w.Integer("BatteryType", ds.BatteryType);
  w.Real("BatteryCapacityAH", ds.BatteryCapacityAH);
  w.Boolean("BatteryRemainingAvailable", ds.BatteryRemainingAvailable);
  w.Real("BatteryRemainingAH", ds.BatteryRemainingAH);
  w.Real("BatteryRemainingPercent", ds.BatteryRemainingPercent);
  w.Real("LDSDateOfActivation", ds.LDSDateOfActivation);
  w.Text("LoggerDescription", ds.LoggerDescription);
  w.Integer("LoggerType", ds.LoggerType);
  w.Integer("LoggerClass", ds.LoggerClass);
  w.Integer("MemorySize", ds.MemorySize);
  w.Integer("LoggerCapacity", ds.LoggerCapacity);
  w.Integer("SampleCapacity", ds.SampleCapacity);
  w.Integer("SamplesLogged", ds.SamplesLogged);
  w.Integer("AllSamplesLogged", ds.AllSamplesLogged);
  w.Integer("LoggerMode", ds.LoggerMode);
  w.Integer("TotalSamples", ds.TotalSamples);
  w.Integer("TotalTrips", ds.TotalTrips);
  w.Boolean("Full", ds.Full);
  w.Boolean("Overwriting", ds.Overwriting);
  w.Real("LDSDateTimeSamplesRead", ds.LDSDateTimeSamplesRead);
  w.Real("TimeZoneOffsetSamplesRead", ds.TimeZoneOffsetSamplesRead);
  w.Text("TimeZoneNameSamplesRead", ds.TimeZoneNameSamplesRead);
  w.Real("TimeZoneOffsetStarted", ds.TimeZoneOffsetStarted);
  w.Integer("TimeZoneIDStarted", ds.TimeZoneIDStarted);
  w.Real("LDSDateStarted", ds.LDSDateStarted);
  w.Real("LDSDateOfInitialSample", ds.LDSDateOfInitialSample);
  w.Real("LDSDateOfFirstSample", ds.LDSDateOfFirstSample);
  w.Real("LDSDateOfLastSample", ds.LDSDateOfLastSample);
  w.Integer("TSN", ds.TSN);
  w.Boolean("RecalExpiryEnable", ds.RecalExpiryEnable);
  w.Boolean("RecalExpirySupported", ds.RecalExpirySupported);
  w.Real("GracePeriod", ds.GracePeriod);
  w.Real("RecalExpiryPeriod", ds.RecalExpiryPeriod);
  w.Real("DisplayedRecalExpiryUTCDate", ds.DisplayedRecalExpiryUTCDate);
  w.Real("ProgrammedRecalExpiryUTCDate", ds.ProgrammedRecalExpiryUTCDate);
  w.Real("ManufactureUTCDate", ds.ManufactureUTCDate);
  w.Integer("RecalExpiryStatus", ds.RecalExpiryStatus);
  w.Integer("RefurbishCount", ds.RefurbishCount);
  w.Integer("CaseAppearance", ds.CaseAppearance);
  w.Text("OwnerName", ds.OwnerName);
  w.Boolean("Locked", ds.Locked);
  w.Integer("LoggingMode", ds.LoggingMode);
  w.Text("UserData", ds.UserData);
  w.Integer("Colour", ds.Colour);
  w.Real("SamplePeriod", ds.SamplePeriod);
  w.Real("TimeTillNextSample", ds.TimeTillNextSample);
  w.Real("StartDelay", ds.StartDelay);
  w.Real("StartDelayRemaining", ds.StartDelayRemaining);
  w.Boolean("StartDelayAvailable", ds.StartDelayAvailable);
  w.Boolean("LoopOverwrite", ds.LoopOverwrite);
  w.Boolean("StartWithButton", ds.StartWithButton);
  w.Boolean("StopWithButton", ds.StopWithButton);
  w.Boolean("MarkWithButton", ds.MarkWithButton);
  w.Boolean("MarkWithEvent", ds.MarkWithEvent);
  w.Boolean("EnableLED", ds.EnableLED);
  w.Boolean("ReuseWithButton", ds.ReuseWithButton);
  w.Boolean("StartOnDateTimeAvailable", ds.StartOnDateTimeAvailable);
  w.Boolean("StartOnDateTimeEnable", ds.StartOnDateTimeEnable);
  w.Real("StartOnUTCDateTime", ds.StartOnUTCDateTime);
  w.Boolean("UnitsFahrenheit", ds.UnitsFahrenheit);
  w.Boolean("LowerLimitExternalAlarm", ds.LowerLimitExternalAlarm);
  w.Boolean("UpperLimitExternalAlarm", ds.UpperLimitExternalAlarm);
  w.Boolean("SREExternalAlarm", ds.SREExternalAlarm);
  w.Boolean("LowBatteryExternalAlarm", ds.LowBatteryExternalAlarm);
  w.Real("MinimumTemperature", ds.MinimumTemperature);
  w.Real("MaximumTemperature", ds.MaximumTemperature);
  w.Real("Resolution", ds.Resolution);
  // The channels up to the last one that is in use.
  int used = 0;
  for (int k = 0; k < kChannelCount; ++k) {
    const auto& c = ds.Channels[static_cast<std::size_t>(k)];
    if (c.LoggedParameter != lpNone || !c.Samples.empty() || !c.CalibrationPoints.empty()) used = k + 1;
  }
  w.BeginList("Channels");
  for (int k = 0; k < used; ++k) {
    const auto& c = ds.Channels[static_cast<std::size_t>(k)];
    w.BeginObject("Channel");
    WriteChannel(w, c);
    const char* samples = json ? "Samples" : "LoggedSamples";
    w.BeginList(samples);
    for (double v : c.Samples) w.Sample(v);
    w.EndList(samples);
    w.EndObject("Channel");
  }
  w.EndList("Channels");
  w.BeginList("Markers");
  for (const auto& m : ds.Markers) {
    w.BeginObject("Marker");
    w.Integer("SampleNumber", m.SampleNumber);
    w.Integer("NumberOfMarkers", m.NumberOfMarkers);
    w.EndObject("Marker");
  }
  w.EndList("Markers");
  w.EndObject("Body");
}

// DigestText views bytes of Text, so it holds only while Text stays unchanged in place.
struct TBuilt {
  std::string Text;
  std::size_t DigestAt = std::string::npos;  // where the digest placeholder stands
  std::string_view DigestText;               // what the digest covers
};

// The placeholder is 64 '0' characters. Overwriting digest.size() characters keeps the header
// intact only when the digest text is also 64 characters.
const std::string kPlaceholder(64, '0');

// The tree is written with the placeholder first; the digest is filled in later by KVXFileText.
TBuilt Build(const TKV6LoggerDataSet& ds, const TKVXWriteOptions& o) {
  const bool json = o.Encoding == efJSON || o.Encoding == efJSONFormatted;
  std::unique_ptr<TTreeWriter> w;
  // efJSONFormatted selects the indented JSON form. Any encoding other than the two JSON ones
  // gives XML.
  if (json) w = std::make_unique<TJSONWriter>(o, o.Encoding == efJSONFormatted);
  else w = std::make_unique<TXMLWriter>(o);
  w->BeginFile();
  WriteHeader(*w, ds, o, o.Hash == hfNone ? std::string() : kPlaceholder);
  WriteBody(*w, ds, json);
  w->EndFile();
  TBuilt b;
  b.Text = std::move(w->Out);
  // DigestAt stays npos when there is no hash or when Digest has a raw value, so the raw text is
  // kept as written.
  if (o.Hash != hfNone && !o.RawValues.count("Digest")) b.DigestAt = w->DigestAt;
  // XML: the Body element's bytes. JSON: from "Body": up to, not including, the file's last byte.
  if (json) b.DigestText = std::string_view(b.Text).substr(w->BodyBegin, b.Text.size() - 1 - w->BodyBegin);
  else b.DigestText = std::string_view(b.Text).substr(w->BodyBegin, w->BodyEnd - w->BodyBegin);
  return b;
}

}  // namespace

// The digest is computed over the placeholder-bearing text. Since the placeholder lies in the
// header, outside the digest text, filling it in afterwards leaves the digested bytes unchanged.
std::string KVXFileText(const TKV6LoggerDataSet& ds, const TKVXWriteOptions& options) {
  TBuilt built = Build(ds, options);
  if (built.DigestAt == std::string::npos) return built.Text;
  const TKV6DigestKey key = KeyFromPassPhrase(options.PassPhrase);
  const std::string digest = DigestToText(DigestOfText(built.DigestText, options.Hash, key));
  // The text is rebuilt from an altered data set, but it keeps the digest of the unaltered body,
  // so the stored digest no longer matches. The first sample of channel 0 gets 0.5 added, or the
  // serial number goes up by one when there are no samples. The header is unchanged, so DigestAt
  // stays at the same offset.
  if (options.ChangeBodyAfterDigest) {
    TKV6LoggerDataSet changed = ds;
    if (!changed.Channels[0].Samples.empty()) changed.Channels[0].Samples[0] += 0.5;
    else ++changed.SerialNumber;
    built = Build(changed, options);
  }
  built.Text.replace(built.DigestAt, digest.size(), digest);
  return built.Text;
}

// AtomicWriteFile returns 0 on success, and otherwise an error number that strerror turns into the
// message.
void WriteKVXFile(const TKV6LoggerDataSet& ds, const TKVXWriteOptions& options, const std::string& path) {
  const std::string text = KVXFileText(ds, options);
  if (const int error = AtomicWriteFile(path, text); error != 0)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace qvs
