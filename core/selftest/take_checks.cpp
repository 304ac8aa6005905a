/*
 * Takes synthetic audio through the whole chain and measures what comes out. checkMeasuring()
 * first tests the loudness and true-peak meters on signals whose answers are known, because the
 * later checks judge the mastering with those same meters. checkTake() writes a take, reads its
 * block peaks back from the file and splits them into songs; checkSongs() then reads each song
 * from that file, masters it in every combination of tone and loudness, and exports the standard
 * natural one in every format.
 */
#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "audio/ffmpeg_encoding.h"
#include "dsp/analysis_parameters.h"
#include "dsp/loudness.h"
#include "dsp/master.h"
#include "dsp/split.h"
#include "selftest/checks.h"
#include "selftest/self_test.h"
#include "selftest/signals.h"

#include <cmath>
#include <cstring>

namespace SelfTest {

namespace P = DSP::AnalysisParameters;

void checkMeasuring(double sampleRate) {
    const auto n = static_cast<size_t>(10 * sampleRate);

    std::vector<float> sine(n);
    // The factor is 10^(-23/20), a crest of -23 dBFS. A sine's mean power lies 3 dB below its
    // crest and two equal channels add 3 dB, so the stereo pair measures -23 LUFS; one channel
    // alone would read about 3 lower.
    for (size_t j = 0; j < n; ++j)
        sine[j] = static_cast<float>(std::sin(2 * M_PI * 1000 * static_cast<double>(j) / sampleRate)) *
                  0.070794575f;
    const double lufs = DSP::loudness({sine, sine}, sampleRate);
    check("loudness of -23 dBFS 1 kHz sine = -23 LUFS", std::abs(lufs + 23) < 0.1, formatted("%.2f", lufs));

    // Samples at 45 degrees off the crests: every sample sits 3 dB below the wave's true peak.
    std::vector<float> crest(n);
    float samplePeak = 0;
    for (size_t j = 0; j < n; ++j) {
        // Fades in and out over 0.1 s, 4800 frames at 48 kHz. A hard edge would overshoot when
        // interpolated and lift the true peak above the crest being looked for.
        const double ramp = std::min(1.0, static_cast<double>(std::min(j, n - 1 - j)) / (0.1 * sampleRate));
        // The phase moves 90 degrees per sample, so each one has a size of 0.5 * sin(45 degrees) =
        // 0.354, or -9.03 dB, while the wave between them reaches 0.5, or -6.02 dB.
        crest[j] = static_cast<float>(0.5 * std::sin(static_cast<double>(j) * M_PI / 2 + M_PI / 4) * ramp);
        samplePeak = std::max(samplePeak, std::abs(crest[j]));
    }
    const double sampleDB = 20 * std::log10(samplePeak);
    const double trueDB = DSP::truePeakDB({crest});
    check("true peak finds the inter-sample crest", sampleDB < -8.9 && std::abs(trueDB + 6.02) < 0.05,
          formatted("sample %.2f true %.2f", sampleDB, trueDB));
}

namespace {

// The songs of the take, mastered every way, measured, and in the standard setting exported.
void checkSongs(const std::filesystem::path& dir, const std::filesystem::path& take,
                const std::vector<DSP::Segment>& songs, double sampleRate) {
    for (size_t n = 1; n <= songs.size(); ++n) {
        const DSP::Segment& segment = songs[n - 1];
        for (const DSP::Tone tone : DSP::allTones) {
            for (const bool loud : {false, true}) {
                // Read afresh for each setting, because fade() changes the buffer in place and
                // would otherwise be applied again and again.
                ChannelBuffer audio = AudioIO::read(take, segment.start, segment.end - segment.start);
                DSP::fade(audio, sampleRate);
                const DSP::Mastered mastered =
                    DSP::master(audio, sampleRate, {.enabled = true, .tone = tone, .loud = loud});
                // Measured anew from the finished samples, so that the mastering's own figures can
                // be compared with an independent result below.
                const double lufs = DSP::loudness(mastered.audio, sampleRate);
                const double peak = DSP::truePeakDB(mastered.audio);
                const DSP::MasterStats& stats = mastered.stats;
                const std::string base = formatted(
                    "song %zu %s %s", n, std::string(DSP::valueName(tone)).c_str(), loud ? "loud" : "std");

                check(base + ": true peak <= -1 dBTP", peak <= -0.99, formatted("%.2f", peak));

                const double target = loud ? -10 : -14;
                const double d = lufs - target;
                // With no limiting and headroom left, nothing stood in the way of the gain, so the
                // loudness must hit within 0.15 either way. Otherwise it may fall short, by 0.3 in
                // standard or 1.2 in loud, and by any amount when capped, but never overshoot by
                // more than 0.15. A limited result 0.9 under its target thus passes in loud and
                // fails in standard unless capped.
                const bool onTarget = !stats.limited && peak < -1.1
                                          ? std::abs(d) <= 0.15
                                          : d <= 0.15 && (stats.capped || d >= (loud ? -1.2 : -0.3));
                check(base + ": loudness on target", onTarget,
                      formatted("in %.1f out %.2f target %.0f limited %s capped %s", stats.inLUFS, lufs,
                                target, stats.limited ? "yes" : "no", stats.capped ? "yes" : "no"));
                check(base + ": reported stats match",
                      std::abs(stats.outLUFS - lufs) < 0.1 && std::abs(stats.outPeakDB - peak) < 0.05);

                if (tone != DSP::Tone::natural || loud) continue;
                for (const ExportFormat format : allExportFormats) {
                    const std::string extension(valueName(format));
                    // The rate is part of the name, so the runs at 44100 and 48000 do not
                    // overwrite each other's files.
                    const auto file = dir / formatted("song%zu-%.0f.%s", n, sampleRate, extension.c_str());
                    AudioIO::write(file, mastered.audio, sampleRate, format);
                    AudioFileReader written(file);
                    // Compared in seconds at the file's own rate, since a resampled file has a
                    // different number of frames for the same length. The 0.1 s leaves room for
                    // the padding that lossy codecs add.
                    const double seconds = static_cast<double>(written.frames()) / written.sampleRate();
                    const double wanted = static_cast<double>(segment.end - segment.start) / sampleRate;
                    // Opus has one rate of its own, which every song is resampled to.
                    const double rate = format == ExportFormat::opus ? opusEncoding.sampleRate : sampleRate;
                    check(base + ": " + extension + " written",
                          std::abs(seconds - wanted) <= 0.1 && written.sampleRate() == rate,
                          std::to_string(written.frames()));
                }
            }
        }
    }
}

} // namespace

void checkTake(const std::filesystem::path& dir, double sampleRate) {
    // An exception from any step becomes one failed check. The rest of this take is skipped, but
    // the self-test goes on with the next group.
    try {
        const ChannelBuffer take = testTake(sampleRate);
        const auto takeFile = dir / formatted("take-%.0f.caf", sampleRate);
        writeCAF(takeFile, take, sampleRate);
        const AudioIO::BlockPeaks blocks = AudioIO::blockPeaks(takeFile, P::blockFrames);

        const auto takeFrames = static_cast<int64_t>(take[0].size());
        check("take reads back", blocks.sampleRate == sampleRate && blocks.frames == takeFrames,
              std::to_string(blocks.frames));

        const std::vector<DSP::Segment> songs = DSP::split(
            blocks.peaks, P::blockFrames, sampleRate, blocks.frames, P::thresholdDB, P::minGap, P::minSong);
        std::string lengths;
        for (const DSP::Segment& s : songs) {
            if (!lengths.empty()) lengths += ' ';
            lengths += formatted("%.2f", static_cast<double>(s.end - s.start) / sampleRate);
        }
        check("splits into 3 songs (blip dropped, 80 ms pause kept)", songs.size() == 3, lengths);
        // Everything below indexes three songs, so a wrong count has to end here.
        if (songs.size() != 3) return;

        bool lengthsRight = true;
        bool apart = true;
        const double wanted[] = {12, 15, 10};
        for (size_t i = 0; i < 3; ++i) {
            // Each boundary comes from block peaks and a threshold rather than from the exact
            // frame, hence the 0.4 s of tolerance.
            lengthsRight &=
                std::abs(static_cast<double>(songs[i].end - songs[i].start) / sampleRate - wanted[i]) <= 0.4;
            // Ends are exclusive, so a song may start on the very frame where the one before it
            // ends.
            if (i > 0) apart &= songs[i].start >= songs[i - 1].end;
        }
        check("song lengths", lengthsRight);
        check("songs do not overlap", apart);

        checkSongs(dir, takeFile, songs, sampleRate);

        // The second song is the one generated at a scale of 0.95, the loudest of the take.
        const DSP::Segment& hot = songs[1];
        ChannelBuffer raw = AudioIO::read(takeFile, hot.start, hot.end - hot.start);
        DSP::fade(raw, sampleRate);
        // A sample from the middle is as far as possible from the faded ends. It is compared bit
        // for bit with the generated take, which works because the file stores 32-bit floats.
        const size_t middle = raw[0].size() / 2;
        check("mastering off keeps the samples",
              std::memcmp(&raw[0][middle], &take[0][static_cast<size_t>(hot.start) + middle],
                          sizeof(float)) == 0);
        // If the raw song already kept below -1, the peak checks on the mastered songs would pass
        // even if mastering did nothing.
        check("control: raw hot song is over -1 dBTP (checker can fail)", DSP::truePeakDB(raw) > -1);
    } catch (const std::exception& e) {
        check("pipeline threw", false, e.what());
    }
}

} // namespace SelfTest
