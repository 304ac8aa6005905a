// The session's export and preview as a user meets them, from the take file on disk to the files written
// or the preview player started:
//   - a 4-minute song exported as WAV (read, fade, master, write) against mastering it alone in memory;
//   - an hour-long take of 15 songs exported: how far the peak memory rises, in one song's buffers;
//   - the preview of a 4-minute song: from the press to the player starting, against mastering it alone.
// Figures are noisy while other programs build on the machine.

#include "bench_processes.h"
#include "dsp/master.h"
#include "platform/pipewire_preview_player.h"
#include "session/session.h"
#include "support/dsp_signals.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sndfile.h>
#include <string>
#include <unistd.h>

namespace {

constexpr double sampleRate = 48000;
constexpr double songSeconds = 240;
constexpr int rounds = 5;

const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tidemark-bench-session";

// A take as the capture writes it (32-bit little-endian float CAF): 1 s of silence, then `count` times
// the song with 4 s of silence after each.
std::filesystem::path writeTake(const std::string& name, const ChannelBuffer& song, int count) {
    const auto file = folder / name;
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) throw std::runtime_error(sf_strerror(nullptr));
    const std::vector<float> silence(static_cast<size_t>(8 * sampleRate), 0.0f);
    sf_writef_float(out, silence.data(), static_cast<sf_count_t>(sampleRate));
    std::vector<float> interleaved(2 * song[0].size());
    for (size_t i = 0; i < song[0].size(); ++i) {
        interleaved[2 * i] = song[0][i];
        interleaved[2 * i + 1] = song[1][i];
    }
    for (int i = 0; i < count; ++i) {
        sf_writef_float(out, interleaved.data(), static_cast<sf_count_t>(song[0].size()));
        sf_writef_float(out, silence.data(), static_cast<sf_count_t>(4 * sampleRate));
    }
    sf_close(out);
    return file;
}

// Sleeps in the event loop until `done`: every step of the session reaches this thread as an event, and a
// thread that polled would take processor time from the work being measured.
void turnUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A session in review of the take.
std::unique_ptr<Session> reviewing(const std::filesystem::path& take, SessionServices services = {}) {
    auto session = std::make_unique<Session>(std::move(services));
    session->analyze(QString::fromStdString(take.string()));
    turnUntil([&] { return session->phase() != Session::Phase::analyzing; });
    if (session->phase() != Session::Phase::review) throw std::runtime_error("no songs in the take");
    return session;
}

double exportSeconds(Session& session, const std::filesystem::path& base) {
    const auto start = Clock::now();
    session.exportTo(QString::fromStdString(base.string()));
    turnUntil([&] { return session.phase() != Session::Phase::exporting; });
    if (session.phase() != Session::Phase::done) throw std::runtime_error("export failed");
    const double elapsed = secondsSince(start);
    session.backToReview();
    return elapsed;
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Peak resident memory from now on, relative to now, in bytes, while `work` runs.
double peakGrowth(const std::function<void()>& work) {
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
    const long before = statusKiB("VmRSS:");
    work();
    return static_cast<double>(statusKiB("VmHWM:") - before) * 1024;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((folder / "config").string()));

    // The song's shape is generated once; every take holds copies of it.
    const ChannelBuffer song = Signals::song(Signals::SongKind::pop, sampleRate, songSeconds);
    const auto one = writeTake("one.caf", song, 1);
    const auto hour = writeTake("hour.caf", song, 15);
    // A take that was recorded is on disk by the time it is exported; without this the system would still
    // be writing 1.5 GB of fresh takes out while the first rounds are timed.
    ::sync();
    const double songBytes = 2 * songSeconds * sampleRate * sizeof(float);

    // One song exported end to end, mastered alone, and previewed (from the press to the player started on
    // the rendered file), taken in turns so that the load of the machine weighs on every side alike; the
    // fastest round of each counts.
    double masterAlone = 1e9, exportOne = 1e9, preview = 1e9;
    {
        SessionServices services;
        services.player = std::make_unique<PipeWirePreviewPlayer>();
        const auto session = reviewing(one, std::move(services));
        for (int i = 0; i < rounds; ++i) {
            auto start = Clock::now();
            const auto mastered = DSP::master(song, sampleRate, {});
            masterAlone = std::min(masterAlone, secondsSince(start));
            // Every round exports into a folder of its own, as a user's exports do; writing over the files of
            // the round before would time the file system's freeing of them too.
            const auto base = folder / ("one-" + std::to_string(i));
            exportOne = std::min(exportOne, exportSeconds(*session, base));
            std::filesystem::remove_all(base);
            start = Clock::now();
            session->review().togglePreview(session->review().songs()[0]);
            turnUntil([&] { return session->review().preparingId().isNull(); });
            preview = std::min(preview, secondsSince(start));
            session->review().stopPreview();
            // The system writes the files out to disk for a while after: a user's next export does not
            // start in the middle of that, and the next round should not either.
            ::sync();
        }
    }
    double oneGrowth = 0;
    {
        const auto session = reviewing(one);
        oneGrowth = peakGrowth([&] { exportSeconds(*session, folder / "one"); });
    }

    // Fifteen songs in an hour-long take.
    double exportHour = 0, hourGrowth = 0;
    {
        const auto session = reviewing(hour);
        hourGrowth = peakGrowth([&] { exportHour = exportSeconds(*session, folder / "hour"); });
    }

    std::printf("mastering a 4-minute song alone     %8.3f s\n", masterAlone);
    std::printf("exporting it as WAV, end to end     %8.3f s\n", exportOne);
    std::printf("previewing it, to the player start  %8.3f s\n", preview);
    std::printf("exporting 15 songs of an hour        %8.3f s\n", exportHour);
    std::printf("peak memory growth, 1 song / 15     %8.0f / %.0f MB (one song's buffer %.0f MB)\n",
                oneGrowth / 1e6, hourGrowth / 1e6, songBytes / 1e6);
    const double fileWork = exportOne / masterAlone;
    printFigure("4-minute WAV export end to end vs mastering alone", fileWork, "x", "<= 1.25x",
                fileWork <= 1.25);
    const double growth = hourGrowth / songBytes;
    printFigure("hour-long 15-song export: peak memory growth in one song's buffers", growth, "x", "< 2x",
                growth < 2);
    const double perSong = hourGrowth / oneGrowth;
    printFigure("hour-long 15-song export: peak memory growth vs a one-song export", perSong, "x", "<= 1.1x",
                perSong <= 1.1);
    const double firstSound = preview / masterAlone;
    printFigure("4-minute song preview: time to first sound vs mastering alone", firstSound, "x", "<= 1.5x",
                firstSound <= 1.5);
    std::filesystem::remove_all(folder);
    return 0;
}
