#include "audio/ffmpeg_backend.h"

#include "audio/audio_file_error.h"
#include "audio/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ffmpegMessage(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

[[noreturn]] void fail(int status) {
    throw AudioFileError(ffmpegMessage(status));
}

struct SwrCloser {
    void operator()(SwrContext* c) const { swr_free(&c); }
};

// FFmpeg reads the already opened descriptor through this, at a position of its own: it never opens a
// path itself, so no name is taken for a protocol ("pipe:3", "http:x") and nothing but the checked
// regular file is read.
class DescriptorIo {
  public:
    explicit DescriptorIo(int descriptor) : descriptor_(descriptor) {
        constexpr int bufferSize = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
        if (buffer) context_ = avio_alloc_context(buffer, bufferSize, 0, this, &readPacket, nullptr, &seek);
        if (!context_) {
            av_free(buffer);
            fail(AVERROR(ENOMEM));
        }
    }
    ~DescriptorIo() {
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
    DescriptorIo(const DescriptorIo&) = delete;
    DescriptorIo& operator=(const DescriptorIo&) = delete;

    AVIOContext* context() const { return context_; }

  private:
    static int readPacket(void* opaque, uint8_t* buffer, int size) {
        auto& io = *static_cast<DescriptorIo*>(opaque);
        ssize_t n;
        do n = pread(io.descriptor_, buffer, static_cast<size_t>(size), io.position_);
        while (n < 0 && errno == EINTR);
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR_EOF;
        io.position_ += n;
        return static_cast<int>(n);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto& io = *static_cast<DescriptorIo*>(opaque);
        struct stat status = {};
        if (fstat(io.descriptor_, &status) != 0) return AVERROR(errno);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return status.st_size;
        const int64_t base = whence == SEEK_CUR ? io.position_ : whence == SEEK_END ? status.st_size : 0;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
        if (base + offset < 0) return AVERROR(EINVAL);
        return io.position_ = base + offset;
    }

    int descriptor_;
    int64_t position_ = 0;
    AVIOContext* context_ = nullptr;
};

// The container as FFmpeg opened it, read through the descriptor. The format is closed before the
// reader it reads through is freed.
class Container {
  public:
    Container(int descriptor, const std::filesystem::path& file) : io_(descriptor) {
        av_log_set_level(AV_LOG_QUIET); // the modes print nothing on standard error
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) fail(AVERROR(ENOMEM));
        raw->pb = io_.context();
        // Named as a file, never as a protocol. A container that points at other files or addresses (a
        // playlist, a movie with external references) may open none of them: they would be opened by
        // name, FIFOs and devices included. The list names no protocol at all.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "none", 0);
        const std::string url = "file:" + file.string();
        const int status = avformat_open_input(&raw, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (status < 0) fail(status); // avformat_open_input freed the context
        format_ = raw;
    }
    ~Container() { avformat_close_input(&format_); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    AVFormatContext* get() const { return format_; }
    AVFormatContext* operator->() const { return format_; }

  private:
    DescriptorIo io_;
    AVFormatContext* format_ = nullptr;
};

// One pass of decoding from the start of the file, delivering interleaved float frames.
class Decoder {
  public:
    Decoder(int descriptor, const std::filesystem::path& file) : format_(descriptor, file) {
        if (int status = avformat_find_stream_info(format_.get(), nullptr); status < 0) fail(status);
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0) fail(stream_);
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) fail(AVERROR(ENOMEM));
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        if (int status = avcodec_parameters_to_context(codec_.get(), parameters); status < 0) fail(status);
        if (int status = avcodec_open2(codec_.get(), codec, nullptr); status < 0) fail(status);
        channels_ = parameters->ch_layout.nb_channels;
        sampleRate_ = parameters->sample_rate;
        if (channels_ < 1 || sampleRate_ < 1) fail(AVERROR_INVALIDDATA);
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet_ || !frame_) fail(AVERROR(ENOMEM));
    }

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    const AVStream& stream() const { return *format_->streams[stream_]; }

    // Appends the next decoded frame's samples to `out`; false at the end of the stream.
    bool decodeInto(std::vector<float>& out) {
        while (true) {
            const int received = avcodec_receive_frame(codec_.get(), frame_.get());
            if (received == 0) {
                convert(out);
                av_frame_unref(frame_.get());
                delivered_ = true;
                return true;
            }
            if (received == AVERROR_EOF) return false;
            if (received == AVERROR(EAGAIN))
                feedPacket();
            else
                endHereOrFail(received);
        }
    }

  private:
    void feedPacket() {
        while (true) {
            const int status = av_read_frame(format_.get(), packet_.get());
            if (status == AVERROR_EOF) {
                avcodec_send_packet(codec_.get(), nullptr);
                return;
            }
            if (status < 0) return endHereOrFail(status);
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) endHereOrFail(sent);
            return;
        }
    }

    // A file cut short (a download that stopped, a player killed while it wrote) ends in a packet that
    // the demuxer cannot finish or the decoder cannot decode: with no packet after it, the data ends
    // there, and what the decoder holds still comes out. An error with packets after it is damage, and
    // one before any sample came out means the file holds no audio to speak of.
    void endHereOrFail(int status) {
        if (!delivered_ || packetFollows()) fail(status);
        avcodec_send_packet(codec_.get(), nullptr);
    }

    bool packetFollows() {
        while (av_read_frame(format_.get(), packet_.get()) >= 0) {
            const bool ours = packet_->stream_index == stream_;
            av_packet_unref(packet_.get());
            if (ours) return true;
        }
        return false;
    }

    void convert(std::vector<float>& out) {
        if (!resampler_) {
            // Built from the first decoded frame: some decoders only know their layout once they ran.
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, channels_);
            SwrContext* raw = nullptr;
            int status = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate_,
                                             &frame_->ch_layout, static_cast<AVSampleFormat>(frame_->format),
                                             frame_->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outLayout);
            resampler_.reset(raw);
            if (status < 0 || (status = swr_init(resampler_.get())) < 0) fail(status);
        }
        const int room = swr_get_out_samples(resampler_.get(), frame_->nb_samples);
        if (room < 0) fail(room);
        const size_t before = out.size();
        out.resize(before + static_cast<size_t>(room) * static_cast<size_t>(channels_));
        auto* target = reinterpret_cast<uint8_t*>(out.data() + before);
        const int got = swr_convert(resampler_.get(), &target, room,
                                    const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        if (got < 0) fail(got);
        out.resize(before + static_cast<size_t>(got) * static_cast<size_t>(channels_));
    }

    Container format_;
    CodecContextHandle codec_;
    std::unique_ptr<SwrContext, SwrCloser> resampler_;
    PacketHandle packet_;
    FrameHandle frame_;
    int stream_ = -1;
    int channels_ = 0;
    int sampleRate_ = 0;
    bool delivered_ = false; // a decoded frame came out
};

// Decoders keep the encoder's padding after the last real sample, so reads stop at the length the
// container declares. Seeking backwards starts a new pass from the top: exact, and rare in this program
// (takes are CAF files, which libsndfile reads). A length the container does not declare, or declares
// only as an estimate, is counted by decoding.
class FfmpegBackend final : public AudioFileReader::Backend {
  public:
    FfmpegBackend(int descriptor, std::filesystem::path file)
        : descriptor_(descriptor), file_(std::move(file)),
          decoder_(std::make_unique<Decoder>(descriptor_, file_)) {
        const AVStream& stream = decoder_->stream();
        const bool declared = stream.duration != AV_NOPTS_VALUE && stream.duration >= 0;
        if (declared)
            frames_ = av_rescale_q(stream.duration, stream.time_base, AVRational{1, decoder_->sampleRate()});
        if (!declared || lengthIsAnEstimate(stream)) {
            frames_ = countByDecoding();
            restart();
        }
    }

    int64_t frames() const override { return frames_; }
    double sampleRate() const override { return decoder_->sampleRate(); }
    int channels() const override { return decoder_->channels(); }

    void seek(int64_t frame) override {
        if (frame < position_) restart();
        while (position_ < frame) {
            if (pendingFrames() == 0 && !refill()) return;
            const int64_t skip = std::min(pendingFrames(), frame - position_);
            offset_ += static_cast<size_t>(skip) * static_cast<size_t>(channels());
            position_ += skip;
        }
    }

    int64_t read(float* interleaved, int64_t count) override {
        const int64_t wanted = std::max<int64_t>(0, std::min(count, frames_ - position_));
        int64_t delivered = 0;
        while (delivered < wanted) {
            if (pendingFrames() == 0 && !refill()) break;
            const int64_t take = std::min(pendingFrames(), wanted - delivered);
            const size_t samples = static_cast<size_t>(take) * static_cast<size_t>(channels());
            std::memcpy(interleaved + delivered * channels(), pending_.data() + offset_,
                        samples * sizeof(float));
            offset_ += samples;
            delivered += take;
        }
        position_ += delivered;
        return delivered;
    }

  private:
    int64_t pendingFrames() const {
        return static_cast<int64_t>((pending_.size() - offset_) / static_cast<size_t>(channels()));
    }

    bool refill() {
        pending_.clear();
        offset_ = 0;
        while (pending_.empty())
            if (!decoder_->decodeInto(pending_)) return false;
        return true;
    }

    int64_t countByDecoding() {
        int64_t total = 0;
        while (refill()) total += pendingFrames();
        return total;
    }

    // MPEG audio declares its length in a header of its own (Xing, LAME) that counts the encoder's delay
    // and padding, or lies outright in a damaged file: the decoder's count is the true one.
    static bool lengthIsAnEstimate(const AVStream& stream) {
        const AVCodecID codec = stream.codecpar->codec_id;
        return codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3;
    }

    void restart() {
        decoder_ = std::make_unique<Decoder>(descriptor_, file_);
        pending_.clear();
        offset_ = 0;
        position_ = 0;
    }

    int descriptor_;
    std::filesystem::path file_;
    std::unique_ptr<Decoder> decoder_;
    std::vector<float> pending_;
    size_t offset_ = 0;    // floats of pending_ already delivered or skipped
    int64_t position_ = 0; // frame the next read delivers
    int64_t frames_ = 0;
};

} // namespace

std::unique_ptr<AudioFileReader::Backend> openWithFfmpeg(int descriptor, const std::filesystem::path& file) {
    return std::make_unique<FfmpegBackend>(descriptor, file);
}
