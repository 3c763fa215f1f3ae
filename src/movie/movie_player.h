#pragma once
// The movie player: full-screen movies started by "PlayMovie". The program
// owns one for its whole life. A movie is decoded on its own thread (the
// platform's MovieDecoder); each scene update while it plays takes the
// picture due at the movie's clock into one texture, the scene draws that
// texture instead of its layers, and the movie's sound plays through the
// mixer's stream slot. The sound is the master clock, so picture and sound
// stay together; without sound (no sound player, a silent movie, the end
// of the sound, or runs on a fixed frame step) the program's clock is.
//
// Movies are read from the packages (in pieces, never whole) or as loose
// files. A movie that cannot be opened or decoded is traced and never
// starts; one that breaks off ends where it breaks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics.h"

namespace serenade::platform {
class MovieDecoder;
}
namespace serenade::render {
class C_GraphicsDevice;
}
namespace serenade::audio {
class C_SoundPlayer;
}
namespace serenade::script {
class CommandTable;
}

namespace serenade::movie {

// Movie names of this many bytes or more are refused (the names are kept
// as strings, but games were written for a 255-byte buffer).
inline constexpr std::size_t kMaxMovieName = 255;
// A movie whose clock and pictures do not move for this long (a decoder
// starved by a damaged file) is stopped.
inline constexpr int kStallLimitMs = 3000;
// What a movie decodes before it starts: sound ahead, and how long that may
// take at most.
inline constexpr int kPrimeAheadMs = 100;
inline constexpr int kPrimeTimeoutMs = 500;

class C_MoviePlayer {
 public:
  // The program's millisecond clock.
  using Clock = std::function<std::int64_t()>;
  // `device` and `sound` may be null (nothing is drawn, or the movie plays
  // silent); both outlive the player.
  C_MoviePlayer(render::C_GraphicsDevice* device, audio::C_SoundPlayer* sound, Clock clock);
  ~C_MoviePlayer();
  C_MoviePlayer(const C_MoviePlayer&) = delete;
  C_MoviePlayer& operator=(const C_MoviePlayer&) = delete;

  // Starts a movie by its game name (Shift-JIS): the package entry of that
  // name, else the loose file. A movie already playing stops first. False
  // (one trace line, naming `where`) when it cannot be played.
  bool Start(std::string_view name, bool skippable, std::string_view where = {});
  // Once per scene update while playing: the picture due goes to the
  // texture; the end of the movie stops it.
  void Poll();
  // Stops at once (the end, Esc, the close box).
  void Stop();
  // A click or a key: stops the movie when it may be skipped.
  void Skip();
  // Waits up to `timeoutMs` until the decoder holds `aheadMs` of sound and
  // a picture that far past the clock, or has ended. Start primes the
  // decoder this way so that a movie does not begin with a gap; tests that
  // step faster than real time use it before each step.
  void WaitForDecoder(int aheadMs, int timeoutMs);

  bool playing() const { return decoder_ != nullptr; }
  bool skippable() const { return skippable_; }
  // A picture of the current (or last) movie is in the texture.
  bool frameReady() const { return frameReady_; }
  const platform::gfx::Texture* texture() const { return texture_.get(); }
  // The pixels of the picture on show (RGBA, top row first).
  const platform::gfx::Image& picture() const { return picture_; }
  // Draws the texture over the current target: the whole of it, or the
  // 1280 x 720 design area scaled and centred (`letterbox`).
  void Draw(bool letterbox);

  // The movie's name (Shift-JIS), the time of the picture on show, and
  // the clock the pictures follow (seconds).
  const std::string& file() const { return file_; }
  double position() const { return position_; }
  double clock() const { return clock_; }
  // Pictures uploaded since the player was made: one per picture shown.
  int uploads() const { return uploads_; }
  // Runs on a fixed frame step follow the program's clock and wait for the
  // decoder, so that every run shows the same pictures.
  void SetFollowProgramClock(bool on) { followProgramClock_ = on; }
  // The automation dump's "movie" section (UTF-8).
  std::string DumpJson() const;

 private:
  class SoundBridge;
  double CurrentClock();
  void ShowPicture();

  render::C_GraphicsDevice* device_;
  audio::C_SoundPlayer* sound_;
  Clock now_;
  std::unique_ptr<platform::MovieDecoder> decoder_;
  std::shared_ptr<SoundBridge> bridge_;
  std::unique_ptr<platform::gfx::Texture> texture_;
  platform::gfx::Image picture_;
  int frameSize_[2] = {0, 0};  // the picture in the texture
  std::string file_;
  bool skippable_ = false;
  bool frameReady_ = false;
  bool followProgramClock_ = false;
  double position_ = 0;
  double clock_ = 0;
  // The program-clock part of the movie's clock: the movie time at a
  // program time, carried on from there.
  double anchorMovie_ = 0;
  std::int64_t anchorMs_ = 0;
  bool soundLeads_ = false;
  // When the clock or the picture last moved.
  std::int64_t progressMs_ = 0;
  double lastClock_ = -1;
  int uploads_ = 0;
};

void registerCommands(script::CommandTable& table);

}  // namespace serenade::movie
