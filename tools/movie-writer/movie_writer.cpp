/*
 * Encodes a generated movie with the FFmpeg libraries. WriteMovie checks the spec; a Writer then
 * opens the container, sets up a video and an audio encoder for each codec name that is not empty,
 * and writes the header. For each picture it first encodes sound up to that picture's end and then
 * the picture, and Send passes every packet to the interleaving muxer. At the end both encoders
 * are drained and the trailer is written. Every library object is held by a unique_ptr with a
 * matching deleter, so an early failed return releases what was already made.
 */
#include "tools/movie-writer/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace serenade::tools {
namespace {

// Returns the library's text for an error code, read into a fixed-size buffer.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// The I/O context is closed only when one was opened and the format writes through a file; the
// context itself is always freed.
struct FormatDeleter {
  void operator()(AVFormatContext* c) const {
    if (!c) return;
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

class Writer {
 public:
  // spec_ is kept by reference, so the spec must outlive the Writer; WriteMovie keeps both in one
  // scope.
  Writer(const MovieSpec& spec, std::string* error) : spec_(spec), error_(error) {}

  bool Run(const std::string& path) {
    AVFormatContext* raw = nullptr;
    // The format is chosen by the spec's container name, and the path is stored as the output file
    // name.
    int r = avformat_alloc_output_context2(&raw, nullptr, spec_.container.c_str(), path.c_str());
    if (r < 0 || !raw) return Fail("container " + spec_.container + ": " + AvError(r));
    format_.reset(raw);
    // An empty codec name leaves that stream out of the movie.
    if (!spec_.videoCodec.empty() && !OpenVideo()) return false;
    if (!spec_.audioCodec.empty() && !OpenAudio()) return false;
    // Formats flagged AVFMT_NOFILE do their own output, so no file is opened for them.
    if (!(format_->oformat->flags & AVFMT_NOFILE)) {
      r = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
      if (r < 0) return Fail(path + ": " + AvError(r));
    }
    r = avformat_write_header(format_.get(), nullptr);
    if (r < 0) return Fail("header: " + AvError(r));
    // Send writes through this one packet, reusing it for every stream.
    packet_.reset(av_packet_alloc());

    for (int frame = 0; frame < spec_.frames; ++frame) {
      // Sound up to the end of this picture, so that the muxer sees both
      // streams advance together.
      if (audio_) {
        // until is the sound sample count at the end of this picture. With a 44100 rate and 25
        // pictures a second, frame 0 gives 1764 and frame 124 gives 220500, which is 5 s.
        const std::int64_t until =
            static_cast<std::int64_t>(frame + 1) * spec_.audioRate / spec_.framesPerSecond;
        // audioNext_ grows in whole blocks, so the sound can run up to one block past until.
        while (audioNext_ < until)
          if (!EncodeAudioBlock()) return false;
      }
      if (video_ && !EncodeVideoFrame(frame)) return false;
    }
    // Draining flushes packets that the encoders still hold back; it has to happen before the
    // trailer.
    if (video_ && !Drain(video_.get(), videoStream_)) return false;
    if (audio_ && !Drain(audio_.get(), audioStream_)) return false;
    r = av_write_trailer(format_.get());
    if (r < 0) return Fail("trailer: " + AvError(r));
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    if (error_) *error_ = why;
    return false;
  }

  bool OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name(spec_.videoCodec.c_str());
    if (!codec) return Fail("no encoder " + spec_.videoCodec);
    videoStream_ = avformat_new_stream(format_.get(), nullptr);
    video_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = video_.get();
    c->width = spec_.width;
    c->height = spec_.height;
    // With a time base of one picture, a frame's pts is just its index.
    c->time_base = AVRational{1, spec_.framesPerSecond};
    c->framerate = AVRational{spec_.framesPerSecond, 1};
    // The encoder's first listed pixel format is used, or YUV 4:2:0 when it lists none.
    c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    // One key picture per second, and no B-frames.
    c->gop_size = spec_.framesPerSecond;
    c->max_b_frames = 0;
    // A fixed quantiser: quality is turned into lambda units through FF_QP2LAMBDA.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * spec_.quality;
    // Rate hints for containers that schedule packets by bit rate (the
    // MPEG program stream): a fixed quantiser leaves them unset. The buffer
    // is the usual 224 KiB, so pictures are not sent far ahead of their sound.
    c->bit_rate = 4000000;
    // 224 * 1024 * 8 = 1835008 bits.
    c->rc_max_rate = 4000000;
    c->rc_buffer_size = 224 * 1024 * 8;
    // libx264 gets its own preset and a constant rate factor of 23.
    if (spec_.videoCodec == "libx264") {
      av_opt_set(c->priv_data, "preset", "veryfast", 0);
      av_opt_set(c->priv_data, "crf", "23", 0);
    }
    // The global header flag must be set before avcodec_open2 when the container wants one.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return Fail("video encoder: " + AvError(r));
    // The stream takes the opened encoder's parameters and time base before the header is written.
    avcodec_parameters_from_context(videoStream_->codecpar, c);
    videoStream_->time_base = c->time_base;

    // A single picture buffer is allocated here and reused for every frame.
    frame_.reset(av_frame_alloc());
    frame_->format = c->pix_fmt;
    frame_->width = c->width;
    frame_->height = c->height;
    if (av_frame_get_buffer(frame_.get(), 0) < 0) return Fail("no memory for a picture");
    // Both sizes are the same, so the converter only changes the pixel format from RGBA to the
    // encoder's.
    scaler_.reset(sws_getContext(c->width, c->height, AV_PIX_FMT_RGBA, c->width, c->height, c->pix_fmt,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_) return Fail("no picture converter");
    rgba_.assign(static_cast<std::size_t>(c->width) * c->height * 4, 0);
    return true;
  }

  bool OpenAudio() {
    const AVCodec* codec = avcodec_find_encoder_by_name(spec_.audioCodec.c_str());
    if (!codec) return Fail("no encoder " + spec_.audioCodec);
    audioStream_ = avformat_new_stream(format_.get(), nullptr);
    audio_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = audio_.get();
    // The encoder's first listed sample format is used, or planar float when it lists none.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    int rate = spec_.audioRate;
    if (codec->supported_samplerates) {
      // The nearest rate the encoder takes (Opus only takes 48 kHz).
      int best = codec->supported_samplerates[0];
      // The list ends at 0. For example, a request of 44100 against a list of only 48000 gives
      // 48000.
      for (const int* p = codec->supported_samplerates; *p; ++p)
        if (std::abs(*p - rate) < std::abs(best - rate)) best = *p;
      rate = best;
    }
    c->sample_rate = rate;
    // The encoder gets the library's default layout for audioChannels.
    av_channel_layout_default(&c->ch_layout, spec_.audioChannels);
    c->bit_rate = 128000;
    c->time_base = AVRational{1, rate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return Fail("audio encoder: " + AvError(r));
    avcodec_parameters_from_context(audioStream_->codecpar, c);
    audioStream_->time_base = c->time_base;
    // encoderRate_ is kept because swr_get_delay measures the buffered sound in encoder samples.
    encoderRate_ = rate;

    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    SwrContext* swr = nullptr;
    // The converter's input is always interleaved stereo float at the spec's rate, whatever
    // audioChannels is, so the generator writes two values per sample frame.
    if (swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, rate, &stereo, AV_SAMPLE_FMT_FLT, spec_.audioRate,
                            0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      return Fail("no sound converter");
    }
    resampler_.reset(swr);
    // Encoders that report no fixed frame size get blocks of 1024 sample frames.
    blockFrames_ = c->frame_size > 0 ? c->frame_size : 1024;
    return true;
  }

  bool EncodeVideoFrame(int index) {
    // The buffer is cleared before each picture, so pixels the generator leaves unset are
    // transparent black.
    std::fill(rgba_.begin(), rgba_.end(), 0);
    if (spec_.picture) spec_.picture(index, rgba_);
    if (av_frame_make_writable(frame_.get()) < 0) return Fail("picture not writable");
    const std::uint8_t* src[1] = {rgba_.data()};
    // The RGBA rows are packed, 4 bytes per pixel.
    const int srcStride[1] = {spec_.width * 4};
    sws_scale(scaler_.get(), src, srcStride, 0, spec_.height, frame_->data, frame_->linesize);
    // The pts is the frame index, counted in the encoder's 1/fps time base.
    frame_->pts = index;
    return Send(video_.get(), videoStream_, frame_.get());
  }

  // One encoder block of sound, converted from the generator's rate and
  // layout to the encoder's.
  bool EncodeAudioBlock() {
    AVCodecContext* c = audio_.get();
    // Each input block has the encoder's frame size, even when the two rates differ.
    const int inFrames = blockFrames_;
    std::vector<float> in(static_cast<std::size_t>(inFrames) * 2, 0.0f);
    if (spec_.sound) spec_.sound(audioNext_, inFrames, in.data());
    audioNext_ += inFrames;
    const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(in.data())};
    // This call only pushes input into the converter's buffer; nothing is taken out yet.
    if (swr_convert(resampler_.get(), nullptr, 0, src, inFrames) < 0) return Fail("sound conversion");
    // Whole encoder frames out of the converter.
    while (swr_get_delay(resampler_.get(), encoderRate_) >= blockFrames_) {
      FramePtr f(av_frame_alloc());
      f->format = c->sample_fmt;
      f->sample_rate = c->sample_rate;
      av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
      f->nb_samples = blockFrames_;
      if (av_frame_get_buffer(f.get(), 0) < 0) return Fail("no memory for sound");
      const int got = swr_convert(resampler_.get(), f->data, blockFrames_, nullptr, 0);
      // A conversion that yields nothing ends the loop.
      if (got <= 0) break;
      f->nb_samples = got;
      // audioPts_ counts encoder samples, which matches the audio time base of 1/rate.
      f->pts = audioPts_;
      audioPts_ += got;
      if (!Send(c, audioStream_, f.get())) return false;
    }
    return true;
  }

  bool Send(AVCodecContext* c, AVStream* stream, AVFrame* frame) {
    // A null frame starts draining; AVERROR_EOF here means the encoder is already draining and is
    // not treated as a failure.
    int r = avcodec_send_frame(c, frame);
    if (r < 0 && r != AVERROR_EOF) return Fail("encoding: " + AvError(r));
    for (;;) {
      r = avcodec_receive_packet(c, packet_.get());
      // EAGAIN means the encoder needs more input, and AVERROR_EOF means it is fully drained; both
      // end this call successfully.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("encoding: " + AvError(r));
      // A picture lasts one frame; containers that trim tracks to their
      // length (MP4 edit lists) would otherwise drop the last one.
      if (packet_->duration == 0 && c == video_.get()) packet_->duration = 1;
      // Packets are converted from the encoder's time base to the stream's, which the muxer may
      // have changed while writing the header.
      av_packet_rescale_ts(packet_.get(), c->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // The interleaving write takes over the packet's data and leaves the packet blank, so it can
      // be reused on the next pass.
      r = av_interleaved_write_frame(format_.get(), packet_.get());
      if (r < 0) return Fail("writing: " + AvError(r));
    }
  }

  // Sending a null frame flushes the encoder and writes whatever packets it still holds.
  bool Drain(AVCodecContext* c, AVStream* stream) { return Send(c, stream, nullptr); }

  const MovieSpec& spec_;
  std::string* error_;
  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  CodecPtr video_, audio_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  FramePtr frame_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  std::unique_ptr<SwsContext, SwsDeleter> scaler_;
  std::unique_ptr<SwrContext, SwrDeleter> resampler_;
  std::vector<std::uint8_t> rgba_;
  int encoderRate_ = 0;
  int blockFrames_ = 1024;
  // Counts are in sample frames at the generator's rate; this value is passed to the generator as
  // the start of its next block.
  std::int64_t audioNext_ = 0;  // generator frames produced
  // Counts are in samples at the encoder's rate; this value becomes the next sound frame's pts.
  std::int64_t audioPts_ = 0;   // encoder frames sent
};

}  // namespace

bool WriteMovie(const std::string& path, const MovieSpec& spec, std::string* error) {
  // Failures come back as the error text; the libraries' own chatter is
  // not wanted on the build's output.
  av_log_set_level(AV_LOG_QUIET);
  // Only the size, frame rate and frame count are checked here; codec and container names are
  // checked when the Writer opens them.
  if (spec.width <= 0 || spec.height <= 0 || spec.framesPerSecond <= 0 || spec.frames <= 0) {
    if (error) *error = "the movie needs a size, a frame rate and frames";
    return false;
  }
  Writer writer(spec, error);
  return writer.Run(path);
}

// Reports whether the linked libraries offer an encoder under this name.
bool HasEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

}  // namespace serenade::tools
