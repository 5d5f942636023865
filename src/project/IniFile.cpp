/*
 * Holds the sections and their keys in memory in the order they were read or added, so ToText
 * writes them back in that order; names are looked up one by one, ignoring letter case. Load
 * checks the file with stat before reading it and hands the text to FromText, which feeds each key
 * through WriteString, so a repeated section or key merges with the first. Save writes the ToText
 * form with AtomicWriteFile.
 */
#include "project/IniFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/AtomicFile.h"
#include "core/TextForms.h"
#include "project/XMLConfiguration.h"

namespace qvs {
namespace {

// Load refuses files above this size before reading them.
constexpr std::uintmax_t kMaxIniFileSize = 1024 * 1024;

// Values and names are one line each; a line break inside would split the entry.
std::string OneLine(std::string_view text) {
  // Only CR and LF are replaced, one blank each, so "a\r\nb" becomes "a  b".
  std::string s(text);
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

TIniFile::TSection* TIniFile::Find(std::string_view section) {
  // Returns the first match; FromText and WriteString never add a second section of the same name.
  for (auto& s : Content)
    if (SameText(s.Name, section)) return &s;
  return nullptr;
}

const TIniFile::TSection* TIniFile::Find(std::string_view section) const {
  for (const auto& s : Content)
    if (SameText(s.Name, section)) return &s;
  return nullptr;
}

void TIniFile::FromText(std::string_view text) {
  Content.clear();
  TSection* current = nullptr;
  std::size_t start = 0;
  // The test runs one pass past the last LF, so a last line without a line break is read; empty
  // text reads one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
      // A section header seen again reopens the earlier section, so its keys merge.
      current = Find(name);
      if (!current) current = &Content.emplace_back(TSection{name, {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    // Keys before any section, lines without "=" and lines with an empty key name ("=x") are
    // dropped.
    if (!current || eq == std::string::npos || eq == 0) continue;
    // Only the first "=" splits the line, so "a=b=c" stores key "a" with value "b=c"; a key
    // repeated later overwrites the earlier value in its place.
    WriteString(current->Name, Trim(std::string_view(line).substr(0, eq)), Trim(std::string_view(line).substr(eq + 1)));
  }
}

std::string TIniFile::ToText() const {
  std::string text;
  for (const auto& s : Content) {
    // A blank line separates sections; empty content gives empty text.
    if (!text.empty()) text += "\n";
    text += "[" + s.Name + "]\n";
    for (const auto& [key, value] : s.Keys) text += key + "=" + value + "\n";
  }
  return text;
}

bool TIniFile::Load(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // A stat failure clears the contents; the other refusals below leave them as they were.
    Content.clear();
    if (errno == ENOENT) return true;
    error = std::generic_category().message(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxIniFileSize) {
    error = "file larger than 1 MB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The text passes through XMLCleanText before it is parsed.
  FromText(XMLCleanText(bytes.str()));
  return true;
}

bool TIniFile::Save(const std::string& path, std::string& error) const {
  // AtomicWriteFile returns 0 on success, else an error number turned into its message here.
  if (const int e = AtomicWriteFile(path, ToText()); e != 0) {
    error = std::generic_category().message(e);
    return false;
  }
  return true;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  if (const TSection* s = Find(section))
    for (const auto& [k, v] : s->Keys)
      if (SameText(k, key)) return v;
  return std::string(defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  // A missing key reads as "", which does not convert, so the default is returned; text that is
  // not an integer returns it too.
  const auto value = XMLTextToInteger(ReadString(section, key, ""));
  return value ? *value : defaultValue;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string name = OneLine(section), k = OneLine(key);
  TSection* s = Find(name);
  // The section keeps the spelling it was first written with; later writes match it ignoring case.
  if (!s) s = &Content.emplace_back(TSection{name, {}});
  for (auto& [existing, v] : s->Keys)
    if (SameText(existing, k)) {
      // An existing key keeps its position and spelling; only its value changes.
      v = OneLine(value);
      return;
    }
  s->Keys.emplace_back(k, OneLine(value));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

std::vector<std::string> TIniFile::Sections() const {
  std::vector<std::string> names;
  for (const auto& s : Content) names.push_back(s.Name);
  return names;
}

void TIniFile::EraseSection(std::string_view section) {
  // Removes only the first section of that name, which is the only one the merging above allows.
  for (auto it = Content.begin(); it != Content.end(); ++it)
    if (SameText(it->Name, section)) {
      Content.erase(it);
      return;
    }
}

}  // namespace qvs
