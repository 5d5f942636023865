/*
 * Turns each reference-thread message into stored values and outputs. Readings update the three
 * last values and add an "R" entry to the sample log, and texts go to the console.
 * HandleWaitingMessages drains the queue through HandleReferenceMessage, which counts each message
 * first and calls OnHandled last.
 */
#include "services/ReferenceMessageHandler.h"

#include "core/Format.h"
#include "reference/ReferenceSources.h"

namespace qvs {

TReferenceMessageHandler::TReferenceMessageHandler(TReferenceMessageQueue& queue, const TProgramSettings& settings,
                                                   TOperatorConsole& console, TEventSink* sampleLog)
    : Queue(queue), Settings(settings), Console(console), SampleLog(sampleLog) {}

std::string TReferenceMessageHandler::ValueText(double value) {
  return IsNoReadingMarker(value) ? "None" : Format("%1.3f", {value});
}

void TReferenceMessageHandler::HandleReferenceMessage(const TReferenceThreadMessage& m) {
  Queue.CountReceived();
  switch (m.Kind) {
    case rtmReading:
      if (IsNoReadingMarker(m.Value)) {
        // The marker resets all three values and writes no log entry.
        LastUncorrected = LastCorrection = LastCorrected = kNoReading;
      } else if (m.Value != 0) {
        // A reading of exactly 0 is what a confused instrument sends; it changes nothing.
        LastUncorrected = m.Value;
        // With correction off it is 0, so corrected equals uncorrected.
        LastCorrection = Settings.ApplyTCorrectionWhenLogging ? TemperatureReferenceCorrection(Settings, m.Value) : 0;
        LastCorrected = LastUncorrected + LastCorrection;
        // Carries the last identification, which stays empty until an rtmReferenceID arrives.
        if (SampleLog) SampleLog->WriteEvent('R', Format("%1.3f", {LastCorrected}) + ";Reference ID," + Identification);
      }
      break;
    case rtmStatus:
      Console.SetStatusDetail(m.Text);
      break;
    case rtmError:
      Console.SetStatusDetailError(m.Text);
      break;
    case rtmReferenceID:
      Identification = m.Text;
      if (SampleLog) SampleLog->WriteEvent('I', "Reference found : ID = \"" + m.Text + "\"");
      break;
    case rtmDebug:
      Console.WriteDebug("REF", m.Text);
      break;
    default:
      break;
  }
  // Runs for every message, including ignored zero readings.
  if (OnHandled) OnHandled(m);
}

int TReferenceMessageHandler::HandleWaitingMessages(std::chrono::milliseconds wait) {
  const auto messages = Queue.Take(wait);
  for (const auto& m : messages) HandleReferenceMessage(m);
  return static_cast<int>(messages.size());
}

}  // namespace qvs
