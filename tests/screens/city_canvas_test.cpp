/*
 * Checks the city choice and the home screen by clicking, swiping and stepping frames through
 * ScreensFixture, then reading back the UI, log, game state and coins. The snapping rule is tested
 * on a carousel assembled by hand, so that the item count and the release point can vary. The
 * carousel of the real city screen is then moved by its arrow and by a pointer drag. Positions and
 * scales are read after the app has run for a while, since the carousel settles over several
 * frames.
 */
#include "screens/city_canvas.h"

#include "screens/home_canvas.h"
#include "screens/persistent_canvas.h"
#include "screens/swipe_menu.h"
#include "screens_fixture.h"

namespace carrom::testing {
namespace {

TEST(CitySelection, FeesAndPrizesFromTheStakes) {
  ScreensFixture f;
  CityCanvas& city = *f.ui().AllCanvas.City;
  // Overwriting both amounts with 1 first means the expected numbers can only come from the
  // recalculation that opening the city screen brings about.
  for (auto* tab : city.AllCity) tab->Fees = tab->Price = 1;
  ASSERT_TRUE(f.Click("Home/PlayComputerBtn"));
  const int32_t fees[5] = {100, 500, 1000, 2500, 5000};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(city.AllCity[i]->Fees, fees[i]);
    EXPECT_EQ(city.AllCity[i]->Price, 2 * fees[i]);
    EXPECT_EQ(city.AllCity[i]->FeeTxt->text, std::to_string(fees[i]));
    EXPECT_EQ(city.AllCity[i]->PriceTxt->text, std::to_string(2 * fees[i]));
  }
}

TEST(CitySelection, TheBalanceMustCoverTheFee) {
  // 500 covers the fee exactly and must be accepted; 499 is one coin short, so the city screen
  // stays up with the buy-coins panel and the state remains Splash.
  for (int32_t coins : {500, 499}) {
    ScreensFixture f;
    f.SetCoins(coins);
    f.StartCity(1);  // Dubai, fee 500
    const bool enough = coins >= 500;
    EXPECT_EQ(f.ui().RandomMulti, enough);
    EXPECT_EQ(f.ui().AllCanvas.Loading->entity().activeSelf(), enough);
    EXPECT_EQ(f.ui().AllCanvas.City->entity().activeSelf(), !enough);
    EXPECT_EQ(f.ui().AllCanvas.BuyCoinsCanva->activeSelf(), !enough);
    EXPECT_EQ(f.g().sm().State, enough ? GameState::Play : GameState::Splash);
    EXPECT_EQ(f.app().log().Contains("Insufficient Balance"), !enough);
    EXPECT_EQ(f.ui().Coins, coins);  // no coins move here
  }
}

// A free-standing carousel in the given world: the items are children of the entity that carries
// the menu, and the scrollbar is assigned before any frame runs.
struct Carousel {
  World& w;
  Entity* root;
  swipeMenu* menu;
  Scrollbar* bar;
  Carousel(World& world, int items) : w(world) {
    root = w.CreateEntity("Test");
    root->AddComponent<Widget>();
    root->AddComponent<Canvas>();
    Entity* barE = w.CreateEntity("Bar", root);
    barE->AddComponent<Widget>();
    bar = barE->AddComponent<Scrollbar>();
    Entity* content = w.CreateEntity("Items", root);
    content->AddComponent<Widget>();
    for (int i = 0; i < items; ++i) w.CreateEntity("Item" + std::to_string(i), content)->AddComponent<Widget>();
    menu = content->AddComponent<swipeMenu>();
    menu->scrollbar = bar;
  }
};

TEST(CitySelection, CarouselSnapping) {
  // Stops lie at i / (items - 1), so five items give 0, 0.25, 0.5, 0.75 and 1. A release goes to
  // the nearest stop: 0.3 to 0.25, 0.9 to 1. With three items, 0.74 is just below the midpoint
  // 0.75 and returns to 0.5. 0.125 is exactly halfway between two stops, so nothing is selected
  // and the bar stays put.
  struct Case { int items; float released; int selected; float settles; } cases[] = {
      {5, 0.3f, 1, 0.25f}, {5, 0.9f, 4, 1.0f}, {5, 0.0f, 0, 0.0f}, {5, 0.125f, -1, 0.125f}, {3, 0.74f, 1, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + " " + std::to_string(c.released));
    ScreensFixture f;
    Carousel k(f.g().world(), c.items);
    k.bar->SetValue(c.released);
    // Bar and menu get the same position, as if a drag had ended there; the two seconds that
    // follow let the bar ease onto its stop.
    k.menu->scroll_pos = c.released;
    f.app().RunFor(2);
    ASSERT_EQ(k.menu->pos.size(), static_cast<size_t>(c.items));
    EXPECT_FLOAT_EQ(k.menu->pos[1], 1.0f / (c.items - 1));
    EXPECT_NEAR(k.bar->value(), c.settles, 1e-3);
    EXPECT_EQ(k.menu->selected(), c.selected);
    for (int i = 0; i < c.items; ++i) {
      const float want = c.selected < 0 ? 1.0f : (i == c.selected ? 1.2f : 0.8f);
      EXPECT_NEAR(k.menu->entity().child(i)->transform().localScale().x, want, 1e-3) << i;
    }
  }
  // With one item the spacing 1 / (items - 1) would divide by zero, and with none there is nothing
  // to snap to: pos stays empty and the bar keeps its value.
  for (int items : {0, 1}) {
    ScreensFixture f;
    Carousel k(f.g().world(), items);
    k.bar->SetValue(0.3f);
    f.app().RunFor(0.5);
    EXPECT_TRUE(k.menu->pos.empty());
    EXPECT_FLOAT_EQ(k.bar->value(), 0.3f);
  }
}

TEST(CitySelection, TheArrowsAndTheCarouselPickTheCity) {
  ScreensFixture f;
  ASSERT_TRUE(f.Click("Home/PlayComputerBtn"));
  f.app().Step();
  ASSERT_TRUE(f.Click("City/NextBtn"));
  f.app().RunFor(2);
  swipeMenu* menu = f.g().world().FindIncludingInactive("City/Carousel")->GetComponent<swipeMenu>();
  EXPECT_EQ(menu->selected(), 1);
  // The bound sits a little under the full scale of 1.2, so the last bit of easing does not
  // matter.
  EXPECT_GT(menu->entity().child(1)->transform().localScale().x, 1.15f);
  EXPECT_TRUE(f.app().log().Contains("Current Selected Level1"));
}

TEST(CitySelection, ASwipeLeftBringsTheNextCity) {
  ScreensFixture f;
  ASSERT_TRUE(f.Click("Home/PlayComputerBtn"));
  Input& in = f.g().world().input();
  in.PointerDown({800, 700});
  f.app().Step();
  // Thirteen moves of 50, each followed by a frame, let the menu follow a continuous drag instead
  // of one jump.
  for (float x = 750; x >= 150; x -= 50) {
    in.PointerMove({x, 700});
    f.app().Step();
  }
  in.PointerUp({150, 700});
  f.app().RunFor(2);
  swipeMenu* menu = f.g().world().FindIncludingInactive("City/Carousel")->GetComponent<swipeMenu>();
  EXPECT_EQ(menu->selected(), 1);
  EXPECT_NEAR(menu->scrollbar->value(), 0.25f, 1e-3);
}

TEST(HomeScreen, BackKeyOpensTheExitPromptOnlyOnHome) {
  ScreensFixture f;
  HomeCanvas& home = *f.ui().AllCanvas.Home;
  f.app().Back();
  f.app().Step();
  EXPECT_TRUE(home.ExitGame->activeSelf());
  // Closed by hand so that the final check can only fail if the second back key opens it again.
  home.ExitGame->SetActive(false);
  ASSERT_TRUE(f.Click("Home/PlayComputerBtn"));  // the city screen replaces home
  f.app().Back();
  f.app().Step();
  EXPECT_FALSE(home.ExitGame->activeSelf());
}

// Offline the home screen says so, and everything for a match against the computer stays.
TEST(HomeScreen, OfflineTheNoticeShowsAndComputerMatchesStay) {
  ScreensFixture f;
  // Offline when the level opens on the home screen.
  f.internet->connected = false;
  f.g().world().LoadLevel(GameLevels::kGameLevel);
  f.app().Step(3);
  // Looked up after the load, so that the checks read the canvases of the newly opened level.
  HomeCanvas& home = *f.ui().AllCanvas.Home;
  Entity* notice = f.ui().AllCanvas.Persistent->NoInternet;
  EXPECT_TRUE(notice->activeSelf());
  EXPECT_TRUE(home.Carrom->activeSelf());
  EXPECT_TRUE(home.Freestyle->activeSelf());
  f.internet->connected = true;
  // Hiding and showing the home screen reopens it with the connection restored.
  home.entity().SetActive(false);
  home.entity().SetActive(true);
  f.app().Step(2);
  EXPECT_FALSE(notice->activeSelf());
}

}  // namespace
}  // namespace carrom::testing
