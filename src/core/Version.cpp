#include "core/Version.h"

namespace qvs {

const char* QVSVersion() { return QVS_VERSION; }

}  // namespace qvs
