// The player's settings: defaults on a first run, restored flags applied at
// scene start, the formulas, booleans, the window-mode rule and the pad map.
#include "save/user_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace serenade::save {
namespace {

using script::FlagKind;

// Records what the settings hand to the engine.
class FakeTarget : public SettingsTarget {
 public:
  // Each sound setter also bumps soundCalls, which is how the volume test counts the changes
  // actually applied.
  double MasterFactor() const override { return master; }
  void SetMasterFactor(double f) override { master = f, ++soundCalls; }
  double MusicVolume() const override { return music; }
  void SetMusicVolume(double p) override { music = p, ++soundCalls; }
  double EffectVolume() const override { return effects; }
  void SetEffectVolume(double p) override { effects = p, ++soundCalls; }
  double VoiceFactor() const override { return voiceFactor; }
  void SetVoiceFactor(double f) override { voiceFactor = f, ++soundCalls; }
  // at() throws std::out_of_range for an index outside the array, so a bad character number fails
  // the test instead of writing past the end.
  void SetCharacterVoiceVolume(int character, double p) override { voices.at(static_cast<std::size_t>(character)) = p; }
  void SetTypingSpeed(double s) override { typing = s; }
  // Kept as a list so a test can see how many times the rate was handed on and which value came
  // last.
  void SetMessageTransparency(double r) override { transparency.push_back(r); }
  void SetAutoWait(int ms) override { autoWait = ms; }
  void SetSkipRules(bool only, bool stop) override { skipOnlyRead = only, skipStopSpecial = stop; }
  // Every window-mode request is appended; an empty list means none was made.
  void RequestWindowMode(bool w) override { modeRequests.push_back(w); }
  void SetPadButtonMap(const std::array<int, kPadButtons>& m) override { padMap = m; }
  void SetStickReversal(const std::array<int, 4>& f) override { reversal = f; }
  void SetReadingAids(const ReadingAids& a) override { aids.push_back(a); }

  // They start at -1, which no expectation uses, so a match shows the setter really ran.
  double master = -1, music = -1, effects = -1, voiceFactor = -1;
  int soundCalls = 0;
  std::array<double, kVoiceCharacters> voices{};
  double typing = -1;
  std::vector<double> transparency;
  int autoWait = -1;
  // skipStopSpecial starts true, the opposite of the first-run default, so the false seen after
  // StartScene can only come from SetSkipRules.
  bool skipOnlyRead = false, skipStopSpecial = true;
  std::vector<bool> modeRequests;
  // Empty until SetPadButtonMap runs; has_value() tells whether a map was handed on at all.
  std::optional<std::array<int, kPadButtons>> padMap;
  // Zero-filled, so the expected 1s appear only if SetStickReversal was called.
  std::array<int, 4> reversal{};
  std::vector<ReadingAids> aids;
};

// On an empty store StartScene must write each default flag and push the derived values to the
// target.
TEST(UserSettings, AFirstRunCreatesEveryFlagFromTheDefaults) {
  script::C_FlagStore flags;
  FakeTarget target;
  C_UserSettings settings(flags, target);
  settings.StartScene();

  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_Volume_BGM"), 70);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_MessageSpeed"), 50);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_MessageTransparentRate"), 0.8);
  // Per-character voice flags reach index 11 after a first run.
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_Volume_Voice_11"), 100);
  const struct {
    const char* flag;
    const char* value;
  } booleans[] = {{"S_IsSkipOnlyAlready", "t"}, {"S_IsSkipStopSpecialText", "f"}, {"S_IsSkipEffect", "f"},
                  {"S_IsSkipVoice", "f"},       {"S_IsShake", "t"},               {"S_IsWindowScreen", "t"},
                  {"S_IsUseSampleMessage", "t"}};
  for (const auto& b : booleans) {
    EXPECT_TRUE(flags.HasString(FlagKind::System, b.flag)) << b.flag;  // text flags, not numbers
    EXPECT_EQ(flags.GetString(FlagKind::System, b.flag), b.value) << b.flag;
  }
  // Flags the configuration pages create are not made up here.
  EXPECT_FALSE(flags.FlagExists("S_ConfPadBtn1"));
  EXPECT_FALSE(flags.FlagExists("S_3D_Volume_SE"));

  // The master and voice factors are fractions (1.0), while music, effect and character voice
  // volumes stay on the 0-100 scale of their flags.
  EXPECT_EQ(target.master, 1.0);
  EXPECT_EQ(target.music, 70);
  EXPECT_EQ(target.effects, 100);
  EXPECT_EQ(target.voiceFactor, 1.0);
  EXPECT_EQ(target.voices[5], 100);
  // 0.05 s per character and 1750 ms are what the Formulas test expects for settings of 50.
  EXPECT_DOUBLE_EQ(target.typing, 0.05);
  EXPECT_EQ(target.autoWait, 1750);
  EXPECT_TRUE(target.skipOnlyRead);
  EXPECT_FALSE(target.skipStopSpecial);
  // The stored default is windowed, so no mode change is requested.
  EXPECT_TRUE(target.modeRequests.empty());
  EXPECT_FALSE(target.padMap);
  // With no S_ConfPadRev flags each stick axis keeps the factor 1.
  EXPECT_EQ(target.reversal, (std::array<int, 4>{1, 1, 1, 1}));
}

// Flags set before construction act as a restored save; StartScene must use them rather than
// overwrite them with defaults.
TEST(UserSettings, RestoredFlagsAreInForceAfterTheSceneStarts) {
  script::C_FlagStore flags;
  flags.SetNumber(FlagKind::System, "S_Volume_BGM", 40);
  flags.SetNumber(FlagKind::System, "S_Volume_ALL", 0.5);
  flags.SetNumber(FlagKind::System, "S_MessageSpeed", 100);
  flags.SetNumber(FlagKind::System, "S_MessageAutoSpeed", 20);
  flags.SetNumber(FlagKind::System, "S_MessageAutoWait", 100);
  flags.SetNumber(FlagKind::System, "S_MessageTransparentRate", 0.5);
  flags.SetNumber(FlagKind::System, "S_Volume_Voice_3", 60);
  flags.SetString(FlagKind::System, "S_IsWindowScreen", "f");
  flags.SetString(FlagKind::System, "S_IsSkipOnlyAlready", "f");
  flags.SetNumber(FlagKind::System, "S_ConfPadRev_LR_R", -1);
  FakeTarget target;
  C_UserSettings settings(flags, target);
  settings.StartScene();

  EXPECT_EQ(target.music, 40);
  EXPECT_EQ(target.master, 0.5);
  EXPECT_EQ(target.typing, 0.0);  // 100 types at once
  // An auto wait setting of 100 gives 3000 - 25 × 100 = 500 ms.
  EXPECT_EQ(target.autoWait, 500);
  EXPECT_EQ(target.transparency, std::vector<double>{0.5});
  EXPECT_EQ(target.voices[3], 60);
  // The restored "f" for S_IsWindowScreen leads to exactly one request, for full screen (false).
  EXPECT_EQ(target.modeRequests, std::vector<bool>{false});
  EXPECT_FALSE(target.skipOnlyRead);
  // S_ConfPadRev_LR_R lands in the fourth slot of the reversal array.
  EXPECT_EQ(target.reversal, (std::array<int, 4>{1, 1, 1, -1}));
  EXPECT_EQ(settings.number(Setting::MessageSpeed), 100);
  EXPECT_FALSE(settings.boolean(Setting::WindowScreen));
  EXPECT_EQ(flags.GetString(FlagKind::System, "S_IsWindowScreen"), "f");

  // Auto mode switches the typing speed to the auto speed and back.
  settings.ApplyTypingSpeed(true);
  // The auto speed of 20 goes through the same formula: 0.1 × (1 - 20/100) = 0.08.
  EXPECT_DOUBLE_EQ(target.typing, 0.08);
  settings.ApplyTypingSpeed(false);
  EXPECT_EQ(target.typing, 0.0);
  // Changing the auto wait takes effect when the message settings are applied.
  settings.SetMessageNumber(Setting::MessageAutoWait, 50);
  // Only the flag changes here; the target keeps the 500 ms from the restored 100.
  EXPECT_EQ(target.autoWait, 500);
  settings.ApplyMessageSettings(false);
  // Applying picks up 50: 3000 - 25 × 50 = 1750 ms.
  EXPECT_EQ(target.autoWait, 1750);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_MessageAutoWait"), 50);
  // A speed a script stored in the flag itself counts when they are applied.
  flags.SetNumber(FlagKind::System, "S_MessageSpeed", 70);
  settings.ApplyMessageSettings(false);
  // 70 gives 0.1 × (1 - 0.7) = 0.03, and number() reports the value the script stored.
  EXPECT_DOUBLE_EQ(target.typing, 0.03);
  EXPECT_EQ(settings.number(Setting::MessageSpeed), 70);
}

TEST(UserSettings, Formulas) {
  const struct {
    double setting;
    double seconds;
  } speeds[] = {{100, 0.0}, {0, 0.1}, {50, 0.05}, {150, 0.0}, {-20, 0.1}, {NAN, 0.1}, {INFINITY, 0.0}};
  for (const auto& c : speeds) EXPECT_DOUBLE_EQ(TypingSecondsPerCharacter(c.setting), c.seconds) << c.setting;
  const struct {
    double setting;
    int ms;
  } waits[] = {{0, 3000}, {50, 1750}, {100, 500}, {200, 0}, {-1e300, 1000000000}, {NAN, 3000}};
  for (const auto& c : waits) EXPECT_EQ(AutoWaitMilliseconds(c.setting), c.ms) << c.setting;
}

// Shake is on only for the exact text "t", while WindowScreen is off only for the exact text "f";
// any other text, a number flag or no flag leaves Shake off and the window on.
TEST(UserSettings, BooleansAreTrueOnlyForT) {
  const struct {
    std::optional<std::string> text;
    std::optional<double> number;
    bool shake;
    bool windowed;
  } cases[] = {{"t", {}, true, true},     {"f", {}, false, false},   {"true", {}, false, true},
               {"1", {}, false, true},    {"", {}, false, true},     {{}, 1.0, false, true},
               {{}, {}, false, true}};
  for (const auto& c : cases) {
    script::C_FlagStore flags;
    if (c.text) {
      flags.SetString(FlagKind::System, "S_IsShake", *c.text);
      flags.SetString(FlagKind::System, "S_IsWindowScreen", *c.text);
    }
    if (c.number) {
      flags.SetNumber(FlagKind::System, "S_IsShake", *c.number);
      flags.SetNumber(FlagKind::System, "S_IsWindowScreen", *c.number);
    }
    FakeTarget target;
    C_UserSettings settings(flags, target);
    EXPECT_EQ(settings.GetBoolean(Setting::Shake), c.shake) << c.text.value_or("<none>");
    EXPECT_EQ(settings.GetBoolean(Setting::WindowScreen), c.windowed) << c.text.value_or("<none>");
  }
}

TEST(UserSettings, FullScreenNotPermittedKeepsTheGameWindowed) {
  script::C_FlagStore flags;
  FakeTarget target;
  // These options turn the skip-stop default on and forbid full screen: the flag stays "t", and a
  // request for full screen is dropped with no call and no flag write.
  C_UserSettings settings(flags, target, {.skipStopSpecialText = true, .fullScreenPermitted = false});
  settings.StartScene();
  EXPECT_EQ(flags.GetString(FlagKind::System, "S_IsWindowScreen"), "t");
  EXPECT_EQ(flags.GetString(FlagKind::System, "S_IsSkipStopSpecialText"), "t");  // the script's default
  EXPECT_TRUE(target.skipStopSpecial);
  settings.SetWindowMode(false);
  EXPECT_TRUE(target.modeRequests.empty());
  EXPECT_EQ(flags.GetString(FlagKind::System, "S_IsWindowScreen"), "t");
  EXPECT_TRUE(settings.boolean(Setting::WindowScreen));

  // Permitted: a change is requested once, and setting the same mode again
  // requests nothing.
  script::C_FlagStore flags2;
  FakeTarget target2;
  C_UserSettings permitted(flags2, target2);
  // The first call changes the default "t" to "f" and requests once; the second finds "f" already
  // and requests nothing.
  permitted.SetWindowMode(false);
  permitted.SetWindowMode(false);
  EXPECT_EQ(target2.modeRequests, std::vector<bool>{false});
  EXPECT_EQ(flags2.GetString(FlagKind::System, "S_IsWindowScreen"), "f");
}

TEST(UserSettings, VolumeSettersApplyOnlyChangesUnlessForced) {
  script::C_FlagStore flags;
  FakeTarget target;
  // The target already plays music at 70, the value the setter is given next.
  target.music = 70;
  C_UserSettings settings(flags, target);
  // The same value without force makes no target call, yet the flag is still written.
  settings.SetVolume(Setting::VolumeBgm, 70);
  EXPECT_EQ(target.soundCalls, 0);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_Volume_BGM"), 70);
  // Force applies the unchanged 70 as the first call; the new 30 is a change and makes the second.
  settings.SetVolume(Setting::VolumeBgm, 70, true);
  settings.SetVolume(Setting::VolumeBgm, 30);
  EXPECT_EQ(target.soundCalls, 2);
  EXPECT_EQ(target.music, 30);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_Volume_BGM"), 30);

  settings.SetVoiceVolume(2, 100);  // unchanged: nothing applied or written
  // Unlike the BGM setter, which writes its flag even when unchanged, an unchanged voice volume
  // leaves the store untouched.
  EXPECT_FALSE(flags.FlagExists("S_Volume_Voice_2"));
  settings.SetVoiceVolume(2, 45);
  EXPECT_EQ(target.voices[2], 45);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_Volume_Voice_2"), 45);
  settings.SetVoiceVolume(12, 10);  // no such character
  // Index 12 is past the characters 0-11 seen after a first run, so no flag is written for it.
  EXPECT_FALSE(flags.FlagExists("S_Volume_Voice_12"));
}

// All twelve S_ConfPadBtn flags must exist and form a permutation of the whole numbers 1-12; one
// bad or absent flag means no map is handed on.
TEST(UserSettings, ThePadMapIsTakenOnlyWhenCompleteAndValid) {
  // Buttons 1 and 2, and 11 and 12, are swapped so the expected map is not the identity.
  const std::array<double, 12> good = {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11};
  auto withChange = [&](int index, double value) {
    auto v = good;
    // Each bad case copies the good map and breaks one slot.
    v[static_cast<std::size_t>(index)] = value;
    return v;
  };
  const struct {
    const char* what;
    std::array<double, 12> values;
    int missing;  // index of a flag left out, or -1
    bool taken;
  } cases[] = {{"a permutation of 1-12", good, -1, true},
               {"one flag missing", good, 7, false},
               {"a 0", withChange(0, 0), -1, false},
               {"a 13", withChange(0, 13), -1, false},
               {"a fraction", withChange(0, 1.5), -1, false},
               {"a button twice", withChange(1, 2), -1, false}};
  for (const auto& c : cases) {
    script::C_FlagStore flags;
    // Flag names count from 1 while the array index starts at 0; slot c.missing is skipped.
    for (int i = 0; i < 12; ++i)
      if (i != c.missing)
        flags.SetNumber(FlagKind::System, "S_ConfPadBtn" + std::to_string(i + 1), c.values[static_cast<std::size_t>(i)]);
    FakeTarget target;
    C_UserSettings settings(flags, target);
    settings.StartScene();
    EXPECT_EQ(target.padMap.has_value(), c.taken) << c.what;
    if (c.taken) {
      // Each stored button number is handed on minus one: {2, 1, ...} becomes {1, 0, ...}.
      EXPECT_EQ(*target.padMap, (std::array<int, 12>{1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10})) << c.what;
    }
  }
}

// DumpJson lists the flags, with booleans as JSON true or false, next to the derived values.
TEST(UserSettings, TheDumpShowsTheSettingsInForce) {
  script::C_FlagStore flags;
  flags.SetNumber(FlagKind::System, "S_MessageSpeed", 80);
  FakeTarget target;
  C_UserSettings settings(flags, target);
  settings.StartScene();
  const std::string json = settings.DumpJson();
  EXPECT_NE(json.find("\"S_MessageSpeed\":80"), std::string::npos) << json;
  EXPECT_NE(json.find("\"S_IsWindowScreen\":true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"S_Volume_Voice_11\":100"), std::string::npos) << json;
  // Speed 80 gives 0.1 × 0.2 = 0.02, printed with six decimals.
  EXPECT_NE(json.find("\"typingSecondsPerCharacter\":0.020000"), std::string::npos) << json;
  EXPECT_NE(json.find("\"autoWaitMs\":1750"), std::string::npos) << json;
}

}  // namespace
}  // namespace serenade::save

namespace serenade::save {
namespace {

// The reading aids: a game whose player never touches them gets no flag and
// no call; a change is brought into range, stored, handed on and read back
// by the next run; the player's speed reaches past the game's range.
TEST(UserSettings, ReadingAidsChangeNothingUntilThePlayerSetsThem) {
  script::C_FlagStore flags;
  FakeTarget target;
  C_UserSettings settings(flags, target);
  settings.StartScene();
  // StartScene must create none of the aid flags while none exists.
  for (const char* flag : {kTextScaleFlag, kHighContrastFlag, kCharacterMsFlag, kSelfVoicingFlag})
    EXPECT_FALSE(flags.FlagExists(flag)) << flag;
  EXPECT_TRUE(target.aids.empty());
  // With no player speed, the game's default 50 still sets 0.05 s.
  EXPECT_DOUBLE_EQ(target.typing, 0.05);

  ReadingAids wanted;
  wanted.textScale = 1.5;
  wanted.highContrast = true;
  wanted.secondsPerCharacter = 0.25;  // slower than the game's slowest, 0.1
  // A change hands the whole struct on once and, since it carries a speed, sets typing to that
  // speed.
  settings.SetReadingAids(wanted);
  ASSERT_EQ(target.aids.size(), 1u);
  EXPECT_EQ(target.aids[0], wanted);
  EXPECT_DOUBLE_EQ(target.typing, 0.25);
  EXPECT_EQ(target.transparency.back(), 0.8) << "the game's rate handed on again beside the contrast";
  // Speed 100 would normally mean 0 s per character; the player's 0.25 must win over it.
  settings.SetMessageNumber(Setting::MessageSpeed, 100);
  settings.ApplyTypingSpeed(false);
  EXPECT_DOUBLE_EQ(target.typing, 0.25) << "the player's speed stands over the game's";
  settings.SetReadingAids(wanted);
  EXPECT_EQ(target.aids.size(), 1u) << "no change, no call";

  // The next run reads them back.
  FakeTarget next;
  // A second settings object on the same store reads the aid flags written above and hands them on
  // at its StartScene.
  C_UserSettings again(flags, next);
  again.StartScene();
  ASSERT_EQ(next.aids.size(), 1u);
  EXPECT_EQ(next.aids[0], wanted);
  EXPECT_DOUBLE_EQ(next.typing, 0.25);

  // Back to the game's own: its speed setting again.
  settings.SetReadingAids(ReadingAids{});
  EXPECT_DOUBLE_EQ(target.typing, 0.0);
}

// The scale flag is a percentage held to 50-200, with NaN giving 100 %; the character flag is in
// milliseconds, capped at 1000 (5000 gives 1.0 s, 40 gives 0.04 s), while a negative value or NaN
// gives -1.
TEST(UserSettings, ReadingAidsFromTheFlagsAreKeptInRange) {
  const struct {
    double scaleFlag, msFlag;
    double scale, seconds;
  } cases[] = {
      {100, -1, 1.0, -1},     {500, 5000, 2.0, 1.0},     {10, 0, 0.5, 0.0},
      {NAN, NAN, 1.0, -1},    {150, 40, 1.5, 0.04},       {-INFINITY, -20, 0.5, -1},
  };
  for (const auto& c : cases) {
    script::C_FlagStore flags;
    flags.SetNumber(FlagKind::System, kTextScaleFlag, c.scaleFlag);
    flags.SetNumber(FlagKind::System, kCharacterMsFlag, c.msFlag);
    const ReadingAids aids = ReadReadingAids(flags);
    EXPECT_DOUBLE_EQ(aids.textScale, c.scale) << c.scaleFlag;
    EXPECT_DOUBLE_EQ(aids.secondsPerCharacter, c.seconds) << c.msFlag;
  }
}

}  // namespace
}  // namespace serenade::save
