#pragma once
// The reference sample log as the recorded-log reference source reads it.

#include "project/EventLog.h"
#include "reference/ReferenceSources.h"

namespace qvs {

class TRecordedLogReference : public TReferenceSampleLog {
 public:
  explicit TRecordedLogReference(TEventLogFile& log) : Log(log) {}
  // The log as it is now, with the lines a recorder in another program added since it was opened.
  int LineCount() override {
    Log.Refresh();
    return Log.LineCount();
  }
  int FindLineByTime(TDateTime time) override {
    Log.Refresh();
    return Log.FindLineByTime(time);
  }
  std::string GetLine(int lineNumber) override { return Log.GetLine(lineNumber); }

 private:
  TEventLogFile& Log;
};

}  // namespace qvs
