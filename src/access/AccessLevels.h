#pragma once
// Access levels: who may do what. Level 0 means that nobody is logged in; level 5 belongs to the
// built-in account alone, because a user can only create users below its own level.

#include <string>

namespace qvs {

using TAccessLevel = int;

inline constexpr TAccessLevel kLevelLowest = 0;
inline constexpr TAccessLevel kLevelOperator = 1;
inline constexpr TAccessLevel kLevelSupervisor = 2;
inline constexpr TAccessLevel kLevelAdministrator = 3;
inline constexpr TAccessLevel kLevelDiagnostics = 4;
inline constexpr TAccessLevel kLevelTop = 5;

// "Lowest", "Operator", "Supervisor", "Administrator", "Diagnostics", "Top"; "Unknown" outside 0..5.
std::string AccessLevelName(TAccessLevel level);

// The level a name stands for (case-insensitive, or the level's number as text); -1 when none.
TAccessLevel AccessLevelFromName(const std::string& name);

// The rights tests of a level.
inline bool IsLoggedIn(TAccessLevel level) { return level != kLevelLowest; }
inline bool IsSupervisorOrHigher(TAccessLevel level) { return level > kLevelOperator; }
inline bool IsAdministratorOrHigher(TAccessLevel level) { return level > kLevelSupervisor; }
inline bool IsTop(TAccessLevel level) { return level > kLevelDiagnostics; }

}  // namespace qvs
