#include "session/user_settings.h"

#include "strings/l.h"

#include <QSettings>

namespace {

QSettings userStore() {
    return QSettings(QStringLiteral("Orvane"), QStringLiteral("Tidemark"));
}

// The store keeps text: "true" and "false" are the booleans; anything else, or nothing, is no value.
bool storedBool(const QSettings& store, const char* key, bool absent) {
    const QString text = store.value(QLatin1String(key)).toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return absent;
}

} // namespace

UserSettings::UserSettings(bool stores, bool languageFromCommandLine, QObject* parent)
    : QObject(parent), stores_(stores), languageFromCommandLine_(languageFromCommandLine) {
    const QSettings store = userStore();
    format_ = exportFormatFrom(store.value(QStringLiteral("format")).toString().toStdString())
                  .value_or(ExportFormat::wav);
    source_ = store.value(QStringLiteral("source")).toString() == QLatin1String("system")
                  ? CaptureSource::system
                  : CaptureSource::browsers;
    autoStop_ = storedBool(store, "autoStop", true);
    autoArm_ = storedBool(store, "autoArm", false);
    language_ = store.value(QStringLiteral("language")).toString();
}

void UserSettings::setMastering(const DSP::MasterSettings& mastering) {
    if (mastering == mastering_) return;
    mastering_ = mastering;
    emit masteringChanged();
}

void UserSettings::setMasterEnabled(bool enabled) {
    auto next = mastering_;
    next.enabled = enabled;
    setMastering(next);
}

QString UserSettings::masterTone() const {
    return QString::fromUtf8(DSP::rawValue(mastering_.tone));
}

void UserSettings::setMasterTone(const QString& tone) {
    const auto value = DSP::toneFromRawValue(tone.toStdString());
    if (!value) return;
    auto next = mastering_;
    next.tone = *value;
    setMastering(next);
}

void UserSettings::setMasterLoud(bool loud) {
    auto next = mastering_;
    next.loud = loud;
    setMastering(next);
}

void UserSettings::setFormat(ExportFormat format) {
    if (format == format_) return;
    format_ = format;
    emit formatChanged();
    store("format", formatName());
}

QString UserSettings::formatName() const {
    return QString::fromUtf8(rawValue(format_));
}

void UserSettings::setFormatName(const QString& name) {
    if (const auto format = exportFormatFrom(name.toStdString())) setFormat(*format);
}

void UserSettings::setSource(CaptureSource source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    store("source", sourceName());
}

QString UserSettings::sourceName() const {
    return QString::fromUtf8(rawValue(source_));
}

void UserSettings::setSourceName(const QString& name) {
    if (const auto source = captureSourceFromRaw(name.toStdString())) setSource(*source);
}

void UserSettings::setAutoStop(bool on) {
    if (on == autoStop_) return;
    autoStop_ = on;
    emit autoStopChanged();
    store("autoStop", on);
}

void UserSettings::setAutoArm(bool on) {
    if (on == autoArm_) return;
    autoArm_ = on;
    store("autoArm", on);
    emit autoArmChanged();
}

void UserSettings::setLanguage(const QString& code) {
    if (code == language_) return;
    language_ = code;
    store("language", code);
    if (!languageFromCommandLine_) {
        if (code.isEmpty())
            L::forced.reset();
        else
            L::forced = code.toStdString();
    }
    emit languageChanged();
}

void UserSettings::store(const char* key, const QVariant& value) {
    if (!stores_) return;
    userStore().setValue(QLatin1String(key), value);
}
