#pragma once
// The program's version, as the build names it.

#include <string>

namespace qvs {

// The version of QVS ("0.1.0"), for `--version`, logs and debug lines.
const char* QVSVersion();

// How this program was built: the build type and the compiler ("Release build, GCC 12.2.0").
std::string QVSBuild();

// The release as reports name it: major and minor number ("0.1").
std::string QVSRelease();

}  // namespace qvs
