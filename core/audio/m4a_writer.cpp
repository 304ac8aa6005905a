#include "audio/m4a_writer.h"

#include "audio/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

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

class M4aWriter {
  public:
    M4aWriter(const std::filesystem::path& file, int sampleRate, bool empty) {
        av_log_set_level(AV_LOG_QUIET); // the modes print nothing on standard error

        AVFormatContext* rawOutput = nullptr;
        check(avformat_alloc_output_context2(&rawOutput, nullptr, "ipod", file.c_str()));
        output_.reset(rawOutput);

        // FFmpeg's own AAC encoder by name: a build may also carry others under the same codec id.
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) throw FfmpegFailure{AVERROR_ENCODER_NOT_FOUND};
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_) throw FfmpegFailure{AVERROR(ENOMEM)};
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->sample_rate = sampleRate;
        encoder_->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        encoder_->bit_rate = m4aBitRate;
        encoder_->profile = FF_PROFILE_AAC_LOW;
        encoder_->time_base = AVRational{1, sampleRate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder_.get(), codec, nullptr));

        stream_ = avformat_new_stream(output_.get(), nullptr);
        if (!stream_) throw FfmpegFailure{AVERROR(ENOMEM)};
        stream_->time_base = AVRational{1, sampleRate};
        check(avcodec_parameters_from_context(stream_->codecpar, encoder_.get()));

        // FFmpeg reads "name:" at the start of a path as a protocol ("pipe:1.m4a" would go to standard
        // output); naming the file protocol makes every path a plain file.
        check(avio_open(&output_->pb, ("file:" + file.string()).c_str(), AVIO_FLAG_WRITE));
        // With the movie counting in samples, the edit list that hides the encoder's priming and padding
        // is exact to the frame; the default millisecond timescale would round the song's length.
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "movie_timescale", sampleRate, 0);
        // The muxer leaves a track without samples out of the movie, which would make a file with no
        // audio stream at all; a movie written up front keeps the (empty) track.
        if (empty) av_dict_set(&options, "movflags", "empty_moov", 0);
        const int status = avformat_write_header(output_.get(), &options);
        av_dict_free(&options);
        check(status);

        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw FfmpegFailure{AVERROR(ENOMEM)};
        frame_->format = AV_SAMPLE_FMT_FLTP;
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
            std::memcpy(frame_->data[0], left + start, count * sizeof(float));
            std::memcpy(frame_->data[1], right + start, count * sizeof(float));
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
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            check(av_interleaved_write_frame(output_.get(), packet_.get()));
        }
    }

    std::unique_ptr<AVFormatContext, OutputCloser> output_;
    CodecContextHandle encoder_;
    FrameHandle frame_;
    PacketHandle packet_;
    AVStream* stream_ = nullptr;
};

} // namespace

int writeM4aFile(const std::filesystem::path& file, const float* left, const float* right, size_t frames,
                 int sampleRate) {
    try {
        M4aWriter writer(file, sampleRate, frames == 0);
        writer.write(left, right, frames);
        writer.finish();
        return 0;
    } catch (const FfmpegFailure& failure) {
        return failure.status;
    }
}
