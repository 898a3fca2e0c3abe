#include "settings/settings_store.h"

#include <QAbstractEventDispatcher>
#include <QBasicTimer>
#include <QEvent>
#include <QSettings>
#include <QTimerEvent>

#include "base/qstring_bytes.h"

namespace kelvane {

namespace {
QString KeyPath(const std::string& section, const std::string& key) {
    return FromBytes(section) + QLatin1Char('/') + FromBytes(key);
}

// Written values reach the file together, a moment after the last of a burst of writes (a
// file chooser stores its folder and its filter, a dialog all its fields), and at the latest
// when the store goes: one write and one flush to disk per burst instead of one per value.
// QSettings by itself would write the file on the next turn of the event loop after each
// change.
constexpr int kWriteDelayMs = 1000;
} // namespace

class QtSettingsStore::DeferredSettings : public QSettings {
  public:
    using QSettings::QSettings;
    ~DeferredSettings() override { sync(); }

    bool Pending() const { return pending_; }
    void Changed() {
        pending_ = true;
        // Without an event loop (the command-line tool) the values are written when the
        // store goes.
        if (QAbstractEventDispatcher::instance(thread()))
            timer_.start(kWriteDelayMs, this);
    }
    void Flush() {
        timer_.stop();
        sync();
        pending_ = false;
    }

  protected:
    bool event(QEvent* e) override {
        // QSettings' own request to write the file after a change: the timer does it.
        if (e->type() == QEvent::UpdateRequest)
            return true;
        if (e->type() == QEvent::Timer &&
            static_cast<QTimerEvent*>(e)->timerId() == timer_.timerId()) {
            Flush();
            return true;
        }
        return QSettings::event(e);
    }

  private:
    QBasicTimer timer_;
    bool pending_ = false;
};

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<DeferredSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                   QStringLiteral("Torvenna"),
                                                   QStringLiteral("Kelvane"))) {}

QtSettingsStore::QtSettingsStore(const QString& iniPath)
    : settings_(std::make_unique<DeferredSettings>(iniPath, QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() = default;

QSettings& QtSettingsStore::Settings() const {
    return *settings_;
}

void QtSettingsStore::Flush() {
    settings_->Flush();
}

void QtSettingsStore::Write(const QString& key, const QVariant& value) {
    Refresh();
    const QVariant now = settings_->value(key);
    if (now.isValid() && now.typeId() != QMetaType::QStringList &&
        now.toString() == value.toString())
        return;
    settings_->setValue(key, value);
    settings_->Changed();
}

void QtSettingsStore::Refresh() const {
    // Another program's changes to the file are read in, unless values of ours still wait to
    // be written: reading the file in would write them out first.
    if (!settings_->Pending())
        settings_->sync();
}

int QtSettingsStore::GetProfileInt(const std::string& section, const std::string& key,
                                   int defaultValue) const {
    Refresh();
    QVariant v = settings_->value(KeyPath(section, key));
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Integers are stored as 32-bit values; a text that is not a number reads as the default.
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return defaultValue;
    return static_cast<int>(static_cast<uint32_t>(n));
}

std::string QtSettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                              const std::string& defaultValue) const {
    Refresh();
    QVariant v = settings_->value(KeyPath(section, key));
    if (!v.isValid())
        return defaultValue;
    // An INI value with unquoted commas reads back as a list; it is one text to us.
    if (v.typeId() == QMetaType::QStringList)
        return ToBytes(v.toStringList().join(QLatin1Char(',')));
    return ToBytes(v.toString());
}

void QtSettingsStore::WriteProfileInt(const std::string& section, const std::string& key,
                                      int value) {
    Write(KeyPath(section, key), value);
}

void QtSettingsStore::WriteProfileString(const std::string& section, const std::string& key,
                                         const std::string& value) {
    Write(KeyPath(section, key), FromBytes(value));
}

} // namespace kelvane
