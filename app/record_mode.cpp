#include "app/arguments.h"
#include "app/core_application.h"
#include "app/desktop_services.h"
#include "app/private_temp_folder.h"
#include "app/quit_signals.h"
#include "app/record_options.h"
#include "app/service_modes.h"
#include "session/session.h"
#include "strings/l.h"

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <variant>

namespace {

// Far beyond any show, and small enough that the end time cannot overflow the clock.
constexpr double maxSeconds = 1e9;

enum RecordStatus { recorded = 0, usageError = 1, nothingRecorded = 2, exportFailed = 3 };

// Every line flushed at once: a script reads them as they come.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
    va_list values;
    va_start(values, format);
    std::vprintf(format, values);
    va_end(values);
    std::fflush(stdout);
}

// A title on a line of its own kind: in double quotes, with a backslash before a quote or a backslash and
// control characters written as \n, \t or \xNN, so that no title can end the line or its quotes.
std::string quotedTitle(const std::string& title) {
    std::string quoted = "\"";
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The command line but the program, "--record" and "--lang CODE", which the entry has applied.
std::vector<std::string> recordArguments() {
    const auto& all = Args::argv();
    std::vector<std::string> arguments;
    bool recordSeen = false;
    bool langSeen = false;
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i] == "--record" && !recordSeen) {
            recordSeen = true;
        } else if (all[i] == "--lang" && !langSeen && i + 1 < all.size()) {
            langSeen = true;
            ++i;
        } else {
            arguments.push_back(all[i]);
        }
    }
    return arguments;
}

// Says why the songs could not go into `base`, before anything is recorded: a show recorded for an hour
// into a folder it cannot write is an hour lost. Empty when they can.
std::string unwritable(const std::filesystem::path& base) {
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (!error && ::access(base.c_str(), W_OK | X_OK) != 0)
        error = std::error_code(errno, std::generic_category());
    return error ? error.message() + ": " + base.string() : std::string();
}

// One run: the session records into its private folder, and every step it reaches is said on a line.
class RecordRun {
  public:
    RecordRun(const RecordOptions& options, const std::filesystem::path& takeFolder)
        : options_(options), folder_(QString::fromStdString(options.folder.value_or(std::string()))),
          session_(services(),
                   SessionLaunch{.storesSettings = false,
                                 .languageFromCommandLine = Args::argValue("--lang", 1).has_value(),
                                 .takeFolder = takeFolder,
                                 .stopAfterSilence = options.stopAfterSilence}) {
        UserSettings& settings = session_.settings();
        if (options.source) settings.setSource(*options.source);
        if (options.format) settings.setFormat(*options.format);
        if (options.names) settings.setFileNames(QString::fromStdString(*options.names));
        settings.setMasterEnabled(options.master);
        // Without a window, the silence is the only way the take ends by itself.
        settings.setAutoStop(true);
        // Queued: the session tells why a take held no song only after it has changed the phase.
        QObject::connect(
            &session_, &Session::phaseChanged, &session_, [this] { phaseChanged(); }, Qt::QueuedConnection);
        // The take holds frames only from the first sound on (with its pre-roll).
        QObject::connect(&session_.recording(), &TakeRecording::metersChanged, &session_, [this] {
            if (session_.phase() == Session::Phase::recording && session_.recording().elapsed() > 0 &&
                !std::exchange(soundSaid_, true))
                say("RECORD sound\n");
        });
        QObject::connect(&session_.recording(), &TakeRecording::diskFull, &session_,
                         [this] { stopReason_ = "disk"; });
    }

    // Records, exports and returns the exit status.
    int run() {
        QuitSignals::install([this] { stop("signal"); });
        session_.startRecording(false);
        started_ = true;
        if (session_.phase() != Session::Phase::recording) {
            say("RECORD failed %s\n", session_.message().toUtf8().constData());
            return finish(nothingRecorded);
        }
        say("RECORD started source=%s\n", session_.settings().sourceName().toUtf8().constData());
        // Checked against the clock rather than left to one long timer, which would overflow at weeks.
        QTimer duration;
        if (options_.forSeconds) {
            const auto end = std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(std::min(*options_.forSeconds, maxSeconds)));
            QObject::connect(&duration, &QTimer::timeout, &session_, [this, end] {
                if (std::chrono::steady_clock::now() >= end) stop("duration");
            });
            duration.start(std::chrono::milliseconds(100));
        }
        // A signal that came while the capture started ends the take as soon as there is one.
        if (stopReason_) session_.stopRecording();
        return QCoreApplication::exec();
    }

  private:
    SessionServices services() {
        SessionServices services = desktopServices();
        // Nobody is behind a window to be told: the lines say it.
        services.notifier.reset();
        recorder_ = services.recorder.get();
        return services;
    }

    void stop(const char* reason) {
        // Once the take has ended, the export it became finishes: its files are what the run is for.
        if (stopReason_) return;
        if (session_.phase() == Session::Phase::recording) {
            stopReason_ = reason;
            session_.stopRecording();
        } else if (!started_) {
            stopReason_ = reason;
        }
    }

    void phaseChanged() {
        if (session_.phase() == Session::Phase::recording) return;
        if (!std::exchange(stopSaid_, true)) {
            // Ended by itself: the silence, unless the capture broke or the disk filled.
            if (!stopReason_) stopReason_ = recorder_->shared().failure.load() != 0 ? "failure" : "silence";
            say("RECORD stopped %s\n", stopReason_);
        }
        switch (session_.phase()) {
        case Session::Phase::idle: {
            // A take that never heard a sound is dropped without an analysis, and without a message.
            const std::string why =
                !session_.message().isEmpty()
                    ? session_.message().toStdString()
                    : L::s(session_.settings().source() == CaptureSource::system ? K::nothingSystem
                                                                                 : K::nothingBrowser);
            say("RECORD failed %s\n", why.c_str());
            QCoreApplication::exit(finish(nothingRecorded));
            break;
        }
        case Session::Phase::review:
            if (exportTried_) {
                say("RECORD failed %s\n", session_.message().toUtf8().constData());
                QCoreApplication::exit(finish(exportFailed));
                break;
            }
            for (qsizetype i = 0; i < session_.review().songs().size(); ++i)
                say("RECORD song %lld %s\n", static_cast<long long>(i + 1),
                    quotedTitle(session_.review().songs()[i].name.toStdString()).c_str());
            exportTried_ = true;
            session_.exportTo(folder_);
            // Refused before it began: the songs would not fit.
            if (session_.phase() == Session::Phase::review) {
                say("RECORD failed %s\n", session_.message().toUtf8().constData());
                QCoreApplication::exit(finish(exportFailed));
            }
            break;
        case Session::Phase::done:
            for (const auto& file : session_.exporter().files()) say("RECORD exported %s\n", file.c_str());
            QCoreApplication::exit(finish(recorded));
            break;
        case Session::Phase::recording:
        case Session::Phase::analyzing:
        case Session::Phase::exporting:
            break;
        }
    }

    int finish(int status) {
        say("RECORD done %d files\n", status == recorded ? session_.exporter().count() : 0);
        return status;
    }

    const RecordOptions& options_;
    QString folder_;
    Recorder* recorder_ = nullptr;
    Session session_;
    const char* stopReason_ = nullptr;
    bool started_ = false;
    bool soundSaid_ = false;
    bool stopSaid_ = false;
    bool exportTried_ = false;
};

} // namespace

int runRecordMode() {
    const auto parsed = parseRecordOptions(recordArguments());
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        say("RECORD usage: %s\n", error->c_str());
        return usageError;
    }
    const auto& options = std::get<RecordOptions>(parsed);
    const auto app = makeCoreApplication();
    if (const std::string why = unwritable(
            TakeExport::baseFolder(QString::fromStdString(options.folder.value_or(std::string()))));
        !why.empty()) {
        say("RECORD failed %s\n", why.c_str());
        say("RECORD done 0 files\n");
        return exportFailed;
    }
    // Declared first, so that it goes last: the session has let go of the take by then.
    std::unique_ptr<PrivateTempFolder> takeFolder;
    try {
        takeFolder = std::make_unique<PrivateTempFolder>("tidemark-record");
    } catch (const std::filesystem::filesystem_error& error) {
        say("RECORD failed %s\n", error.code().message().c_str());
        say("RECORD done 0 files\n");
        return nothingRecorded;
    }
    RecordRun run(options, takeFolder->path());
    return run.run();
}
