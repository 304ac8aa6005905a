/*
 * Gives tests a temporary folder bound to an object's lifetime, and helpers that write and read
 * files. The helpers keep no state between calls, and writeSoundFile throws if its file cannot be
 * opened.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sndfile.h>
#include <stdexcept>
#include <string>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tidemark-test-XXXXXX").string();
    // mkdtemp replaces the X's in place with a unique name, so the pattern afterwards is the
    // folder's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A folder whose owner rights a test took away could not be emptied, so they are added back
    // first; errors go into ignored, as a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeSoundFile(const std::filesystem::path& file, const ChannelBuffer& channels, int sampleRate,
                    int format, const std::string& titleAfterSamples) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!handle) throw std::runtime_error(std::string("cannot write test file: ") + sf_strerror(nullptr));
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    // libsndfile takes whole frames one after another: with two channels, frame 3 of channel 1
    // lands at 3 * 2 + 1 = 7. The first channel sets the length, so the others must be at least as
    // long.
    std::vector<float> interleaved(frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
    sf_writef_float(handle, interleaved.data(), static_cast<sf_count_t>(frames));
    if (!titleAfterSamples.empty()) sf_set_string(handle, SF_STR_TITLE, titleAfterSamples.c_str());
    sf_close(handle);
}

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string readBytes(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
