/*
 * Holds the user's choices in memory, loads most of them from the store at construction and writes
 * changes back through store(). The setters drop a value equal to the current one, so signals and
 * writes happen only on a real change. The mastering is the exception to storage: it is neither
 * loaded nor saved here. Setters that take text ignore names they cannot turn into a value.
 */
#include "session/user_settings.h"

#include "audio/name_template.h"
#include "strings/l.h"

#include <QSettings>

namespace {

QSettings userStore() {
    // QSettings cannot be copied; returning the temporary directly builds it in the caller's
    // place.
    return QSettings(QStringLiteral("Orvane"), QStringLiteral("Tidemark"));
}

// The store keeps text: "true" and "false" are the booleans; anything else, or nothing, is no value.
bool storedBool(const QSettings& store, const char* key, bool absent) {
    // setAutoStop() and setAutoArm() store a bool, which Qt turns into exactly these texts. The
    // comparison minds case, so "True" counts as no value.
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
    application_ = {store.value(QStringLiteral("applicationBinary")).toString().toStdString(),
                    store.value(QStringLiteral("applicationName")).toString().toStdString()};
    const QString source = store.value(QStringLiteral("source")).toString();
    // Needs application_ loaded first: "application" counts only when one is known. Otherwise, as
    // with unknown or missing text, the source is the browsers.
    source_ = source == QLatin1String("system")                                 ? CaptureSource::system
              : source == QLatin1String("application") && !application_.empty() ? CaptureSource::application
                                                                                : CaptureSource::browsers;
    autoStop_ = storedBool(store, "autoStop", true);
    autoArm_ = storedBool(store, "autoArm", false);
    language_ = store.value(QStringLiteral("language")).toString();
    fileNames_ = store.value(QStringLiteral("fileNames"), QString::fromUtf8(AudioIO::NameTemplate::standard))
                     .toString();
}

void UserSettings::setMastering(const DSP::MasterSettings& mastering) {
    // Listeners act on the signal, such as the review stopping its preview, so setting the same
    // values again must stay silent.
    if (mastering == mastering_) return;
    mastering_ = mastering;
    emit masteringChanged();
}

void UserSettings::setMasterEnabled(bool enabled) {
    // Changes a copy and passes it on, so that setMastering() can still compare old with new.
    auto next = mastering_;
    next.enabled = enabled;
    setMastering(next);
}

QString UserSettings::masterTone() const {
    return QString::fromUtf8(DSP::valueName(mastering_.tone));
}

void UserSettings::setMasterTone(const QString& tone) {
    const auto value = DSP::toneFromValueName(tone.toStdString());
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
    // Set before the signal, because listeners read the format back while it is being sent.
    format_ = format;
    emit formatChanged();
    store("format", formatName());
}

QString UserSettings::formatName() const {
    return QString::fromUtf8(valueName(format_));
}

void UserSettings::setFormatName(const QString& name) {
    if (const auto format = exportFormatFrom(name.toStdString())) setFormat(*format);
}

QVariantList UserSettings::formatChoices() {
    QVariantList choices;
    for (const ExportFormatRow& row : exportFormats)
        choices.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf8(row.label)},
                                   {QStringLiteral("value"), QString::fromUtf8(row.raw)}});
    return choices;
}

void UserSettings::setSource(CaptureSource source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    store("source", sourceName());
}

QString UserSettings::sourceName() const {
    return QString::fromUtf8(valueName(source_));
}

void UserSettings::setSourceName(const QString& name) {
    const auto source = captureSourceFromRaw(name.toStdString());
    // The same rule as at loading: the application source is refused until an application is
    // known.
    if (source && (source != CaptureSource::application || !application_.empty())) setSource(*source);
}

void UserSettings::setApplication(const ApplicationRule& application) {
    // The same application is still let through when another source is chosen, since picking it
    // also switches the source.
    if (application.empty() || (application == application_ && source_ == CaptureSource::application)) return;
    application_ = application;
    store("applicationBinary", applicationBinary());
    store("applicationName", applicationName());
    // setSource() would return early here because the source stays the same, so the signal for the
    // new application is sent directly.
    if (source_ == CaptureSource::application) {
        emit sourceChanged();
        return;
    }
    setSource(CaptureSource::application);
}

void UserSettings::chooseApplication(const QString& binary, const QString& name) {
    setApplication({binary.toStdString(), name.toStdString()});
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
    // A language from the command line holds for this run, while the new choice is still saved. An
    // empty code lifts the forced language. L::forced changes before the signal, so listeners
    // already get the new texts.
    if (!languageFromCommandLine_) {
        if (code.isEmpty())
            L::forced.reset();
        else
            L::forced = code.toStdString();
    }
    emit languageChanged();
}

void UserSettings::setFileNames(const QString& text) {
    if (text == fileNames_) return;
    // Text is kept and saved even when it makes no valid template; the review reports the problem
    // when the signal reaches it.
    fileNames_ = text;
    store("fileNames", text);
    emit fileNamesChanged();
}

void UserSettings::store(const char* key, const QVariant& value) {
    // Without storing, changes still take effect and signal in this run, but the saved values stay
    // as they were.
    if (!stores_) return;
    userStore().setValue(QLatin1String(key), value);
}
