// The project key table lists the keys the project file holds, in its order, each explained.

#include <gtest/gtest.h>

#include <sstream>

#include "project/Project.h"
#include "project/ProjectKeys.h"

namespace qvs {
namespace {

// The element names of a written project, in file order.
std::vector<std::string> WrittenKeys() {
  TProjectOptions options;
  TDataFileList files;
  TXMLProject doc;
  WriteProjectOptions(doc, "/tmp/p.qvs", options, files);
  std::istringstream text(doc.SaveToText());
  std::vector<std::string> names;
  for (std::string line; std::getline(text, line);) {
    const auto open = line.find("  <");
    // Only top-level elements count: they are indented by exactly two spaces, so a deeper child
    // line such as "    <x>" finds the pattern at 2, not 0. A '/' after the '<' marks a closing
    // tag and is skipped. The name ends at the first '>' or '/', so "  <RefHSource>2</RefHSource>"
    // and "  <Name/>" give "RefHSource" and "Name".
    if (open == 0 && line[3] != '/') names.push_back(line.substr(3, line.find_first_of(">/", 3) - 3));
  }
  return names;
}

TEST(ProjectKeys, ListEveryKeyOfTheFileInFileOrderWithItsTabAndMeaning) {
  TProjectOptions options;
  const auto keys = ProjectKeys(options);
  std::vector<std::string> names;
  for (const TProjectKey& k : keys) {
    names.push_back(k.Name);
    EXPECT_FALSE(k.Group.empty()) << k.Name;
    EXPECT_FALSE(k.Meaning.empty()) << k.Name;
    if (k.Kind == TProjectKeyKind::Enumeration) {
      // An enumeration over Low..High needs one name per value, so Low 0 and High 3 need four
      // names and four texts.
      EXPECT_EQ(k.ValueNames.size(), static_cast<std::size_t>(k.High - k.Low + 1)) << k.Name;
      EXPECT_EQ(k.ValueTexts.size(), k.ValueNames.size()) << k.Name;
    }
  }
  // The table must match what the writer produces, element for element and in the same order.
  EXPECT_EQ(names, WrittenKeys());
}

TEST(ProjectKeys, FieldsAreTheOptionsValues) {
  TProjectOptions options;
  const auto keys = ProjectKeys(options);
  // The lookup throws on an unknown name, so a misspelt key fails the test instead of reading some
  // other entry.
  const auto key = [&keys](const std::string& name) -> const TProjectKey& {
    for (const auto& k : keys)
      if (k.Name == name) return k;
    throw std::runtime_error("no key " + name);
  };
  // The keys are const, yet their setters and Field pointers write straight into the options
  // object that was passed to ProjectKeys.
  key("RefHSource").SetIntegerValue(rdsCSV);
  key("SummaryReport").SetIntegerValue(0);
  key("SummaryPlotTrendLinePolynomalOrder").SetIntegerValue(7);
  *std::get<double*>(key("SummaryUpperHumidityLimit").Field) = 65;
  *std::get<std::string*>(key("RefTCSVChannelID").Field) = "Chamber T";
  EXPECT_EQ(options.HumidityReference.Source, rdsCSV);
  // Only the humidity source was set, so the temperature source keeping rdsNone shows that the
  // RefH and RefT keys point at separate members.
  EXPECT_EQ(options.TemperatureReference.Source, rdsNone);
  EXPECT_FALSE(options.SummaryReport);
  EXPECT_EQ(options.SummaryPlotTrendLinePolynomalOrder, 7);
  EXPECT_EQ(options.SummaryUpperHumidityLimit, 65);
  EXPECT_EQ(options.TemperatureReference.CSVChannelID, "Chamber T");
  EXPECT_EQ(key("RefHSource").ValueNames[rdsCSV], "csv");
  EXPECT_EQ(key("RefHUseASCIIDate").Meaning, "use the ASCII file's date stamp (no: the date of RefHUseThisDate)");
}

}  // namespace
}  // namespace qvs
