// Settings files from anywhere: every key reads as a value of its kind within its range, and what
// was read saves to a document that reads back to the same values.

#include <cstdint>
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
  WriteSettings(doc, settings);
  TXMLConfiguration again{std::string(kSettingsRootName)};
  if (!again.LoadFromBytes(doc.SaveToText(), error)) std::abort();
  TProgramSettings reread = defaults;
  ReadSettings(again, defaults, reread);
  for (const TSettingKey& key : SettingKeys())
    if (SettingValueText(reread, key.Name) != SettingValueText(settings, key.Name)) std::abort();
  return 0;
}
