#pragma once
// A workstation of its own for one test: every folder the program finds through the environment
// (home, XDG folders, temporary folder, common data and documents, the installation file) lies
// under a temporary folder, so a test never reads or writes the real home. The environment is
// restored when the object goes.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"

namespace qvs::test {

class TIsolatedWorkstation {
 public:
  TIsolatedWorkstation() {
    Set("HOME", Root.File("home"));
    Set("XDG_CONFIG_HOME", Root.File("home/.config"));
    Set("XDG_DATA_HOME", Root.File("home/.local/share"));
    Set("XDG_DOCUMENTS_DIR", Root.File("home/Documents"));
    Set("XDG_DESKTOP_DIR", Root.File("home/Desktop"));
    Set("TMPDIR", Root.File("tmp"));
    Set("QVS_COMMON_DATA_DIR", Root.File("common"));
    Set("QVS_COMMON_DOCUMENTS_DIR", Root.File("shared-documents"));
    Set("QVS_INSTALL_FILE", Root.File("etc/install.ini"));
    std::filesystem::create_directories(Root.File("tmp"));
  }
  ~TIsolatedWorkstation() {
    for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  TIsolatedWorkstation(const TIsolatedWorkstation&) = delete;
  TIsolatedWorkstation& operator=(const TIsolatedWorkstation&) = delete;

  const TTempFolder& Folder() const { return Root; }
  // The folders the program derives from these (installation types 1 and 2).
  std::string UserDataFolder() const { return Root.File("home/.local/share/Kestova/QVS") + "/"; }
  std::string StartupLogsFolder() const { return UserDataFolder() + "Startup Logs/"; }
  std::string EventLogFolder() const { return UserDataFolder() + "Event Log/"; }
  std::string SettingsFile() const { return UserDataFolder() + "QVS.CFG"; }
  std::string DocumentsFolder() const { return Root.File("home/Documents/Kestova/QVS") + "/"; }
  // Writes the installation file with this InstallType value.
  void SetInstallType(const std::string& value) const { Root.Write("etc/install.ini", "[QVS]\nInstallType=" + value + "\n"); }

 private:
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    Saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  TTempFolder Root;
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

}  // namespace qvs::test
