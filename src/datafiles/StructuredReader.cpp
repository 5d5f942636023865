/*
 * Loads a KVX data file, written in XML or JSON, into a TKV6LoggerDataSet. The file and byte entry
 * points pad the bytes for the JSON parser and pass them to ReadKVX, which picks the encoding from
 * the first bytes and calls ReadXML or ReadJSON. Each reader parses the document, reads the
 * header, checks the digest over the Body text, then reads the body. Header and body reading is
 * done by templates written once against the shared interface of TXMLObject and TJSONObject.
 * Errors are thrown as EKVXFailure (carrying a result code), as EKVXValue, or as other exceptions.
 * They are turned into a result code and message in ReadKVX or in the entry points.
 */
#include "datafiles/StructuredReader.h"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <vector>

#include "core/FileAccess.h"
#include "core/Format.h"
#include "core/TextForms.h"
#include "core/Utf8.h"
#include "crypto/FileDigest.h"
#include "datafiles/LoadingFront.h"
#include "datafiles/Protection.h"

namespace qvs {
namespace {

// A failure with its own result code and message ("Header not found", ...).
struct EKVXFailure {
  // The result code reported to the caller when this failure ends the reading.
  TKV6ResultCode Code;
  std::string Message;
};

// A value the reader cannot take: out of its range, or of the wrong type. It ends the reading as an
// exception (result 41).
class EKVXValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// EKVXFailure is not a std::exception, so only ReadKVX's own handler for it turns it into a
// result.
[[noreturn]] void Fail(TKV6ResultCode code, std::string message) { throw EKVXFailure{code, std::move(message)}; }

[[noreturn]] void RangeError(const char* key, long long value, long long lo, long long hi) {
  // A range error is an EKVXValue and therefore a std::exception. ReadKVX reports it as
  // rcException with this text.
  throw EKVXValue(Format("Range check error: %s is %d, not %d..%d", {key, value, lo, hi}));
}

// ---- Value texts of the XML encoding -------------------------------------------------------------

std::string_view SkipBlanks(std::string_view t) {
  // Only space, tab, CR and LF count as blanks.
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
    t.remove_prefix(1);
  return t;
}

// A decimal number with "." as separator, leading blanks allowed and nothing after it.
bool ParseReal(std::string_view t, double& v) {
  t = SkipBlanks(t);
  // from_chars takes no leading '+', so a single one is removed. "+-5" keeps its '+' and fails, as
  // does a lone "+".
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data(), end, v, std::chars_format::general);
  // The whole text must be consumed, so trailing blanks fail: "5 " is refused. The finiteness test
  // refuses "inf" and "nan", which from_chars accepts.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// A decimal integer with an optional sign, leading blanks allowed and nothing after it.
bool ParseInteger(std::string_view t, long long& v) {
  t = SkipBlanks(t);
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  const char* end = t.data() + t.size();
  // An integer that overflows long long gives an error code, so the parse fails.
  const auto r = std::from_chars(t.data(), end, v, 10);
  return r.ec == std::errc() && r.ptr == end;
}

constexpr long long kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr long long kInt32Max = std::numeric_limits<std::int32_t>::max();

// ---- The two encodings behind one interface -----------------------------------------------------
//
// Each object type gives, for a key of the object: Text, Int32 (32-bit signed), Word32 (a 32-bit
// pattern written signed or unsigned), Ranged (an integer that must lie in a range), Real, Boolean,
// Entries (a list of entry objects) and Samples. An absent key gives nothing, so the caller's default
// applies. They differ in what an unreadable value gives: in XML an unreadable integer is 0 and an
// unreadable real takes the default; in JSON a value of the wrong type is an error.

class TXMLObject {
 public:
  // With parse_embed_pcdata, each sample's text sits in its own element inside this list.
  static constexpr const char* kSamplesKey = "LoggedSamples";
  static constexpr std::size_t kMaxSamples = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kMaxCalibrationPoints = std::numeric_limits<std::size_t>::max();
  // In XML, more channels than kChannelCount refuse the file; in JSON the extra ones are ignored.
  static constexpr bool kExtraChannelsAreErrors = true;

  explicit TXMLObject(pugi::xml_node node) : Node(node) {}

  std::optional<std::string> Text(const char* key) const {
    const pugi::xml_node c = Node.child(key);
    if (!c) return std::nullopt;
    // A present but empty element gives an empty string, not absence.
    return BytesToUTF8(c.child_value());
  }
  std::optional<std::int32_t> Int32(const char* key) const {
    const pugi::xml_node c = Node.child(key);
    if (!c) return std::nullopt;
    long long v = 0;
    // Unlike JSON, an unreadable or out-of-range integer is 0 rather than an error: "abc" and
    // "3000000000" both give 0.
    if (!ParseInteger(c.child_value(), v) || v < kInt32Min || v > kInt32Max) return 0;
    return static_cast<std::int32_t>(v);
  }
  std::optional<std::uint32_t> Word32(const char* key) const {
    const pugi::xml_node c = Node.child(key);
    if (!c) return std::nullopt;
    long long v = 0;
    // Accepts -2147483648..4294967295; a negative value keeps its bit pattern, so "-1" gives
    // 0xFFFFFFFF.
    if (!ParseInteger(c.child_value(), v) || v < kInt32Min || v > 0xFFFFFFFFLL) return 0u;
    return static_cast<std::uint32_t>(v);
  }
  std::optional<std::int32_t> Ranged(const char* key, long long lo, long long hi) const {
    const auto v = Int32(key);
    // The range is tested on Int32's result, so an unreadable value is tested as 0.
    if (v && (*v < lo || *v > hi)) RangeError(key, *v, lo, hi);
    return v;
  }
  std::optional<double> Real(const char* key) const {
    const pugi::xml_node c = Node.child(key);
    double v = 0;
    // An unreadable real counts as absent, so the caller's default applies.
    if (!c || !ParseReal(c.child_value(), v)) return std::nullopt;
    return v;
  }
  std::optional<bool> Boolean(const char* key) const {
    const pugi::xml_node c = Node.child(key);
    if (!c) return std::nullopt;
    const std::string t = Trim(c.child_value());
    if (SameText(t, "true")) return true;
    if (SameText(t, "false")) return false;
    // Any other text is read as an integer, nonzero meaning true. "yes" reads as 0 and gives
    // false.
    return Int32(key).value_or(0) != 0;
  }
  // The list's entries: its child elements in document order, whatever their names.
  std::vector<TXMLObject> Entries(const char* key) const {
    std::vector<TXMLObject> out;
    // An absent list is a null node with no children, so the result is empty.
    for (pugi::xml_node e = Node.child(key).first_child(); e; e = e.next_sibling())
      if (e.type() == pugi::node_element) out.emplace_back(e);
    return out;
  }
  // The samples, sized to the list's length and filled entry by entry; a sample whose text is not a
  // number refuses the file.
  template <typename TYield>
  void Samples(std::vector<double>& out, int channel, TYield&& yield) const {
    const pugi::xml_node list = Node.child(kSamplesKey);
    std::size_t n = 0;
    // The first pass counts the elements so out is sized once before any sample is parsed.
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) n += e.type() == pugi::node_element;
    out.assign(n, 0.0);
    std::size_t i = 0;
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
      if (e.type() != pugi::node_element) continue;
      // The yield callback runs before the first sample and after every kYieldEvery samples.
      if (i % kvx::kYieldEvery == 0) yield();
      const char* text = e.child_value();
      // The number is parsed straight into its slot; only 40 characters of a bad text go into the
      // message.
      if (!ParseReal(text, out[i]))
        Fail(rcErrorLoadingDataFile,
             Format("Sample %d of channel %d is not a number: \"%s\"",
                    {static_cast<long long>(i + 1), channel, LeadingCharacters(BytesToUTF8(text), 40)}));
      ++i;
    }
  }

 private:
  pugi::xml_node Node;
};

class TJSONObject {
 public:
  static constexpr const char* kSamplesKey = "Samples";
  static constexpr std::size_t kMaxSamples = kvx::kMaxJSONSamples;
  static constexpr std::size_t kMaxCalibrationPoints = kvx::kMaxJSONCalibrationPoints;
  static constexpr bool kExtraChannelsAreErrors = false;

  explicit TJSONObject(simdjson::dom::object object) : Object(object) {}

  std::optional<std::string> Text(const char* key) const {
    const auto e = Find(key);
    if (!e) return std::nullopt;
    std::string_view s;
    // A string is returned as it stands.
    if (e->get_string().get(s) == simdjson::SUCCESS) return std::string(s);
    // A number or boolean becomes its minified JSON text, so 12 gives "12" and true gives "true".
    // An array or object falls through to the throw.
    if (e->is_number() || e->is_bool()) return simdjson::minify(*e);
    throw EKVXValue(Format("%s is not a text", {key}));
  }
  std::optional<std::int32_t> Int32(const char* key) const {
    const auto v = Integer(key);
    // Unlike XML, an integer outside 32 bits throws instead of becoming 0.
    if (v && (*v < kInt32Min || *v > kInt32Max)) RangeError(key, *v, kInt32Min, kInt32Max);
    return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
  }
  std::optional<std::uint32_t> Word32(const char* key) const {
    const auto v = Integer(key);
    // The same accepted range as the XML Word32; values beyond it throw.
    if (v && (*v < kInt32Min || *v > 0xFFFFFFFFLL)) RangeError(key, *v, kInt32Min, 0xFFFFFFFFLL);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
  }
  std::optional<std::int32_t> Ranged(const char* key, long long lo, long long hi) const {
    const auto v = Integer(key);
    if (v && (*v < lo || *v > hi)) RangeError(key, *v, lo, hi);
    // The range test comes before the narrowing, so any value that passes fits in 32 bits.
    return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
  }
  std::optional<double> Real(const char* key) const {
    const auto e = Find(key);
    if (!e) return std::nullopt;
    double v = 0;
    // A string or other non-number throws; it does not fall back to the default.
    if (e->get_double().get(v) != simdjson::SUCCESS) throw EKVXValue(Format("%s is not a number", {key}));
    return v;
  }
  std::optional<bool> Boolean(const char* key) const {
    const auto e = Find(key);
    if (!e) return std::nullopt;
    bool b = false;
    if (e->get_bool().get(b) == simdjson::SUCCESS) return b;
    // A non-boolean goes through Integer, which throws for anything that is not an integer.
    return Integer(key).value_or(0) != 0;
  }
  std::vector<TJSONObject> Entries(const char* key) const {
    std::vector<TJSONObject> out;
    const auto e = Find(key);
    if (!e) return out;
    simdjson::dom::array array;
    // A present key must hold an array of objects; anything else throws.
    if (e->get_array().get(array) != simdjson::SUCCESS) throw EKVXValue(Format("%s is not a list", {key}));
    for (simdjson::dom::element item : array) {
      simdjson::dom::object o;
      if (item.get_object().get(o) != simdjson::SUCCESS)
        throw EKVXValue(Format("An entry of %s is not an object", {key}));
      out.emplace_back(o);
    }
    return out;
  }
  template <typename TYield>
  void Samples(std::vector<double>& out, int channel, TYield&& yield) const {
    // Cleared first, so an absent Samples key leaves the channel with no samples.
    out.clear();
    const auto e = Find(kSamplesKey);
    if (!e) return;
    simdjson::dom::array array;
    if (e->get_array().get(array) != simdjson::SUCCESS)
      throw EKVXValue(Format("Samples of channel %d are not a list", {channel}));
    const std::size_t n = array.size();
    // The count is tested before the resize, so an oversized list never allocates.
    if (n > kMaxSamples)
      Fail(rcErrorLoadingDataFile, Format("Channel %d holds %d samples; at most %d can be read",
                                          {channel, static_cast<long long>(n), static_cast<long long>(kMaxSamples)}));
    out.resize(n);
    std::size_t i = 0;
    for (simdjson::dom::element item : array) {
      if (i % kvx::kYieldEvery == 0) yield();
      // Each sample must be a number; a string or null throws.
      if (item.get_double().get(out[i]) != simdjson::SUCCESS)
        throw EKVXValue(Format("Sample %d of channel %d is not a number", {static_cast<long long>(i + 1), channel}));
      ++i;
    }
  }

 private:
  // The member's value; a null value counts as absent. With duplicate names the first one counts.
  std::optional<simdjson::dom::element> Find(const char* key) const {
    simdjson::dom::element e;
    // A null value is treated like a missing key, so the caller's default applies.
    if (Object.at_key(key).get(e) != simdjson::SUCCESS || e.is_null()) return std::nullopt;
    return e;
  }
  std::optional<long long> Integer(const char* key) const {
    const auto e = Find(key);
    if (!e) return std::nullopt;
    std::int64_t i = 0;
    if (e->get_int64().get(i) == simdjson::SUCCESS) return i;
    std::uint64_t u = 0;
    // An unsigned value wider than 32 bits becomes 0x100000000, just past every range tested. For
    // example 2^64-1 then fails the range check instead of wrapping.
    if (e->get_uint64().get(u) == simdjson::SUCCESS) return u > 0xFFFFFFFFull ? 0x100000000LL : static_cast<long long>(u);
    double d = 0;
    // An integral real with magnitude below 1e15 is accepted, so 5.0 gives 5. A value such as 5.5
    // falls through.
    if (e->get_double().get(d) == simdjson::SUCCESS && d == std::floor(d) && std::fabs(d) < 1e15)
      return static_cast<long long>(d);
    bool b = false;
    // A boolean counts as 1 or 0; anything else throws.
    if (e->get_bool().get(b) == simdjson::SUCCESS) return b ? 1 : 0;
    throw EKVXValue(Format("%s is not an integer", {key}));
  }

  simdjson::dom::object Object;
};

// ---- Keys, types and defaults, shared by both encodings ----------------------------------------

template <typename TEnum, typename TObject>
TEnum Enumeration(const TObject& o, const char* key, TEnum fallback, int max) {
  // An absent key gives the fallback.
  const auto v = o.Int32(key);
  if (!v) return fallback;
  // A present value is clamped into 0..max: 99 with max 3 gives 3, and -2 gives 0. An unreadable
  // XML integer reads as 0.
  return static_cast<TEnum>(*v < 0 ? 0 : (*v > max ? max : *v));
}

template <typename TObject>
TKV6VersionNumber Version(const TObject& o, const char* key) {
  const auto t = o.Text(key);
  // An absent version gives a default-constructed version number.
  return t ? TKV6VersionNumber::FromString(*t) : TKV6VersionNumber{};
}

template <typename TObject>
std::string RequiredText(const TObject& o, const char* key) {
  auto t = o.Text(key);
  // The failure names the missing key in the message.
  if (!t) Fail(rcErrorLoadingDataFile, Format("Node not found: \"%s\"", {key}));
  return std::move(*t);
}

// The header's four format names, as written.
struct THeaderFormats {
  // Kept as written so they can be mapped to formats after the header has been read.
  std::string Encoding, Hash, Compression, Encryption;
};

template <typename TObject>
THeaderFormats ReadHeader(const TObject& h, TKV6LoggerDataSet& ds) {
  // Optional header fields take their defaults when absent.
  ds.DataWebFileID = h.Text("DataWebFileID").value_or("");
  ds.SoftwareVersionSaved = Version(h, "SoftwareVersionSaved");
  ds.FileFormatRevision = h.Int32("FileFormatRevision").value_or(0);
  ds.Digest = h.Text("Digest").value_or("");
  // DigestBytes is what CheckDigest compares the computed digest with.
  ds.DigestBytes = DigestTextToBytes(ds.Digest);
  THeaderFormats f;
  // The four format names are required. A missing one fails the reading after the fields above
  // have already been stored in ds.
  f.Encoding = RequiredText(h, "EncodingFormat");
  f.Hash = RequiredText(h, "HashFormat");
  f.Compression = RequiredText(h, "CompressionFormat");
  f.Encryption = RequiredText(h, "EncryptionFormat");
  ds.UTCDateTimeFileLastSaved = h.Real("UTCDateTimeFileLastSaved").value_or(0);
  // -1 is the default offset, where 0 would be a valid one.
  ds.TimezoneOffsetFileLastSaved = h.Real("TimezoneOffsetFileLastSaved").value_or(-1);
  ds.TimezoneNameFileLastSaved = h.Text("TimezoneNameFileLastSaved").value_or("");
  ds.GraphLDSDateTimeAtLeft = h.Real("GraphLDSDateTimeAtLeft").value_or(0);
  ds.GraphPixelsPerDay = h.Real("GraphPixelsPerDay").value_or(1024);
  ds.GraphLoggedValueAtTop = h.Real("GraphLoggedValueAtTop").value_or(50);
  ds.GraphPixelsPerLoggedValue = h.Real("GraphPixelsPerLoggedValue").value_or(76.8);
  ds.ShowGraphComments = h.Boolean("ShowGraphComments").value_or(false);
  ds.StartSample = h.Int32("StartSample").value_or(0);
  ds.EndSample = h.Int32("EndSample").value_or(0);
  ds.CursorSample = h.Int32("CursorSample").value_or(0);
  return f;
}

void MapEncodingAndHash(const THeaderFormats& f, TKV6LoggerDataSet& ds) {
  ds.EncodingFormat = EncodingFormatFromName(f.Encoding);
  // A blank digest text means no hash, whatever name the header gives; CheckDigest then reports
  // dsNoDigestFound.
  ds.HashFormat = Trim(ds.Digest).empty() ? hfNone : HashFormatFromName(f.Hash);
}

void MapCompressionAndEncryption(const THeaderFormats& f, TKV6LoggerDataSet& ds) {
  const auto compression = CompressionFormatFromName(f.Compression);
  // An unknown compression or encryption name refuses the file with rcErrorLoadingDataFile.
  if (!compression) Fail(rcErrorLoadingDataFile, Format("Unknown compression format: %s", {f.Compression}));
  ds.CompressionFormat = *compression;
  const auto encryption = EncryptionFormatFromName(f.Encryption);
  if (!encryption) Fail(rcErrorLoadingDataFile, Format("Unknown encryption format: %s", {f.Encryption}));
  ds.EncryptionFormat = *encryption;
}

template <typename TObject>
void ReadComment(const TObject& c, TKV6CommentEntry& e) {
  e.Locked = c.Boolean("Locked").value_or(false);
  // Both enables default to true when absent.
  e.DateTimeEnable = c.Boolean("DateTimeEnable").value_or(true);
  e.ValueEnable = c.Boolean("ValueEnable").value_or(true);
  e.XPosition = c.Int32("XPosition").value_or(0);
  e.YPosition = c.Int32("YPosition").value_or(0);
  e.UTCDateTimeCreated = c.Real("UTCDateTimeCreated").value_or(0);
  e.UTCDateTimeEdited = c.Real("UTCDateTimeEdited").value_or(0);
  e.LDSDateTimePosition = c.Real("LDSDateTimePosition").value_or(0);
  e.ValuePosition = c.Real("ValuePosition").value_or(0);
  e.Author = c.Text("Author").value_or("");
  e.Editor = c.Text("Editor").value_or("");
  e.Title = c.Text("Title").value_or("");
  e.Text = c.Text("Text").value_or("");
}

template <typename TObject, typename TYield>
void ReadChannel(const TObject& c, int number, TKV6LoggerChannel& ch, TYield&& yield) {
  ch.LoggedParameter = Enumeration(c, "LoggedParameter", lpNone, 3);
  // Absent sensor types take the highest value allowed, 13 and 4; present values are clamped to
  // it.
  ch.TemperatureSensor = Enumeration<std::uint8_t>(c, "TemperatureSensor", 13, 13);
  ch.HumiditySensor = Enumeration<std::uint8_t>(c, "HumiditySensor", 4, 4);
  ch.SensorLocation = Enumeration(c, "SensorLocation", slNone, 4);
  const auto points = c.Entries("CalibrationPoints");
  // The limit is tested before any point is stored.
  if (points.size() > TObject::kMaxCalibrationPoints)
    Fail(rcErrorLoadingDataFile,
         Format("Channel %d holds %d calibration points; at most %d can be read",
                {number, static_cast<long long>(points.size()), static_cast<long long>(TObject::kMaxCalibrationPoints)}));
  // A point's missing Value or Correction is 0.
  ch.CalibrationPoints.assign(points.size(), {});
  for (std::size_t i = 0; i < points.size(); ++i) {
    ch.CalibrationPoints[i].Value = points[i].Real("Value").value_or(0);
    ch.CalibrationPoints[i].Correction = points[i].Real("Correction").value_or(0);
  }
  ch.UpperLimit = c.Real("UpperLimit").value_or(0);
  ch.LowerLimit = c.Real("LowerLimit").value_or(0);
  // These byte-sized fields must lie in 0..255; any other value throws.
  ch.AlarmDelay = static_cast<std::uint8_t>(c.Ranged("AlarmDelay", 0, 255).value_or(0));
  ch.SREDelay = static_cast<std::uint8_t>(c.Ranged("SREDelay", 0, 255).value_or(0));
  ch.SRELimit = static_cast<std::uint8_t>(c.Ranged("SRELimit", 0, 255).value_or(0));
  ch.SREEnable = c.Boolean("SREEnable").value_or(false);
  ch.UpperLimitExceeded = c.Boolean("UpperLimitExceeded").value_or(false);
  ch.LowerLimitExceeded = c.Boolean("LowerLimitExceeded").value_or(false);
  ch.SafeRangeStatus = Enumeration(c, "SafeRangeStatus", srUnknown, 10);
  ch.InternalError = c.Boolean("InternalError").value_or(false);
  ch.MaximumSaturation = c.Boolean("MaximumSaturation").value_or(false);
  ch.MinimumSaturation = c.Boolean("MinimumSaturation").value_or(false);
  ch.LoggedSamplesMean = c.Real("LoggedSamplesMean").value_or(0);
  ch.LoggedSamplesMinimum = c.Real("LoggedSamplesMinimum").value_or(0);
  ch.LoggedSamplesMaximum = c.Real("LoggedSamplesMaximum").value_or(0);
  ch.DisplayUpperLimit = c.Real("DisplayUpperLimit").value_or(0);
  ch.DisplayLowerLimit = c.Real("DisplayLowerLimit").value_or(0);
  ch.MaxLoggedValue = c.Real("MaxLoggedValue").value_or(0);
  ch.MinLoggedValue = c.Real("MinLoggedValue").value_or(0);
  ch.Resolution = c.Real("Resolution").value_or(1);
  // The samples are read last, after every other field of the channel.
  c.Samples(ch.Samples, number, yield);
}

template <typename TObject, typename TYield>
void ReadBody(const TObject& b, TKV6LoggerDataSet& ds, TYield&& yield) {
  ds.FirmwareVersion = Version(b, "FirmwareVersion");
  ds.UTCDateOfBuild = b.Real("UTCDateOfBuild").value_or(0);
  // The build number must fit in 16 bits.
  ds.FirmwareBuildNumber = static_cast<std::uint16_t>(b.Ranged("FirmwareBuildNumber", 0, 65535).value_or(0));
  ds.SoftwareVersionCreated = Version(b, "SoftwareVersionCreated");
  ds.OriginalFileFormatRevision = b.Int32("OriginalFileFormatRevision").value_or(0);
  ds.OriginalFileID = b.Text("OriginalFileID").value_or("");
  ds.UserName = b.Text("UserName").value_or("");
  ds.Computer = b.Text("Computer").value_or("");
  ds.Workgroup = b.Text("Workgroup").value_or("");
  ds.Organization = b.Text("Organization").value_or("");
  ds.MetaData = b.Text("MetaData").value_or("");
  ds.UTCDateTimeFileCreated = b.Real("UTCDateTimeFileCreated").value_or(0);
  ds.TimezoneOffsetFileCreated = b.Real("TimezoneOffsetFileCreated").value_or(-1);
  ds.TimezoneNameFileCreated = b.Text("TimezoneNameFileCreated").value_or("unknown");

  const auto comments = b.Entries("Comments");
  // The comments are sized first, then filled one entry at a time.
  ds.Comments.assign(comments.size(), TKV6CommentEntry{});
  for (std::size_t i = 0; i < comments.size(); ++i) ReadComment(comments[i], ds.Comments[i]);

  // Word32 lets the serial number be written signed or unsigned.
  ds.SerialNumber = b.Word32("SerialNumber").value_or(0);
  ds.FormattedSerialNumber = b.Text("FormattedSerialNumber").value_or("");
  ds.FactoryConfigOK = b.Boolean("FactoryConfigOK").value_or(true);
  // An absent value gives 3, which is also the largest value allowed.
  ds.FactoryResetNeeded = Enumeration<std::uint8_t>(b, "FactoryResetNeeded", 3, 3);
  ds.LoggedSamplesRecoverable = b.Boolean("LoggedSamplesRecoverable").value_or(false);
  // Absent gives 1; present values are clamped to 0..11.
  ds.BatteryType = Enumeration<std::uint8_t>(b, "BatteryType", 1, 11);
  ds.BatteryCapacityAH = b.Real("BatteryCapacityAH").value_or(0);
  ds.BatteryRemainingAvailable = b.Boolean("BatteryRemainingAvailable").value_or(false);
  ds.BatteryRemainingAH = b.Real("BatteryRemainingAH").value_or(0);
  ds.BatteryRemainingPercent = b.Real("BatteryRemainingPercent").value_or(0);
  ds.LDSDateOfActivation = b.Real("LDSDateOfActivation").value_or(0);
  ds.LoggerDescription = b.Text("LoggerDescription").value_or("Unknown");
  ds.LoggerType = Enumeration(b, "LoggerType", ltUnknown, 10);
  ds.LoggerClass = Enumeration(b, "LoggerClass", lcUnknown, 5);
  ds.MemorySize = b.Int32("MemorySize").value_or(0);
  ds.LoggerCapacity = b.Int32("LoggerCapacity").value_or(0);
  ds.SampleCapacity = b.Int32("SampleCapacity").value_or(0);
  ds.SamplesLogged = b.Int32("SamplesLogged").value_or(0);
  ds.AllSamplesLogged = b.Int32("AllSamplesLogged").value_or(0);
  ds.LoggerMode = Enumeration(b, "LoggerMode", lmUnknown, 5);
  ds.TotalSamples = b.Int32("TotalSamples").value_or(0);
  ds.TotalTrips = b.Int32("TotalTrips").value_or(0);
  ds.Full = b.Boolean("Full").value_or(false);
  ds.Overwriting = b.Boolean("Overwriting").value_or(false);
  ds.LDSDateTimeSamplesRead = b.Real("LDSDateTimeSamplesRead").value_or(0);
  ds.TimeZoneOffsetSamplesRead = b.Real("TimeZoneOffsetSamplesRead").value_or(-1);
  ds.TimeZoneNameSamplesRead = b.Text("TimeZoneNameSamplesRead").value_or("unknown");
  ds.TimeZoneOffsetStarted = b.Real("TimeZoneOffsetStarted").value_or(-1);
  ds.TimeZoneIDStarted = static_cast<std::uint8_t>(b.Ranged("TimeZoneIDStarted", 0, 255).value_or(0));
  ds.LDSDateStarted = b.Real("LDSDateStarted").value_or(0);
  ds.LDSDateOfInitialSample = b.Real("LDSDateOfInitialSample").value_or(0);
  ds.LDSDateOfFirstSample = b.Real("LDSDateOfFirstSample").value_or(0);
  ds.LDSDateOfLastSample = b.Real("LDSDateOfLastSample").value_or(0);
  ds.TSN = b.Int32("TSN").value_or(0);
  ds.RecalExpiryEnable = b.Boolean("RecalExpiryEnable").value_or(false);
  ds.RecalExpirySupported = b.Boolean("RecalExpirySupported").value_or(false);
  ds.GracePeriod = b.Real("GracePeriod").value_or(0);
  ds.RecalExpiryPeriod = b.Real("RecalExpiryPeriod").value_or(0);
  ds.DisplayedRecalExpiryUTCDate = b.Real("DisplayedRecalExpiryUTCDate").value_or(0);
  ds.ProgrammedRecalExpiryUTCDate = b.Real("ProgrammedRecalExpiryUTCDate").value_or(0);
  ds.ManufactureUTCDate = b.Real("ManufactureUTCDate").value_or(0);
  ds.RecalExpiryStatus = Enumeration(b, "RecalExpiryStatus", rsUnknown, 7);
  ds.RefurbishCount = b.Int32("RefurbishCount").value_or(0);
  ds.CaseAppearance = Enumeration<std::uint8_t>(b, "CaseAppearance", 0, 255);
  // The owner name is cut to its first 8 characters.
  ds.OwnerName = LeadingCharacters(b.Text("OwnerName").value_or(""), 8);
  ds.Locked = b.Boolean("Locked").value_or(false);
  ds.LoggingMode = Enumeration(b, "LoggingMode", lgUnknown, 6);
  ds.UserData = b.Text("UserData").value_or("");
  ds.Colour = b.Int32("Colour").value_or(0);
  ds.SamplePeriod = b.Real("SamplePeriod").value_or(0);
  ds.TimeTillNextSample = b.Real("TimeTillNextSample").value_or(0);
  ds.StartDelay = b.Real("StartDelay").value_or(0);
  ds.StartDelayRemaining = b.Real("StartDelayRemaining").value_or(0);
  ds.StartDelayAvailable = b.Boolean("StartDelayAvailable").value_or(false);
  ds.LoopOverwrite = b.Boolean("LoopOverwrite").value_or(false);
  ds.StartWithButton = b.Boolean("StartWithButton").value_or(false);
  ds.StopWithButton = b.Boolean("StopWithButton").value_or(false);
  ds.MarkWithButton = b.Boolean("MarkWithButton").value_or(false);
  ds.MarkWithEvent = b.Boolean("MarkWithEvent").value_or(false);
  ds.EnableLED = b.Boolean("EnableLED").value_or(false);
  ds.ReuseWithButton = b.Boolean("ReuseWithButton").value_or(false);
  ds.StartOnDateTimeAvailable = b.Boolean("StartOnDateTimeAvailable").value_or(false);
  ds.StartOnDateTimeEnable = b.Boolean("StartOnDateTimeEnable").value_or(false);
  ds.StartOnUTCDateTime = b.Real("StartOnUTCDateTime").value_or(0);
  ds.UnitsFahrenheit = b.Boolean("UnitsFahrenheit").value_or(false);
  ds.LowerLimitExternalAlarm = b.Boolean("LowerLimitExternalAlarm").value_or(false);
  ds.UpperLimitExternalAlarm = b.Boolean("UpperLimitExternalAlarm").value_or(false);
  ds.SREExternalAlarm = b.Boolean("SREExternalAlarm").value_or(false);
  ds.LowBatteryExternalAlarm = b.Boolean("LowBatteryExternalAlarm").value_or(false);
  ds.MinimumTemperature = b.Real("MinimumTemperature").value_or(0);
  ds.MaximumTemperature = b.Real("MaximumTemperature").value_or(0);
  ds.Resolution = b.Real("Resolution").value_or(0);

  const auto channels = b.Entries("Channels");
  for (std::size_t k = 0; k < channels.size(); ++k) {
    if (k >= kChannelCount) {
      // An XML file with too many channels throws, ending as rcException. A JSON file keeps only
      // the first kChannelCount channels.
      if (TObject::kExtraChannelsAreErrors)
        throw EKVXValue(Format("Range check error: %d channels, at most %d",
                               {static_cast<long long>(channels.size()), kChannelCount}));
      break;
    }
    // Channels are numbered from 1 in messages.
    ReadChannel(channels[k], static_cast<int>(k + 1), ds.Channels[k], yield);
  }

  const auto markers = b.Entries("Markers");
  // A missing SampleNumber or NumberOfMarkers is 0.
  ds.Markers.assign(markers.size(), TKV6MarkerEntry{});
  for (std::size_t i = 0; i < markers.size(); ++i) {
    ds.Markers[i].SampleNumber = markers[i].Int32("SampleNumber").value_or(0);
    ds.Markers[i].NumberOfMarkers = markers[i].Int32("NumberOfMarkers").value_or(0);
  }
}

// ---- The digest ---------------------------------------------------------------------------------

struct TPassPhrases {
  // A view: the caller's default phrase must outlive this struct.
  std::string_view Default;
  bool UseUser = false;
  std::string User;  // trimmed and made 32 characters long
};

void CheckDigest(std::string_view digestText, const TPassPhrases& pp, TKV6LoggerDataSet& ds) {
  switch (ds.HashFormat) {
    // Without a hash, nothing is computed and the status says no digest was found.
    case hfNone: ds.DigestStatus = dsNoDigestFound; return;
    case hfTest:
    case hfSHA256: break;
    // Other hash formats leave the status unknown without computing anything.
    default: ds.DigestStatus = dsUnknown; return;
  }
  // The user phrase is padded with spaces, so it must be trimmed to tell whether it is blank.
  if (pp.UseUser && Trim(pp.User).empty()) {
    ds.DigestStatus = dsLocalPassphraseNotSpecified;
    return;
  }
  // The "Test" digest takes no key; the key of the empty default phrase is derived once.
  TKV6DigestKey key{};
  if (ds.HashFormat == hfSHA256) {
    // The user key comes from the padded 32-character phrase.
    if (pp.UseUser) key = KeyFromPassPhrase(pp.User);
    else key = pp.Default.empty() ? EmptyPassPhraseKey() : KeyFromPassPhrase(pp.Default);
  }
  // ComputedDigest is kept even when it does not match.
  ds.ComputedDigest = DigestOfText(digestText, ds.HashFormat, key);
  const bool match = DigestsEqual(ds.ComputedDigest, ds.DigestBytes);
  // A mismatch is reported as against the user phrase or against the default phrase, depending on
  // which was used.
  if (pp.UseUser) ds.DigestStatus = match ? dsDigestOK : dsFileDigestDoesNotMatchUserPassphrase;
  else ds.DigestStatus = match ? dsDigestOK : dsFileDigestDoesNotMatch;
}

// ---- The two readers ----------------------------------------------------------------------------

void ReadXML(std::string_view bytes, const TPassPhrases& pp, TKV6LoggerDataSet& ds,
             const std::function<void()>& yield) {
  // The tree costs tens of bytes per element: count the elements before building it.
  const auto elements = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '<'));
  // Every element needs at least one '<', and end tags, comments and declarations add more. The
  // count can therefore only overstate the elements: "<a>1</a>" counts 2.
  if (elements > kvx::kMaxXMLElements)
    Fail(rcErrorLoadingDataFile, Format("Too many XML elements in the file (%d; at most %d)",
                                        {static_cast<long long>(elements), static_cast<long long>(kvx::kMaxXMLElements)}));
  pugi::xml_document doc;
  // A value's text is kept in its element rather than in a child node of its own: half the nodes
  // for a sample list.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_embed_pcdata);
  // The parser's description and byte offset go into the message.
  if (!parsed)
    Fail(rcErrorLoadingDataFile,
         Format("XML error: %s at offset %d", {parsed.description(), static_cast<long long>(parsed.offset)}));
  // The root element must be named KestovaDataFile.
  const pugi::xml_node root = doc.child("KestovaDataFile");
  if (!root) Fail(rcErrorLoadingDataFile, "Root node not found");
  const pugi::xml_node header = root.child("Header");
  if (!header) Fail(rcErrorLoadingDataFile, "Header not found");
  // The header is read first, because its formats decide how the digest is checked.
  const THeaderFormats formats = ReadHeader(TXMLObject(header), ds);
  MapEncodingAndHash(formats, ds);
  // In XML, unknown compression or encryption fails before the digest is checked.
  MapCompressionAndEncryption(formats, ds);
  const pugi::xml_node body = root.child("Body");
  if (!body) Fail(rcErrorLoadingDataFile, "Body not found");

  // The digest covers the Body element's bytes exactly as they stand in the file, from its start
  // tag to its end tag: they do not depend on how any XML library would write the element.
  if (ds.HashFormat == hfTest || ds.HashFormat == hfSHA256) {
    // The offset of the element's name in the buffer; the '<' must sit just before it.
    const std::ptrdiff_t name = body.offset_debug();
    TByteRange range;
    // The four bytes at that offset must read "Body", and the element must be scanned to its end
    // tag.
    if (name < 1 || bytes.compare(static_cast<std::size_t>(name), 4, "Body") != 0 ||
        !XMLElementExtent(bytes, static_cast<std::size_t>(name - 1), range))
      throw EKVXValue("The Body element's text cannot be found for the digest");
    // The digest text runs from the '<' of the start tag to the '>' of the end tag.
    CheckDigest(bytes.substr(range.Begin, range.End - range.Begin), pp, ds);
  } else {
    // With no hash to check, CheckDigest only sets the status; the empty text is never hashed.
    CheckDigest({}, pp, ds);
  }
  ReadBody(TXMLObject(body), ds, yield);
}

void ReadJSON(std::string_view bytes, std::size_t capacity, const TPassPhrases& pp, TKV6LoggerDataSet& ds,
              const std::function<void()>& yield) {
  simdjson::dom::parser parser;
  // The parser is sized for the whole file and the maximum nesting depth before parsing.
  if (parser.allocate(bytes.size(), kvx::kMaxDepth) != simdjson::SUCCESS)
    Fail(rcErrorLoadingDataFile, "Not enough memory to read the file");
  simdjson::dom::element rootElement;
  // The last argument asks the parser to copy the bytes only when they lack padding. Both entry
  // points supply padding, so no copy is made.
  const auto error = parser.parse(bytes.data(), bytes.size(), capacity < bytes.size() + simdjson::SIMDJSON_PADDING)
                         .get(rootElement);
  if (error != simdjson::SUCCESS)
    Fail(rcErrorLoadingDataFile, std::string("JSON error: ") + simdjson::error_message(error));
  std::string_view digestText;
  // The digest text is found on the raw bytes, before the root's type is tested.
  if (!JSONDigestText(bytes, digestText)) Fail(rcErrorLoadingDataFile, "The text \"Body\": is not in the file");
  simdjson::dom::object root;
  if (rootElement.get_object().get(root) != simdjson::SUCCESS) Fail(rcErrorLoadingDataFile, "Root node not found");
  simdjson::dom::object header;
  if (root.at_key("Header").get_object().get(header) != simdjson::SUCCESS)
    Fail(rcErrorLoadingDataFile, "Header not found");
  // The header is read before the digest is checked, because it supplies the hash format and
  // digest text.
  const THeaderFormats formats = ReadHeader(TJSONObject(header), ds);
  MapEncodingAndHash(formats, ds);
  // Unlike XML, the digest is checked before compression and encryption are mapped. An unknown
  // name then fails after DigestStatus has been set.
  CheckDigest(digestText, pp, ds);
  MapCompressionAndEncryption(formats, ds);
  simdjson::dom::object body;
  if (root.at_key("Body").get_object().get(body) != simdjson::SUCCESS) Fail(rcErrorLoadingDataFile, "Body not found");
  // The body must be an object.
  ReadBody(TJSONObject(body), ds, yield);
}

// Reads the bytes (followed by at least `capacity - size` readable bytes) into the data set.
void ReadKVX(std::string_view bytes, std::size_t capacity, const std::string& fullPath, const TPassPhrases& pp,
             std::string& message, TKV6ResultCode& result, TKV6LoggerDataSet& ds, const TDataFileReadOptions& options) {
  // Only the file name, without directories, is used in messages.
  const std::string name = ExtractFileName(fullPath);
  // The encoding is judged from at most the first 200 bytes.
  ds.EncodingFormat = EncodingOfFirstBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                     std::min<std::size_t>(bytes.size(), 200)));
  ds.FileName = fullPath;
  const std::function<void()> noYield = [] {};
  // Without a callback, yield is a no-op.
  const std::function<void()>& yield = options.Yield ? options.Yield : noYield;
  try {
    switch (ds.EncodingFormat) {
      case efLegacy:
        // Older files are refused here with rcFileFormatError.
        result = rcFileFormatError;
        message = Format("KVX Kestova data file expected: %s", {name});
        return;
      case efXML: ReadXML(bytes, pp, ds, yield); break;
      case efJSON:
      case efJSONFormatted: ReadJSON(bytes, capacity, pp, ds, yield); break;
      default:
        result = rcFileFormatError;
        message = Format("Unable to determine file encoding format in file %s", {name});
        return;
    }
  } catch (const EKVXFailure& f) {
    // A failure carries its own code and message.
    result = f.Code;
    message = f.Message;
    return;
  } catch (const std::exception& e) {
    // Any other exception, including EKVXValue, is reported as rcException.
    result = rcException;
    message = Format("Exception (%s) loading file", {e.what()});
    return;
  }
  // Set only when the reading succeeds.
  ds.SourceKind = 3;
  // The memory image text is built only when the options ask for it.
  if (options.MemoryImages)
    ds.MemoryImageText =
        MemoryImageTextFromMetaData(ds.MetaData, ds.LoggerClass, ds.CompressionFormat, ds.EncryptionFormat);
}

TPassPhrases MakePassPhrases(std::string_view defaultPassPhrase, bool useUser, std::string_view userPassPhrase) {
  TPassPhrases pp;
  pp.Default = defaultPassPhrase;
  pp.UseUser = useUser;
  // Trimmed, then padded with spaces or cut to exactly 32 characters: "abc" becomes "abc" followed
  // by 29 spaces.
  pp.User = Trim(userPassPhrase);
  pp.User.resize(32, ' ');
  return pp;
}

std::string FullPathOf(const std::string& fileName) {
  std::error_code ec;
  const auto p = std::filesystem::absolute(fileName, ec);
  // If the absolute path cannot be formed, the name is used as given.
  return ec ? fileName : p.lexically_normal().string();
}

// The whole of a regular file, followed by the parser's padding. Never blocks on a pipe or device.
enum class TFileRead { OK, Missing, Empty, NotRegular, TooLarge, Failed };
TFileRead ReadRegularFile(const std::string& path, std::vector<char>& buffer, std::string& error) {
  // The file is opened with OpenRegularFileForReading and closed when this function returns.
  const TFileDescriptor file(OpenRegularFileForReading(path, error));
  if (!file.Valid()) {
    struct stat st {};
    // A failed open is classified by stat: a missing path gives Missing, and any other stat
    // failure gives Failed.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? TFileRead::Missing : TFileRead::Failed;
    // A regular file that could not be opened is Failed; anything else is NotRegular.
    return S_ISREG(st.st_mode) ? TFileRead::Failed : TFileRead::NotRegular;
  }
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) {
    error = std::strerror(errno);
    return TFileRead::Failed;
  }
  // A file reporting size 0 is Empty without reading.
  if (st.st_size == 0) return TFileRead::Empty;
  if (static_cast<std::uint64_t>(st.st_size) > kvx::kMaxFileSize) return TFileRead::TooLarge;
  // One byte more than the size tells a file that grew while it was read.
  const std::size_t want = static_cast<std::size_t>(st.st_size) + 1;
  // Zero-filled, so the padding after the data is zeros.
  buffer.assign(want + simdjson::SIMDJSON_PADDING, '\0');
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(file.Get(), buffer.data() + got, want - got);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return TFileRead::Failed;
    }
    // End of file ends the loop; a shorter read means the file shrank.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Reading more than the stated size means the file grew, which is reported as TooLarge.
  if (got > static_cast<std::size_t>(st.st_size)) return TFileRead::TooLarge;
  // A file that shrank to nothing is Empty.
  if (got == 0) return TFileRead::Empty;
  // The buffer is cut to the bytes read plus zeroed padding.
  buffer.resize(got + simdjson::SIMDJSON_PADDING);
  return TFileRead::OK;
}

}  // namespace

// Finds the extent of the element whose start tag begins at start. It tracks tag nesting and
// returns the range from that '<' to the '>' of the matching end tag.
bool XMLElementExtent(std::string_view x, std::size_t start, TByteRange& range) {
  // start must point at a '<'.
  if (start >= x.size() || x[start] != '<') return false;
  std::size_t pos = start;
  long depth = 0;
  while (pos < x.size()) {
    // Text between tags is skipped by jumping to the next '<'.
    const std::size_t lt = x.find('<', pos);
    if (lt == std::string_view::npos) return false;
    const std::string_view rest = x.substr(lt);
    auto skipPast = [&](std::string_view close, std::size_t from) {
      const std::size_t e = x.find(close, from);
      if (e == std::string_view::npos) return false;
      pos = e + close.size();
      return true;
    };
    // Comments, CDATA sections, processing instructions and declarations are skipped whole,
    // without changing the depth.
    if (rest.starts_with("<!--")) {
      if (!skipPast("-->", lt + 4)) return false;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      if (!skipPast("]]>", lt + 9)) return false;
      continue;
    }
    if (rest.starts_with("<?")) {
      if (!skipPast("?>", lt + 2)) return false;
      continue;
    }
    if (rest.starts_with("<!")) {
      if (!skipPast(">", lt + 2)) return false;
      continue;
    }
    // A start, end or empty tag: its ">" is the first one outside quoted attribute values.
    std::size_t i = lt + 1;
    char quote = 0;
    for (; i < x.size(); ++i) {
      const char c = x[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    // A tag with no closing '>' fails.
    if (i >= x.size()) return false;
    pos = i + 1;
    if (rest.size() > 1 && rest[1] == '/') {
      // An end tag closes one level; reaching 0 ends the element.
      if (--depth <= 0) {
        // A negative depth means the scan met an end tag before any start tag.
        if (depth < 0) return false;
        range = {start, pos};
        return true;
      }
    } else if (x[i - 1] != '/') {
      // A start tag not ending in "/>" opens a level.
      ++depth;
    } else if (depth == 0) {
      // A self-closing tag at depth 0 is the whole element, so "<Body/>" gives the range of that
      // tag alone. Nested self-closing tags leave the depth unchanged.
      range = {start, pos};
      return true;
    }
  }
  return false;
}

bool JSONDigestText(std::string_view json, std::string_view& text) {
  // The first occurrence of the exact text "Body": anywhere in the file is used.
  const std::size_t at = json.find("\"Body\":");
  if (at == std::string_view::npos || json.empty()) return false;
  // From "Body": to the byte before the file's last byte. For {"Header":{},"Body":{}} this gives
  // "Body":{}. Only the very last byte is dropped, so after a trailing newline the closing brace
  // is kept.
  text = json.substr(at, json.size() - 1 - at);
  return true;
}

void LoadDataSetFromKVXBytes(std::span<const std::uint8_t> bytes, const std::string& fullPath,
                             std::string_view defaultPassPhrase, bool useUserPassPhrase, std::string& message,
                             TKV6ResultCode& result, TKV6LoggerDataSet& ds, std::string_view userPassPhrase,
                             const TDataFileReadOptions& options) {
  // The results are reset first, so they stay OK and empty unless a step below sets them.
  result = rcOK;
  message.clear();
  try {
    // ds is cleared before anything can fail, so a refused file leaves a cleared data set.
    ds.Clear();
    const TPassPhrases pp = MakePassPhrases(defaultPassPhrase, useUserPassPhrase, userPassPhrase);
    if (bytes.empty()) {
      result = rcFileIsEmpty;
      message = Format("File is empty: %s", {ExtractFileName(fullPath)});
      return;
    }
    // The bytes are copied into a zeroed buffer with padding, so the parser does not need to copy
    // them again.
    std::vector<char> padded(bytes.size() + simdjson::SIMDJSON_PADDING, '\0');
    std::memcpy(padded.data(), bytes.data(), bytes.size());
    ReadKVX(std::string_view(padded.data(), bytes.size()), padded.size(), fullPath, pp, message, result, ds, options);
  } catch (const std::exception& e) {
    result = rcException;
    // This catches exceptions thrown outside ReadKVX, such as while copying.
    message = Format("Exception %s loading KVX file %s", {e.what(), ExtractFileName(fullPath)});
  }
}

void LoadDataSetFromKVXFile(const std::string& fileName, std::string_view defaultPassPhrase, bool useUserPassPhrase,
                            std::string& message, TKV6ResultCode& result, TKV6LoggerDataSet& ds,
                            std::string_view userPassPhrase, const TDataFileReadOptions& options) {
  result = rcOK;
  message.clear();
  const std::string name = ExtractFileName(fileName);
  try {
    ds.Clear();
    const TPassPhrases pp = MakePassPhrases(defaultPassPhrase, useUserPassPhrase, userPassPhrase);
    // The full path is only recorded in ds.FileName; the file itself is read by the name given.
    const std::string fullPath = FullPathOf(fileName);
    std::vector<char> buffer;
    std::string error;
    switch (ReadRegularFile(fileName, buffer, error)) {
      case TFileRead::OK: break;
      case TFileRead::Missing:
        // A missing file is reported with the same code as an empty one.
        result = rcFileIsEmpty;
        message = Format("File not found: %s", {name});
        return;
      case TFileRead::Empty:
        result = rcFileIsEmpty;
        message = Format("File is empty: %s", {name});
        return;
      case TFileRead::NotRegular:
        result = rcErrorLoadingDataFile;
        // error holds the text OpenRegularFileForReading left.
        message = Format("%s: %s", {name, error});
        return;
      case TFileRead::TooLarge:
        result = rcErrorLoadingDataFile;
        // The limit is shown in megabytes, through a shift by 20.
        message = Format("File too large: %s (at most %d MB)", {name, static_cast<long long>(kvx::kMaxFileSize >> 20)});
        return;
      case TFileRead::Failed:
        result = rcErrorLoadingDataFile;
        message = Format("Cannot read %s: %s", {name, error});
        return;
    }
    // The buffer holds the data followed by exactly SIMDJSON_PADDING bytes.
    const std::size_t size = buffer.size() - simdjson::SIMDJSON_PADDING;
    // Hashed while the bytes are in the cache, before the parser walks them.
    const std::string sha256 =
        options.HashFile ? SHA256Hex(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), size)) : "";
    // The whole buffer size is passed as capacity, so the JSON parser sees the padding.
    ReadKVX(std::string_view(buffer.data(), size), buffer.size(), fullPath, pp, message, result, ds, options);
    // The hash is stored even when ReadKVX reported a failure.
    if (!sha256.empty()) {
      ds.FileSHA256 = sha256;
      ds.FileBytesHashed = size;
    }
  } catch (const std::exception& e) {
    result = rcException;
    message = Format("Exception %s loading KVX file %s", {e.what(), name});
  }
}

}  // namespace qvs
