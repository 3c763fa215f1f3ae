/*
 * Plays a movie file through FFmpeg on a thread of its own. Open reads a MovieSource (a host file
 * or bytes in memory) through a custom I/O context, picks the best picture stream and, when sound
 * is wanted, an audio stream, then starts Run. Run decodes packets, converts pictures to RGBA into
 * a bounded queue guarded by pictureMutex_, and resamples sound to interleaved stereo float into a
 * ring guarded by audioMutex_. The player takes pictures by its clock and pulls sound, waking the
 * decoder through condition variables. stop_ ends every wait; the destructor sets it and joins the
 * thread.
 */
#include "platform/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/file.h"

namespace serenade::platform {
namespace {

// The buffer handed to avio_alloc_context; once that context exists it owns the buffer, which
// ~Impl frees through io->buffer.
constexpr int kIoBufferSize = 64 * 1024;
// A picture time further than this past the previous one is taken for
// damage, and the picture follows the previous one instead.
constexpr double kLargestTimeJump = 5.0;
// Below this much queued sound, pictures may queue beyond the usual count,
// up to these bounds.
constexpr double kLowSoundSeconds = 0.3;
// With 1920x1080 pictures (8294400 bytes each), the byte bound refuses room once 13 are queued,
// well before 250.
constexpr std::size_t kMaxQueuedPictures = 250;
constexpr std::size_t kMaxQueuedBytes = 96u << 20;

class FileSource final : public MovieSource {
 public:
  explicit FileSource(std::unique_ptr<ReadOnlyFile> file) : file_(std::move(file)) {}
  std::uint64_t Size() const override { return file_->Size(); }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) override {
    return file_->ReadAt(offset, out, length);
  }

 private:
  std::unique_ptr<ReadOnlyFile> file_;
};

class MemorySource final : public MovieSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) override {
    // Written so that offset + length is never formed: with 100 bytes, offset 90 and length 20
    // fail since 20 > 10, while an offset equal to the size with length 0 succeeds.
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    if (length) std::memcpy(out, bytes_.data() + offset, length);
    return true;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// CPU time of the calling thread in nanoseconds; the decoding thread stores it in cpuNs_.
std::uint64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

// The libraries write nothing to the process's output: what matters to the
// player comes back as results and is traced by the engine.
void QuietLibraries() {
  static std::once_flag once;
  // call_once sets the log level once per process, whichever decoder opens first.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A name for format detection only: "movie" and the file's extension when
// it is a plain one. Nothing the demuxers read from it can name other files.
std::string ProbeName(const std::string& name) {
  // Examples: "intro.mp4" gives "movie.mp4"; "a.b/c" has "b/c" after its last dot and gives
  // "movie"; "clip." and any extension over eight characters also give "movie".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "movie";
  std::string ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) return "movie";
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return "movie";
  return "movie." + ext;
}

bool SizeAllowed(int width, int height) {
  // The area is computed as long, and only after each side has passed its own check.
  return width > 0 && height > 0 && width <= kMaxMovieSide && height <= kMaxMovieSide &&
         static_cast<long>(width) * height <= kMaxMovieArea;
}

}  // namespace

std::unique_ptr<MovieSource> OpenMovieFile(const std::string& hostPath) {
  auto file = ReadOnlyFile::Open(hostPath);
  if (!file) return nullptr;
  return std::make_unique<FileSource>(std::move(file));
}

std::unique_ptr<MovieSource> MovieFromMemory(std::vector<std::uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

// position is the read cursor shared by Read and Seek; stop points at the decoder's stop_; opening
// and deadline limit only the open and the stream probing, through Interrupt.
struct MovieDecoder::Impl {
  std::unique_ptr<MovieSource> source;
  std::uint64_t position = 0;
  bool readFailed = false;
  std::atomic<bool>* stop = nullptr;
  bool opening = true;
  std::chrono::steady_clock::time_point deadline;

  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  AVRational videoBase{1, 1};
  AVRational audioBase{1, 1};
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // What the resampler was set up for; frames that differ (a damaged or
  // changing stream) set it up again.
  int resamplerFormat = -1;
  int resamplerRate = 0;
  AVChannelLayout resamplerLayout{};
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  double startOffset = 0;
  // 25 pictures a second, until Open replaces it with the stream's own rate.
  double frameDuration = 0.04;
  // Negative means no picture yet; Run advances pictures without a usable time from this value.
  double lastPictureTime = -1;
  std::vector<float> audioScratch;

  // The I/O buffer is freed through io->buffer because the library may have replaced the one
  // handed in, and closing the format leaves the custom I/O context to this code.
  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  static int Read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<Impl*>(opaque);
    const std::uint64_t total = self->source->Size();
    // End of data is reported as AVERROR_EOF, as is a request for no bytes.
    if (self->position >= total || size <= 0) return AVERROR_EOF;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - self->position));
    if (self->source->ReadAt(self->position, buffer, n)) {
      self->position += n;
      return static_cast<int>(n);
    }
    // The whole piece failed: hand over what can still be read, in small
    // pieces, so that the part of a damaged file before the damage plays.
    self->readFailed = true;
    // Example: a 65536-byte read fails whole, and then its fourth 4096-byte piece fails too; the
    // 12288 bytes before it are returned and position moves by that much.
    constexpr std::size_t kPiece = 4096;
    std::size_t done = 0;
    while (done < n) {
      const std::size_t piece = std::min(kPiece, n - done);
      if (!self->source->ReadAt(self->position + done, buffer + done, piece)) break;
      done += piece;
    }
    // Even the first piece failed: an I/O error, and readFailed lets Open report an unreadable
    // file rather than an unknown format.
    if (done == 0) return AVERROR(EIO);
    self->position += done;
    return static_cast<int>(done);
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    const auto total = static_cast<std::int64_t>(self->source->Size());
    std::int64_t target = 0;
    // AVSEEK_FORCE is only a hint and is masked off; AVSEEK_SIZE reports the total without moving.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return total;
      case SEEK_SET:
        target = offset;
        break;
      case SEEK_CUR:
        target = static_cast<std::int64_t>(self->position) + offset;
        break;
      case SEEK_END:
        target = total + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    // Targets outside 0..total leave position unchanged: at 1000, SEEK_CUR with -2000 gives -1000
    // and fails.
    if (target < 0 || target > total) return AVERROR(EINVAL);
    self->position = static_cast<std::uint64_t>(target);
    return target;
  }

  static int Interrupt(void* opaque) {
    auto* self = static_cast<Impl*>(opaque);
    if (self->stop && self->stop->load()) return 1;
    // A nonzero result aborts the library's blocking call; once Open clears opening, only stop_
    // counts.
    return self->opening && std::chrono::steady_clock::now() > self->deadline ? 1 : 0;
  }

  // Demuxers that would open further files (playlists, concatenation,
  // image sequences) are refused any: a movie is one file.
  static int DenyOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

  // Sets the resampler up for sound of this format, rate and layout (an
  // unspecified layout is taken as the default one of its channel count),
  // to stereo float at `outRate`. False for parameters no sound can have.
  bool SetUpResampler(int sampleFormat, int rate, const AVChannelLayout& layout, int outRate) {
    // Rejects a rate outside 1..1000000, a channel count outside 1..64, and sample formats with no
    // byte size.
    if (rate <= 0 || rate > 1000000 || layout.nb_channels <= 0 || layout.nb_channels > 64 ||
        av_get_bytes_per_sample(static_cast<AVSampleFormat>(sampleFormat)) <= 0)
      return false;
    if (resampler && sampleFormat == resamplerFormat && rate == resamplerRate &&
        av_channel_layout_compare(&layout, &resamplerLayout) == 0)
      return true;
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
    // Reset so that a failed rebuild below never matches on the next call.
    resamplerFormat = -1;
    AVChannelLayout in{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&in, layout.nb_channels);
    } else if (av_channel_layout_copy(&in, &layout) < 0) {
      return false;
    }
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    const bool ok = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, outRate, &in,
                                        static_cast<AVSampleFormat>(sampleFormat), rate, 0, nullptr) >= 0 &&
                    swr_init(resampler) >= 0;
    av_channel_layout_uninit(&in);
    if (!ok) {
      swr_free(&resampler);
      return false;
    }
    resamplerFormat = sampleFormat;
    resamplerRate = rate;
    // The layout is stored as given, not the substituted default, so the next frame with the same
    // unspecified layout compares equal.
    av_channel_layout_copy(&resamplerLayout, &layout);
    return true;
  }

  bool OpenCodec(int index, AVCodecContext** out, int threads, std::string* error) {
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
      *error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
      return false;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) {
      *error = "no memory for a decoder";
      return false;
    }
    *out = c;
    // *out already holds the context, so on this or a later failure its owner still frees it.
    int r = avcodec_parameters_to_context(c, stream->codecpar);
    if (r < 0) {
      *error = "decoder parameters: " + AvError(r);
      return false;
    }
    c->thread_count = threads;
    // Lets the decoder read packet timestamps in the stream's time base.
    c->pkt_timebase = stream->time_base;
    r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
      *error = std::string(codec->name) + ": " + AvError(r);
      return false;
    }
    return true;
  }
};

MovieDecoder::MovieDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MovieDecoder::~MovieDecoder() {
  // stop_ is set first and each condition is notified under its mutex, so a waiter between its
  // test and its wait still sees stop_. impl_ outlives the join because members are destroyed
  // after the destructor's body.
  stop_ = true;
  {
    std::lock_guard lock(pictureMutex_);
    pictureRoom_.notify_all();
    pictureQueued_.notify_all();
  }
  {
    std::lock_guard lock(audioMutex_);
    audioRoom_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<MovieDecoder> MovieDecoder::Open(std::unique_ptr<MovieSource> source, const std::string& name,
                                                 const Options& options, std::string* error) {
  std::string why;
  auto fail = [&](std::string text) -> std::unique_ptr<MovieDecoder> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  if (!source) return fail("no file");
  if (source->Size() == 0) return fail("the file is empty");
  QuietLibraries();

  auto impl = std::make_unique<Impl>();
  impl->source = std::move(source);
  std::unique_ptr<MovieDecoder> decoder(new MovieDecoder(std::move(impl)));
  decoder->options_ = options;
  decoder->options_.queuedPictures = std::max(1, options.queuedPictures);
  Impl& m = *decoder->impl_;
  m.stop = &decoder->stop_;
  // The deadline lies at least 1 ms ahead and only matters while m.opening is set.
  m.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, options.openTimeoutMs));

  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return fail("no memory");
  // Read-only (write flag 0, no write callback), with &m as the opaque pointer that Read and Seek
  // receive.
  m.io = avio_alloc_context(buffer, kIoBufferSize, 0, &m, &Impl::Read, nullptr, &Impl::Seek);
  if (!m.io) {
    // Only this failure frees the buffer here; once avio_alloc_context succeeds, ~Impl frees it.
    av_free(buffer);
    return fail("no memory");
  }
  m.format = avformat_alloc_context();
  if (!m.format) return fail("no memory");
  m.format->pb = m.io;
  // The custom I/O flag keeps the format layer from freeing pb itself; io_open refuses any second
  // file.
  m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  m.format->interrupt_callback.callback = &Impl::Interrupt;
  m.format->interrupt_callback.opaque = &m;
  m.format->io_open = &Impl::DenyOpen;
  const std::string probeName = ProbeName(name);
  int r = avformat_open_input(&m.format, probeName.c_str(), nullptr, nullptr);
  // readFailed tells a source that could not be read apart from bytes no demuxer accepts.
  if (r < 0) return fail(m.readFailed ? "the file cannot be read" : "not a movie (" + AvError(r) + ")");
  r = avformat_find_stream_info(m.format, nullptr);
  if (r < 0) return fail("no streams found (" + AvError(r) + ")");
  // From here on, Interrupt aborts only on stop_.
  m.opening = false;

  m.videoIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m.videoIndex < 0) return fail("no picture stream");
  AVStream* videoStream = m.format->streams[m.videoIndex];
  // A stream that is only an attached picture, such as cover art, is refused.
  if (videoStream->disposition & AV_DISPOSITION_ATTACHED_PIC) return fail("only a still picture, no movie");
  const AVCodecParameters* vp = videoStream->codecpar;
  if (!SizeAllowed(vp->width, vp->height))
    return fail("a picture size of " + std::to_string(vp->width) + "x" + std::to_string(vp->height) +
                " is not played");
  if (!m.OpenCodec(m.videoIndex, &m.video, options.codecThreads, &why)) return fail(why);
  m.videoBase = videoStream->time_base;
  const AVRational rate = av_guess_frame_rate(m.format, videoStream, nullptr);
  if (rate.num > 0 && rate.den > 0) {
    const double fps = av_q2d(rate);
    // Example: 30000/1001 gives 29.97 a second and a duration of about 0.0334 s; a rate outside
    // 0.5..1000 keeps 0.04.
    if (fps > 0.5 && fps < 1000) m.frameDuration = 1.0 / fps;
  }

  MovieInfo& info = decoder->info_;
  info.width = vp->width;
  info.height = vp->height;
  // So a movie without a usable rate reports 25.
  info.frameRate = 1.0 / m.frameDuration;
  info.container = m.format->iformat ? m.format->iformat->name : "";
  info.videoCodec = avcodec_get_name(vp->codec_id);
  if (m.format->duration != AV_NOPTS_VALUE && m.format->duration > 0)
    info.duration = static_cast<double>(m.format->duration) / AV_TIME_BASE;
  // Subtracted from every timestamp in Run, so the movie's times start near 0.
  if (m.format->start_time != AV_NOPTS_VALUE) m.startOffset = static_cast<double>(m.format->start_time) / AV_TIME_BASE;

  if (options.audioRate > 0) {
    // Passing the picture stream as the related stream prefers sound that belongs with it.
    const int index = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, m.videoIndex, nullptr, 0);
    // A movie whose sound cannot be decoded still plays, silent.
    // Streams that do not say their channels are taken as stereo until the
    // first sound says otherwise.
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    if (index >= 0 && m.OpenCodec(index, &m.audio, 1, &why) &&
        m.SetUpResampler(m.audio->sample_fmt, m.audio->sample_rate,
                         m.audio->ch_layout.nb_channels > 0 ? m.audio->ch_layout : stereo, options.audioRate)) {
      m.audioIndex = index;
      m.audioBase = m.format->streams[index]->time_base;
      info.hasAudio = true;
      info.audioCodec = avcodec_get_name(m.audio->codec_id);
    } else {
      // Freeing both leaves m.audio null, which makes Run ignore audio packets.
      swr_free(&m.resampler);
      avcodec_free_context(&m.audio);
    }
  }
  // Everything else in the file is left unread.
  for (unsigned i = 0; i < m.format->nb_streams; ++i)
    if (static_cast<int>(i) != m.videoIndex && static_cast<int>(i) != m.audioIndex)
      m.format->streams[i]->discard = AVDISCARD_ALL;

  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  if (!m.packet || !m.frame) return fail("no memory");
  if (info.hasAudio) {
    // The ring is sized in frames of two floats: a rate of 48000 and an audioAhead of 0.5 give
    // 24000 frames and 48000 floats; an audioAhead below 0.25 counts as 0.25.
    decoder->ringFrames_ =
        static_cast<std::size_t>(std::max(0.25, options.audioAhead) * options.audioRate);
    decoder->ring_.assign(decoder->ringFrames_ * 2, 0.0f);
  }
  // Started last, once every field it reads is set; the raw pointer stays valid because the
  // destructor joins first.
  decoder->thread_ = std::thread([d = decoder.get()] { d->Run(); });
  return decoder;
}

// ------------------------------------------------------------ decoding thread

void MovieDecoder::Run() {
  Impl& m = *impl_;
  // A null packet drains the decoder, and EOF from sending is then normal; any other send error
  // counts one damaged packet.
  auto decode = [&](AVCodecContext* codec, const AVPacket* packet, bool isVideo) {
    int r = avcodec_send_packet(codec, packet);
    if (r < 0 && r != AVERROR_EOF) {
      ++damaged_;
      return;
    }
    while (!stop_) {
      r = avcodec_receive_frame(codec, m.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
      if (r < 0) {
        ++damaged_;
        break;
      }
      bool ok = true;
      if (isVideo) {
        const std::int64_t ts = m.frame->best_effort_timestamp;
        // A picture without a timestamp follows the previous one: the first such gives -1 + 0.04,
        // which is clamped to 0 below.
        double time = ts == AV_NOPTS_VALUE ? m.lastPictureTime + m.frameDuration
                                           : static_cast<double>(ts) * av_q2d(m.videoBase) - m.startOffset;
        // Example: a last time of 2.0, a duration of 0.04 and a timestamp of 100 s give a 98 s
        // jump, above 5 s, so the picture gets 2.04.
        if (!std::isfinite(time) || (m.lastPictureTime >= 0 && std::fabs(time - m.lastPictureTime) > kLargestTimeJump))
          time = m.lastPictureTime + m.frameDuration;
        time = std::max(time, 0.0);
        m.lastPictureTime = time;
        ok = PushPicture(time);
      } else {
        // The audio start time is taken once, from the first sound frame decoded.
        if (audioStart_ < 0) {
          const std::int64_t ts = m.frame->best_effort_timestamp;
          const double start =
              ts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(ts) * av_q2d(m.audioBase) - m.startOffset;
          std::lock_guard lock(audioMutex_);
          audioStart_ = std::isfinite(start) ? std::max(start, 0.0) : 0.0;
        }
        const AVFrame* f = m.frame;
        // Each frame is checked against the resampler's setup, which is rebuilt when the format,
        // rate or layout changes.
        const bool usable = f->nb_samples > 0 && f->extended_data &&
                            m.SetUpResampler(f->format, f->sample_rate, f->ch_layout, options_.audioRate);
        if (!usable) ++damaged_;
        // An upper bound on output frames, including samples the resampler still holds.
        const int room = usable ? swr_get_out_samples(m.resampler, f->nb_samples) : 0;
        if (room > 0) {
          m.audioScratch.resize(static_cast<std::size_t>(room) * 2);
          auto* out = reinterpret_cast<std::uint8_t*>(m.audioScratch.data());
          const int got = swr_convert(m.resampler, &out, room, const_cast<const std::uint8_t**>(m.frame->extended_data),
                                      m.frame->nb_samples);
          if (got > 0) ok = PushAudio(m.audioScratch.data(), got);
        }
      }
      av_frame_unref(m.frame);
      // PushPicture and PushAudio return false only on stop, which ends the drain.
      if (!ok) break;
    }
  };

  while (!stop_) {
    const int r = av_read_frame(m.format, m.packet);
    if (r < 0) {
      // An error while stopping comes from Interrupt and is not a read failure.
      if (r != AVERROR_EOF && !stop_) readFailed_ = true;
      break;
    }
    if (m.packet->stream_index == m.videoIndex) {
      decode(m.video, m.packet, true);
    } else if (m.audio && m.packet->stream_index == m.audioIndex) {
      decode(m.audio, m.packet, false);
    }
    av_packet_unref(m.packet);
    cpuNs_ = ThreadCpuNs();
  }
  if (m.readFailed) readFailed_ = true;
  // Runs only when not stopped: null packets drain each decoder, and swr_convert with no input
  // drains what the resampler still buffers.
  if (!stop_) {
    // What the decoders still hold.
    decode(m.video, nullptr, true);
    if (m.audio) {
      decode(m.audio, nullptr, false);
      const int room = m.resampler ? swr_get_out_samples(m.resampler, 0) : 0;
      if (room > 0 && !stop_) {
        m.audioScratch.resize(static_cast<std::size_t>(room) * 2);
        auto* out = reinterpret_cast<std::uint8_t*>(m.audioScratch.data());
        const int got = swr_convert(m.resampler, &out, room, nullptr, 0);
        if (got > 0) PushAudio(m.audioScratch.data(), got);
      }
    }
  }
  cpuNs_ = ThreadCpuNs();
  // ended_ is set before the notifications, each made under its mutex, so every waiter's predicate
  // sees it.
  ended_ = true;
  {
    std::lock_guard lock(pictureMutex_);
    pictureQueued_.notify_all();
  }
  {
    std::lock_guard lock(audioMutex_);
    audioQueued_.notify_all();
  }
}

bool MovieDecoder::PushPicture(double time) {
  Impl& m = *impl_;
  const AVFrame* f = m.frame;
  // A frame of a disallowed size is counted damaged and dropped; returning true keeps decoding
  // going.
  if (!SizeAllowed(f->width, f->height)) {
    ++damaged_;
    return true;
  }
  gfx::Image image;
  {
    std::lock_guard lock(pictureMutex_);
    // A spare image from a taken picture is reused, so its buffer's capacity saves a new
    // allocation.
    if (!spares_.empty()) {
      image = std::move(spares_.back());
      spares_.pop_back();
    }
  }
  image.width = f->width;
  image.height = f->height;
  image.rgba.resize(static_cast<std::size_t>(f->width) * f->height * 4);
  // Reuses the cached scaler while size and pixel format stay the same; the output is RGBA at the
  // same size.
  m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                  f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m.scaler) {
    ++damaged_;
    return true;
  }
  std::uint8_t* dst[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {f->width * 4, 0, 0, 0};
  sws_scale(m.scaler, f->data, f->linesize, 0, f->height, dst, dstStride);

  std::unique_lock lock(pictureMutex_);
  while (!stop_ && !PictureRoom()) {
    // Lets BlockedOnPictures see that decoding is held up by the picture queue.
    waitingForPictureRoom_ = true;
    // Woken when a picture is taken; the sound running low is looked at
    // every few milliseconds.
    pictureRoom_.wait_for(lock, std::chrono::milliseconds(5));
  }
  waitingForPictureRoom_ = false;
  // On stop, the converted picture is dropped and decoding ends.
  if (stop_) return false;
  pictures_.push_back(Picture{time, std::move(image)});
  pictureQueued_.notify_all();
  return true;
}

// Called with pictureMutex_ held; it takes audioMutex_ inside, so wherever both are held, the
// picture lock comes first.
bool MovieDecoder::PictureRoom() const {
  const std::size_t queued = pictures_.size();
  if (queued < static_cast<std::size_t>(options_.queuedPictures)) return true;
  // Files may carry their sound well after the pictures it goes with: while
  // the sound runs low, pictures queue further ahead (within a bound), or
  // the sound would starve behind a full picture queue.
  if (!info_.hasAudio || queued >= kMaxQueuedPictures) return false;
  std::size_t bytes = 0;
  for (const Picture& p : pictures_) bytes += p.image.rgba.size();
  if (bytes >= kMaxQueuedBytes) return false;
  std::lock_guard audio(audioMutex_);
  // Low means under 0.3 s: 14400 frames at 48000 a second.
  return ringCount_ < static_cast<std::size_t>(options_.audioRate * kLowSoundSeconds);
}

bool MovieDecoder::PushAudio(const float* samples, long frames) {
  std::unique_lock lock(audioMutex_);
  while (frames > 0) {
    while (!stop_ && ringCount_ == ringFrames_) audioRoom_.wait(lock);
    if (stop_) return false;
    // Example: with 12000 ring frames, ringRead_ 10000 and ringCount_ 1500, writing starts at
    // 11500, and at most 500 frames go in before the next pass wraps to 0.
    const std::size_t write = (ringRead_ + ringCount_) % ringFrames_;
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(frames), ringFrames_ - ringCount_,
                                                 ringFrames_ - write});
    std::copy_n(samples, n * 2, ring_.data() + write * 2);
    ringCount_ += n;
    samples += n * 2;
    frames -= static_cast<long>(n);
    audioQueued_.notify_all();
  }
  return true;
}

// ------------------------------------------------------------- consumers

bool MovieDecoder::TakePicture(double clock, gfx::Image* out, double* time) {
  std::lock_guard lock(pictureMutex_);
  // Example: queued times 1.00, 1.04 and 1.08 with a clock of 1.05 make 2 due: 1.00 goes back to
  // the spares, 1.04 is handed out and 1.08 stays.
  std::size_t due = 0;
  while (due < pictures_.size() && pictures_[due].time <= clock) ++due;
  if (due == 0) return false;
  for (std::size_t i = 0; i + 1 < due; ++i) {
    spares_.push_back(std::move(pictures_.front().image));
    pictures_.pop_front();
  }
  Picture& p = pictures_.front();
  // Swapping hands the caller's previous image back as a spare when it had pixels.
  std::swap(*out, p.image);
  if (!p.image.rgba.empty()) spares_.push_back(std::move(p.image));
  if (time) *time = p.time;
  pictures_.pop_front();
  pictureRoom_.notify_all();
  return true;
}

void MovieDecoder::WaitForPicture(double clock, int timeoutMs) {
  std::unique_lock lock(pictureMutex_);
  // Returns when decoding has ended, the queue is full or its newest picture has reached the
  // clock, or else after the timeout.
  pictureQueued_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return ended_.load() || pictures_.size() >= static_cast<std::size_t>(options_.queuedPictures) ||
           (!pictures_.empty() && pictures_.back().time >= clock);
  });
}

double MovieDecoder::NextPictureTime() const {
  std::lock_guard lock(pictureMutex_);
  return pictures_.empty() ? -1.0 : pictures_.front().time;
}

bool MovieDecoder::PicturesFinished() const {
  std::lock_guard lock(pictureMutex_);
  return ended_.load() && pictures_.empty();
}

// True when decoding waits for picture room and no sound is queued, so only taking a picture can
// move playback on.
bool MovieDecoder::StalledOnPictures() const {
  if (!BlockedOnPictures()) return false;
  if (!info_.hasAudio) return true;
  std::lock_guard lock(audioMutex_);
  return ringCount_ == 0;
}

// Copies at most `frames` stereo frames, in up to two pieces around the ring's end, and returns
// how many; that is 0 when the ring is empty.
long MovieDecoder::ReadAudio(float* out, long frames) {
  std::lock_guard lock(audioMutex_);
  long done = 0;
  while (done < frames && ringCount_ > 0) {
    const std::size_t n =
        std::min<std::size_t>({static_cast<std::size_t>(frames - done), ringCount_, ringFrames_ - ringRead_});
    std::copy_n(ring_.data() + ringRead_ * 2, n * 2, out + done * 2);
    ringRead_ = (ringRead_ + n) % ringFrames_;
    ringCount_ -= n;
    done += static_cast<long>(n);
  }
  // audioRead_ totals every frame handed out and is the basis of AudioReadTime.
  audioRead_ += done;
  if (done > 0) audioRoom_.notify_all();
  // Running low may let the decoder queue pictures further ahead.
  if (ringCount_ < static_cast<std::size_t>(options_.audioRate * kLowSoundSeconds)) pictureRoom_.notify_all();
  return done;
}

void MovieDecoder::WaitForAudio(long frames, int timeoutMs) {
  if (!info_.hasAudio) return;
  // More than the ring holds could never arrive, so the request is capped at its size; a negative
  // count returns at once.
  const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(std::max(frames, 0L)), ringFrames_);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard lock(audioMutex_);
      if (ended_.load() || stop_.load() || ringCount_ >= want) return;
    }
    // Decoding that cannot go on until a picture is taken adds no sound.
    if (BlockedOnPictures()) return;
    if (std::chrono::steady_clock::now() >= until) return;
    std::unique_lock lock(audioMutex_);
    // Waits in 5 ms steps, since becoming blocked on pictures raises no notification here.
    audioQueued_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

bool MovieDecoder::BlockedOnPictures() const {
  std::lock_guard lock(pictureMutex_);
  return waitingForPictureRoom_.load() && !PictureRoom();
}

double MovieDecoder::AudioStartTime() const {
  std::lock_guard lock(audioMutex_);
  // audioStart_ is negative until the first sound frame, and is read as 0 until then.
  return std::max(audioStart_, 0.0);
}

double MovieDecoder::AudioReadTime() const {
  std::lock_guard lock(audioMutex_);
  if (options_.audioRate <= 0) return 0;
  // Example: a start of 0.5 s and 96000 frames read at 48000 a second give 2.5 s.
  return std::max(audioStart_, 0.0) + static_cast<double>(audioRead_) / options_.audioRate;
}

bool MovieDecoder::AudioFinished() const {
  // A movie without sound counts as finished with its sound.
  if (!info_.hasAudio) return true;
  std::lock_guard lock(audioMutex_);
  return ended_.load() && ringCount_ == 0;
}

}  // namespace serenade::platform
