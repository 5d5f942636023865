#pragma once
// A window system for access control tests: dialogs and boxes are answered from a script, and
// everything shown is recorded. The idle time is a number the test sets.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "access/AccessControl.h"
#include "access/AccessDialogs.h"

namespace qvs::test {

// One thing the operator does in an open dialog.
struct TDialogStep {
  enum TKind { Submit, Cancel, Tick, Run } Kind = Submit;
  std::map<int, std::string> Fields;  // Submit: field index -> text typed (others left as shown)
  std::optional<int> Level;           // Submit: the "Access Level" entry chosen
  int Ticks = 0;                      // Tick: seconds that pass
  std::function<void()> Action;       // Run: something else happens while the dialog is open
};

inline TDialogStep Submit(std::map<int, std::string> fields, std::optional<int> level = std::nullopt) {
  return {TDialogStep::Submit, std::move(fields), level, 0, {}};
}
inline TDialogStep CancelStep() { return {TDialogStep::Cancel, {}, std::nullopt, 0, {}}; }
inline TDialogStep Ticks(int n) { return {TDialogStep::Tick, {}, std::nullopt, n, {}}; }
inline TDialogStep RunStep(std::function<void()> action) {
  return {TDialogStep::Run, {}, std::nullopt, 0, std::move(action)};
}

class TScriptedAccessUI : public TAccessControlUI {
 public:
  // The steps of the dialogs still to come, one queue per dialog in the order they are shown.
  std::deque<std::vector<TDialogStep>> Dialogs;
  // Answers of the boxes (an error box without an answer closes with Cancel, a confirmation too).
  std::deque<int> Answers;

  std::vector<TAccessDialog> Shown;  // each dialog as it was first shown
  std::vector<TAccessMessage> Messages;
  std::vector<std::pair<int, int>> Beeps;
  int Validations = 0;

  int ShowDialog(TAccessDialog& dialog, const std::function<bool(TAccessDialog&)>& validate,
                 const std::function<bool()>& tick) override {
    Shown.push_back(dialog);
    if (Dialogs.empty()) return kModalCancel;
    const std::vector<TDialogStep> steps = std::move(Dialogs.front());
    Dialogs.pop_front();
    for (const TDialogStep& s : steps) {
      switch (s.Kind) {
        case TDialogStep::Submit:
          for (const auto& [i, text] : s.Fields) dialog.Fields.at(static_cast<std::size_t>(i)).Text = text;
          if (s.Level) dialog.SelectedLevel = *s.Level;
          ++Validations;
          if (validate(dialog)) return kModalOk;
          break;
        case TDialogStep::Cancel: return kModalCancel;
        case TDialogStep::Tick:
          for (int t = 0; t < s.Ticks; ++t)
            if (tick()) return kModalCancel;
          break;
        case TDialogStep::Run: s.Action(); break;
      }
    }
    return kModalCancel;
  }

  int ShowMessage(const TAccessMessage& message, const std::function<bool()>&) override {
    Messages.push_back(message);
    if (Answers.empty()) return kModalCancel;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }

  void Beep(int frequency, int milliseconds) override { Beeps.emplace_back(frequency, milliseconds); }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages) texts.push_back(m.Text);
    return texts;
  }
};

class TFakeIdle : public TIdleTimeSource {
 public:
  double Days = 0;
  double IdleDays() override { return Days; }
};

// Collects the notifications of an access control.
struct TNotifications {
  std::vector<TAccessNotification> All;
  TAccessNotifyHook Hook() {
    return [this](const TAccessNotification& n) { All.push_back(n); };
  }
  std::vector<std::string> DebugTexts() const {
    std::vector<std::string> t;
    for (const auto& n : All)
      if (n.Kind == TAccessNotifyKind::Debug) t.push_back(n.Text);
    return t;
  }
  std::vector<TAccessNotification> Changes() const {
    std::vector<TAccessNotification> c;
    for (const auto& n : All)
      if (n.Kind != TAccessNotifyKind::Debug) c.push_back(n);
    return c;
  }
  bool HasDebug(const std::string& text) const {
    for (const auto& n : All)
      if (n.Kind == TAccessNotifyKind::Debug && n.Text == text) return true;
    return false;
  }
};

}  // namespace qvs::test
