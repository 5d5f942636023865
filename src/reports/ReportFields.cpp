/*
 * Expands the field macros of page texts and file name pictures and derives the report file name.
 * Environment runs are expanded first, then page fields, then ExpandFields. Each step is a
 * case-insensitive pass over the whole text through ReplaceAllIgnoringCase. File name pictures
 * also go through FormatDateTime, and their forbidden characters are replaced. Each pass searches
 * the text the earlier passes produced, so the order of the steps matters.
 */
#include "reports/ReportFields.h"

#include <cstdlib>
#include <cstring>

#include "core/Format.h"
#include "core/FormatDateTime.h"
#include "core/TextForms.h"
#include "core/Version.h"

namespace qvs {
namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesAt(std::string_view text, std::size_t at, std::string_view pattern) {
  // Callers pass at below text.size(), so the subtraction cannot wrap; a tail shorter than the
  // pattern cannot match.
  if (text.size() - at < pattern.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k)
    if (FoldCase(text[at + k]) != FoldCase(pattern[k])) return false;
  return true;
}

// Every occurrence, ignoring case; the replacement is never searched again.
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view pattern, std::string_view value) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A match consumes the whole pattern before scanning resumes, so "%Page%%Page%" gives two
    // replacements and the inserted value is never rescanned.
    if (MatchesAt(text, i, pattern)) {
      out += value;
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// "%%NAME%%" becomes the variable's value; a single "%" starts a run copied as it is up to and
// including the next "%", so "%Page%" and the like survive for the field step. A run without its
// closing percent sign is copied to the end.
std::string ExpandEnvironmentRuns(std::string_view text, const TEnvironmentLookup& env) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    // A doubled percent sign: "a%%HOME%%b" with HOME set to "/h" gives "a/hb". An unset variable
    // or an empty name adds nothing, and an unpaired "%%" copies the rest unchanged.
    if (i + 1 < text.size() && text[i + 1] == '%') {
      const std::size_t end = text.find("%%", i + 2);
      if (end == std::string_view::npos) {
        out += text.substr(i);
        break;
      }
      const std::string name(text.substr(i + 2, end - i - 2));
      if (env && !name.empty())
        if (const auto value = env(name)) out += *value;
      i = end + 2;
      continue;
    }
    // A single percent sign copies through its closing one, so "%Page%%%X%%" keeps "%Page%" and
    // then expands X.
    const std::size_t end = text.find('%', i + 1);
    if (end == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, end - i + 1);
    i = end + 1;
  }
  return out;
}

bool IsNotAllowedInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("*/:<>?\\|", static_cast<char>(c)) != nullptr;
}

// The longest prefix of at most maxBytes that does not end inside a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

// Reads QVSVersion as dot-separated numbers, so "3.2.1" gives {3, 2, 1, 0}. atoi stops at the dot,
// and the loop then skips past it.
std::array<int, 4> ProgramFileVersion() {
  std::array<int, 4> v{};
  const char* p = QVSVersion();
  for (int& part : v) {
    if (!*p) break;
    part = std::atoi(p);
    while (*p && *p != '.') ++p;
    if (*p == '.') ++p;
  }
  return v;
}

TEnvironmentLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    // getenv is read at each lookup, not when ProcessEnvironment is called.
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
  };
}

std::string ExpandFields(std::string_view text, const TReportFieldValues& v) {
  const std::string version =
      Format("%1d.%.2d.%1d.%.3d", {v.FileVersion[0], v.FileVersion[1], v.FileVersion[2], v.FileVersion[3]});
  std::string s(text);
  // Each later pattern is searched in the text the earlier replacements produced, so a client name
  // containing "%Project%" would be expanded too.
  s = ReplaceAllIgnoringCase(s, "%Company%", Trim(v.Company));
  s = ReplaceAllIgnoringCase(s, "%Client%", Trim(v.Client));
  s = ReplaceAllIgnoringCase(s, "%Site%", Trim(v.Site));
  s = ReplaceAllIgnoringCase(s, "%User%", v.User);
  s = ReplaceAllIgnoringCase(s, "%Computer%", v.Computer);
  s = ReplaceAllIgnoringCase(s, "%Workgroup%", v.Workgroup);
  s = ReplaceAllIgnoringCase(s, "%Project%", v.Project);
  s = ReplaceAllIgnoringCase(s, "%Version%", version);
  s = ReplaceAllIgnoringCase(s, "%Build%", std::to_string(v.FileVersion[3]));
  s = ReplaceAllIgnoringCase(s, "%Filename%", v.Filename);
  return s;
}

std::string ExpandPageText(std::string_view text, const TPageTextValues& page, const TReportFieldValues& values,
                           const TFormatSettings& fs, const TEnvironmentLookup& env) {
  // Environment variables go first, so a variable's value may itself hold fields such as "%Page%"
  // that the next steps replace.
  std::string s = ExpandEnvironmentRuns(text, env);
  s = ReplaceAllIgnoringCase(s, "%Page%", std::to_string(page.Page));
  s = ReplaceAllIgnoringCase(s, "%Pages%", std::to_string(page.Pages));
  s = ReplaceAllIgnoringCase(s, "%PrintDate%", FormatDateTime("ddddd tt", page.PrintTime, fs));
  s = ReplaceAllIgnoringCase(s, "%Filename%", values.Filename);
  return ExpandFields(s, values);
}

std::string ExpandNamePicture(std::string_view picture, int sequenceNumber, TDateTime t,
                              const TReportFieldValues& values, const TFormatSettings& fs,
                              const TEnvironmentLookup& env) {
  // Steps 1 and 2 in one pass: quoted parts get their environment variables, "#" outside quotes
  // becomes the number, quoted so that the date-time step leaves it alone. An opening quote without
  // its closing one quotes the rest of the picture, as the date-time step reads it.
  const std::string number = "\"" + std::to_string(sequenceNumber) + "\"";
  std::string s;
  std::size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (c == '"') {
      const std::size_t close = picture.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? picture.size() : close;
      s += '"';
      s += ExpandEnvironmentRuns(picture.substr(i + 1, end - i - 1), env);
      if (close != std::string_view::npos) s += '"';
      // end + 1 skips the closing quote. Without one, end is picture.size(), and i moves past the
      // end, which ends the loop.
      i = end + 1;
    } else {
      if (c == '#')
        s += number;
      else
        s += c;
      ++i;
    }
  }
  s = ExpandFields(s, values);
  s = FormatDateTime(s, t, fs);
  // This runs after FormatDateTime, so separators such as "/" or ":" produced by the date format
  // also become "_".
  for (char& ch : s)
    if (IsNotAllowedInFileName(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

std::string SampleReportName(std::string_view picture, int sequenceNumber, TDateTime t,
                             const TReportFieldValues& values, const TFormatSettings& fs,
                             const TEnvironmentLookup& env) {
  std::string name = ExpandNamePicture(picture, sequenceNumber, t, values, fs, env);
  // A name that ExtractFileExt finds an extension in keeps it; "Run 3" becomes "Run 3.pdf".
  if (ExtractFileExt(name).empty()) name += ".pdf";
  return name;
}

std::string ReportFileName(std::string_view expandedName) {
  static constexpr std::string_view kExtension = ".pdf";
  std::string stem = ChangeFileExt(expandedName, "");
  // find_first_not_of returns npos both for an empty stem and for one made only of dots.
  if (stem.find_first_not_of('.') == std::string::npos) stem = "Report";
  // The stem is cut to 255 − 4 = 251 bytes, so the stem plus ".pdf" fits in kMaxFileNameBytes.
  return std::string(CutAtCharacter(stem, kMaxFileNameBytes - kExtension.size())) + std::string(kExtension);
}

}  // namespace qvs
