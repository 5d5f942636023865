#pragma once
// What the main thread does with the live reference thread's messages, without a window: keeps the
// latest reading (uncorrected, correction, corrected), records every valid reading in the reference
// sample log, and passes status, error and debug texts to the operator console.

#include <functional>
#include <string>

#include "core/OperatorConsole.h"
#include "core/ProgramSettings.h"
#include "project/EventSink.h"
#include "reference/ReferenceMessages.h"

namespace qvs {

class TReferenceMessageHandler {
 public:
  // `settings` gives the correction and whether to apply it; `sampleLog` (may be null) receives the
  // "R" and "I" entries. All are used on the calling (main) thread only.
  TReferenceMessageHandler(TReferenceMessageQueue& queue, const TProgramSettings& settings, TOperatorConsole& console,
                           TEventSink* sampleLog);

  // Counts the message as received and acts on it.
  void HandleReferenceMessage(const TReferenceThreadMessage& message);
  // Handles every message waiting, waiting up to `wait` for the first; returns how many.
  int HandleWaitingMessages(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // The identification the instrument gave; empty until it answers.
  const std::string& ReferenceID() const { return Identification; }
  // The last reading, each the no-reading marker until a valid reading arrives.
  double Uncorrected() const { return LastUncorrected; }
  double Correction() const { return LastCorrection; }
  double Corrected() const { return LastCorrected; }
  // The three values as shown: "%1.3f", or "None" for the marker.
  std::string UncorrectedText() const { return ValueText(LastUncorrected); }
  std::string CorrectionText() const { return ValueText(LastCorrection); }
  std::string CorrectedText() const { return ValueText(LastCorrected); }

  // Called after each message was handled (a display refreshes the values or shows the text).
  std::function<void(const TReferenceThreadMessage&)> OnHandled;

  static std::string ValueText(double value);

 private:
  TReferenceMessageQueue& Queue;
  const TProgramSettings& Settings;
  TOperatorConsole& Console;
  TEventSink* SampleLog;
  std::string Identification;
  double LastUncorrected = kNoReading, LastCorrection = kNoReading, LastCorrected = kNoReading;
};

}  // namespace qvs
