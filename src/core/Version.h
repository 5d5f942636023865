#pragma once
// The program's version, as the build names it ("0.1.0").

namespace qvs {

// The version of QVS, for `--version`, reports and logs.
const char* QVSVersion();

}  // namespace qvs
