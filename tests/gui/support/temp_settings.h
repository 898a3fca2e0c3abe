#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "settings/settings_store.h"

namespace kelvane::test {

// A QtSettingsStore over an INI file in a fresh temporary folder, removed with the object.
class TempSettings {
  public:
    TempSettings();
    ~TempSettings();

    QtSettingsStore& Store() { return *store_; }
    QString IniPath() const { return iniPath_; }
    QString Folder() const { return dir_.path(); }
    // A second store over the same file, to see what was written.
    std::unique_ptr<QtSettingsStore> Reopen() const;
    // True when the file holds section/key.
    bool Contains(const QString& section, const QString& key) const;

  private:
    QTemporaryDir dir_;
    QString iniPath_;
    std::unique_ptr<QtSettingsStore> store_;
};

} // namespace kelvane::test
