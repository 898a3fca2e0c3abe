/*
 * Keeps integers and texts in an INI file, each found by a section and a key joined into one
 * QSettings path. Reads sync first, so that values written meanwhile by another process are seen;
 * writes sync afterwards, so that a new value reaches the file at once. The caller's default
 * stands in for a missing key.
 */
#include "app/settings_store.h"

#include <QSettings>

namespace kelvane {

namespace {
QString KeyPath(const std::string& section, const std::string& key) {
    return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(key);
}
} // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Torvenna"),
                                            QStringLiteral("Kelvane"))) {}

QtSettingsStore::QtSettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// Defined here because unique_ptr needs the complete QSettings type to delete it.
QtSettingsStore::~QtSettingsStore() = default;

int QtSettingsStore::GetProfileInt(const std::string& section, const std::string& key,
                                   int defaultValue) const {
    settings_->sync();
    QVariant v = settings_->value(KeyPath(section, key));
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Integers are stored as 32-bit values; a text that is not a number reads as the default.
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return defaultValue;
    // Keeps the low 32 bits and reads them as signed, so 4294967295 and -1 both give -1, and
    // 4294967296 gives 0.
    return static_cast<int>(static_cast<uint32_t>(n));
}

std::string QtSettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                              const std::string& defaultValue) const {
    settings_->sync();
    QVariant v = settings_->value(KeyPath(section, key));
    // Only a missing key gives the default; a key stored with an empty text returns that empty
    // text.
    if (!v.isValid())
        return defaultValue;
    // An INI value with unquoted commas reads back as a list; it is one text to us.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
}

void QtSettingsStore::WriteProfileInt(const std::string& section, const std::string& key,
                                      int value) {
    settings_->setValue(KeyPath(section, key), value);
    settings_->sync();
}

void QtSettingsStore::WriteProfileString(const std::string& section, const std::string& key,
                                         const std::string& value) {
    settings_->setValue(KeyPath(section, key), QString::fromStdString(value));
    settings_->sync();
}

} // namespace kelvane
