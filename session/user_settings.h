#pragma once

#include "audio/export_format.h"
#include "capture/application_rule.h"
#include "capture/capture_source.h"
#include "dsp/master.h"

#include <QObject>
#include <QString>
#include <QVariantList>

// The user's choices: the mastering, the export format, where to record from, the automatic stop and
// arming, the interface language and the file names. Read from the store once, at construction; each change
// is written back at once (unless the launch says not to) and signalled once, only when the value really
// changed.
class UserSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool masterEnabled READ masterEnabled WRITE setMasterEnabled NOTIFY masteringChanged)
    Q_PROPERTY(QString masterTone READ masterTone WRITE setMasterTone NOTIFY masteringChanged)
    Q_PROPERTY(bool masterLoud READ masterLoud WRITE setMasterLoud NOTIFY masteringChanged)
    Q_PROPERTY(QString format READ formatName WRITE setFormatName NOTIFY formatChanged)
    Q_PROPERTY(QVariantList formatChoices READ formatChoices CONSTANT)
    Q_PROPERTY(QString source READ sourceName WRITE setSourceName NOTIFY sourceChanged)
    Q_PROPERTY(QString applicationBinary READ applicationBinary NOTIFY sourceChanged)
    Q_PROPERTY(QString applicationName READ applicationName NOTIFY sourceChanged)
    Q_PROPERTY(bool autoStop READ autoStop WRITE setAutoStop NOTIFY autoStopChanged)
    Q_PROPERTY(bool autoArm READ autoArm WRITE setAutoArm NOTIFY autoArmChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString fileNames READ fileNames WRITE setFileNames NOTIFY fileNamesChanged)

  public:
    // `stores`: changes reach the store; `languageFromCommandLine`: "--lang" wins over the language set here.
    UserSettings(bool stores, bool languageFromCommandLine, QObject* parent = nullptr);

    // The mastering is not stored: every session starts with mastering on, natural, standard.
    const DSP::MasterSettings& mastering() const { return mastering_; }
    void setMastering(const DSP::MasterSettings& mastering);
    bool masterEnabled() const { return mastering_.enabled; }
    void setMasterEnabled(bool enabled);
    QString masterTone() const; // "natural", "warm" or "bright"
    void setMasterTone(const QString& tone);
    bool masterLoud() const { return mastering_.loud; }
    void setMasterLoud(bool loud);
    ExportFormat format() const { return format_; }
    void setFormat(ExportFormat format);
    QString formatName() const; // a stored value of export_format.h: "wav", "m4a", "flac", "opus" or "mp3"
    void setFormatName(const QString& name);
    // Every format as a chip: {"title": its label, "value": its stored value}, in the table's order.
    static QVariantList formatChoices();
    CaptureSource source() const { return source_; }
    void setSource(CaptureSource source);
    QString sourceName() const; // "browsers", "system" or "application"
    // "application" only once an application is chosen.
    void setSourceName(const QString& name);
    // The application the source `application` takes, kept while another source is chosen.
    const ApplicationRule& application() const { return application_; }
    QString applicationBinary() const { return QString::fromStdString(application_.binary); }
    QString applicationName() const { return QString::fromStdString(application_.name); }
    // Chooses the source `application` with this application; an empty rule is no choice.
    void setApplication(const ApplicationRule& application);
    Q_INVOKABLE void chooseApplication(const QString& binary, const QString& name);
    bool autoStop() const { return autoStop_; }
    void setAutoStop(bool on);
    bool autoArm() const { return autoArm_; }
    void setAutoArm(bool on);
    const QString& language() const { return language_; } // empty: follow the system
    // Sets the forced language of the string table (unless the command line did) before it signals.
    void setLanguage(const QString& code);
    // The template exported songs are named by, kept as typed, also while it names no file.
    const QString& fileNames() const { return fileNames_; }
    void setFileNames(const QString& text);

  signals:
    void masteringChanged();
    void formatChanged();
    void sourceChanged();
    void autoStopChanged();
    void autoArmChanged();
    void languageChanged();
    void fileNamesChanged();

  private:
    void store(const char* key, const QVariant& value);

    DSP::MasterSettings mastering_;
    ExportFormat format_ = ExportFormat::wav;
    CaptureSource source_ = CaptureSource::browsers;
    ApplicationRule application_;
    bool autoStop_ = true;
    bool autoArm_ = false;
    QString language_;
    QString fileNames_;
    bool stores_;
    bool languageFromCommandLine_;
};
