#include "audio/encoded_writer.h"

#include "audio/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// FFmpeg's status on its way out of the writer, which returns it as a number.
struct FfmpegFailure {
    int status;
};

void check(int status) {
    if (status < 0) throw FfmpegFailure{status};
}

// The output context together with the file it opened: closing the file is what the handle owes.
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
using Dictionary = std::unique_ptr<AVDictionary, DictionaryFree>;

Dictionary parsedOptions(const char* text) {
    AVDictionary* options = nullptr;
    const int status = av_dict_parse_string(&options, text, "=", ":", 0);
    Dictionary owned(options);
    check(status);
    return owned;
}

// Passes `options` to an FFmpeg call that takes what it knows out of them; one left over is a typing error
// in an encoding, not a setting to drop without a word.
template <class Call> void withOptions(const char* text, Call call) {
    Dictionary options = parsedOptions(text);
    AVDictionary* raw = options.release();
    const int status = call(&raw);
    options.reset(raw);
    check(status);
    if (av_dict_count(options.get()) > 0) throw FfmpegFailure{AVERROR_OPTION_NOT_FOUND};
}

int fileSampleRate(const FfmpegEncoding& encoding, int songRate) {
    return encoding.sampleRate != 0 ? encoding.sampleRate : std::min(songRate, encoding.highestSampleRate);
}

struct ResamplerFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// The song at another rate, of the length the song has at that rate, rounded to the nearest frame.
std::vector<std::vector<float>> resampled(const float* left, const float* right, size_t frames, int from,
                                          int to) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO; // not const: FFmpeg 5 takes it so
    SwrContext* raw = nullptr;
    check(swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLTP, to, &stereo, AV_SAMPLE_FMT_FLTP, from, 0,
                              nullptr));
    const std::unique_ptr<SwrContext, ResamplerFree> resampler(raw);
    check(swr_init(resampler.get()));

    const auto wanted =
        static_cast<size_t>(av_rescale_rnd(static_cast<int64_t>(frames), to, from, AV_ROUND_NEAR_INF));
    // Room for what the filter holds back until the end.
    std::vector<std::vector<float>> out(2, std::vector<float>(wanted + 4096));
    size_t written = 0;
    const auto convert = [&](const float* inLeft, const float* inRight, size_t count) {
        uint8_t* outputs[] = {reinterpret_cast<uint8_t*>(out[0].data() + written),
                              reinterpret_cast<uint8_t*>(out[1].data() + written)};
        const uint8_t* inputs[] = {reinterpret_cast<const uint8_t*>(inLeft),
                                   reinterpret_cast<const uint8_t*>(inRight)};
        const int made = swr_convert(resampler.get(), outputs, static_cast<int>(out[0].size() - written),
                                     inLeft ? inputs : nullptr, static_cast<int>(count));
        check(made);
        written += static_cast<size_t>(made);
    };
    constexpr size_t chunk = 1 << 16;
    for (size_t start = 0; start < frames; start += chunk)
        convert(left + start, right + start, std::min(chunk, frames - start));
    convert(nullptr, nullptr, 0);
    for (auto& channel : out) channel.resize(wanted); // the filter's tail beyond the song, or silence
    return out;
}

class EncodedWriter {
  public:
    EncodedWriter(const FfmpegEncoding& encoding, const std::filesystem::path& file, int sampleRate,
                  bool empty)
        : interleaved_(encoding.interleaved), empty_(empty) {
        av_log_set_level(AV_LOG_QUIET); // the modes print nothing on standard error

        AVFormatContext* rawOutput = nullptr;
        check(avformat_alloc_output_context2(&rawOutput, nullptr, encoding.muxer, file.c_str()));
        output_.reset(rawOutput);

        const AVCodec* codec = avcodec_find_encoder_by_name(encoding.encoder);
        if (!codec) throw FfmpegFailure{AVERROR_ENCODER_NOT_FOUND};
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_) throw FfmpegFailure{AVERROR(ENOMEM)};
        const AVSampleFormat sampleFormat = interleaved_ ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
        encoder_->sample_fmt = sampleFormat;
        encoder_->sample_rate = sampleRate;
        encoder_->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        encoder_->bit_rate = encoding.bitRate;
        if (encoding.vbrQuality >= 0) {
            encoder_->flags |= AV_CODEC_FLAG_QSCALE;
            encoder_->global_quality = encoding.vbrQuality * FF_QP2LAMBDA;
        }
        encoder_->time_base = AVRational{1, sampleRate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        withOptions(encoding.encoderOptions,
                    [&](AVDictionary** options) { return avcodec_open2(encoder_.get(), codec, options); });

        stream_ = avformat_new_stream(output_.get(), nullptr);
        if (!stream_) throw FfmpegFailure{AVERROR(ENOMEM)};
        stream_->time_base = AVRational{1, sampleRate};
        check(avcodec_parameters_from_context(stream_->codecpar, encoder_.get()));

        // FFmpeg reads "name:" at the start of a path as a protocol ("pipe:1.m4a" would go to standard
        // output); naming the file protocol makes every path a plain file.
        check(avio_open(&output_->pb, ("file:" + file.string()).c_str(), AVIO_FLAG_WRITE));
        Dictionary options = parsedOptions(encoding.muxerOptions);
        AVDictionary* rawOptions = options.release();
        if (encoding.timescaleInSamples) {
            av_dict_set_int(&rawOptions, "movie_timescale", sampleRate, 0);
            // The muxer leaves a track without samples out of the movie, which would make a file with no
            // audio stream at all; a movie written up front keeps the (empty) track.
            if (empty) av_dict_set(&rawOptions, "movflags", "empty_moov", 0);
        }
        const int status = avformat_write_header(output_.get(), &rawOptions);
        options.reset(rawOptions);
        check(status);
        if (av_dict_count(options.get()) > 0) throw FfmpegFailure{AVERROR_OPTION_NOT_FOUND};

        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw FfmpegFailure{AVERROR(ENOMEM)};
        frame_->format = sampleFormat;
        frame_->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        frame_->sample_rate = sampleRate;
        frame_->nb_samples = encoder_->frame_size;
        check(av_frame_get_buffer(frame_.get(), 0));
    }

    void write(const float* left, const float* right, size_t frames) {
        const auto packetFrames = static_cast<size_t>(encoder_->frame_size);
        for (size_t start = 0; start < frames; start += packetFrames) {
            const size_t count = std::min(packetFrames, frames - start);
            check(av_frame_make_writable(frame_.get()));
            frame_->nb_samples = static_cast<int>(count);
            if (interleaved_) {
                auto* samples = reinterpret_cast<float*>(frame_->data[0]);
                for (size_t i = 0; i < count; ++i) {
                    samples[2 * i] = left[start + i];
                    samples[2 * i + 1] = right[start + i];
                }
            } else {
                std::memcpy(frame_->data[0], left + start, count * sizeof(float));
                std::memcpy(frame_->data[1], right + start, count * sizeof(float));
            }
            frame_->pts = static_cast<int64_t>(start);
            check(avcodec_send_frame(encoder_.get(), frame_.get()));
            drain();
        }
    }

    void finish() {
        check(avcodec_send_frame(encoder_.get(), nullptr));
        drain();
        check(av_write_trailer(output_.get()));
        check(avio_closep(&output_->pb));
    }

  private:
    void drain() {
        while (true) {
            const int status = avcodec_receive_packet(encoder_.get(), packet_.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            check(status);
            // The one silent sample an empty song is coded as (see writeEncodedFile) ends before the
            // song begins: the file says it holds no sample.
            if (empty_) packet_->duration = std::max<int64_t>(0, -packet_->pts);
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            check(av_interleaved_write_frame(output_.get(), packet_.get()));
        }
    }

    bool interleaved_;
    bool empty_;
    std::unique_ptr<AVFormatContext, OutputCloser> output_;
    CodecContextHandle encoder_;
    FrameHandle frame_;
    PacketHandle packet_;
    AVStream* stream_ = nullptr;
};

} // namespace

int writeEncodedFile(const FfmpegEncoding& encoding, const std::filesystem::path& file, const float* left,
                     const float* right, size_t frames, int sampleRate) {
    try {
        const int rate = fileSampleRate(encoding, sampleRate);
        EncodedWriter writer(encoding, file, rate, frames == 0);
        // A container that cannot be read without a packet gets one, of a sample that is trimmed away.
        const float silence = 0;
        if (frames == 0 && encoding.emptyNeedsAPacket) {
            writer.write(&silence, &silence, 1);
        } else if (rate == sampleRate) {
            writer.write(left, right, frames);
        } else {
            const auto song = resampled(left, right, frames, sampleRate, rate);
            writer.write(song[0].data(), song[1].data(), song[0].size());
        }
        writer.finish();
        return 0;
    } catch (const FfmpegFailure& failure) {
        return failure.status;
    }
}
