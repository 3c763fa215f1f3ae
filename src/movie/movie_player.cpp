/*
 * Plays one movie at a time. Start finds the movie as a package entry, read in pieces through
 * EntrySource, or as a loose file; it then opens a decoder, refuses pictures larger than the
 * device's texture limit, and puts a SoundBridge in the mixer's stream slot when the movie has
 * sound. Poll advances the movie clock, uploads the picture due into one reused texture, and stops
 * the movie at its end or after a stall. The clock comes from the sound the listener hears while
 * sound leads, and from the program's millisecond clock otherwise. Draw shows the texture, and
 * Stop takes the bridge out of the mixer before the decoder it reads is destroyed.
 */
#include "movie/movie_player.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "archive/archive.h"
#include "audio/sound_player.h"
#include "base/json.h"
#include "base/trace.h"
#include "platform/movie_decoder.h"
#include "render/device.h"

namespace serenade::movie {
namespace {

namespace gfx = platform::gfx;

// A package entry read in pieces on the decoding thread (the file layer
// is read-only after start-up, so any thread may read it).
class EntrySource final : public platform::MovieSource {
 public:
  explicit EntrySource(archive::EntryReader reader) : reader_(reader) {}
  std::uint64_t Size() const override { return reader_.size(); }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) override {
    return reader_.ReadAt(offset, out, length);
  }

 private:
  archive::EntryReader reader_;
};

// An empty place gives an empty suffix, so trace lines with no script position end without
// parentheses.
std::string Where(std::string_view where) { return where.empty() ? std::string() : " (" + std::string(where) + ")"; }

}  // namespace

// Hands the decoder's sound to the mixer and remembers how much of it the
// output has taken, and when: the movie's clock is the sample being heard.
class C_MoviePlayer::SoundBridge final : public audio::StreamSource {
 public:
  SoundBridge(platform::MovieDecoder* decoder, int rate, bool outputDevice)
      : decoder_(decoder), rate_(rate), outputDevice_(outputDevice) {}

  // Counts the frames actually delivered, but remembers the block size asked for, because that
  // block is what the device is playing. The lock pairs with HeardTime, which reads these fields
  // from the player's side.
  long ReadStream(float* out, long frames) override {
    const long n = decoder_->ReadAudio(out, frames);
    std::lock_guard lock(mutex_);
    read_ += n;
    lastBlock_ = frames;
    lastRead_ = std::chrono::steady_clock::now();
    return n;
  }

  // The movie time of the sample the listener hears now. A device plays a
  // block after taking it: the block taken last is heard over the time to
  // the next request, so the position inside it is interpolated. Without a
  // device (output pulled along the program's clock, or a test pulling the
  // mixer) the samples taken are the samples played.
  double HeardTime() const {
    std::lock_guard lock(mutex_);
    double frames = static_cast<double>(read_);
    // Example at 48000 Hz: read_ 96000 and lastBlock_ 1024, with 0.01 s since the last request
    // (480 frames). Then 1024 - 480 = 544 frames are still unheard, so frames is 95456 and the
    // heard time is the audio start plus about 1.989 s. Once a whole block's time has passed,
    // nothing is subtracted.
    if (outputDevice_ && lastBlock_ > 0) {
      const double since =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - lastRead_).count() * rate_;
      frames -= static_cast<double>(lastBlock_) - std::min(since, static_cast<double>(lastBlock_));
    }
    // The floor at zero keeps the time from going before the audio start while the first block is
    // still unheard.
    return decoder_->AudioStartTime() + std::max(frames, 0.0) / rate_;
  }

 private:
  platform::MovieDecoder* decoder_;
  const int rate_;
  const bool outputDevice_;
  mutable std::mutex mutex_;
  std::int64_t read_ = 0;
  long lastBlock_ = 0;
  std::chrono::steady_clock::time_point lastRead_;
};

C_MoviePlayer::C_MoviePlayer(render::C_GraphicsDevice* device, audio::C_SoundPlayer* sound, Clock clock)
    : device_(device), sound_(sound), now_(std::move(clock)) {}

C_MoviePlayer::~C_MoviePlayer() { Stop(); }

bool C_MoviePlayer::Start(std::string_view name, bool skippable, std::string_view where) {
  // Any playing movie is released first, so a refused Start leaves nothing playing.
  Stop();
  // A name of exactly 255 bytes is already refused, so the trace gives 254 as the largest
  // accepted.
  if (name.size() >= kMaxMovieName) {
    Trace("movie: a name of %zu bytes is refused (at most %zu)%s", name.size(), kMaxMovieName - 1,
          Where(where).c_str());
    return false;
  }
  std::unique_ptr<platform::MovieSource> source;
  const archive::C_Archive* files = archive::FileLayer();
  // A name listed in the packages is never looked for as a loose file. If its entry fails to open,
  // source stays null and the not-found trace follows.
  if (files && files->FindEntry(name)) {
    if (auto reader = files->OpenEntry(name)) source = std::make_unique<EntrySource>(*reader);
  } else {
    const std::string path = files ? files->ResolveLoosePath(name) : std::string(name);
    source = platform::OpenMovieFile(archive::HostPathFor(path));
  }
  if (!source) {
    Trace("movie: %s not found%s", LogText(name).c_str(), Where(where).c_str());
    return false;
  }
  platform::MovieDecoder::Options options;
  // A rate of 0 is passed to the decoder when there is no sound player.
  options.audioRate = sound_ ? sound_->mixer().rate() : 0;
  std::string error;
  auto decoder = platform::MovieDecoder::Open(std::move(source), std::string(name), options, &error);
  if (!decoder) {
    Trace("movie: %s cannot be played: %s%s", LogText(name).c_str(), error.c_str(), Where(where).c_str());
    return false;
  }
  const platform::MovieInfo& info = decoder->info();
  if (device_) {
    const int largest = device_->device().Capabilities().maxTextureSize;
    // A device reporting 0 as its largest texture puts no size limit on the movie.
    if (largest > 0 && (info.width > largest || info.height > largest)) {
      Trace("movie: %s is %dx%d, larger than a texture can be%s", LogText(name).c_str(), info.width, info.height,
            Where(where).c_str());
      return false;
    }
  }
  Trace("movie: %s: %dx%d %s/%s%s%s, %.2f s", LogText(name).c_str(), info.width, info.height,
        info.container.c_str(), info.videoCodec.c_str(), info.hasAudio ? "+" : "", info.audioCodec.c_str(),
        info.duration);
  // decoder_ is set only after every refusal above, so playing() stays false whenever Start
  // returns false.
  decoder_ = std::move(decoder);
  if (sound_ && info.hasAudio) {
    bridge_ = std::make_shared<SoundBridge>(decoder_.get(), sound_->mixer().rate(), sound_->hasDevice());
    sound_->mixer().SetStreamGain(static_cast<float>(std::clamp(sound_->masterFactor(), 0.0, 1.0)));
    std::shared_ptr<audio::StreamSource> old = sound_->mixer().SetStream(bridge_);
    old.reset();
  }
  file_ = std::string(name);
  skippable_ = skippable;
  frameReady_ = false;
  // lastClock_ of -1 differs from any clock the movie can reach, so the first Poll counts as
  // progress.
  position_ = clock_ = anchorMovie_ = 0;
  lastClock_ = -1;
  soundLeads_ = false;
  // Priming runs before the clock anchor is taken, so the time spent waiting for the decoder is
  // not counted as movie time.
  WaitForDecoder(kPrimeAheadMs, kPrimeTimeoutMs);
  anchorMs_ = progressMs_ = now_();
  return true;
}

void C_MoviePlayer::WaitForDecoder(int aheadMs, int timeoutMs) {
  if (!decoder_) return;
  // Milliseconds become sound frames in long arithmetic: 100 ms at 48000 Hz asks for 4800 frames.
  if (bridge_) decoder_->WaitForAudio(static_cast<long>(aheadMs) * sound_->mixer().rate() / 1000, timeoutMs);
  decoder_->WaitForPicture(clock_ + aheadMs / 1000.0, timeoutMs);
}

double C_MoviePlayer::CurrentClock() {
  const std::int64_t now = now_();
  double t = 0;
  // Sound leads only while it is not finished and the decoder is not stalled on pictures, and not
  // on a fixed-step run.
  if (!followProgramClock_ && bridge_ && !decoder_->AudioFinished() && !decoder_->StalledOnPictures()) {
    t = bridge_->HeardTime();
    soundLeads_ = true;
  } else {
    if (soundLeads_) {
      // The sound has ended (or stalls): the program's clock carries on
      // from where it left the movie.
      soundLeads_ = false;
      anchorMovie_ = clock_;
      anchorMs_ = now;
    }
    t = anchorMovie_ + static_cast<double>(now - anchorMs_) / 1000.0;
  }
  // While sound leads, the anchor follows every reading, so a handover to the program clock starts
  // from the last heard time.
  if (soundLeads_) {
    anchorMovie_ = t;
    anchorMs_ = now;
  }
  // The clock never goes backwards, even when the heard time dips or the handover lands behind it.
  return std::max(t, clock_);
}

void C_MoviePlayer::ShowPicture() {
  double time = 0;
  // False means no new picture is due at this clock, and everything stays as it was.
  if (!decoder_->TakePicture(clock_, &picture_, &time)) return;
  position_ = time;
  if (device_) {
    // The texture is remade when it is missing or too small, or when the device takes no
    // power-of-two textures and the size differs. A larger texture may be reused otherwise, and
    // Draw then samples only the frameSize_ part.
    if (!texture_ || texture_->width() < picture_.width || texture_->height() < picture_.height ||
        (!device_->device().powerOfTwoTextures() &&
         (texture_->width() != picture_.width || texture_->height() != picture_.height))) {
      texture_.reset();
      texture_ = device_->device().CreateTexture(picture_);
    } else {
      texture_->Upload(picture_);
    }
    frameSize_[0] = picture_.width;
    frameSize_[1] = picture_.height;
    // A failed texture creation leaves uploads_ and frameReady_ unchanged, so Draw shows nothing.
    if (!texture_) return;
  }
  // Without a device the counters still advance, so the pictures taken can be counted with nothing
  // drawn.
  ++uploads_;
  frameReady_ = true;
}

void C_MoviePlayer::Poll() {
  if (!decoder_) return;
  const std::int64_t now = now_();
  clock_ = CurrentClock();
  // On fixed-step runs the picture due is waited for, up to 2000 ms, so every run shows the same
  // pictures.
  if (followProgramClock_) decoder_->WaitForPicture(clock_, 2000);
  const int before = uploads_;
  ShowPicture();
  if (clock_ != lastClock_ || uploads_ != before) progressMs_ = now;
  lastClock_ = clock_;

  // Sound counts as finished when there is none to wait for, or when the program clock leads.
  const bool soundDone = !bridge_ || followProgramClock_ || decoder_->AudioFinished();
  if (decoder_->PicturesFinished() && soundDone) {
    Stop();
    return;
  }
  // The stall test measures from the last Poll in which the clock or the pictures moved.
  if (now - progressMs_ > kStallLimitMs) {
    Trace("movie: %s stopped: nothing moved for %d ms", LogText(file_).c_str(), kStallLimitMs);
    Stop();
  }
}

void C_MoviePlayer::Stop() {
  if (bridge_) {
    // Out of the mixer first: once SetStream returns the bridge is not
    // called again, and the decoder it reads can go.
    std::shared_ptr<audio::StreamSource> old = sound_->mixer().SetStream(nullptr);
    old.reset();
    bridge_.reset();
  }
  if (!decoder_) return;
  // A damaged movie still stops as usual, and this trace only reports how far decoding failed.
  if (decoder_->readFailed() || decoder_->damagedPackets() > 0) {
    Trace("movie: %s is damaged (%d packet(s) not decoded%s); it ended where it broke off", LogText(file_).c_str(),
          decoder_->damagedPackets(), decoder_->readFailed() ? ", reading failed" : "");
  }
  decoder_.reset();
}

void C_MoviePlayer::Skip() {
  if (decoder_ && skippable_) Stop();
}

// Letterbox example: a 1920 x 1200 screen with scale 1.5 gives a 1920 x 1080 quad whose top edge
// is at 60 - 0.5. The u and v factors sample only the picture's part of a texture that may be
// larger, such as 1280/2048 = 0.625 across.
void C_MoviePlayer::Draw(bool letterbox) {
  if (!device_ || !texture_ || !frameReady_) return;
  gfx::Device& d = device_->device();
  const float screenW = static_cast<float>(device_->screenWidth());
  const float screenH = static_cast<float>(device_->screenHeight());
  float w = screenW, h = screenH;
  if (letterbox) {
    w = 1280.0f * device_->screenScale();
    h = 720.0f * device_->screenScale();
  }
  const float left = (screenW - w) / 2 - 0.5f, top = (screenH - h) / 2 - 0.5f;
  const float u = static_cast<float>(frameSize_[0]) / static_cast<float>(texture_->width());
  const float v = static_cast<float>(frameSize_[1]) / static_cast<float>(texture_->height());
  // Strip order top-left, bottom-left, top-right, bottom-right makes two triangles that cover the
  // quad.
  const gfx::Vertex quad[4] = {{left, top, 0, 0xFFFFFFFF, 0, 0},
                               {left, top + h, 0, 0xFFFFFFFF, 0, v},
                               {left + w, top, 0, 0xFFFFFFFF, u, 0},
                               {left + w, top + h, 0, 0xFFFFFFFF, u, v}};
  gfx::DrawState st;
  // Blending is off, so the picture replaces what lies under it, alpha included.
  st.blend = false;
  st.colorOp = gfx::ColorOp::Texture;
  st.alphaOp = gfx::AlphaOp::Texture;
  st.cull = gfx::Cull::None;
  d.Draw(st, texture_.get(), d.PixelToClip(), gfx::Primitive::TriangleStrip, quad, 4);
}

std::string C_MoviePlayer::DumpJson() const {
  std::string out = "{\"file\":";
  AppendJsonString(out, LogText(file_));
  out += ",\"position\":" + JsonNumber(position_);
  out += ",\"playing\":";
  // playing reports whether a decoder is open, so a movie refused or ended shows false with its
  // last file and position.
  out += playing() ? "true" : "false";
  out += '}';
  return out;
}

}  // namespace serenade::movie
