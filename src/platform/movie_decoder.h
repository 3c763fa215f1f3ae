#pragma once
// Movie decoding over FFmpeg's libraries: any container and codec the
// host's FFmpeg reads. One thread per movie demultiplexes and decodes;
// pictures are converted to RGBA and wait in a small queue for the frame
// loop, sound is converted to interleaved stereo float at the mixer's rate
// and waits in a ring for the sound device's thread.
//
// The bytes come from a MovieSource, so a movie is read the same way from
// a loose file and from inside a package. A movie that cannot be read
// (missing, truncated, not a movie) fails to open or simply ends early;
// opening and decoding are bounded in time and memory whatever the file
// says about itself.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics.h"

namespace serenade::platform {

// Random access to a movie's bytes; called on the decoding thread.
class MovieSource {
 public:
  virtual ~MovieSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly `length` bytes at `offset`; false when they cannot be read.
  virtual bool ReadAt(std::uint64_t offset, void* out, std::size_t length) = 0;
};

// A movie source over a host file; null when it cannot be opened.
std::unique_ptr<MovieSource> OpenMovieFile(const std::string& hostPath);
// A movie source over bytes in memory (tests, fuzzing).
std::unique_ptr<MovieSource> MovieFromMemory(std::vector<std::uint8_t> bytes);

struct MovieInfo {
  int width = 0;
  int height = 0;
  double duration = 0;  // seconds; 0 when the container does not say
  double frameRate = 0;
  bool hasAudio = false;
  std::string container;  // FFmpeg's name for the format
  std::string videoCodec;
  std::string audioCodec;
};

// The largest pictures decoded: 4096 pixels a side, 3840 x 2160 in area.
inline constexpr int kMaxMovieSide = 4096;
inline constexpr long kMaxMovieArea = 3840L * 2160L;

class MovieDecoder {
 public:
  struct Options {
    // Sound is decoded to stereo float at this rate; 0 leaves it out.
    int audioRate = 0;
    // Pictures decoded ahead of the one on show (more while the sound runs
    // low, within a bound of count and memory).
    int queuedPictures = 4;
    // Sound decoded ahead, in seconds.
    double audioAhead = 2.0;
    // The codec's own threads (0: as many as FFmpeg likes).
    int codecThreads = 0;
    // Opening gives up after this long (a file that makes probing crawl).
    int openTimeoutMs = 10000;
  };

  // Opens the movie and starts decoding. Null when it has no picture
  // stream or cannot be read or decoded; `error` says why in one line.
  // `name` is used for format detection and messages only.
  static std::unique_ptr<MovieDecoder> Open(std::unique_ptr<MovieSource> source, const std::string& name,
                                            const Options& options, std::string* error);
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  const MovieInfo& info() const { return info_; }

  // --- Pictures (one consumer thread) ---
  // The newest decoded picture whose time is at or before `clock`
  // (seconds from the movie's start): older ones are dropped unseen. Its
  // pixels are swapped into `out` (whose old buffer is reused). False when
  // no picture is due yet.
  bool TakePicture(double clock, gfx::Image* out, double* time);
  // Waits up to `timeoutMs` until a picture at or after `clock` is queued
  // or decoding has ended (runs that step a fixed clock use it so that
  // every run shows the same pictures).
  void WaitForPicture(double clock, int timeoutMs);
  // Time of the next queued picture, or a negative number when none waits.
  double NextPictureTime() const;

  // --- Sound (any one thread, usually the sound device's) ---
  // Copies up to `frames` stereo frames; the number copied (fewer when the
  // decoder is behind or the sound has ended).
  long ReadAudio(float* out, long frames);
  // The movie time of the first sample ReadAudio returned, and of the next.
  double AudioStartTime() const;
  double AudioReadTime() const;
  // Whether the sound has ended: decoding is over and every sample was read.
  bool AudioFinished() const;
  // Waits up to `timeoutMs` until at least `frames` frames of sound are
  // queued (or the ring is full, or decoding has ended).
  void WaitForAudio(long frames, int timeoutMs);

  // --- State ---
  // Decoding has reached the end of the file (or given up on it).
  bool decodingEnded() const { return ended_.load(); }
  // Decoding has ended and every queued picture was taken.
  bool PicturesFinished() const;
  // Decoding waits for room in the picture queue while no sound is
  // queued: a clock that follows the sound would wait forever.
  bool StalledOnPictures() const;
  // Packets that could not be decoded, and whether reading failed before
  // the end (a truncated or damaged file).
  int damagedPackets() const { return damaged_.load(); }
  bool readFailed() const { return readFailed_.load(); }
  // CPU time the decoding thread has used, in nanoseconds.
  std::uint64_t decodeThreadCpuNs() const { return cpuNs_.load(); }

 private:
  struct Impl;
  explicit MovieDecoder(std::unique_ptr<Impl> impl);
  void Run();
  bool PushPicture(double time);
  // Whether another picture may be queued (called under pictureMutex_).
  bool PictureRoom() const;
  // Decoding waits for a picture to be taken and may not queue further.
  bool BlockedOnPictures() const;
  bool PushAudio(const float* samples, long frames);

  std::unique_ptr<Impl> impl_;
  MovieInfo info_;
  Options options_;

  // Pictures: queued (time order) and spare buffers.
  struct Picture {
    double time = 0;
    gfx::Image image;
  };
  mutable std::mutex pictureMutex_;
  std::condition_variable pictureRoom_;
  std::condition_variable pictureQueued_;
  std::deque<Picture> pictures_;
  std::vector<gfx::Image> spares_;

  // Sound: a ring of interleaved stereo frames.
  mutable std::mutex audioMutex_;
  std::condition_variable audioRoom_;
  std::condition_variable audioQueued_;
  std::vector<float> ring_;
  std::size_t ringFrames_ = 0;
  std::size_t ringRead_ = 0;  // frame index of the next frame to read
  std::size_t ringCount_ = 0;
  double audioStart_ = -1;
  std::int64_t audioRead_ = 0;  // frames handed out

  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> waitingForPictureRoom_{false};
  std::atomic<int> damaged_{0};
  std::atomic<bool> readFailed_{false};
  std::atomic<std::uint64_t> cpuNs_{0};
  std::thread thread_;
};

}  // namespace serenade::platform
