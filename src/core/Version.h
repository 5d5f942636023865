#pragma once
// The program's version, as the build names it.

#include <string>

namespace qvs {

// The version of QVS ("0.1.0"), for `--version`, logs and debug lines.
const char* QVSVersion();

// The release as reports name it: major and minor number ("0.1").
std::string QVSRelease();

}  // namespace qvs
