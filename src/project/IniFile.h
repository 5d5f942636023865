#pragma once
// A small INI file: "[Section]" lines followed by "Key=Value" lines. It holds the positions of the
// main window's toolbars ("QVS.INI"), one section per toolbar named "Toolbars " + the toolbar's
// name, with the keys the desktop program chooses (dock, row, position, visible).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvs {

inline constexpr std::string_view kToolbarsFileName = "QVS.INI";
inline constexpr std::string_view kToolbarsSectionPrefix = "Toolbars ";

class TIniFile {
 public:
  // Replaces the contents with the file's. A missing file is not an error (the contents are then
  // empty). Lines that are neither a section, a key nor a comment (";" or "#") are skipped; a file
  // above 1 MB is refused. False with error set when the file cannot be read.
  bool Load(const std::string& path, std::string& error);
  // Writes the contents atomically. False with error set on failure; the file is then unchanged.
  bool Save(const std::string& path, std::string& error) const;
  std::string ToText() const;
  void FromText(std::string_view text);

  // Section and key names compare ignoring letter case.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  std::vector<std::string> Sections() const;
  void EraseSection(std::string_view section);
  void Clear() { Content.clear(); }
  bool Empty() const { return Content.empty(); }

 private:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Keys;
  };
  TSection* Find(std::string_view section);
  const TSection* Find(std::string_view section) const;

  std::vector<TSection> Content;
};

}  // namespace qvs
