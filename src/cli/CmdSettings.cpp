// qvs-cli settings: show and change the workstation's settings ("QVS.CFG") by key name.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <ostream>

#include "cli/CliValues.h"
#include "cli/Commands.h"
#include "cli/Workstation.h"
#include "core/StreamConsole.h"
#include "core/TextForms.h"
#include "project/Settings.h"

namespace qvs::cli {
namespace {

// Implements the settings subcommands show, get, set and keys over one shared options object. Show
// and get open the workstation and print values read through the setting key table, while keys
// prints the table without opening anything. Set first tries the value on a fresh settings object,
// then applies it to the workstation's settings, which are saved when the application stops. A
// refused value throws before anything is saved; a failed save is reported afterwards with
// kExitFailed.
const char* const kText = R"(Shows and changes the workstation's settings: everything that belongs to the workstation rather
than to a project (company, folders, histories, reference correction coefficients, report margins,
header and footer pictures, access rules, window layout). 'settings keys' lists every key with what
it takes. Changes are saved as the program closes, atomically; a value that does not fit its key
is refused and nothing is written.
)";

const char* const kExitStatusChange =
    "Exit status: 0 done; 1 bad options, an unknown key or a value refused (nothing is written then);\n"
    "2 the settings could not be saved.";
const char* const kExitStatusRead = "Exit status: 0 done; 1 bad options or an unknown key.";

struct TSettingsOptions {
  std::string Key;
  std::vector<std::string> Values;
  TWorkstationOptions Workstation;
};

// Throws with a near-match suggestion drawn from every known key name. It never returns, so
// callers may dereference after calling it.
[[noreturn]] void UnknownKey(const std::string& name) {
  std::vector<std::string> names;
  for (const TSettingKey& k : SettingKeys()) names.push_back(k.Name);
  throw EUsage("unknown setting '" + name + "'" + DidYouMean(name, names) + " ('qvs-cli settings keys' lists them)");
}

// Never yields a null reference: an unknown name ends in UnknownKey's usage error.
const TSettingKey& KeyNamed(const std::string& name) {
  const TSettingKey* key = FindSettingKey(name);
  if (!key) UnknownKey(name);
  return *key;
}

bool IsList(const TSettingKey& k) { return k.Kind == TSettingKind::Lines || k.Kind == TSettingKind::History; }

// "Key = value", or for lists "Key =" and one indented line per item.
void PrintKey(std::ostream& out, const TProgramSettings& s, const TSettingKey& k) {
  // A key without a value prints as empty rather than failing.
  const std::string value = SettingValueText(s, k.Name).value_or("");
  if (!IsList(k)) {
    out << k.Name << " = " << ShownText(value) << "\n";
    return;
  }
  out << k.Name << " =" << (value.empty() ? " (empty)" : "") << "\n";
  std::size_t start = 0;
  // Lists are split on newlines. For example, a then newline then b prints two indented items,
  // while a then a trailing newline prints a and then an empty item, because start reaches
  // value.size() and the loop runs once more.
  while (!value.empty() && start <= value.size()) {
    const std::size_t end = value.find('\n', start);
    out << "    " << ShownText(value.substr(start, end == std::string::npos ? std::string::npos : end - start)) << "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

int Show(const TSettingsOptions& o, const TCommandIO& io) {
  TStreamConsole console(io.Out, io.Err);
  TWorkstation workstation(console, io, o.Workstation);
  const TProgramSettings& s = workstation.App().Settings();
  io.Out << "Settings file: " << workstation.App().Folders().SettingsFile() << "\n";
  for (const TSettingKey& k : SettingKeys()) PrintKey(io.Out, s, k);
  return kExitOK;
}

int Get(const TSettingsOptions& o, const TCommandIO& io) {
  const TSettingKey& key = KeyNamed(o.Key);
  TStreamConsole console(io.Out, io.Err);
  TWorkstation workstation(console, io, o.Workstation);
  const std::string value = SettingValueText(workstation.App().Settings(), key.Name).value_or("");
  // Nothing, not even a line end, is printed for an empty value.
  io.Out << ShownText(value, value.size() + 1);
  if (!value.empty()) io.Out << "\n";
  return kExitOK;
}

int Set(TSettingsOptions o, const TCommandIO& io) {
  // "KEY=VALUE", the form `project set` takes, is the same as "KEY VALUE": no setting's name holds "=".
  if (const std::size_t eq = o.Key.find('='); eq != std::string::npos && o.Values.empty()) {
    o.Values.push_back(o.Key.substr(eq + 1));
    o.Key.erase(eq);
  }
  const TSettingKey& key = KeyNamed(o.Key);
  // Refused before the workstation is touched, so a refused value writes nothing at all.
  {
    // The trial runs on a default-constructed settings object. The same call is repeated on the
    // real settings below, and a failure there also stops the shutdown save.
    TProgramSettings trial;
    std::string error;
    if (!SetSettingValue(trial, key.Name, o.Values, error)) throw EUsage(error);
  }
  TStreamConsole console(io.Out, io.Err);
  TWorkstation workstation(console, io, o.Workstation);
  TApplication& app = workstation.App();
  std::string error;
  if (!SetSettingValue(app.Settings(), key.Name, o.Values, error)) {
    // Turning the shutdown save off keeps the refused change from being saved when the application
    // stops.
    app.SaveSettingsAtShutdown = false;
    throw EUsage(error);
  }
  // The value printed is read back from the settings, showing how the key stored it.
  PrintKey(io.Out, app.Settings(), key);
  app.Stop();
  // The save happens as the program closes; say so when it failed (the startup log has the details).
  if (!app.SettingsSaved()) {
    io.Err << "qvs-cli settings set: the settings could not be saved in " << app.Folders().SettingsFile() << ": "
           << app.SettingsSaveError() << "\n";
    return kExitFailed;
  }
  return kExitOK;
}

int Keys(const TCommandIO& io) {
  std::size_t width = 0;
  // Pads to the longest name plus two spaces. With a longest name of 10 characters, a 7-character
  // name gets 5 spaces before what it accepts.
  for (const TSettingKey& k : SettingKeys()) width = std::max(width, k.Name.size());
  for (const TSettingKey& k : SettingKeys())
    io.Out << k.Name << std::string(width + 2 - k.Name.size(), ' ') << k.Accepts() << "\n";
  return kExitOK;
}

}  // namespace

void AddSettingsCommand(CLI::App& cli, TCommandIO& io) {
  // All subcommands share one options object; only the subcommand that runs reads it, and keys
  // takes no workstation options.
  auto o = std::make_shared<TSettingsOptions>();
  CLI::App* settings = AddCommand(cli, "settings", "show and change the workstation's settings",
                                  std::string(kText) + "\n" + kWorkstationHelp, "");

  CLI::App* show = AddCommand(*settings, "show", "print every setting", "", kExitStatusRead);
  AddWorkstationOptions(*show, o->Workstation);
  SetAction(*show, io, [o, &io] { return Show(*o, io); });

  CLI::App* get = AddCommand(*settings, "get", "print one setting's value (lists one item per line)", "", kExitStatusRead);
  get->add_option("KEY", o->Key, "the setting's name (letter case ignored)")->required();
  AddWorkstationOptions(*get, o->Workstation);
  SetAction(*get, io, [o, &io] { return Get(*o, io); });

  CLI::App* set = AddCommand(
      *settings, "set", "change one setting",
      "Lists take one VALUE per item (none empties the list); other keys exactly one. Flags take 1/0,\n"
      "yes/no, true/false or on/off; numbers use \".\"; times of day hh:nn[:ss]; dates yyyy-mm-dd.\n"
      "Where the workstation has users, a change needs Supervisor access, and a change of the access\n"
      "settings (AccessMasterPasswordFile, AccessPasswordFileHistory, AccessTimeout, AccessHideUsernames,\n"
      "AccessPassword*), the company (Company) or the reference instrument (TRef_*, HRef_*, TRefProbeID,\n"
      "TRefUnitID, TRefDescription, HRefProbeID, HRefUnitID, HRefDescription, ReferenceCOMPort,\n"
      "ApplyTCorrectionWhenLogging, SimulateReference, SimulatedReferenceTemperature) Administrator access.",
      kExitStatusChange);
  set->add_option("KEY", o->Key, "the setting's name (letter case ignored); KEY=VALUE works too")->required();
  set->add_option("VALUE", o->Values, "the new value");
  AddWorkstationOptions(*set, o->Workstation);
  SetAction(*set, io, [o, &io] { return Set(*o, io); });

  CLI::App* keys = AddCommand(*settings, "keys", "list every setting with what it takes", "", "Exit status: 0 done.");
  SetAction(*keys, io, [&io] { return Keys(io); });
}

}  // namespace qvs::cli
