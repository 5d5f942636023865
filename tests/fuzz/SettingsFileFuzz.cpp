// Settings files from anywhere: every key reads as a value of its kind, and what was read saves
// to a document that reads back to the same values.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "project/Settings.h"
#include "project/XMLConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const TProgramSettings defaults =
      DefaultProgramSettings({"/fuzz/Documents/Kestova/QVS/", "/fuzz/common/Kestova/"}, 46000);

  TXMLConfiguration doc{std::string(kSettingsRootName)};
  std::string error;
  if (!doc.LoadFromBytes(bytes, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  TProgramSettings settings = defaults;
  ReadSettings(doc, defaults, settings);
  // Every value shown can be given again by name.
  for (const TSettingKey& key : SettingKeys()) {
    const auto text = SettingValueText(settings, key.Name);
    if (!text) std::abort();
  }
  // The file keeps reals to 15 significant digits, so the first save may normalise a value once;
  // from then on a save must write exactly what was read.
  TProgramSettings previous = settings;
  for (int cycle = 0; cycle < 2; ++cycle) {
    WriteSettings(doc, previous);
    TXMLConfiguration again{std::string(kSettingsRootName)};
    if (!again.LoadFromBytes(doc.SaveToText(), error)) std::abort();
    TProgramSettings reread = defaults;
    ReadSettings(again, defaults, reread);
    if (cycle == 1) {
      for (const TSettingKey& key : SettingKeys()) {
        const auto before = SettingValueText(previous, key.Name), after = SettingValueText(reread, key.Name);
        if (before != after) {
          std::fprintf(stderr, "%s: saved \"%s\", read back \"%s\"\n", key.Name.c_str(), before->c_str(),
                       after->c_str());
          std::abort();
        }
      }
    }
    previous = reread;
  }
  return 0;
}
