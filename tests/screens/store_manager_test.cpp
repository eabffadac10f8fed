/*
 * Drives the shop the way a player does, by clicks on named buttons, and also by direct calls on
 * the shop object, then compares the header and row texts, the in-memory balance, the stored
 * balance and the catalogue flags. The catalogues are reached through static calls rather than
 * through the fixture, so a test builds a new fixture for each case to start from the configured
 * state. Clicks on a buy button go through the confirmation panel, while direct buy calls spend at
 * once. Later tests cover coins credited while the header is still counting up, and a balance that
 * has no room left.
 */
#include "screens/store_manager.h"

#include "screens/persistent_canvas.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {

StoreManager& Shop(ScreensFixture& f) { return *f.ui().AllCanvas.Store; }

// A failed ASSERT here returns only from this helper, so the calling test carries on with the shop
// closed and its own clicks fail next.
void Open(ScreensFixture& f) {
  ASSERT_TRUE(f.Click("Home/StoreBtn"));
  f.app().Step();
}

TEST(Store, BuyAtExactlyTheBalanceAndOneCoinShort) {
  // Where the purchase succeeds, coins equals the item's price. That is why the message check can
  // use it as the price and why the remaining balance is 0. The other two cases hold one coin
  // less, 999 and 2999.
  struct Case { bool striker; int row; int32_t coins; bool bought; } cases[] = {
      {true, 1, 1000, true}, {true, 1, 999, false}, {false, 2, 3000, true}, {false, 2, 2999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.striker) + " " + std::to_string(c.coins));
    ScreensFixture f;
    f.SetCoins(c.coins);
    Open(f);
    const std::string row = c.striker ? "Store/Strikers/Striker" + std::to_string(c.row) : "Store/Pucks/Puck" + std::to_string(c.row);
    // Striker rows can be clicked as soon as the shop opens; puck rows need their tab chosen
    // first.
    if (!c.striker) {
      ASSERT_TRUE(f.Click("Store/PUCKSTab"));
    }
    ASSERT_TRUE(f.Click(row));
    ASSERT_TRUE(f.Click(row + "/BuyBtn"));
    // With the coins it asks first, once, with the price; without them the prompt says so.
    EXPECT_EQ(f.Active("ConfirmBuy"), c.bought);
    if (c.bought) {
      EXPECT_NE(f.TextOf("ConfirmBuy/Message").find("for " + std::to_string(c.coins) + " coins?"), std::string::npos)
          << f.TextOf("ConfirmBuy/Message");
      EXPECT_EQ(f.ui().Coins, c.coins) << "nothing spent before YES";
      ASSERT_TRUE(f.Click("ConfirmBuy/YesBtn"));
      EXPECT_FALSE(f.Active("ConfirmBuy"));
    }
    const bool unlocked = c.striker ? GameLevels::StrikerCatalogue()[c.row].Unlocked : GameLevels::PuckCatalogue()[c.row].Unlocked;
    EXPECT_EQ(unlocked, c.bought);
    EXPECT_EQ(f.ui().AllCanvas.BuyCoinsCanva->activeSelf(), !c.bought);
    const int32_t left = c.bought ? 0 : c.coins;
    EXPECT_EQ(f.ui().Coins, left);
    EXPECT_EQ(f.store().GetInt("Coins"), left);  // stored at once, not at the next coin change
    if (c.bought) {
      EXPECT_EQ(f.TextOf("Persistent/Header/CoinTxt"), "0");
    }
    EXPECT_EQ(f.Active(row + "/EquipBtn"), c.bought);
    EXPECT_EQ(f.Active(row + "/BuyBtn"), !c.bought);
    // A reload gives nothing back and keeps the unlock.
    f.g().world().LoadLevel(GameLevels::kGameLevel);
    f.app().Step(2);
    EXPECT_EQ(f.ui().Coins, left);
  }
}

TEST(Store, NoOnTheConfirmationBuysNothing) {
  ScreensFixture f;
  // More than the 2500 asked, so the confirmation opens and the unchanged balance is due to NO,
  // not to a lack of coins.
  f.SetCoins(5000);
  Open(f);
  ASSERT_TRUE(f.Click("Store/Strikers/Striker2"));
  ASSERT_TRUE(f.Click("Store/Strikers/Striker2/BuyBtn"));
  EXPECT_EQ(Shop(f).ConfirmTxt->text, "Buy the Carbon striker\nfor 2500 coins?");
  ASSERT_TRUE(f.Click("ConfirmBuy/NoBtn"));
  EXPECT_FALSE(f.Active("ConfirmBuy"));
  EXPECT_FALSE(GameLevels::StrikerCatalogue()[2].Unlocked);
  EXPECT_EQ(f.ui().Coins, 5000);
  EXPECT_TRUE(f.Active("Store")) << "still shopping";
}

TEST(Store, OneEquippedItemPerList) {
  ScreensFixture f;
  // Enough for all three purchases below, so a refused equip can only come from the lock.
  f.SetCoins(100000);
  Open(f);
  StoreManager& s = Shop(f);
  s.EquipPucks(2);  // locked: nothing happens
  EXPECT_FALSE(GameLevels::PuckCatalogue()[2].Equipped);
  s.BuyPucks(2);
  s.BuyPucks(3);
  s.BuyStrikers(1);
  s.EquipPucks(2);
  s.EquipStriker(1);
  EXPECT_TRUE(GameLevels::PuckCatalogue()[2].Equipped);
  EXPECT_TRUE(GameLevels::StrikerCatalogue()[1].Equipped);
  // Equipping a second puck must clear the first one's flag and leave the striker list alone.
  s.EquipPucks(3);
  EXPECT_FALSE(GameLevels::PuckCatalogue()[2].Equipped);
  EXPECT_TRUE(GameLevels::PuckCatalogue()[3].Equipped);
  EXPECT_TRUE(GameLevels::StrikerCatalogue()[1].Equipped);
  // Counts the whole list, which also catches a puck equipped from the start that kept its flag.
  int equipped = 0;
  for (auto& p : GameLevels::PuckCatalogue()) equipped += p.Equipped;
  EXPECT_EQ(equipped, 1);
  EXPECT_EQ(s.Pucks[3].Row->EquipTxt->text, "Equipped");
  EXPECT_EQ(s.Pucks[2].Row->EquipTxt->text, "Equip");
  EXPECT_EQ(s.Pucks[3].Row->PuckBG->sprite, s.Selected);
  EXPECT_EQ(s.Pucks[2].Row->PuckBG->sprite, s.NotSelected);
  // The match code must report the same rows the shop marked: index 1 for strikers, 3 for pucks.
  EXPECT_EQ(f.g().sm().ReturnEquippedStrikers(), 1);
  EXPECT_EQ(f.g().sm().ReturnEquippedPucks(), 3);
}

TEST(Store, RatingsAreFills) {
  ScreensFixture f;
  Open(f);
  for (StrikerProperties_UI* row : Shop(f).A_StrikerProperty) {
    const StrikerProperties& r = *row->StrikerScriptableObj;
    EXPECT_FLOAT_EQ(row->Power->fillAmount, r.A_Power / 100);
    EXPECT_FLOAT_EQ(row->Aim->fillAmount, r.A_Aim / 100);
    EXPECT_FLOAT_EQ(row->Time->fillAmount, r.A_Time / 100);
    EXPECT_EQ(row->Power->fillMethod, FillMethod::Horizontal);
  }
  EXPECT_FLOAT_EQ(Shop(f).A_StrikerProperty[4]->Power->fillAmount, 0.75f);  // a rating of 75
  // Beside each bar, what it gives in play: nothing on the plain striker, the most on the star.
  const StrikerProperties_UI& plain = *Shop(f).A_StrikerProperty.front();
  const StrikerProperties_UI& star = *Shop(f).A_StrikerProperty.back();
  // One dash per label, joined so that a single comparison covers all three.
  EXPECT_EQ(plain.PowerTxt->text + plain.AimTxt->text + plain.TimeTxt->text, "---");
  EXPECT_EQ(star.PowerTxt->text, "+5%");
  EXPECT_EQ(star.AimTxt->text, "+32%");
  EXPECT_EQ(star.TimeTxt->text, "+4 s");
}

TEST(Store, PurchasesAndEquipsOutliveTheApp) {
  std::filesystem::path dir;
  {
    ScreensFixture f;
    // Taken while the first app is alive, since the path is needed after it has gone.
    dir = f.app().dataDir();
    f.SetCoins(10000);
    Shop(f).BuyStrikers(3);  // 4000
    Shop(f).EquipStriker(3);
    Shop(f).BuyPucks(1);     // 1500
    Shop(f).EquipPucks(1);
    // The next launch copies the folder: the first app removes its own.
    std::filesystem::copy(dir, dir.string() + "-next", std::filesystem::copy_options::recursive);
  }
  const std::filesystem::path next = dir.string() + "-next";
  {
    HeadlessOptions o;
    o.dataDir = next;
    ScreensFixture f(1, o);  // a fresh run: records back to their configured state first
    // 10000 - 4000 - 1500 = 4500.
    EXPECT_EQ(f.ui().Coins, 4500);
    EXPECT_TRUE(GameLevels::StrikerCatalogue()[3].Unlocked);
    EXPECT_TRUE(GameLevels::StrikerCatalogue()[3].Equipped);
    EXPECT_FALSE(GameLevels::StrikerCatalogue()[0].Equipped);
    EXPECT_TRUE(GameLevels::PuckCatalogue()[1].Equipped);
    // Never bought, so it must stay locked: loading restores what was stored and doesn't unlock
    // the rest.
    EXPECT_FALSE(GameLevels::StrikerCatalogue()[2].Unlocked);
    Open(f);
    EXPECT_EQ(Shop(f).A_StrikerProperty[3]->EquipTxt->text, "Equipped");
    // The equipped items must reach the board too, not just the shop's labels.
    f.g().StartAgainstComputer(GameMode::Carrom, 0);
    EXPECT_EQ(f.g().sm().Player->entity().GetComponent<SpriteRenderer>()->sprite, "striker_ocean");
    EXPECT_EQ(f.g().pucks().BlackTeam[0]->MyRender->sprite, "puck_ebony_black");
  }
  // The test made this copy, so it clears it; remove_all accepts a path that no longer exists.
  std::filesystem::remove_all(next);
}

TEST(Store, RewardedCoinsAddToTheBalanceOfTheMomentTheyAreStored) {
  ScreensFixture f;
  Shop(f).AddRandomCoins();
  const int32_t credited = f.store().GetInt("Coins");
  // 7000 is a new player's balance; the reward is random, from 1000 to 2999.
  EXPECT_GE(credited, 7000 + 1000);
  EXPECT_LE(credited, 7000 + 2999);
  EXPECT_EQ(f.ui().Coins, credited);
  EXPECT_TRUE(f.ui().UIPROPERTIES.Audios.CoinPut->isPlaying());
  // Another credit during the 3 s count is kept.
  f.app().RunFor(1);
  f.ui().GrabDailyReward();
  // 3.2 s after the first credit, so its count is over. Had the count written its own end value to
  // the store, the 50 coins would be lost here.
  f.app().RunFor(2.2);
  EXPECT_EQ(f.store().GetInt("Coins"), credited + 50);
  EXPECT_EQ(f.ui().Coins, credited + 50);
  EXPECT_FALSE(f.ui().UIPROPERTIES.Audios.CoinPut->isPlaying());
}


// The header's count only shows the stored balance: a purchase during it settles it there, and
// what the header shows as affordable is.
TEST(Store, APurchaseDuringACountLeavesTheHeaderOnTheStoredBalance) {
  struct Case {
    const char* name;
    std::function<void(ScreensFixture&)> credit;
  };
  const Case cases[] = {
      {"daily reward", [](ScreensFixture& f) { ASSERT_TRUE(f.Click("Home/DailyRewardBtn")); }},
      {"video reward", [](ScreensFixture& f) { Shop(f).AddRandomCoins(); }},
      {"prize", [](ScreensFixture& f) {
         // The prize case needs a real match: pick a city, wait until the board is up, win, then
         // give the win screen time to appear.
         f.StartCity(0);
         f.app().RunFor(6);
         ASSERT_TRUE(f.Active("PlayArea"));
         f.g().Decide(true);
         f.app().RunFor(0.3);
         ASSERT_TRUE(f.Active("Success"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensFixture f;
    const int32_t price = GameLevels::StrikerCatalogue()[1].CoinValue;
    c.credit(f);
    // Long enough for the count to be under way, short enough that the purchase lands in the
    // middle of it.
    f.app().RunFor(0.3);
    // Read back instead of computed, because the three credits differ and the video one is random.
    const int32_t before = f.store().GetInt("Coins");
    Shop(f).BuyStrikers(1);
    ASSERT_EQ(f.store().GetInt("Coins"), before - price);
    // The waits add up, so the checks fall at about 0, 0.5 and 4.5 s after the purchase, the last
    // one well past the 3 s count.
    for (double t : {0.0, 0.5, 4.0}) {
      f.app().RunFor(t);
      EXPECT_EQ(f.TextOf("Persistent/Header/CoinTxt"), std::to_string(f.store().GetInt("Coins"))) << t << " s after";
      EXPECT_EQ(f.ui().Coins, f.store().GetInt("Coins"));
    }
    EXPECT_FALSE(f.ui().UIPROPERTIES.Audios.CoinPut->isPlaying());
  }
}


TEST(Store, AVideoRewardOnAFullBalanceAddsNothingAndSaysSo) {
  ScreensFixture f;
  // The largest int32_t: adding even one coin would overflow, so the reward must leave the balance
  // as it is, play no coin sound and show a notice.
  f.SetCoins(INT32_MAX);
  Shop(f).AddRandomCoins();
  EXPECT_EQ(f.store().GetInt("Coins"), INT32_MAX);
  EXPECT_FALSE(f.ui().UIPROPERTIES.Audios.CoinPut->isPlaying());
  ASSERT_TRUE(f.Active("ProfileNotice"));
  EXPECT_NE(f.TextOf("ProfileNotice/Message").find("most the game can hold"), std::string::npos);
}

}  // namespace
}  // namespace carrom::testing
