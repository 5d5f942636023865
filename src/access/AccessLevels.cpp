/*
 * Turns access levels into their names and back; a name's position in the table is its level, so
 * the table's order must match the level constants.
 */
#include "access/AccessLevels.h"

#include <array>
#include <string_view>

#include "core/TextForms.h"

namespace qvs {
namespace {
constexpr std::array<std::string_view, 6> kLevelNames = {"Lowest",        "Operator",    "Supervisor",
                                                         "Administrator", "Diagnostics", "Top"};
}

std::string AccessLevelName(TAccessLevel level) {
  if (level < kLevelLowest || level > kLevelTop) return "Unknown";
  return std::string(kLevelNames[static_cast<std::size_t>(level)]);
}

TAccessLevel AccessLevelFromName(const std::string& name) {
  const std::string t = Trim(name);
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
    if (SameText(t, kLevelNames[i])) return static_cast<TAccessLevel>(i);
  }
  // After the names, a single digit 0..5 is taken as the level itself, so "3" gives 3; "6" or "03"
  // gives -1.
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '5') return t[0] - '0';
  return -1;
}

}  // namespace qvs
