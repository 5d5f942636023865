#include "reports/PdfLineForms.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

namespace qvs {

namespace {

// Deflate level of the forms. With the rows below, level 4 keeps the traces of 200 noisy loggers on
// one page under 2 MB (1.84 MB) in about half the time of zlib's default level 6 (1.63 MB).
constexpr int kDeflateLevel = 4;

// A point is a row of its own: "xxxxx yyyyy l" and a line end, the numbers with leading zeros,
// so each digit keeps its column. The stream is deflated after PNG's "Up" predictor (each byte
// less the byte above it), which the PDF reader undoes: neighbouring points differ in their last
// digits only, and the rows become mostly zeros, which deflate packs far better than the digits.
constexpr std::size_t kRow = TPdfLineForms::kRowBytes;
constexpr std::int32_t kPadded = 99999;  // the largest number written in its five columns

// Pads the line ending at the end of `out` (started at `start`) with blanks before its line end
// to a whole number of rows.
void PadLine(std::string& out, std::size_t start) {
  const std::size_t length = out.size() - start;
  const std::size_t padded = (length + kRow - 1) / kRow * kRow;
  if (padded == length) return;
  out.insert(out.size() - 1, padded - length, ' ');
}

void AppendPoint(std::string& out, std::int32_t x, std::int32_t y, char op) {
  const std::size_t start = out.size();
  if (x >= 0 && x <= kPadded && y >= 0 && y <= kPadded) {
    char row[kRow] = {'0', '0', '0', '0', '0', ' ', '0', '0', '0', '0', '0', ' ', op, '\n'};
    for (int i = 4; x > 0; --i, x /= 10) row[i] = static_cast<char>('0' + x % 10);
    for (int i = 10; y > 0; --i, y /= 10) row[i] = static_cast<char>('0' + y % 10);
    out.append(row, kRow);
    return;
  }
  // Off the page: as it comes, padded to whole rows.
  char text[32];
  char* end = std::to_chars(text, text + 12, x).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 12, y).ptr;
  *end++ = ' ';
  *end++ = op;
  *end++ = '\n';
  out.append(text, end);
  PadLine(out, start);
}

// A non-negative number with up to `decimals` decimals, trailing zeros left out (PDF numbers have
// no exponent).
void AppendNumber(std::string& out, double v, int decimals) {
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string_view s(text, static_cast<std::size_t>(std::max(n, 0)));
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  if (s == "-0") s = "0";
  out.append(s);
}

// The object number of the "N 0 obj" that encloses position `at`, or -1.
long EnclosingObject(const std::string& pdf, std::size_t at) {
  const std::size_t obj = pdf.rfind(" 0 obj", at);
  if (obj == std::string::npos) return -1;
  std::size_t start = obj;
  while (start > 0 && pdf[start - 1] >= '0' && pdf[start - 1] <= '9') --start;
  if (start == obj || (start > 0 && pdf[start - 1] != '\n' && pdf[start - 1] != '\r')) return -1;
  // The marker must lie in that object's stream, before any "endobj".
  if (pdf.find("endobj", obj) < at || pdf.find("stream", obj) > at) return -1;
  return std::strtol(pdf.c_str() + start, nullptr, 10);
}

// The text after `key` in the trailer up to the next key or the dictionary's end, trimmed.
std::string TrailerValue(const std::string& trailer, const std::string& key) {
  std::size_t at = trailer.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  std::size_t end = at;
  int depth = 0;
  while (end < trailer.size()) {
    const char c = trailer[end];
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && (c == '/' || (c == '>' && end + 1 < trailer.size() && trailer[end + 1] == '>'))) break;
    ++end;
  }
  std::string value = trailer.substr(at, end - at);
  const auto first = value.find_first_not_of(" \r\n\t");
  const auto last = value.find_last_not_of(" \r\n\t");
  return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

}  // namespace

// Content is deflated in pieces of this size, so a form's text never needs to be held whole.
constexpr std::size_t kPiece = 1 << 16;

TPdfLineForms::~TPdfLineForms() {
  if (Zip) {
    deflateEnd(Zip);
    delete Zip;
  }
}

void TPdfLineForms::Deflate(bool finish) {
  // Content is whole rows; each goes out as the predictor's tag (2: "Up") and its differences.
  Predicted.resize(Content.size() / kRow * (kRow + 1));
  const auto* in = reinterpret_cast<const std::uint8_t*>(Content.data());
  auto* out = reinterpret_cast<std::uint8_t*>(Predicted.data());
  for (std::size_t r = 0; r < Content.size(); r += kRow) {
    *out++ = 2;
    for (std::size_t j = 0; j < kRow; ++j) *out++ = static_cast<std::uint8_t>(in[r + j] - Above[j]);
    std::copy(in + r, in + r + kRow, Above.begin());
  }
  Zip->next_in = reinterpret_cast<Bytef*>(Predicted.data());
  Zip->avail_in = static_cast<uInt>(Predicted.size());
  for (;;) {
    const std::size_t had = Stream.size();
    const std::size_t room = deflateBound(Zip, Zip->avail_in) + 64;
    Stream.resize(had + room);
    Zip->next_out = reinterpret_cast<Bytef*>(Stream.data() + had);
    Zip->avail_out = static_cast<uInt>(room);
    const int status = deflate(Zip, finish ? Z_FINISH : Z_NO_FLUSH);
    Stream.resize(had + room - Zip->avail_out);
    if (status == Z_STREAM_END || (!finish && status == Z_OK && Zip->avail_in == 0)) break;
    if (status != Z_OK && status != Z_BUF_ERROR) throw EReportError("Unable to compress a page's lines");
  }
  Content.clear();
}

TPdfLineForms::TPdfLineForms() {
  std::random_device random;
  char text[24];
  std::snprintf(text, sizeof text, "%08x%08x", random(), random());
  Nonce = text;
}

void TPdfLineForms::BeginRun(TColour colour, double widthPoints, const std::vector<double>& dashPoints) {
  if (!Open) {
    if (!Zip) {
      Zip = new z_stream{};
      if (deflateInit(Zip, kDeflateLevel) != Z_OK) {
        delete Zip;
        Zip = nullptr;
        throw EReportError("Unable to compress a page's lines");
      }
    } else {
      deflateReset(Zip);
    }
    Open = true;
    Stream.clear();
    Above.fill(0);
    Content = "0 J 1 j 10 M\n";
    PadLine(Content, 0);
  }
  const std::size_t start = Content.size();
  for (const unsigned c : {RedOf(colour), GreenOf(colour), BlueOf(colour)}) {
    AppendNumber(Content, c / 255.0, 4);
    Content += ' ';
  }
  Content += "RG ";
  AppendNumber(Content, widthPoints * kGrid, 3);
  Content += " w [";
  for (std::size_t i = 0; i < dashPoints.size(); ++i) {
    if (i) Content += ' ';
    AppendNumber(Content, dashPoints[i] * kGrid, 3);
  }
  Content += "] 0 d\n";
  PadLine(Content, start);
}

void TPdfLineForms::MoveTo(std::int32_t x, std::int32_t y) { AppendPoint(Content, x, y, 'm'); }

void TPdfLineForms::LineTo(std::int32_t x, std::int32_t y) {
  AppendPoint(Content, x, y, 'l');
  if (Content.size() >= kPiece) Deflate(false);
}

void TPdfLineForms::EndRun() {
  const std::size_t start = Content.size();
  Content += "S\n";
  PadLine(Content, start);
  if (Content.size() >= kPiece) Deflate(false);
}

std::string TPdfLineForms::CloseForm() {
  const std::string marker = MarkerPrefix() + std::to_string(Forms.size()) + ".";
  Deflate(true);
  Stream.shrink_to_fit();
  Forms.push_back(std::move(Stream));
  Stream.clear();
  Open = false;

  // A baseline JPEG header of one grey pixel: start of image, the comment with the marker, the
  // frame header. Only the header is ever read; the object is replaced before anything draws it.
  std::string jpeg = "\xFF\xD8";
  const std::size_t comment = marker.size() + 2;
  jpeg += "\xFF\xFE";
  jpeg += static_cast<char>(comment >> 8);
  jpeg += static_cast<char>(comment & 0xFF);
  jpeg += marker;
  static const char kFrame[] = {'\xFF', '\xC0', 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0};
  jpeg.append(kFrame, sizeof kFrame);
  jpeg += "\xFF\xD9";
  return jpeg;
}

std::string TPdfLineForms::Attach(std::string& pdf, double pageWidthPoints, double pageHeightPoints) const {
  if (Forms.empty()) return "";
  const std::size_t trailerAt = pdf.rfind("trailer");
  const std::size_t startxrefAt = pdf.rfind("startxref");
  if (trailerAt == std::string::npos || startxrefAt == std::string::npos || startxrefAt < trailerAt)
    return "the PDF's trailer was not found";
  const std::string trailer = pdf.substr(trailerAt, startxrefAt - trailerAt);
  const std::string size = TrailerValue(trailer, "/Size"), root = TrailerValue(trailer, "/Root"),
                    info = TrailerValue(trailer, "/Info"), id = TrailerValue(trailer, "/ID");
  const long previous = std::strtol(pdf.c_str() + startxrefAt + 9, nullptr, 10);
  if (size.empty() || root.empty() || previous <= 0) return "the PDF's trailer could not be read";

  struct TPlaced {
    long Object;
    std::size_t Offset;
  };
  // One pass over the document finds every placeholder by its marker.
  std::vector<TPlaced> placed(Forms.size(), TPlaced{0, 0});
  const std::string prefix = MarkerPrefix();
  for (std::size_t at = pdf.find(prefix); at != std::string::npos; at = pdf.find(prefix, at + 1)) {
    char* end = nullptr;
    const long index = std::strtol(pdf.c_str() + at + prefix.size(), &end, 10);
    if (*end != '.' || index < 0 || index >= static_cast<long>(Forms.size())) continue;
    const long object = EnclosingObject(pdf, at);
    if (object <= 0) return "a placeholder of the page's lines is not in an object";
    placed[static_cast<std::size_t>(index)].Object = object;
  }
  for (const TPlaced& p : placed)
    if (p.Object == 0) return "a placeholder of the page's lines is missing";

  std::size_t extra = 256 + 64 * Forms.size();
  for (const std::string& form : Forms) extra += form.size();
  pdf.reserve(pdf.size() + extra);
  const long width = static_cast<long>(std::ceil(pageWidthPoints * kGrid)),
             height = static_cast<long>(std::ceil(pageHeightPoints * kGrid));
  for (std::size_t i = 0; i < Forms.size(); ++i) {
    placed[i].Offset = pdf.size();
    pdf += std::to_string(placed[i].Object) + " 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 " +
           std::to_string(width) + " " + std::to_string(height) +
           "] /Matrix [0.00390625 0 0 -0.00390625 0 1] /Resources << >> /Length " +
           std::to_string(Forms[i].size()) + " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " +
           std::to_string(kRow) + " >> >>\nstream\n";
    pdf += Forms[i];
    pdf += "\nendstream\nendobj\n";
  }
  std::sort(placed.begin(), placed.end(), [](const TPlaced& a, const TPlaced& b) { return a.Object < b.Object; });
  const std::size_t xref = pdf.size();
  pdf += "xref\n";
  for (const TPlaced& p : placed) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%ld 1\n%010zu 00000 n \n", p.Object, p.Offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + size + " /Root " + root;
  if (!info.empty()) pdf += " /Info " + info;
  if (!id.empty()) pdf += " /ID " + id;
  pdf += " /Prev " + std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return "";
}

}  // namespace qvs
