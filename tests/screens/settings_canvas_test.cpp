// The settings panel on the home screen: sound, music and vibration, each acting at once and
// kept for the next start.
#include "screens/settings_canvas.h"

#include "platform/audio.h"
#include "screens/play_canvas.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {

AudioSource* Music(ScreensFixture& f) {
  Entity* e = f.g().world().FindIncludingInactive("BackgroundMusic");
  return e ? e->GetComponent<AudioSource>() : nullptr;
}

TEST(Settings, SoundAndMusicSwitchAtOnceAndStaySoAfterTheNextStart) {
  ScreensFixture f;
  f.app().Step();
  AudioSource* music = Music(f);
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->isPlaying()) << "music is on for a new player";
  EXPECT_EQ(music->clip.name, "music_loop");
  EXPECT_TRUE(music->loop);
  EXPECT_LE(music->volume, 0.3f) << "quiet under the game's own sounds";

  ASSERT_TRUE(f.Click("Home/SettingsBtn"));
  f.app().Step();
  ASSERT_TRUE(f.Active("Settings"));
  EXPECT_EQ(f.TextOf("Settings/Sound/Toggle/Caption"), "ON");
  EXPECT_EQ(f.TextOf("Settings/Music/Toggle/Caption"), "ON");
  ASSERT_TRUE(f.Click("Settings/Music/Toggle"));
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(f.TextOf("Settings/Music/Toggle/Caption"), "OFF");
  ASSERT_TRUE(f.Click("Settings/Sound/Toggle"));
  EXPECT_EQ(f.g().world().audio().masterVolume(), 0);
  EXPECT_EQ(f.TextOf("Settings/Sound/Toggle/Caption"), "OFF");

  // A match and its reload: the same choices, and one music source that keeps its state.
  f.g().world().LoadLevel(GameLevels::kGameLevel);
  f.app().Step(3);
  EXPECT_EQ(Music(f), music);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(f.g().world().audio().masterVolume(), 0);
  ASSERT_TRUE(f.Click("Home/SettingsBtn"));
  f.app().Step();
  EXPECT_EQ(f.TextOf("Settings/Sound/Toggle/Caption"), "OFF");
  EXPECT_EQ(f.TextOf("Settings/Music/Toggle/Caption"), "OFF");
  ASSERT_TRUE(f.Click("Settings/Music/Toggle"));
  EXPECT_TRUE(music->isPlaying());
  f.g().world().LoadLevel(GameLevels::kGameLevel);
  f.app().Step(3);
  EXPECT_EQ(Music(f), music);
  EXPECT_TRUE(music->isPlaying()) << "not restarted by the reload, not stopped either";

  // The back key closes the panel onto the home screen.
  ASSERT_TRUE(f.Click("Home/SettingsBtn"));
  f.app().Step();
  f.app().Back();
  f.app().Step();
  EXPECT_FALSE(f.Active("Settings"));
  EXPECT_TRUE(f.Active("Home"));
  EXPECT_FALSE(f.Active("ExitPrompt"));
}

// Vibration shows only where the device has it, and a foul buzzes only while it is on.
TEST(Settings, VibrationIsOfferedWhereTheDeviceHasItAndFollowsItsSwitch) {
  for (bool device : {false, true}) {
    SCOPED_TRACE(device ? "a device that vibrates" : "no vibration");
    std::vector<int> buzzes;
    ScreensFixture f;
    if (device) UIM::HooksOf(f.g().world()).Vibrate = [&](int ms) { buzzes.push_back(ms); };
    f.app().Step();
    ASSERT_TRUE(f.Click("Home/SettingsBtn"));
    f.app().Step();
    EXPECT_EQ(f.Active("Settings/Vibration"), device);
    EXPECT_EQ(f.Active("Settings/NoVibrationTxt"), !device);
    PlayCanvas* play = f.ui().AllCanvas.PlayArea;
    play->ShowFoulReason("Striker pocketed");
    EXPECT_EQ(buzzes.size(), device ? 1u : 0u);
    if (!device) continue;
    EXPECT_EQ(f.TextOf("Settings/Vibration/Toggle/Caption"), "ON");
    ASSERT_TRUE(f.Click("Settings/Vibration/Toggle"));
    EXPECT_EQ(f.TextOf("Settings/Vibration/Toggle/Caption"), "OFF");
    EXPECT_EQ(f.store().GetInt("VibrationOff"), 1);
    play->Foul->SetActive(false);
    play->ShowFoulReason("Striker pocketed");
    EXPECT_EQ(buzzes.size(), 1u) << "switched off";
  }
}

}  // namespace
}  // namespace carrom::testing
