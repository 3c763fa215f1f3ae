#pragma once
// The player's settings: message speed, automatic reading, skip behaviour,
// shaking, window mode, volumes and the pad assignment. Each is a system
// flag ("S_..."), so the system data file carries it from run to run;
// booleans are text flags holding "t" or "f", everything else is a number
// flag. The scene keeps a working copy (C_UserSettings), because the
// windows, the skip logic and the sound player read them every frame; every
// change goes through one setter, which updates the copy, applies the value
// to the part of the engine that uses it and writes the flag.
//
// kUserSettings below is the one list of settings: the flag, its type, the
// scene's default and where it takes effect.
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script/flag_store.h"

namespace serenade::save {

enum class SettingType { Boolean, Number };

// The settings the scene keeps a copy of, in table order.
enum class Setting : int {
  SkipOnlyAlready,
  SkipStopSpecialText,
  SkipEffect,
  SkipVoice,
  Shake,
  WindowScreen,
  UseSampleMessage,
  MessageSpeed,
  MessageAutoSpeed,
  MessageAutoWait,
  MessageTransparentRate,
  VolumeAll,
  VolumeBgm,
  VolumeSe,
  VoiceVolumeAll,
  VoiceVolume,  // a family: "S_Volume_Voice_%d", characters 0 to 11
  Count,
};
constexpr int kSettingCount = static_cast<int>(Setting::Count);
constexpr int kVoiceCharacters = 12;
constexpr int kPadButtons = 12;

struct SettingInfo {
  const char* flag;  // a family's flag holds "%d"
  SettingType type;
  // The scene's default; NaN for settings that exist only once a
  // configuration page has written them.
  double defaultValue;
  int firstNumber;  // a family's numbers run firstNumber .. firstNumber + count - 1
  int count;        // 1 for a single setting
  const char* takesEffectIn;
};

// Every setting: first the ones the scene keeps a copy of (indexed by
// Setting), then the ones it only hands on or leaves to the pages.
inline constexpr double kNoDefault = std::numeric_limits<double>::quiet_NaN();
inline constexpr SettingInfo kUserSettings[] = {
    {"S_IsSkipOnlyAlready", SettingType::Boolean, 1, 0, 1, "skip mode passes only text already read"},
    {"S_IsSkipStopSpecialText", SettingType::Boolean, 0, 0, 1,
     "skip mode stops before a text line with a <K_ tag (default: the script setting "
     "g_Scr_IsSkipSkipStopSpecialText)"},
    {"S_IsSkipEffect", SettingType::Boolean, 0, 0, 1, "kept for the configuration pages"},
    {"S_IsSkipVoice", SettingType::Boolean, 0, 0, 1, "a click past a message stops its voice"},
    {"S_IsShake", SettingType::Boolean, 1, 0, 1, "the automatic sway of 2.5D characters"},
    {"S_IsWindowScreen", SettingType::Boolean, 1, 0, 1, "windowed (t) or full screen (f)"},
    {"S_IsUseSampleMessage", SettingType::Boolean, 1, 0, 1, "kept for the configuration pages"},
    {"S_MessageSpeed", SettingType::Number, 50, 0, 1, "typing speed of the message window, auto mode off"},
    {"S_MessageAutoSpeed", SettingType::Number, 50, 0, 1, "typing speed of the message window, auto mode on"},
    {"S_MessageAutoWait", SettingType::Number, 50, 0, 1, "pause of auto mode after a typed message"},
    {"S_MessageTransparentRate", SettingType::Number, 0.8, 0, 1, "alpha of the message window frames"},
    {"S_Volume_ALL", SettingType::Number, 1.0, 0, 1, "master factor of the sound player"},
    {"S_Volume_BGM", SettingType::Number, 70, 0, 1, "volume of both music channels"},
    {"S_Volume_SE", SettingType::Number, 100, 0, 1, "volume of the effect channels"},
    {"S_VoiceVolume_ALL", SettingType::Number, 1.0, 0, 1, "voice factor of the sound player"},
    {"S_Volume_Voice_%d", SettingType::Number, 100, 0, kVoiceCharacters, "voice volume of one character"},
    {"S_3D_Volume_SE", SettingType::Number, kNoDefault, 0, 1, "the sandbox scene's configuration page"},
    {"S_3D_Volume_VOICE", SettingType::Number, kNoDefault, 0, 1, "the sandbox scene's configuration page"},
    {"S_ConfPadBtn%d", SettingType::Number, kNoDefault, 1, kPadButtons,
     "pad button map: the physical button (1-12) of logical button number - 1"},
    {"S_ConfPadRev_UD_L", SettingType::Number, kNoDefault, 0, 1, "first stick, vertical: -1 reverses"},
    {"S_ConfPadRev_LR_L", SettingType::Number, kNoDefault, 0, 1, "first stick, horizontal: -1 reverses"},
    {"S_ConfPadRev_UD_R", SettingType::Number, kNoDefault, 0, 1, "second stick, vertical: -1 reverses"},
    {"S_ConfPadRev_LR_R", SettingType::Number, kNoDefault, 0, 1, "second stick, horizontal: -1 reverses"},
};
constexpr const SettingInfo& InfoOf(Setting s) { return kUserSettings[static_cast<int>(s)]; }
// The rows after the scene's copy.
constexpr int kPadButtonRow = kSettingCount + 2;
constexpr int kStickReversalRow = kSettingCount + 3;  // four rows
static_assert(std::string_view(kUserSettings[kSettingCount - 1].flag) == "S_Volume_Voice_%d");
static_assert(std::string_view(kUserSettings[kPadButtonRow].flag) == "S_ConfPadBtn%d");
static_assert(std::string_view(kUserSettings[kStickReversalRow].flag) == "S_ConfPadRev_UD_L");
static_assert(std::size(kUserSettings) == kStickReversalRow + 4);

// The flag of one member of a family ("S_Volume_Voice_3").
std::string FamilyFlag(const SettingInfo& info, int number);

// --- Formulas ------------------------------------------------------------------
// Seconds per character of the message window for a speed setting:
// clamp(100 - speed, 0, 100) x 0.001 (100 types at once, 0 takes 0.1 s).
double TypingSecondsPerCharacter(double speedSetting);
// The pause of auto mode in milliseconds: 3000 - 25 x setting (3000 at 0,
// 1750 at 50, 500 at 100), never below 0.
int AutoWaitMilliseconds(double autoWaitSetting);

// The pad map in the flags S_ConfPadBtn1..12, as 0-based physical buttons
// per logical button; nullopt unless all twelve exist, are whole numbers
// from 1 to 12 and name every button once (a map with a gap or a double
// would leave a button unreachable).
std::optional<std::array<int, kPadButtons>> ReadPadButtonMap(const script::C_FlagStore& flags);
// The four stick reversal factors: -1 for a negative flag, else +1.
std::array<int, 4> ReadStickReversal(const script::C_FlagStore& flags);

// --- The player's reading aids -------------------------------------------------
// This engine's own settings beside the game's: a text size, a high-contrast
// message window, a typing speed of the player's own and self-voicing. Their
// flags are written only when the player changes one, so a game whose
// player never does finds its system data as it left it, and every default
// changes nothing.
inline constexpr const char* kTextScaleFlag = "S_Read_TextScale";        // percent of the game's size
inline constexpr const char* kHighContrastFlag = "S_Read_HighContrast";  // "t" / "f"
inline constexpr const char* kCharacterMsFlag = "S_Read_CharMs";         // ms a character; <0: the game's speed
inline constexpr const char* kSelfVoicingFlag = "S_Read_SelfVoicing";    // "t" / "f"
inline constexpr double kMinTextScale = 0.5, kMaxTextScale = 2.0;
inline constexpr double kMaxCharacterMs = 1000;

struct ReadingAids {
  double textScale = 1.0;     // kMinTextScale .. kMaxTextScale
  bool highContrast = false;  // opaque message window, white text in a black outline
  // Seconds a character while typing, for every speed setting and auto
  // mode alike; negative: the game's own speed settings.
  double secondsPerCharacter = -1;
  bool selfVoicing = false;
  bool operator==(const ReadingAids&) const = default;
};

// The aids in the flags, each brought into its range (a value that is not a
// number, or is absent, is the default).
ReadingAids ReadReadingAids(const script::C_FlagStore& flags);

// What the settings act on; the program hands in the scene's parts.
class SettingsTarget {
 public:
  virtual ~SettingsTarget() = default;
  // The sound player. SetMasterFactor also re-applies the music volume.
  virtual double MasterFactor() const = 0;
  virtual void SetMasterFactor(double factor) = 0;
  virtual double MusicVolume() const = 0;
  virtual void SetMusicVolume(double percent) = 0;
  virtual double EffectVolume() const = 0;
  virtual void SetEffectVolume(double percent) = 0;
  virtual double VoiceFactor() const = 0;
  virtual void SetVoiceFactor(double factor) = 0;
  virtual void SetCharacterVoiceVolume(int character, double percent) = 0;
  // The message windows.
  virtual void SetTypingSpeed(double secondsPerCharacter) = 0;
  virtual void SetMessageTransparency(double rate) = 0;
  virtual void SetAutoWait(int milliseconds) = 0;
  // The executor's skip mode.
  virtual void SetSkipRules(bool onlyAlreadyRead, bool stopAtSpecialText) = 0;
  // The device: a window-mode change, carried out by the draw step.
  virtual void RequestWindowMode(bool windowed) = 0;
  // The pad: 0-based physical button per logical button; reversal factors.
  virtual void SetPadButtonMap(const std::array<int, kPadButtons>& physicalOfLogical) = 0;
  virtual void SetStickReversal(const std::array<int, 4>& factors) = 0;
  // The reading aids but the typing speed, which comes by SetTypingSpeed.
  virtual void SetReadingAids(const ReadingAids& /*aids*/) {}
};

// What the scene knows before its settings are applied.
struct SceneSettingDefaults {
  bool skipStopSpecialText = false;  // g_Scr_IsSkipSkipStopSpecialText
  bool fullScreenPermitted = true;   // false after a "[*]" screen size
};

class C_UserSettings {
 public:
  C_UserSettings(script::C_FlagStore& flags, SettingsTarget& target, SceneSettingDefaults defaults = {});

  // Scene start: creates every missing flag from the scene's defaults, then
  // reads every flag back through its setter, so that a fresh installation
  // and a restored one take the same path; hands the pad map and stick
  // factors on, and applies the message settings for `autoMode`.
  void StartScene(bool autoMode = false);

  // Getters: read the flag into the copy. A boolean is true exactly when
  // its flag is "t", except S_IsWindowScreen, true unless it is "f".
  bool GetBoolean(Setting s);
  double GetNumber(Setting s);
  double GetVoiceVolume(int character);

  // The copy as it stands.
  bool boolean(Setting s) const { return values_[static_cast<int>(s)] != 0; }
  double number(Setting s) const { return values_[static_cast<int>(s)]; }
  double voiceVolume(int character) const;

  // Skip, shake, sample-message and the other plain booleans.
  void SetBoolean(Setting s, bool value);
  // Windowed or full screen; forced to windowed when full screen is not
  // permitted this run.
  void SetWindowMode(bool windowed);
  // S_MessageSpeed, S_MessageAutoSpeed, S_MessageAutoWait: stored only;
  // ApplyMessageSettings puts them in force.
  void SetMessageNumber(Setting s, double value);
  void SetTransparency(double rate);
  // S_Volume_ALL, S_Volume_BGM, S_Volume_SE, S_VoiceVolume_ALL: applied
  // when the value differs from the sound player's or `force` is set.
  void SetVolume(Setting s, double value, bool force = false);
  void SetVoiceVolume(int character, double percent);

  // Typing speed and auto wait from the flags (a configuration page
  // applying, a Jump out of the first script, a scene start).
  void ApplyMessageSettings(bool autoMode);
  // The typing speed alone, again whenever auto mode is switched.
  void ApplyTypingSpeed(bool autoMode);

  // The reading aids: read from their flags by StartScene; a change is
  // brought into range, written to the flags, handed to the target and the
  // typing speed applied again (for `autoMode`).
  const ReadingAids& readingAids() const { return aids_; }
  void SetReadingAids(const ReadingAids& aids, bool autoMode = false);

  // The settings in force as a JSON object (the dump's "system" section
  // adds the read-mark count).
  std::string DumpJson() const;

 private:
  void WriteBoolean(Setting s, bool value);
  void WriteNumber(const char* flag, double value);
  void CreateIfAbsent(Setting s);

  script::C_FlagStore& flags_;
  SettingsTarget& target_;
  SceneSettingDefaults defaults_;
  std::array<double, kSettingCount> values_{};
  std::array<double, kVoiceCharacters> voiceVolumes_{};
  double typingSeconds_ = 0;
  int autoWaitMs_ = 0;
  ReadingAids aids_;
};

}  // namespace serenade::save
