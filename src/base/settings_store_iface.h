#pragma once
#include <string>

namespace kelvane {

// The per-user settings store, addressed by section and key. The editor and the
// command-line tool use one over QSettings; tests use an in-memory one.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual int GetProfileInt(const std::string& section, const std::string& key,
                              int defaultValue) const = 0;
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue = {}) const = 0;
    virtual void WriteProfileInt(const std::string& section, const std::string& key, int value) = 0;
    virtual void WriteProfileString(const std::string& section, const std::string& key,
                                    const std::string& value) = 0;
    // Makes every value written so far readable by other programs (a store may gather
    // writes). The editor calls it when a command has run.
    virtual void Flush() {}
};

} // namespace kelvane
