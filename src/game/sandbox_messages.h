#pragma once
// The sandbox scene's named messages: scripts queue a text with
// ScSendMessage, set the scene's fast variables around it, and the scene
// handles the queue after the frame's events. The messages fill the party
// status screen, page through a member's learned skills, run the
// skill-learning grid on a working copy of member 0's skill list (bought
// with status bonus points, then committed), and exchange the
// configuration values with the configuration page.
//
//   "STATUS_GETPARAM"               fast int 0 = member: values, level digits, learned skills
//   "STATUS_DISPLEARNEDSKILLNAME"   fast ints 0 member, 1 entries per page, 2 page
//   "STATUS_COPY_LEARNSKILL",
//   "STATUS_RESET_LEARNSKILL"       the working list becomes a copy of member 0's list
//   "STATUS_REFLECT_LEARNSKILL"     commits the working list to member 0
//   "STATUS_GETCHARA_LEARNSKILL"    fast ints 1 skill type, 2 columns per page, 3 page: the grid
//   "STATUS_LEARNSKILL_SELNO"       fast ints 0 entry, 1 learn or return, 2 and 3 return the next too
//   "GET_CONFDATA" / "END_CONFDATA" open / close the configuration exchange
//   "FULL_SCREEN" / "WINDOW_SCREEN" the window mode
//   "EFFECT_ON" / "EFFECT_OFF"      the skip-effect switch
#include <deque>
#include <string>
#include <string_view>

#include "game/party.h"

namespace serenade::script {
class C_FlagStore;
class C_FastVariables;
}  // namespace serenade::script

namespace serenade::game {

// What the messages drive besides the party, the flags and the fast
// variables: the scene's status windows and pictures, the sound player and
// the player's settings. The sandbox scene implements it; tests use a fake.
class SandboxScreen {
 public:
  virtual ~SandboxScreen() = default;
  // The text of the "PLN" window of a page; a missing window is skipped.
  virtual void SetPlainText(int page, std::string_view text) = 0;
  // A skill line on a "PLN" window: its text and popup text; its hover
  // panels are cleared. A missing window is skipped.
  virtual void SetSkillLine(int page, std::string_view text, std::string_view popup) = 0;
  // The texture sub-rectangle of the plain character of a page, as
  // ScUseUVPlainChara sets it (offsets and scales in texture units).
  virtual void SetPlainCharaUV(int page, float u, float v, float uScale, float vScale) = 0;

  // The volume of the music channels (0 to 100), and setting both.
  virtual double MusicVolume() const = 0;
  virtual void SetMusicVolume(double volume) = 0;
  // The player's voice volume of one character.
  virtual void SetVoiceVolume(int character, double volume) = 0;
  // Whether full screen is permitted for this run; whether the window is
  // in windowed mode now; the player's window-mode setter.
  virtual bool FullScreenPermitted() const = 0;
  virtual bool Windowed() const = 0;
  virtual void SetWindowMode(bool windowed) = 0;
  // The player's S_IsSkipEffect setter, and the scene's own skip-effect
  // field (taken when the configuration exchange opens).
  virtual void SetSkipEffect(bool on) = 0;
  virtual void TakeSkipEffect(bool on) = 0;
  // The scene's slides in order and their knob positions (0 to 1).
  virtual int SlideCount() const = 0;
  virtual double SlideFraction(int slide) const = 0;
};

// The level digits: a picture of cells kDigitCellWidth wide and
// kDigitCellHeight high from kDigitTop down, digits 0 to 8 in the first row
// and 9 at the start of the second.
inline constexpr float kDigitCellWidth = 0.109375f;
inline constexpr float kDigitCellHeight = 0.171875f;
inline constexpr float kDigitTop = 0.1875f;

// Status windows ("PLN" pages).
inline constexpr int kStatusValuePage = 12;  // pages 12 to 30: the values of fast ints 9 to 27
inline constexpr int kSkillLinePage = 31;    // pages 31 to 46: learned skills
inline constexpr int kStatusSkillLines = 16;
inline constexpr int kExperiencePage = 47;

class SandboxMessages {
 public:
  SandboxMessages(Party& party, script::C_FlagStore& flags, script::C_FastVariables& fast, SandboxScreen& screen);

  // Handles the queued texts in order, each once, and removes them. A page
  // of learned skills past the end of the list ends the handling; the texts
  // after it are dropped with it.
  void HandleQueue(std::deque<std::string>& queue);
  // One message; false when it ends the frame's handling. A text that no
  // message name matches changes nothing.
  bool Handle(std::string_view message);

  // The configuration volumes, run before the common update: while the
  // exchange is open and the scene has three slides, their positions become
  // the music, effect and voice volumes.
  void UpdateConfigVolumes();

  const SkillList& workingList() const { return working_; }
  // -1 while the configuration exchange is closed, 0 while it is open.
  int configMarker() const { return configMarker_; }

 private:
  void ShowStatus();
  bool ShowLearnedPage();
  void CommitWorkingList();
  void SelectEntry();
  void LayOutGrid();
  void OpenConfiguration();
  // Returns a working entry to the pool: unmarked, its cost back in the bonus.
  void ReturnEntry(long long entry);
  // A skill's description: its text and its magic-point cost.
  std::string Description(const SkillRecord& skill) const;

  Party& party_;
  script::C_FlagStore& flags_;
  script::C_FastVariables& fast_;
  SandboxScreen& screen_;
  SkillList working_;
  int configMarker_ = -1;
};

// A number in full-width digits (Shift-JIS), with a full-width minus.
std::string FullWidthNumber(long long value);

}  // namespace serenade::game
