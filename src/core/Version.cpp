/*
 * Turns the build-time version and build-type macros into the texts the program reports, adding
 * the compiler and whether sanitizers were on.
 */
#include "core/Version.h"

namespace qvs {

const char* QVSVersion() { return QVS_VERSION; }

std::string QVSBuild() {
  std::string type = QVS_BUILD_TYPE;
  if (type.empty()) type = "Unnamed";
#if defined(__clang__)
  const std::string compiler = "Clang " __clang_version__;
#elif defined(__GNUC__)
  const std::string compiler = "GCC " __VERSION__;
#else
  const std::string compiler = "an unknown compiler";
#endif
#if defined(__SANITIZE_ADDRESS__)
  const char* sanitized = ", with sanitizers";
#else
  const char* sanitized = "";
#endif
  return type + " build, " + compiler + sanitized;
}

std::string QVSRelease() {
  const std::string v = QVSVersion();
  const auto first = v.find('.');
  // Cuts before the second dot: "0.1.0" gives first 1 and the next dot at 3, so "0.1". With one
  // dot or none the whole version is kept, since find returns npos.
  return first == std::string::npos ? v : v.substr(0, v.find('.', first + 1));
}

}  // namespace qvs
