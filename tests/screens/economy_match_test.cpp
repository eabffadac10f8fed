// The economy's whole road in process, as scripts/economy-match drives the binary: a fresh
// profile takes the daily reward, buys and equips a striker, and the automatic player plays
// a match in Mumbai; the balance is checked after the fee and after the result.
#include "demo/auto_player.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {

TEST(EconomyMatch, RewardPurchaseFeeAndResult) {
  for (uint64_t seed : {1u, 3u}) {  // a win and a loss with today's computer
    SCOPED_TRACE(seed);
    ScreensFixture f(seed);
    AutoPlayer::Attach(f.g().world());
    EXPECT_EQ(f.store().GetInt("Coins"), 7000);
    ASSERT_TRUE(f.Click("Home/DailyRewardBtn"));
    EXPECT_EQ(f.store().GetInt("Coins"), 7050);
    ASSERT_TRUE(f.Click("Home/StoreBtn"));
    ASSERT_TRUE(f.Click("Store/Strikers/Striker1"));
    ASSERT_TRUE(f.Click("Store/Strikers/Striker1/BuyBtn"));
    ASSERT_TRUE(f.Click("ConfirmBuy/YesBtn"));
    ASSERT_TRUE(f.Click("Store/Strikers/Striker1/EquipBtn"));
    EXPECT_EQ(f.store().GetInt("Coins"), 6050);
    EXPECT_EQ(f.store().GetInt("Striker"), 1);
    ASSERT_TRUE(f.Click("Store/BackBtn"));
    f.StartCity(3);
    f.app().RunFor(6);
    ASSERT_TRUE(f.Active("PlayArea"));
    EXPECT_EQ(f.store().GetInt("Coins"), 3550);
    EXPECT_EQ(f.g().sm().Player->entity().GetComponent<SpriteRenderer>()->sprite, "striker_wood");
    SpawnManager* sm = &f.g().sm();
    ASSERT_TRUE(f.app().RunUntil([sm] { return sm->State != GameState::Play; }, 3 * 3600));
    const bool won = sm->State == GameState::Win;
    f.app().RunFor(2.5);
    const int32_t want = 3550 + (won ? 5000 : 0);
    EXPECT_EQ(f.store().GetInt("Coins"), want);
    const std::string screen = won ? "Success" : "GameOver";
    EXPECT_EQ(f.TextOf(screen + "/CoinParent/CoinTxtWon"), std::to_string(want));
    EXPECT_TRUE(f.Active(screen + "/PlayAgainBtn"));
    EXPECT_TRUE(f.Active(screen + "/CityMumbai"));
  }
}

}  // namespace
}  // namespace carrom::testing
