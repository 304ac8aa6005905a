/*
 * Checks a ring of stereo frames, the TakeWriter that puts a recording's frames and gaps into a
 * CAF file, and the hold that keeps a take in use from being removed. Test frames carry their own
 * index as sample values, so a lost, repeated or swapped frame shows when the samples are read
 * back. Frames go in through write() and gaps through skip(), and a take is read back only after
 * finish() or the writer's destructor. The last part gives the writer paths where something
 * already exists and expects a refusal that changes nothing.
 */
#include "capture/capture_error.h"
#include "capture/stereo_frame_ring.h"
#include "capture/take_hold.h"
#include "capture/take_writer.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Frame k is k on the left and -k on the right: frames(3, 2) gives 3, -3, 4, -4. A float holds
// whole numbers exactly up to 16,777,216, far above the counts used here, so the tests can compare
// with ==.
std::vector<float> frames(int64_t first, int64_t count) {
    std::vector<float> samples;
    for (int64_t k = first; k < first + count; ++k) {
        samples.push_back(static_cast<float>(k));
        samples.push_back(static_cast<float>(-k));
    }
    return samples;
}

// Peeks until nothing is left, because frames that wrap round the end of the ring may come in more
// than one piece. n counts frames, hence 2 * n floats, and they are copied before release() gives
// their slots back to the producer.
std::vector<float> drainAll(StereoFrameRing& ring) {
    std::vector<float> out;
    for (int64_t n = 0;;) {
        const float* first = ring.peek(n);
        if (n == 0) return out;
        out.insert(out.end(), first, first + 2 * n);
        ring.release(n);
    }
}

TEST(StereoFrameRing, keepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    StereoFrameRing ring(5);
    EXPECT_TRUE(ring.push(frames(0, 3).data(), 3));
    EXPECT_EQ(drainAll(ring), frames(0, 3));
    EXPECT_TRUE(ring.push(frames(3, 4).data(), 4));  // slots 3, 4, 0, 1
    EXPECT_FALSE(ring.push(frames(7, 2).data(), 2)); // one slot free
    EXPECT_TRUE(ring.push(frames(7, 1).data(), 1));
    EXPECT_EQ(drainAll(ring), frames(3, 5));
    // Eight frames have gone through five slots, so this push starts at slot 3 and wraps again. It
    // fills the ring completely: no slot is kept back.
    EXPECT_TRUE(ring.push(frames(8, 5).data(), 5));
    EXPECT_EQ(drainAll(ring), frames(8, 5));
}

TEST(StereoFrameRing, aProducerAndAConsumerOnTwoThreadsLoseNothing) {
    StereoFrameRing ring(1000);
    constexpr int64_t total = 500'000;
    std::thread producer([&] {
        for (int64_t k = 0; k < total;) {
            // Blocks of 333 do not divide the ring's 1000 slots evenly, so the wrap falls at
            // changing places within a block.
            const int64_t n = std::min<int64_t>(333, total - k);
            // A refused push must have taken nothing, since the same frames are offered again from
            // the same k.
            if (ring.push(frames(k, n).data(), n))
                k += n;
            else
                std::this_thread::yield();
        }
    });
    int64_t next = 0;
    bool inOrder = true;
    while (next < total) {
        int64_t n = 0;
        const float* first = ring.peek(n);
        for (int64_t i = 0; i < n; ++i)
            inOrder =
                inOrder && first[2 * i] == static_cast<float>(next + i) && first[2 * i + 1] == -first[2 * i];
        // An empty peek gets here too, so release() has to accept 0.
        ring.release(n);
        next += n;
    }
    // The thread must be joined before it goes out of scope, or its destructor ends the program.
    producer.join();
    EXPECT_TRUE(inOrder);
}

// Keeps a descriptor open for as long as the test needs it (the reader of a FIFO, a bound socket, a lock).
struct OpenDescriptor {
    int fd = -1;
    // Closing also drops a lock taken through this descriptor. The struct owns it and is passed by
    // reference, as a copy would close the same number twice.
    ~OpenDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

class TakeWriterTest : public testing::Test {
  protected:
    TempDir dir;
    // Members are initialised in declaration order, so dir has to stay above path.
    std::filesystem::path path = dir / "take.caf";

    // Every sample of the take, interleaved; empty when it cannot be read.
    std::vector<float> samplesOf() {
        // libsndfile wants the format field to be zero when it opens a file for reading.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) return {};
        std::vector<float> read(static_cast<size_t>(2 * info.frames));
        sf_readf_float(file, read.data(), info.frames);
        sf_close(file);
        return read;
    }

    SF_INFO infoOf() {
        SF_INFO info{};
        if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info)) sf_close(file);
        return info;
    }
};

TEST_F(TakeWriterTest, writesFloatStereoLittleEndianCafAtTheTakesRate) {
    {
        // No finish() here: leaving the block must be enough to complete the file.
        TakeWriter writer(path, 44100);
        EXPECT_EQ(writer.write(frames(0, 1000).data(), 1000), 0);
    }
    const SF_INFO info = infoOf();
    EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.frames, 1000);
    // The description chunk, big-endian as CAF has it: rate, "lpcm", flags float (1) | little-endian (2).
    std::FILE* raw = std::fopen(path.c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    // The file header takes 8 bytes and the chunk's type and size 12, so the description starts at
    // 20. The 8-byte rate puts "lpcm" at 28 and the flags at 32 to 35, with their lowest byte
    // last: 1 | 2 = 3 at head[35].
    unsigned char head[40];
    ASSERT_EQ(std::fread(head, 1, sizeof head, raw), sizeof head);
    std::fclose(raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), "caff");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 8), 4), "desc");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 28), 4), "lpcm");
    EXPECT_EQ(head[35], 3);
}

TEST_F(TakeWriterTest, finishWritesEveryFrameInOrderThroughASmallRing) {
    // The take is nearly six times as long as the ring, so it only fits if the writer empties the
    // ring while frames still arrive.
    TakeWriter writer(path, 48000, 16384);
    constexpr int64_t total = 96000;
    for (int64_t k = 0; k < total;) {
        const int64_t n = std::min<int64_t>(1000, total - k);
        // A refused block leaves k as it is and is offered again whole.
        if (writer.write(frames(k, n).data(), n) == 0)
            k += n;
        else
            std::this_thread::yield();
    }
    writer.finish();
    // A second finish() must change nothing.
    writer.finish();
    EXPECT_EQ(infoOf().frames, total);
    EXPECT_TRUE(samplesOf() == frames(0, total));
}

TEST_F(TakeWriterTest, gapsBecomeSilenceBetweenTheFramesAroundThemWhileTheWriterDrainsBeside) {
    // The ring is small, so that the writer drains while the frames and gaps still come.
    TakeWriter writer(path, 48000, 16384);
    std::vector<float> expected;
    std::vector<Dropout> expectedDropouts;
    for (int64_t block = 0, k = 0; block < 40; ++block) {
        const auto played = frames(k, 1000);
        while (writer.write(played.data(), 1000) != 0) std::this_thread::yield();
        expected.insert(expected.end(), played.begin(), played.end());
        k += 1000;
        // Gaps follow blocks 3, 10, 17, 24, 31 and 38, six in all.
        if (block % 7 != 3) continue;
        // Unlike write(), this is not retried: a gap must be accepted however full the ring is.
        ASSERT_EQ(writer.skip(50 + block), 0);
        // The position counts frames of the file, earlier silence included, and has to be taken
        // before the resize adds this gap. Block 3 gives {4000, 53}; block 10 gives {11053, 60}.
        expectedDropouts.push_back({static_cast<int64_t>(expected.size() / 2), 50 + block});
        // resize() fills the new samples with zeros, which is the silence expected in the file.
        expected.resize(expected.size() + 2 * static_cast<size_t>(50 + block));
    }
    writer.finish();
    EXPECT_EQ(infoOf().frames, static_cast<int64_t>(expected.size() / 2));
    EXPECT_TRUE(samplesOf() == expected);
    EXPECT_EQ(writer.dropouts(), expectedDropouts);
}

TEST_F(TakeWriterTest, aWriteLargerThanTheFreeRingIsRefusedWhole) {
    TakeWriter writer(path, 48000, 100);
    // Taking the 100 frames that fit would leave them in the file; the length of 0 below shows
    // that none was kept.
    EXPECT_EQ(writer.write(frames(0, 101).data(), 101), -ENOBUFS);
    writer.finish();
    EXPECT_EQ(infoOf().frames, 0);
}

TEST_F(TakeWriterTest, anExistingFileIsNeverReplacedNorWrittenThroughASymbolicLink) {
    // The two files have known sizes, so that emptying or overwriting either of them shows in the
    // checks at the end.
    writeBytes(path, std::string(100000, 'x'));
    const auto victim = dir / "victim";
    writeBytes(victim, "keep");
    std::filesystem::create_symlink(victim, dir / "link.caf");
    for (const auto& taken : {path, dir / "link.caf"}) {
        try {
            TakeWriter writer(taken, 48000);
            // FAIL() returns from the test and does not throw, so the handler below cannot swallow
            // it.
            FAIL() << "took " << taken;
        } catch (const CaptureError& error) {
            EXPECT_EQ(error, CaptureError::file(-EEXIST)) << error.text();
        }
    }
    EXPECT_EQ(std::filesystem::file_size(path), 100000u);
    EXPECT_EQ(std::filesystem::file_size(victim), 4u);
}

// Two programs started in the same second both ask for the same take: the second gets an error, and the
// first records on with its start intact.
TEST_F(TakeWriterTest, aSecondWriterOnTheSamePathLeavesTheFirstTakeAsItIs) {
    TakeWriter first(path, 48000);
    ASSERT_EQ(first.write(frames(0, 1000).data(), 1000), 0);
    EXPECT_TRUE(takeHeld(path));
    try {
        TakeWriter second(path, 48000);
        FAIL() << "a second writer took the take";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error, CaptureError::file(-EEXIST));
    }
    // The refused writer must not have cut, removed or unlocked the file: the first one goes on
    // where it stopped.
    ASSERT_EQ(first.write(frames(1000, 1000).data(), 1000), 0);
    first.finish();
    // finish() alone gives up the hold, while the writer object still exists.
    EXPECT_FALSE(takeHeld(path));
    EXPECT_TRUE(samplesOf() == frames(0, 2000));
}

// A take is held while anything uses it; only an unheld take can be removed, and a hold on a removed take
// is refused rather than holding nothing.
TEST_F(TakeWriterTest, aHeldTakeIsNeverRemovedAndARemovedOneCannotBeHeld) {
    // The temporary writer is gone at the end of this statement and leaves an empty take that
    // nobody holds.
    TakeWriter(path, 48000).finish();
    EXPECT_FALSE(takeHeld(path));
    {
        const TakeHold hold(path);
        const TakeHold second(path); // the review and a preview at once
        EXPECT_TRUE(takeHeld(path));
        EXPECT_FALSE(removeUnheldTake(path));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(takeHeld(path));
    {
        // Locked alone for good, as an older version of the program records: no hold, and no waiting.
        const OpenDescriptor older{::open(path.c_str(), O_RDONLY)};
        // An flock() lock belongs to the opened file, not to the process, so this one stands in
        // the way of holds taken by the same test.
        ASSERT_EQ(::flock(older.fd, LOCK_EX), 0);
        // The braces matter: TakeHold(path) as a statement would declare a new variable called
        // path.
        EXPECT_THROW(TakeHold{path}, std::system_error);
        EXPECT_TRUE(takeHeld(path));
        EXPECT_FALSE(removeUnheldTake(path));
    }
    // Works only now that the block above has closed its descriptor and with it the lock.
    EXPECT_TRUE(removeUnheldTake(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THROW(TakeHold{path}, std::system_error);
    std::filesystem::create_directory(dir / "folder.caf");
    EXPECT_FALSE(removeUnheldTake(dir / "folder.caf"));
    EXPECT_THROW(TakeHold{dir / "folder.caf"}, std::system_error);
}

// ---- paths that are not new: refused at once, never waited on, never touched

struct SpecialPathRow {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    // Makes the thing at the path; may keep a descriptor open in `held`.
    std::function<std::filesystem::path(const std::filesystem::path& dir, OpenDescriptor& held)> make;
    int status;
};

class TakeFileSpecialPath : public testing::TestWithParam<SpecialPathRow> {};

TEST_P(TakeFileSpecialPath, isRefusedWithoutBlockingAndLeftAsItIs) {
    TempDir dir;
    OpenDescriptor held;
    const std::filesystem::path path = GetParam().make(dir.path(), held);
    // symlink_status() looks at the path itself, without following a link or opening anything, so
    // it cannot block on a FIFO.
    const auto before = std::filesystem::symlink_status(path).type();
    try {
        TakeWriter writer(path, 48000);
        FAIL() << "took a special file as a take";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error, CaptureError::file(GetParam().status)) << error.text();
    }
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
}

std::filesystem::path makeFifo(const std::filesystem::path& dir) {
    const auto path = dir / "fifo.caf";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so only works in void
    // functions.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TakeFileSpecialPath,
    testing::Values(
        SpecialPathRow{"fifoWithoutReader", [](const auto& dir, auto&) { return makeFifo(dir); }, -EEXIST},
        SpecialPathRow{"fifoWithAReader",
                       [](const auto& dir, OpenDescriptor& held) {
                           const auto path = makeFifo(dir);
                           // O_NONBLOCK lets the reader open at once although nobody writes. With
                           // a reader there, opening the FIFO for writing would succeed, so the
                           // refusal cannot come from a failed open of that kind.
                           held.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                           return path;
                       },
                       -EEXIST},
        SpecialPathRow{"characterDevice",
                       [](const auto&, auto&) { return std::filesystem::path("/dev/null"); }, -EEXIST},
        SpecialPathRow{"socket",
                       [](const auto& dir, OpenDescriptor& held) {
                           const auto path = dir / "socket.caf";
                           held.fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                           sockaddr_un address{};
                           address.sun_family = AF_UNIX;
                           // Copies one byte less than the field holds; the address starts zeroed,
                           // so the path stays terminated.
                           std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                           // bind() is what creates the socket file at the path.
                           EXPECT_EQ(::bind(held.fd, reinterpret_cast<sockaddr*>(&address), sizeof address),
                                     0);
                           return path;
                       },
                       -EEXIST},
        SpecialPathRow{"directory",
                       [](const auto& dir, auto&) {
                           std::filesystem::create_directory(dir / "folder.caf");
                           return dir / "folder.caf";
                       },
                       -EEXIST}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
