#pragma once
#include <QString>
#include <QVariant>
#include <memory>

#include "base/settings_store_iface.h"

class QSettings;

namespace kelvane {

// The settings store over QSettings: organisation "Torvenna", application "Kelvane", an INI
// file under the user's configuration folder. Every read goes to QSettings; nothing is cached.
// Writes are gathered: the file is written a second after the last of a burst of writes,
// when Flush is called, and when the store goes; a value written again unchanged writes
// nothing.
class QtSettingsStore : public SettingsStore {
  public:
    // The user's store.
    QtSettingsStore();
    // A store in an explicit INI file (tests).
    explicit QtSettingsStore(const QString& iniPath);
    ~QtSettingsStore() override;

    int GetProfileInt(const std::string& section, const std::string& key,
                      int defaultValue) const override;
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue = {}) const override;
    void WriteProfileInt(const std::string& section, const std::string& key, int value) override;
    void WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) override;

    QSettings& Settings() const;
    // Writes the values not yet written to the file now.
    void Flush() override;

  private:
    class DeferredSettings;
    void Refresh() const;
    void Write(const QString& key, const QVariant& value);
    std::unique_ptr<DeferredSettings> settings_;
};

} // namespace kelvane
