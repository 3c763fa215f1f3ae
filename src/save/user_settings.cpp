/*
 * Keeps the scene's copy of the player settings in step with their system flags and with the
 * SettingsTarget that puts them in force. Each setter updates values_ or voiceVolumes_, passes the
 * value to the target where it acts on it, and writes the flag; getters read the flag back into
 * the copy. StartScene creates missing flags from defaults, pushes volumes, then reads each flag
 * through its setter. Free functions turn speed and wait settings into seconds and milliseconds,
 * and read the pad map, stick factors and reading aids from the flags.
 */
#include "save/user_settings.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/json.h"

namespace serenade::save {
namespace {

using script::FlagKind;

const char* FlagOf(Setting s) { return InfoOf(s).flag; }

bool IsBoolean(Setting s) { return InfoOf(s).type == SettingType::Boolean; }

}  // namespace

std::string FamilyFlag(const SettingInfo& info, int number) {
  std::string flag = info.flag;
  const std::size_t at = flag.find("%d");
  // Only the first "%d" is replaced; "S_ConfPadBtn%d" with 3 gives "S_ConfPadBtn3", and a flag
  // without "%d" comes back unchanged.
  if (at != std::string::npos) flag.replace(at, 2, std::to_string(number));
  return flag;
}

double TypingSecondsPerCharacter(double speedSetting) {
  // A setting that is not a number reads as 0, as a value that does not
  // parse does.
  const double speed = std::isnan(speedSetting) ? 0.0 : speedSetting;
  // Example: speed 50 gives 50 x 0.001 = 0.05 s; speed 120 clamps to 0 (typed at once); speed -20
  // clamps to 100, 0.1 s.
  return std::clamp(100.0 - speed, 0.0, 100.0) * 0.001;
}

int AutoWaitMilliseconds(double autoWaitSetting) {
  // NaN is replaced before the clamp, since clamp passes NaN through; 0 gives 500 - (0 - 2500) =
  // 3000 ms, and 130 gives -250, clamped to 0.
  const double setting = std::isnan(autoWaitSetting) ? 0.0 : autoWaitSetting;
  // Kept within an int whatever a script stored.
  return static_cast<int>(std::clamp(500.0 - (setting * 25.0 - 2500.0), 0.0, 1e9));
}

std::optional<std::array<int, kPadButtons>> ReadPadButtonMap(const script::C_FlagStore& flags) {
  const SettingInfo& info = kUserSettings[kPadButtonRow];
  std::array<int, kPadButtons> map{};
  std::array<bool, kPadButtons> used{};
  for (int i = 0; i < kPadButtons; ++i) {
    // The pad row's firstNumber is 1, so logical button i reads S_ConfPadBtn(i + 1).
    const std::string flag = FamilyFlag(info, info.firstNumber + i);
    if (!flags.HasNumber(FlagKind::System, flag)) return std::nullopt;
    const double value = flags.GetNumber(FlagKind::System, flag);
    // The negated range test also rejects NaN, and 3.5 fails the floor test; value 1 becomes
    // physical button 0.
    if (!(value >= 1 && value <= kPadButtons) || value != std::floor(value)) return std::nullopt;
    const int physical = static_cast<int>(value) - 1;
    // A physical button named twice rejects the whole map.
    if (used[static_cast<std::size_t>(physical)]) return std::nullopt;
    used[static_cast<std::size_t>(physical)] = true;
    map[static_cast<std::size_t>(i)] = physical;
  }
  return map;
}

std::array<int, 4> ReadStickReversal(const script::C_FlagStore& flags) {
  std::array<int, 4> factors{};
  // Rows in table order: UD_L, LR_L, UD_R, LR_R. Only a value below 0 gives -1; zero, positive
  // values and NaN give +1.
  for (int i = 0; i < 4; ++i)
    factors[static_cast<std::size_t>(i)] =
        flags.GetNumber(FlagKind::System, kUserSettings[kStickReversalRow + i].flag) < 0 ? -1 : 1;
  return factors;
}

namespace {

ReadingAids Clamped(ReadingAids aids) {
  // NaN becomes the 1.0 default; a stored 300 percent (3.0) clamps to 2.0.
  aids.textScale = std::isnan(aids.textScale) ? 1.0 : std::clamp(aids.textScale, kMinTextScale, kMaxTextScale);
  // Every negative or NaN speed collapses to the single value -1, so equality with the default
  // holds; anything above 1000 ms is capped at 1.0 s.
  if (std::isnan(aids.secondsPerCharacter) || aids.secondsPerCharacter < 0) aids.secondsPerCharacter = -1;
  else aids.secondsPerCharacter = std::min(aids.secondsPerCharacter, kMaxCharacterMs * 0.001);
  return aids;
}

}  // namespace

ReadingAids ReadReadingAids(const script::C_FlagStore& flags) {
  ReadingAids aids;
  // Absent flags keep the struct's defaults; a stored 150 gives textScale 1.5.
  if (flags.HasNumber(FlagKind::System, kTextScaleFlag))
    aids.textScale = flags.GetNumber(FlagKind::System, kTextScaleFlag) / 100.0;
  // Only exactly "t" turns an aid on; "f", empty or any other text is off.
  aids.highContrast = flags.GetString(FlagKind::System, kHighContrastFlag) == "t";
  if (flags.HasNumber(FlagKind::System, kCharacterMsFlag))
    aids.secondsPerCharacter = flags.GetNumber(FlagKind::System, kCharacterMsFlag) * 0.001;
  aids.selfVoicing = flags.GetString(FlagKind::System, kSelfVoicingFlag) == "t";
  return Clamped(aids);
}

void C_UserSettings::SetReadingAids(const ReadingAids& wanted, bool autoMode) {
  const ReadingAids aids = Clamped(wanted);
  // The comparison is on clamped values, so a request that clamps to the aids in force writes no
  // flag at all.
  if (aids == aids_) return;
  const bool speedChanged = aids.secondsPerCharacter != aids_.secondsPerCharacter;
  aids_ = aids;
  // The scale is stored as a rounded percent (1.234 becomes 123) and the speed as rounded
  // milliseconds, or -1.
  flags_.SetNumber(FlagKind::System, kTextScaleFlag, std::round(aids.textScale * 100.0));
  flags_.SetString(FlagKind::System, kHighContrastFlag, aids.highContrast ? "t" : "f");
  flags_.SetNumber(FlagKind::System, kCharacterMsFlag,
                   aids.secondsPerCharacter < 0 ? -1 : std::round(aids.secondsPerCharacter * 1000.0));
  flags_.SetString(FlagKind::System, kSelfVoicingFlag, aids.selfVoicing ? "t" : "f");
  target_.SetReadingAids(aids_);
  // The game's transparency again (a high-contrast window is opaque).
  target_.SetMessageTransparency(number(Setting::MessageTransparentRate));
  // Recomputed only when the player's speed changed, because ApplyTypingSpeed lets that speed
  // replace the game's.
  if (speedChanged) ApplyTypingSpeed(autoMode);
}

C_UserSettings::C_UserSettings(script::C_FlagStore& flags, SettingsTarget& target, SceneSettingDefaults defaults)
    : flags_(flags), target_(target), defaults_(defaults) {
  // The copy starts at each row's table default; StartScene later overwrites it from the flags.
  for (int i = 0; i < kSettingCount; ++i) values_[static_cast<std::size_t>(i)] = kUserSettings[i].defaultValue;
  // This one default comes from the scene rather than the table.
  values_[static_cast<int>(Setting::SkipStopSpecialText)] = defaults.skipStopSpecialText ? 1 : 0;
  voiceVolumes_.fill(InfoOf(Setting::VoiceVolume).defaultValue);
}

double C_UserSettings::voiceVolume(int character) const {
  // Characters out of range read as 0 instead of indexing past the array.
  return character >= 0 && character < kVoiceCharacters ? voiceVolumes_[static_cast<std::size_t>(character)] : 0;
}

void C_UserSettings::WriteBoolean(Setting s, bool value) {
  flags_.SetString(FlagKind::System, FlagOf(s), value ? "t" : "f");
}

void C_UserSettings::WriteNumber(const char* flag, double value) { flags_.SetNumber(FlagKind::System, flag, value); }

void C_UserSettings::CreateIfAbsent(Setting s) {
  // A flag that already exists keeps its value; only a missing one gets the copy's current value.
  if (flags_.FlagExists(FlagOf(s))) return;
  if (IsBoolean(s)) WriteBoolean(s, boolean(s));
  else WriteNumber(FlagOf(s), number(s));
}

void C_UserSettings::StartScene(bool autoMode) {
  // Flags that do not exist yet come from the scene's copy.
  for (Setting s : {Setting::SkipOnlyAlready, Setting::SkipStopSpecialText, Setting::MessageSpeed,
                    Setting::MessageAutoWait, Setting::MessageAutoSpeed, Setting::MessageTransparentRate,
                    Setting::SkipEffect, Setting::SkipVoice, Setting::Shake})
    CreateIfAbsent(s);
  // Without full-screen permission the copy is forced to windowed before the flag is created, so a
  // missing flag can only come out as "t".
  if (!flags_.FlagExists(FlagOf(Setting::WindowScreen)) && !defaults_.fullScreenPermitted)
    values_[static_cast<int>(Setting::WindowScreen)] = 1;
  CreateIfAbsent(Setting::WindowScreen);
  CreateIfAbsent(Setting::UseSampleMessage);

  // Volumes: the table's defaults when absent, then to the sound player.
  for (Setting s : {Setting::VolumeAll, Setting::VolumeBgm, Setting::VolumeSe, Setting::VoiceVolumeAll}) {
    // Missing volume flags take the table default, not the copy, and each value goes to the target
    // at once.
    if (!flags_.FlagExists(FlagOf(s))) WriteNumber(FlagOf(s), InfoOf(s).defaultValue);
    const double v = flags_.GetNumber(FlagKind::System, FlagOf(s));
    switch (s) {
      case Setting::VolumeAll: target_.SetMasterFactor(v); break;
      case Setting::VolumeBgm: target_.SetMusicVolume(v); break;
      case Setting::VolumeSe: target_.SetEffectVolume(v); break;
      default: target_.SetVoiceFactor(v); break;
    }
  }
  const SettingInfo& voice = InfoOf(Setting::VoiceVolume);
  // Each of the twelve flags S_Volume_Voice_0..11 is created at the default if missing, cached and
  // sent to the target.
  for (int k = 0; k < kVoiceCharacters; ++k) {
    const std::string flag = FamilyFlag(voice, k);
    if (!flags_.FlagExists(flag)) WriteNumber(flag.c_str(), voice.defaultValue);
    voiceVolumes_[static_cast<std::size_t>(k)] = flags_.GetNumber(FlagKind::System, flag);
    target_.SetCharacterVoiceVolume(k, voiceVolumes_[static_cast<std::size_t>(k)]);
  }

  // Every preference read back from its flag through its setter, so that
  // the copy, the parts of the engine and the flags agree.
  auto flagBoolean = [&](Setting s) { return flags_.GetString(FlagKind::System, FlagOf(s)) == "t"; };
  auto flagNumber = [&](Setting s) { return flags_.GetNumber(FlagKind::System, FlagOf(s)); };
  SetBoolean(Setting::SkipOnlyAlready, flagBoolean(Setting::SkipOnlyAlready));
  SetBoolean(Setting::SkipStopSpecialText, flagBoolean(Setting::SkipStopSpecialText));
  SetMessageNumber(Setting::MessageSpeed, flagNumber(Setting::MessageSpeed));
  SetMessageNumber(Setting::MessageAutoWait, flagNumber(Setting::MessageAutoWait));
  SetMessageNumber(Setting::MessageAutoSpeed, flagNumber(Setting::MessageAutoSpeed));
  SetTransparency(flagNumber(Setting::MessageTransparentRate));
  SetBoolean(Setting::SkipEffect, flagBoolean(Setting::SkipEffect));
  SetBoolean(Setting::SkipVoice, flagBoolean(Setting::SkipVoice));
  SetBoolean(Setting::Shake, flagBoolean(Setting::Shake));
  // Windowed unless the flag is exactly "f", matching GetBoolean.
  SetWindowMode(flags_.GetString(FlagKind::System, FlagOf(Setting::WindowScreen)) != "f");
  SetBoolean(Setting::UseSampleMessage, flagBoolean(Setting::UseSampleMessage));
  for (Setting s : {Setting::VolumeAll, Setting::VolumeBgm, Setting::VolumeSe, Setting::VoiceVolumeAll})
    SetVolume(s, flagNumber(s), true);
  // voiceVolumes_ already equals each flag here, so SetVoiceVolume returns early and leaves target
  // and flag untouched.
  for (int k = 0; k < kVoiceCharacters; ++k)
    SetVoiceVolume(k, flags_.GetNumber(FlagKind::System, FamilyFlag(voice, k)));

  // An invalid or incomplete pad map is not handed on; the stick factors always are.
  if (const auto map = ReadPadButtonMap(flags_)) target_.SetPadButtonMap(*map);
  target_.SetStickReversal(ReadStickReversal(flags_));

  aids_ = ReadReadingAids(flags_);
  // Default aids are not sent, leaving the target as it was for a player who never changed them.
  if (aids_ != ReadingAids{}) target_.SetReadingAids(aids_);
  // Runs last, so the message settings read flags already written by the setters above.
  ApplyMessageSettings(autoMode);
}

bool C_UserSettings::GetBoolean(Setting s) {
  if (!IsBoolean(s)) return false;
  const std::string flag = flags_.GetString(FlagKind::System, FlagOf(s));
  const bool value = s == Setting::WindowScreen ? flag != "f" : flag == "t";
  // Reading also refreshes the copy, so a flag a script changed directly becomes the copy's value.
  values_[static_cast<int>(s)] = value ? 1 : 0;
  return value;
}

double C_UserSettings::GetNumber(Setting s) {
  // Booleans, the voice family and Count have no single number flag; they read as 0 and leave the
  // copy alone.
  if (IsBoolean(s) || s == Setting::VoiceVolume || s == Setting::Count) return 0;
  const double value = flags_.GetNumber(FlagKind::System, FlagOf(s));
  values_[static_cast<int>(s)] = value;
  return value;
}

double C_UserSettings::GetVoiceVolume(int character) {
  if (character < 0 || character >= kVoiceCharacters) return 0;
  const double value = flags_.GetNumber(FlagKind::System, FamilyFlag(InfoOf(Setting::VoiceVolume), character));
  voiceVolumes_[static_cast<std::size_t>(character)] = value;
  return value;
}

void C_UserSettings::SetBoolean(Setting s, bool value) {
  if (!IsBoolean(s)) return;
  if (s == Setting::WindowScreen) {
    SetWindowMode(value);
    return;
  }
  values_[static_cast<int>(s)] = value ? 1 : 0;
  WriteBoolean(s, value);
  // A change to either skip flag sends both current skip rules together.
  if (s == Setting::SkipOnlyAlready || s == Setting::SkipStopSpecialText)
    target_.SetSkipRules(boolean(Setting::SkipOnlyAlready), boolean(Setting::SkipStopSpecialText));
}

void C_UserSettings::SetWindowMode(bool windowed) {
  constexpr int kIndex = static_cast<int>(Setting::WindowScreen);
  // Without permission every request ends windowed and the device is never asked to switch.
  if (!defaults_.fullScreenPermitted) {
    values_[kIndex] = 1;
    WriteBoolean(Setting::WindowScreen, true);
    return;
  }
  // An unchanged mode sends no request and writes no flag.
  if (windowed == boolean(Setting::WindowScreen)) return;
  values_[kIndex] = windowed ? 1 : 0;
  target_.RequestWindowMode(windowed);
  WriteBoolean(Setting::WindowScreen, windowed);
}

void C_UserSettings::SetMessageNumber(Setting s, double value) {
  if (s != Setting::MessageSpeed && s != Setting::MessageAutoSpeed && s != Setting::MessageAutoWait) return;
  values_[static_cast<int>(s)] = value;
  WriteNumber(FlagOf(s), value);
}

void C_UserSettings::SetTransparency(double rate) {
  constexpr int kIndex = static_cast<int>(Setting::MessageTransparentRate);
  // The target hears only of a changed rate, yet the flag is always written; with a flag just
  // created at 0.8, StartScene's call skips the target but rewrites the flag.
  if (rate != values_[kIndex]) target_.SetMessageTransparency(rate);
  values_[kIndex] = rate;
  WriteNumber(FlagOf(Setting::MessageTransparentRate), rate);
}

void C_UserSettings::SetVolume(Setting s, double value, bool force) {
  switch (s) {
    case Setting::VolumeAll:
      // Compared with the target's own value rather than the copy, so a stale copy cannot hold
      // back a change.
      if (force || value != target_.MasterFactor()) target_.SetMasterFactor(value);
      break;
    case Setting::VolumeBgm:
      if (force || value != target_.MusicVolume()) target_.SetMusicVolume(value);
      break;
    case Setting::VolumeSe:
      if (force || value != target_.EffectVolume()) target_.SetEffectVolume(value);
      break;
    case Setting::VoiceVolumeAll:
      if (force || value != target_.VoiceFactor()) target_.SetVoiceFactor(value);
      break;
    default:
      // Any other setting is ignored: neither the copy nor a flag changes.
      return;
  }
  values_[static_cast<int>(s)] = value;
  WriteNumber(FlagOf(s), value);
}

void C_UserSettings::SetVoiceVolume(int character, double percent) {
  if (character < 0 || character >= kVoiceCharacters) return;
  auto& stored = voiceVolumes_[static_cast<std::size_t>(character)];
  // An equal value returns before touching the target or the flag.
  if (percent == stored) return;
  stored = percent;
  target_.SetCharacterVoiceVolume(character, percent);
  WriteNumber(FamilyFlag(InfoOf(Setting::VoiceVolume), character).c_str(), percent);
}

// The message settings are computed from the flags (through the getters),
// so a value a script stored in the flag directly counts too.
void C_UserSettings::ApplyMessageSettings(bool autoMode) {
  // Cached so DumpJson reports the wait in force.
  autoWaitMs_ = AutoWaitMilliseconds(GetNumber(Setting::MessageAutoWait));
  target_.SetAutoWait(autoWaitMs_);
  ApplyTypingSpeed(autoMode);
}

void C_UserSettings::ApplyTypingSpeed(bool autoMode) {
  // Auto mode reads S_MessageAutoSpeed, otherwise S_MessageSpeed; speed 80 gives 0.02 s.
  typingSeconds_ = TypingSecondsPerCharacter(GetNumber(autoMode ? Setting::MessageAutoSpeed : Setting::MessageSpeed));
  // The player's own speed reaches past the game's range both ways.
  if (aids_.secondsPerCharacter >= 0) typingSeconds_ = aids_.secondsPerCharacter;
  target_.SetTypingSpeed(typingSeconds_);
}

std::string C_UserSettings::DumpJson() const {
  std::string out = "{";
  for (int i = 0; i < kSettingCount; ++i) {
    const Setting s = static_cast<Setting>(i);
    // The voice family becomes twelve keys, one per character, taken from the copy.
    if (s == Setting::VoiceVolume) {
      for (int k = 0; k < kVoiceCharacters; ++k) {
        AppendJsonString(out, FamilyFlag(InfoOf(s), k));
        out += ':';
        out += JsonNumber(voiceVolumes_[static_cast<std::size_t>(k)]);
        out += ',';
      }
      continue;
    }
    AppendJsonString(out, FlagOf(s));
    out += ':';
    // Values come from the copy; no flag is read, which keeps the method const.
    if (IsBoolean(s)) out += boolean(s) ? "true" : "false";
    else out += JsonNumber(number(s));
    out += ',';
  }
  // Every setting entry ended with ',', so the closing fields follow without one of their own.
  out += "\"typingSecondsPerCharacter\":" + JsonNumber(typingSeconds_, 6);
  out += ",\"autoWaitMs\":" + std::to_string(autoWaitMs_);
  out += ",\"readingAids\":{\"textScale\":" + JsonNumber(aids_.textScale, 2) +
         ",\"highContrast\":" + (aids_.highContrast ? "true" : "false") +
         ",\"secondsPerCharacter\":" + JsonNumber(aids_.secondsPerCharacter, 3) +
         ",\"selfVoicing\":" + (aids_.selfVoicing ? "true" : "false") + "}}";
  return out;
}

}  // namespace serenade::save
