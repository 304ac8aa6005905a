// Tags in exported files, read back by TagLib and by FFmpeg; the artwork files a player may name.

#include "audio/audio_io.h"
#include "audio/cover_art.h"
#include "audio/flac_writer.h"
#include "audio/song_render.h"
#include "audio/song_tags.h"
#include "capture/capture_error.h"
#include "dsp/loudness.h"
#include "support/ffmpeg_decoded.h"
#include "support/read_tags.h"
#include "support/run_program.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <opusfile.h>
#include <sys/stat.h>

namespace {

// A stereo sine, the same in both channels. A step of 0.05 radians a frame is about 382 Hz at 48
// kHz, and the peak of 0.4 stays clear of clipping.
ChannelBuffer tone(size_t frames) {
    ChannelBuffer song(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        song[0][i] = song[1][i] = 0.4f * std::sin(0.05f * static_cast<float>(i));
    return song;
}

// A picture as an image program writes it.
std::filesystem::path writePicture(const TempDir& dir, const std::string& name) {
    const auto file = dir / name;
    // FFmpeg picks the image format from the extension of the name, so "cover.png" and "cover.jpg"
    // give different encodings of the same test picture. With -y a second call for the same name
    // overwrites the file instead of failing.
    const auto result = runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=64x64", "-frames:v", "1", file.string()});
    if (result.status != 0) throw std::runtime_error("ffmpeg failed: " + result.err);
    return file;
}

// The name becomes part of a test's name, so it may hold only letters, digits and underscores.
struct TagCase {
    const char* name;
    SongTags tags;
    const char* picture; // a file name whose extension picks the image type; empty: no cover
};

class TagsInEveryFormat : public testing::TestWithParam<std::tuple<TagCase, ExportFormat>> {};

// Writes a second of sound, tags it, then reads the tags back through separate readers, so that a
// mistake shared by writing and reading in one library would still show.
TEST_P(TagsInEveryFormat, ReadBackByTagLibAndFfprobeWithTheSamplesUntouched) {
    const auto& [tagCase, format] = GetParam();
    TempDir dir;
    SongTags tags = tagCase.tags;
    if (*tagCase.picture) tags.cover = readCoverArt(writePicture(dir, tagCase.picture));
    // A picture that readCoverArt turned down would leave the cover empty, and the test would then
    // pass as a case without one. This stops it there.
    ASSERT_EQ(tags.cover.has_value(), *tagCase.picture != 0);

    const auto file = dir / ("song." + std::string(valueName(format)));
    AudioIO::write(file, tone(48000), 48000, format);
    // The samples to compare with are decoded from the file, not taken from the tone: a lossy
    // format does not give the tone back exactly, but the same audio data decodes the same before
    // and after tagging.
    const ChannelBuffer before = AudioIO::read(file, 0, 48000);
    writeTags(file, format, tags);
    EXPECT_EQ(AudioIO::read(file, 0, 48000), before);

    // Number and count are compared as one text, such as "2/5" for track 2 of 5.
    const std::string track = std::to_string(tags.track) + "/" + std::to_string(tags.trackCount);
    const std::string coverType = !tags.cover                               ? ""
                                  : tags.cover->type == CoverArt::Type::png ? "image/png"
                                                                            : "image/jpeg";
    const FileTags expected{tags.title, tags.artist,   tags.album, track,
                            tags.date,  softwareTag(), coverType,  tags.cover ? tags.cover->bytes : ""};
    EXPECT_EQ(tagLibTags(file), expected);
    // The ffprobe result is compared without the picture's bytes; its image type still has to
    // match.
    FileTags probed = expected;
    probed.coverBytes.clear();
    EXPECT_EQ(ffprobeTags(file), probed);
    // A WAV carries its tags a second time as RIFF INFO, which is text only, so the same fields
    // are expected there without a cover.
    if (format == ExportFormat::wav) {
        FileTags info = expected;
        info.coverType = info.coverBytes = "";
        EXPECT_EQ(riffInfoTags(file), info);
    }
}

// The first title and artist hold characters that a path, a key and value syntax or a quoted
// argument could trip over, besides text outside ASCII. The last case leaves artist and album
// empty, and they must read back as empty.
const TagCase tagCases[] = {
    {"EveryFieldAndAPngCover",
     {.title = "AC/DC: Live — 東京の夜 Ünïcode",
      .artist = "Aria & the 'Marks'",
      .album = "Tides: 2024/25",
      .track = 2,
      .trackCount = 5,
      .date = "2024-03-05"},
     "cover.png"},
    {"AJpegCover",
     {.title = "Song",
      .artist = "Band",
      .album = "Album",
      .track = 12,
      .trackCount = 12,
      .date = "2025-12-31"},
     "cover.jpg"},
    {"NoMarkGivesTitleTrackDateAndSoftwareOnly",
     {.title = "Recording 1", .track = 1, .trackCount = 1, .date = "2024-03-05"},
     ""},
};

// Each case runs in each format. Joining both names keeps the test names unique, as GoogleTest
// requires.
INSTANTIATE_TEST_SUITE_P(Cases, TagsInEveryFormat,
                         testing::Combine(testing::ValuesIn(tagCases), testing::ValuesIn(allExportFormats)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::string(valueName(std::get<1>(info.param)));
                         });

// Tagging again replaces every tag: a field or cover not given is gone, not left from before.
TEST(SongTags, TaggingAgainReplacesWhatWasThere) {
    TempDir dir;
    const auto cover = readCoverArt(writePicture(dir, "cover.png"));
    for (const ExportFormat format : allExportFormats) {
        const auto file = dir / ("song." + std::string(valueName(format)));
        AudioIO::write(file, tone(4800), 48000, format);
        // The first call fills every field. The second leaves out artist, album and cover, so
        // anything merged instead of replaced shows up in the comparison below.
        writeTags(file, format,
                  {.title = "Old",
                   .artist = "Old artist",
                   .album = "Old album",
                   .track = 1,
                   .trackCount = 2,
                   .date = "2024-01-01",
                   .cover = cover});
        writeTags(file, format, {.title = "New", .track = 2, .trackCount = 2, .date = "2024-01-02"});
        const FileTags expected{"New", "", "", "2/2", "2024-01-02", softwareTag(), "", ""};
        EXPECT_EQ(tagLibTags(file), expected) << file;
        EXPECT_EQ(ffprobeTags(file), expected) << file;
    }
}

// A FLAC written with room for its tags keeps its audio where it is: the tags take the room's place and
// the file keeps its size, whatever the tags hold.
TEST(SongTags, AFlacWithRoomForItsTagsIsTaggedInPlace) {
    TempDir dir;
    const auto png = readCoverArt(writePicture(dir, "cover.png"));
    CoverArt large = *png;
    // Zeros after the end of the picture bring the cover to exactly the largest size allowed. Only
    // its bytes are stored and compared, so nothing has to decode it.
    large.bytes.resize(largestCoverArt, '\0');
    const std::string longest(2000, 'x');
    // From the smallest tags to the largest: no cover, a small cover, then 2000-byte texts with
    // the largest cover. The track numbers also vary in length, "1/1", "9/10" and "100/100", as
    // each digit takes a byte of the room.
    const SongTags cases[] = {
        {.title = "Song", .track = 1, .trackCount = 1, .date = "2024-03-05"},
        {.title = "東京の夜",
         .artist = "Band",
         .album = "Album",
         .track = 9,
         .trackCount = 10,
         .date = "2024-03-05",
         .cover = png},
        {.title = longest,
         .artist = longest,
         .album = longest,
         .track = 100,
         .trackCount = 100,
         .date = "2024-03-05",
         .cover = large},
    };
    for (const auto& tags : cases) {
        // A tenth of a second and ten seconds, so the result does not hang on how much audio
        // follows the tags.
        for (const size_t frames : {size_t{4800}, size_t{480000}}) {
            const auto file = dir / "song.flac";
            // In a FLAC the metadata stands before the audio, so the room must be set aside before
            // the first frame is written. It is worked out from the same tags that writeTags
            // stores later.
            AudioIO::FlacWriter writer(file, 48000, flacTagRoom(tags));
            writer.add(tone(frames), 0, frames);
            // The size and samples below are taken from the finished file, so this has to come
            // first.
            writer.finish();
            const auto size = std::filesystem::file_size(file);
            const ChannelBuffer before = AudioIO::read(file, 0, frames);
            writeTags(file, ExportFormat::flac, tags);
            EXPECT_EQ(std::filesystem::file_size(file), size) << tags.title.substr(0, 10) << " " << frames;
            EXPECT_EQ(tagLibTags(file).title, tags.title);
            EXPECT_EQ(tagLibTags(file).coverBytes, tags.cover ? tags.cover->bytes : "");
            EXPECT_TRUE(AudioIO::read(file, 0, frames) == before);
        }
    }
}

// Files that are not what the format says: TagLib refuses them, and the export hears of it.
TEST(SongTags, AFileThatIsNoSongOfItsTypeFailsAsAFileError) {
    TempDir dir;
    AudioIO::write(dir / "whole.flac", tone(48000), 48000, ExportFormat::flac);
    const std::string flacBytes = readBytes(dir / "whole.flac");
    AudioIO::write(dir / "whole.m4a", tone(48000), 48000, ExportFormat::m4a);
    // Empty, text, noise, a whole file of another type, and a FLAC cut at 20 bytes: 4 for its
    // marker, 4 for the first block's header and 12 of that block's 34 bytes.
    const struct {
        const char* name;
        std::string bytes;
        ExportFormat format;
    } cases[] = {
        {"empty.wav", "", ExportFormat::wav},
        {"text.wav", "not a sound file at all, just some words", ExportFormat::wav},
        {"junk.m4a", randomBytes(5000, 3), ExportFormat::m4a},
        {"flac-as-m4a.m4a", flacBytes, ExportFormat::m4a},
        {"m4a-as-flac.flac", readBytes(dir / "whole.m4a"), ExportFormat::flac},
        {"cut.flac", flacBytes.substr(0, 20), ExportFormat::flac},
        {"junk.opus", randomBytes(5000, 3), ExportFormat::opus},
        {"flac-as-opus.opus", flacBytes, ExportFormat::opus},
        {"text.mp3", "not a sound file at all, just some words", ExportFormat::mp3},
        {"m4a-as-mp3.mp3", readBytes(dir / "whole.m4a"), ExportFormat::mp3},
    };
    for (const auto& c : cases) {
        writeBytes(dir / c.name, c.bytes);
        try {
            writeTags(dir / c.name, c.format,
                      {.title = "Song", .track = 1, .trackCount = 1, .date = "2024-03-05"});
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test too.
            ADD_FAILURE() << c.name << " was tagged";
        } catch (const CaptureError& error) {
            EXPECT_EQ(error, CaptureError::file(-EIO)) << c.name;
        }
    }
    // For a file that does not exist only the type of the error is checked, not its number.
    EXPECT_THROW(writeTags(dir / "missing.flac", ExportFormat::flac, {.title = "Song"}), CaptureError);
}

// A disk with room for a song's audio but not for its tags (a large cover): TagLib reports the save as
// done, so the song would stand whole with its tags cut short. It is a file error instead, with the
// system's errno, and the unfinished file is gone.
TEST(SongTags, TagsTheDiskHasNoRoomForAreAFileErrorAndLeaveNoFile) {
    TempDir dir;
    const auto take = dir / "take.wav";
    AudioIO::write(take, tone(9 * 48000), 48000, ExportFormat::wav);
    // The cover alone, 3.5 MB, is larger than any of the disks below, while the audio by itself
    // fits on each. So it is the tagging that runs out of room, not the encoding. Its first eight
    // bytes are the PNG signature.
    const SongTags tags{.title = "Keep",
                        .artist = "Band",
                        .track = 1,
                        .trackCount = 1,
                        .date = "2024-03-05",
                        .cover =
                            CoverArt{CoverArt::Type::png, "\x89PNG\r\n\x1a\n" + randomBytes(3500000, 7)}};
    // 9 s are about 2.6 MB as WAV, 0.6 MB as FLAC, 0.3 MB as M4A, 0.2 MB as Opus or MP3.
    for (const auto& [format, size] : {std::pair{ExportFormat::wav, "3m"},
                                       {ExportFormat::m4a, "1m"},
                                       {ExportFormat::flac, "2m"},
                                       {ExportFormat::opus, "1m"},
                                       {ExportFormat::mp3, "1m"}}) {
        const std::string extension(valueName(format));
        SCOPED_TRACE(extension);
        // Each format gets a new disk, so nothing left by the one before takes up its space.
        SmallDisk disk(size);
        // This leaves the whole test, not just this format.
        if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
        const auto file = disk / ("song." + extension);
        ChannelBuffer song;
        try {
            renderSongToFile(take, 0, 9 * 48000, 48000, DSP::MasterSettings{.enabled = false}, format, file,
                             song, &tags);
            ADD_FAILURE() << "the song was written";
        } catch (const CaptureError& error) {
            EXPECT_EQ(error, CaptureError::file(-ENOSPC));
        }
        // Checked while the disk still exists, as it goes away at the end of this turn of the
        // loop.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// The type comes from the content, not from the name: a PNG named .jpg is a PNG, and a JPEG
// without an extension is still a JPEG.
TEST(CoverArt, OnlyARegularJpegOrPngFileOfAFewMegabytesIsACover) {
    TempDir dir;
    const auto png = writePicture(dir, "real.png");
    const auto jpeg = writePicture(dir, "real.jpg");
    const auto gif = writePicture(dir, "real.gif");
    std::filesystem::copy_file(png, dir / "png-named.jpg");
    std::filesystem::copy_file(jpeg, dir / "jpeg-without-extension");
    writeBytes(dir / "text.png", "<html>not a picture</html>");
    writeBytes(dir / "empty.jpg", "");
    // Over the limit by exactly the size of the real picture, though it begins as a valid PNG.
    writeBytes(dir / "huge.png", readBytes(png) + std::string(largestCoverArt, '\0'));
    // Padded to exactly the limit, which is still accepted.
    writeBytes(dir / "largest.jpg",
               readBytes(jpeg) + std::string(largestCoverArt - readBytes(jpeg).size(), '\0'));
    std::filesystem::create_directory(dir / "folder.png");
    std::filesystem::create_symlink(png, dir / "link.png");
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that did not look at the file's kind first would hang the test.
    mkfifo((dir / "fifo.png").c_str(), 0600);
    // A link to a regular file counts as that file. A GIF is a real picture but not of a type
    // taken, and /dev/zero would never come to an end.
    const struct {
        std::filesystem::path file;
        std::optional<CoverArt::Type> type;
    } cases[] = {
        {png, CoverArt::Type::png},
        {jpeg, CoverArt::Type::jpeg},
        {dir / "png-named.jpg", CoverArt::Type::png},
        {dir / "jpeg-without-extension", CoverArt::Type::jpeg},
        {dir / "largest.jpg", CoverArt::Type::jpeg},
        {dir / "link.png", CoverArt::Type::png},
        {gif, std::nullopt},
        {dir / "text.png", std::nullopt},
        {dir / "empty.jpg", std::nullopt},
        {dir / "huge.png", std::nullopt},
        {dir / "folder.png", std::nullopt},
        {dir / "fifo.png", std::nullopt},
        {dir / "missing.png", std::nullopt},
        {"/dev/zero", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto cover = readCoverArt(c.file);
        EXPECT_EQ(cover ? std::optional(cover->type) : std::nullopt, c.type) << c.file;
        if (cover) {
            EXPECT_EQ(cover->bytes, readBytes(c.file)) << c.file;
        }
    }
}

// An Opus plays at the mastered level: its header's output gain is 0, and its only gain tag is
// R128_TRACK_GAIN, which takes the song to -23 LUFS for a player that evens out loudness.
TEST(SongTags, AnOpusCarriesItsTrackGainAndNoOtherGain) {
    TempDir dir;
    const auto take = dir / "take.wav";
    AudioIO::write(take, tone(9 * 48000), 48000, ExportFormat::wav);
    const auto file = dir / "song.opus";
    ChannelBuffer song;
    const SongTags tags{.title = "Song", .track = 1, .trackCount = 1, .date = "2024-03-05"};
    // The default settings leave the mastering on, which the last check relies on: it expects the
    // standard level.
    renderSongToFile(take, 0, 9 * 48000, 48000, DSP::MasterSettings{}, ExportFormat::opus, file, song, &tags);

    const std::string bytes = readBytes(file);
    // The gain stands 16 bytes into the header, after the 8-byte marker, version (1), channel
    // count (1), pre-skip (2) and input rate (4). It is two bytes long, hence the check for 18.
    const auto head = bytes.find("OpusHead");
    ASSERT_NE(head, std::string::npos);
    ASSERT_GE(bytes.size(), head + 18);
    EXPECT_EQ(bytes[head + 16], 0); // the output gain, a little-endian Q7.8 number of dB
    EXPECT_EQ(bytes[head + 17], 0);

    // The false skips the audio properties, as only the tags are needed.
    TagLib::Ogg::Opus::File opus(file.c_str(), false);
    ASSERT_TRUE(opus.isValid());
    const auto fields = opus.tag()->fieldListMap();
    for (const char* other : {"R128_ALBUM_GAIN", "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_ALBUM_GAIN",
                              "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_PEAK"})
        EXPECT_FALSE(fields.contains(other)) << other;
    ASSERT_TRUE(fields.contains("R128_TRACK_GAIN"));
    // The tag is a whole number of 1/256 dB. A song at -14 LUFS needs -23 - -14 = -9 dB, written
    // as -2304, and -2304 / 256 gives -9 again.
    const double gain = std::stoi(fields["R128_TRACK_GAIN"].front().to8Bit()) / 256.0;
    // The loudness is measured on what FFmpeg decodes from the finished file, so the tag has to
    // fit what a player hears, not just the samples before encoding.
    EXPECT_NEAR(gain, -23.0 - DSP::loudness(ffmpegDecoded(file), 48000), 0.2);
    EXPECT_NEAR(gain, -23.0 - -14.0, 0.3); // the mastering's standard level
}

} // namespace
