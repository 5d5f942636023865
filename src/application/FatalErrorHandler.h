#pragma once
// The program's own handler of fatal errors: an exception nothing caught (std::terminate) or a
// fatal signal writes "QVS Error Log yyyy-mm-dd hh-nn-ss.txt" with what happened and a backtrace
// into the error logs folder, then the program ends as it would have. A signal that already has a
// handler (a sanitizer's, a debugger's) keeps it.

#include <string>

namespace qvs {

// Installs the handler writing into the folder; true when it is in place.
bool InstallFatalErrorHandler(const std::string& errorLogsFolder);
const char* FatalErrorHandlerName();

}  // namespace qvs
