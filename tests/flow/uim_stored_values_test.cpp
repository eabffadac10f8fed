// Stored values that index something or pick a mode, read at the start of the game level: a
// bad one neither crashes the start nor leaves the game stuck, and what the player earned stays.
#include "game/game_store.h"
#include "screens/profile_notice.h"
#include "screens/screens_fixture.h"

namespace carrom::testing {
namespace {

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kNow = 1'800'000'000'000;

// A returning player's profile: 50000 coins, the second striker owned and equipped.
void Returning(Store& st) {
  st.SetInt("First", 1);
  st.SetString("UserName", "Asha");
  st.SetInt("IconIndex", 2);
  st.SetInt("Coins", 50000);
  st.SetInt("Striker", 1);
  st.SetInt("UnlockedStrikers", 3);
  st.SetInt("Puck", 0);
  st.SetInt("Difficulty", 1);
  st.SetInt("DifficultyStreak", 6);
}

void PlayAgainContext(Store& st, int city, int mode) {
  st.SetInt("Again", 1);
  st.SetInt("City", city);
  st.SetInt("GameMode", mode);
  st.SetString("NameOther", "Player777");
  st.SetInt("IconInd", 3);
}

std::string Notice() {
  ProfileNotice* n = ProfileNotice::Instance;
  return n && n->Panel && n->Panel->activeSelf() && n->Message ? n->Message->text : std::string();
}

struct Case {
  const char* name;
  std::function<void(Store&)> plant;                  // over the returning player's profile
  std::function<void(ScreensFixture&)> expect;        // after the first seconds of the level
};

void KeptProfile(ScreensFixture& f) {
  EXPECT_EQ(f.store().GetInt("Coins"), 50000);
  EXPECT_EQ(f.ui().Coins, 50000);
  EXPECT_EQ(f.store().GetString("UserName"), "Asha");
  EXPECT_EQ(f.TextOf("Persistent/Header/CoinTxt"), "50000");
  EXPECT_TRUE(GameLevels::StrikerCatalogue()[1].Equipped);
}

void ContextDropped(ScreensFixture& f) {
  EXPECT_TRUE(f.Active("Home"));
  EXPECT_FALSE(f.Active("PlayArea"));
  EXPECT_EQ(f.store().GetInt("Again"), 0);
  EXPECT_EQ(f.store().GetInt("Coins"), 50000);  // no fee
  EXPECT_NE(Notice().find("dropped"), std::string::npos) << Notice();
  EXPECT_NE(Notice().find("No fee"), std::string::npos) << Notice();
}

TEST(UIMStoredValues, BadValuesNeitherCrashNorStick) {
  std::vector<Case> cases;
  for (int city : {-1, 5, 99})
    cases.push_back({"play-again city", [city](Store& st) { PlayAgainContext(st, city, 0); }, ContextDropped});
  for (int mode : {7, -1})
    cases.push_back({"play-again rules", [mode](Store& st) { PlayAgainContext(st, 1, mode); }, ContextDropped});
  cases.push_back({"difficulty and streak", [](Store& st) {
                     st.SetInt("Difficulty", 9);
                     st.SetInt("DifficultyStreak", 100000);
                   },
                   [](ScreensFixture& f) {
                     EXPECT_GE(f.store().GetInt("Difficulty"), 0);
                     EXPECT_LE(f.store().GetInt("Difficulty"), 2);
                     EXPECT_GE(f.store().GetInt("DifficultyStreak"), 5);
                     EXPECT_LE(f.store().GetInt("DifficultyStreak"), 9);
                     EXPECT_EQ(f.store().GetInt("Coins"), 50000);
                   }});
  cases.push_back({"equipped striker that names nothing owned", [](Store& st) { st.SetInt("Striker", 99); },
                   [](ScreensFixture&) {
                     EXPECT_TRUE(GameLevels::StrikerCatalogue()[0].Equipped);
                     EXPECT_FALSE(GameLevels::StrikerCatalogue()[1].Equipped);
                   }});
  cases.push_back({"unlock bits past the catalogue", [](Store& st) {
                     st.SetInt("UnlockedStrikers", static_cast<int32_t>(0xffff0003u));
                   },
                   KeptProfile});
  // A next reward ten hours ahead (a clock set back after a reward): within an hour of now, and
  // counting down from there.
  cases.push_back({"next reward far ahead", [](Store& st) { st.SetString("DailyRewardNext", std::to_string(kNow + 10 * kHour)); },
                   [](ScreensFixture& f) {
                     EXPECT_EQ(f.ui().UIPROPERTIES.dailyRewardTxt->text, "REWARD IN 01:00:00");
                     f.clock += kHour / 2;
                     f.app().Step();
                     EXPECT_EQ(f.ui().UIPROPERTIES.dailyRewardTxt->text, "REWARD IN 00:30:00");
                     f.clock += kHour / 2 + 1000;
                     f.app().Step();
                     EXPECT_EQ(f.ui().UIPROPERTIES.dailyRewardTxt->text, "GRAB YOUR REWARD!");
                   }});
  // What a repair or a damaged key leaves: the profile minus its "First" row, or with it unreadable.
  cases.push_back({"no First row", [](Store& st) { st.DeleteKey("First"); },
                   [](ScreensFixture& f) {
                     KeptProfile(f);
                     EXPECT_EQ(f.store().GetInt("First"), 1);
                     EXPECT_NE(Notice().find("First"), std::string::npos) << Notice();
                   }});
  cases.push_back({"First not a number", [](Store& st) { st.SetString("First", "x"); },
                   [](ScreensFixture& f) {
                     KeptProfile(f);
                     EXPECT_EQ(f.store().GetInt("First"), 1);
                   }});
  cases.push_back({"coins row lost", [](Store& st) { st.DeleteKey("Coins"); },
                   [](ScreensFixture& f) {
                     EXPECT_EQ(f.store().GetString("UserName"), "Asha");
                     EXPECT_EQ(f.store().GetInt("Coins"), 7000);
                     EXPECT_NE(Notice().find("Coins"), std::string::npos) << Notice();
                   }});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensFixture f(1, {}, [&c](World& w) {
      ProfileNotice::Pending.get().clear();
      Store& st = GameStore(w);
      Returning(st);
      c.plant(st);
    });
    f.clock = kNow;
    f.app().RunFor(8);
    c.expect(f);
  }
}

}  // namespace
}  // namespace carrom::testing
