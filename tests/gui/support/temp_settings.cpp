/*
 * Keeps an INI settings store in a temporary folder and lets tests inspect the file through newly
 * made objects.
 */
#include "support/temp_settings.h"

#include <QSettings>

namespace kelvane::test {

// dir_ is declared first, so the folder exists before the path and store are made and outlives
// both.
TempSettings::TempSettings()
    : iniPath_(dir_.filePath(QStringLiteral("Kelvane.ini"))),
      store_(std::make_unique<QtSettingsStore>(iniPath_)) {}

TempSettings::~TempSettings() = default;

std::unique_ptr<QtSettingsStore> TempSettings::Reopen() const {
    return std::make_unique<QtSettingsStore>(iniPath_);
}

bool TempSettings::Contains(const QString& section, const QString& key) const {
    QSettings s(iniPath_, QSettings::IniFormat);
    return s.contains(section + QLatin1Char('/') + key);
}

} // namespace kelvane::test
