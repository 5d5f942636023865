#include "core/Version.h"

namespace qvs {

const char* QVSVersion() { return QVS_VERSION; }

std::string QVSRelease() {
  const std::string v = QVSVersion();
  const auto first = v.find('.');
  return first == std::string::npos ? v : v.substr(0, v.find('.', first + 1));
}

}  // namespace qvs
