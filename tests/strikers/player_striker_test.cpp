#include <cmath>

#include "demo/passive_opponent.h"
#include "match/game_fixture.h"

namespace carrom::testing {
namespace {

TEST(PlayerStriker, InitialPositionIsRecordedOnce) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  PlayerStriker* s = g.sm().Player;
  EXPECT_EQ(s->Counts, 1);
  const Vec3 first = s->StrikerInitialPosition;
  s->transform().SetPosition({1.5f, -3.4375f, first.z});
  s->SetInitialProperties();
  EXPECT_EQ(s->StrikerInitialPosition.x, first.x);
  EXPECT_EQ(s->Counts, 1);
}

TEST(PlayerStriker, DeactivationResetsAndActivationAfterAShotToo) {
  GameFixture g;
  g.StartAgainstComputer(GameMode::Carrom);
  PlayerStriker* s = g.sm().Player;
  s->col->SetTrigger(false);
  s->ShotTaken = true;
  s->Rigid->SetDrag(2);
  s->Rigid->SetVelocity({1, 2});
  s->transform().SetPosition({2, 0, 1});
  s->transform().SetLocalScale({0.02f, 0.02f, 1});
  s->entity().SetActive(false);
  EXPECT_FLOAT_EQ(s->transform().position().x, s->StrikerInitialPosition.x);
  EXPECT_FLOAT_EQ(s->transform().position().y, -3.4375f);
  EXPECT_FLOAT_EQ(s->transform().localScale().x, PlayerStriker::kScale);
  EXPECT_EQ(s->transform().localScale().z, 0);
  EXPECT_FALSE(s->ShotTaken);
  EXPECT_TRUE(s->col->isTrigger());
  EXPECT_EQ(s->Rigid->drag(), 0);
  // Switched back on while its drag says it moved: reset again, with the placing sound.
  s->Rigid->SetDrag(1);
  s->entity().SetActive(true);
  EXPECT_EQ(s->Rigid->drag(), 0);
  EXPECT_TRUE(g.Played("striker_place_1") || g.Played("striker_place_2"));
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// A match against the computer with the player's striker settled on its spot.
struct Aiming {
  GameFixture g;
  PlayerStriker* s = nullptr;
  explicit Aiming(bool emptyBoard = false, float spot = 0) {
    g.StartAgainstComputer(GameMode::Carrom);
    s = g.sm().Player;
    if (emptyBoard) g.pucks().entity().SetActive(false);
    g.play().CarromSlider->SetValue(spot);
    g.app().RunFor(1);
  }
  Vec2 at() const { return s->transform().position().xy(); }
  // Press on the striker, pull to `offset` from it for a few frames, let go.
  void Pull(Vec2 offset, int frames = 4) {
    const Vec2 from = at();
    g.app().Press(from);
    for (int i = 0; i < frames; ++i) g.app().Drag(from + offset);
    g.app().Release();
  }
};

TEST(PlayerStrikerPlacement, FollowsTheSliderAlongTheBaselineAndPassesOverMen) {
  Aiming a;
  a.g.play().CarromSlider->SetValue(2.7f);
  a.g.app().RunFor(0.5);
  EXPECT_NEAR(a.at().x, 2.7f, 1e-3f);
  EXPECT_FLOAT_EQ(a.at().y, -3.4375f);
  EXPECT_TRUE(a.s->col->isTrigger());
  a.g.play().CarromSlider->SetValue(-1.2f);
  a.g.app().Step();  // one frame: part of the way, not a jump
  EXPECT_GT(a.at().x, -1.2f + 0.1f);
  a.g.app().RunFor(0.5);
  EXPECT_NEAR(a.at().x, -1.2f, 1e-3f);
}

TEST(PlayerStrikerAim, ATapNeverShoots) {
  // A plain tap, a tap held a while, and a tap right after a long drag of an earlier aim whose
  // pointer position would otherwise carry its power over; each wobbles a little.
  for (int variant = 0; variant < 3; ++variant) {
    Aiming a;
    if (variant == 2) {
      a.g.app().Press(a.at());
      a.g.app().Drag(a.at() + Vec2{0, -3});
      a.g.app().Drag(a.at());  // back onto the striker: too little to shoot
      a.g.app().Release();
      ASSERT_FALSE(a.s->ShotTaken);
    }
    // Pressed off-centre, where the power is above its minimum, with a finger's jitter.
    const Vec2 p = a.at() + Vec2{0.1f, 0.05f};
    a.g.app().Press(p);
    if (variant >= 1) a.g.app().Step(30);
    a.g.app().Drag(p + Vec2{0.03f, -0.02f});
    a.g.app().Release();
    a.g.app().RunFor(0.5);
    EXPECT_FALSE(a.s->ShotTaken) << variant;
    EXPECT_FALSE(a.g.sm().TurnActive) << variant;
    EXPECT_TRUE(a.g.sm().TurnMine) << variant;
    EXPECT_LT(a.s->Rigid->velocity().Magnitude(), 1e-6f) << variant;
  }
}

TEST(PlayerStrikerAim, APullShowsTheCircleAndGuideAndHoldsTheTimer) {
  Aiming a;
  // The press alone is not yet an aim: nothing shows and the timer runs on.
  a.g.app().Press(a.at());
  EXPECT_TRUE(a.s->held());
  EXPECT_FALSE(a.s->powerCircle->activeSelf());
  EXPECT_FALSE(a.g.sm().TurnActive);
  EXPECT_TRUE(a.s->col->isTrigger());
  for (int i = 0; i < 3; ++i) a.g.app().Drag(a.at() + Vec2{0.3f, -1.6f});
  EXPECT_TRUE(a.s->powerCircle->activeSelf());
  EXPECT_TRUE(a.s->TrajectParent->activeSelf());
  EXPECT_TRUE(a.g.sm().TurnActive);
  EXPECT_FALSE(a.s->col->isTrigger());
  EXPECT_GT(a.s->powerCircle->transform().localScale().x, a.s->circleScaleMin);  // grows with the power
  // Let go: the guide and the circle go with the shot, so nothing is left to run ahead of it.
  a.g.app().Release();
  ASSERT_TRUE(a.s->ShotTaken);
  EXPECT_FALSE(a.s->TrajectParent->activeSelf());
  EXPECT_FALSE(a.s->powerCircle->activeSelf());
}

// The first stretch of a drag decides: along the baseline it places the striker (through the
// slider, which follows), any other way it aims. Once decided the gesture keeps its meaning.
TEST(PlayerStrikerGesture, ADragAlongTheBaselinePlacesAndAPullBackAims) {
  struct Case {
    const char* what;
    std::vector<Vec2> path;  // pointer offsets from the press, one per frame
    bool shoots;
    float x;  // where the striker ends when it places, else ignored
  } cases[] = {
      {"straight along", {{0.5f, 0}, {1.2f, 0}}, false, 1.2f},
      {"a wobbly slide to the left", {{-0.3f, 0.08f}, {-1.0f, -0.3f}}, false, -1.0f},
      {"past the end of the baseline", {{0.4f, 0}, {4.0f, 0}}, false, 2.7f},
      {"a slide that then drops back still places", {{0.5f, 0}, {0.8f, -1.5f}}, false, 0.8f},
      {"back at 25 degrees from the baseline aims", {{-0.9f, -0.42f}, {-1.8f, -0.84f}}, true, 0},
      {"back first, then swung flat, aims", {{0, -0.4f}, {-1.6f, -0.1f}}, true, 0},
      {"a wobble under the threshold decides nothing", {{0.1f, 0.05f}, {0.15f, -0.1f}}, false, 0},
  };
  for (const Case& c : cases) {
    Aiming a(true);
    const Vec2 from = a.at();
    a.g.app().Press(from);
    for (Vec2 p : c.path) a.g.app().Drag(from + p);
    if (!c.shoots) {
      EXPECT_FALSE(a.s->powerCircle->activeSelf()) << c.what;
      EXPECT_FALSE(a.g.sm().TurnActive) << c.what << ": a slide does not stop the clock";
    }
    a.g.app().Release();
    EXPECT_EQ(a.s->ShotTaken, c.shoots) << c.what;
    if (c.shoots) {
      a.g.app().Step();
      const Vec2 want = (-c.path.back()).Normalized();
      EXPECT_NEAR(Vec2::Dot(a.s->Rigid->velocity().Normalized(), want), 1, 1e-4f) << c.what;
      continue;
    }
    a.g.app().RunFor(0.5);
    EXPECT_NEAR(a.g.play().CarromSlider->value(), c.x, 1e-4f) << c.what;
    EXPECT_NEAR(a.at().x, c.x, 1e-3f) << c.what;
    EXPECT_FLOAT_EQ(a.at().y, -3.4375f);
    EXPECT_TRUE(a.g.sm().TurnMine);
  }
}

// A striker on a man is marked, and a pull from there shoots nothing until it is slid clear.
TEST(PlayerStrikerGesture, OnAManItIsMarkedAndCannotBeShot) {
  Aiming a(false, 1.0f);
  Piece* man = a.g.pucks().BlackTeam[0];
  man->transform().SetPosition({1.2f, -3.4375f, man->transform().position().z});
  a.g.app().Step(2);
  EXPECT_FALSE(a.s->SpotClear());
  EXPECT_TRUE(a.s->BlockedMark->activeInHierarchy());
  a.Pull({0, -2.0f});
  EXPECT_FALSE(a.s->ShotTaken);
  EXPECT_FALSE(a.s->powerCircle->activeSelf());
  EXPECT_FALSE(a.g.sm().TurnActive);
  EXPECT_TRUE(a.s->col->isTrigger()) << "never solid on top of a man";
  EXPECT_LT(Vec2::Distance(man->transform().position().xy(), {1.2f, -3.4375f}), 1e-4f) << "the man was not shoved";
  // Slid along the baseline off the man: clear, unmarked, and the same pull shoots.
  const Vec2 from = a.at();
  a.g.app().Press(from);
  a.g.app().Drag(from + Vec2{-0.5f, 0});
  a.g.app().Drag(from + Vec2{-1.0f, 0});
  a.g.app().Release();
  a.g.app().RunFor(0.5);
  EXPECT_TRUE(a.s->SpotClear());
  EXPECT_FALSE(a.s->BlockedMark->activeInHierarchy());
  // A man just touching the striker's rim does not block it.
  man->transform().SetPosition({a.at().x + 0.175f + 0.195f + 0.002f, -3.4375f, man->transform().position().z});
  a.g.app().Step(2);
  EXPECT_TRUE(a.s->SpotClear());
  a.Pull({0, -2.0f});
  EXPECT_TRUE(a.s->ShotTaken);
  EXPECT_FALSE(a.s->BlockedMark->activeInHierarchy());
}

// The impulse for a pull straight back: nothing inside the dead zone, the softest shot at its
// edge, full power at 0.3 of the visible height and beyond, rising smoothly between.
TEST(PlayerStrikerAim, PowerCurveFromPullToImpulse) {
  Aiming probe;
  PlayerStriker& ps = *probe.s;
  const float full = ps.FullPowerPull(), dead = ps.Feel.DeadZone;
  const float maxForce = ps.MinForce * ps.circleScaleMax / ps.circleScaleMin;
  // "About a third of the screen's height": 0.3 of it on the full-width board.
  const Camera* cam = probe.g.world().mainCamera();
  EXPECT_NEAR(full * cam->PixelsPerUnit() / probe.g.world().screen().height, 0.3f, 1e-3f);
  struct Case {
    float pull;
    bool shoots;
    float force;  // expected impulse, or < 0 for "strictly between its neighbours"
  } cases[] = {{dead - 0.05f, false, 0},
               {dead + 0.01f, true, ps.MinForce},
               {dead + (full - dead) * 0.25f, true, -1},
               {dead + (full - dead) * 0.5f, true, -1},
               {dead + (full - dead) * 0.75f, true, -1},
               {full, true, maxForce},
               {full + 2, true, maxForce}};
  float last = 0;
  for (const Case& c : cases) {
    Aiming a(true);
    a.Pull({0, -c.pull});
    ASSERT_EQ(a.s->ShotTaken, c.shoots) << c.pull;
    if (!c.shoots) continue;
    if (c.force >= 0) {
      EXPECT_NEAR(a.s->CurrentForce, c.force, 0.02f * maxForce) << c.pull;
    } else {
      EXPECT_GT(a.s->CurrentForce, last + 1) << c.pull;
    }
    EXPECT_GE(a.s->CurrentForce, last) << c.pull;
    last = a.s->CurrentForce;
    // The impulse landed on the body: speed = impulse / mass (one step of drag aside).
    a.g.app().Step();
    EXPECT_NEAR(a.s->Rigid->velocity().Magnitude(), a.s->CurrentForce / a.s->Rigid->mass(),
                0.01f * a.s->CurrentForce / a.s->Rigid->mass()) << c.pull;
  }
  // The inverse the automatic player uses gives back the same impulse.
  for (float f : {ps.MinForce, 20.0f, 60.0f, maxForce}) EXPECT_NEAR(ps.ForceFor(ps.PullFor(f)), f, 0.02f * maxForce) << f;
}

// One point (two reference pixels of the 540-point window) of pointer movement across the pull
// turns the aim by at most 1.5 degrees, from the softest shot to full power, in any direction.
TEST(PlayerStrikerAim, AimPrecisionAtSoftAndFullPower) {
  constexpr float kPointPx = kReferenceWidth / 540;
  for (float power : {0.0f, 0.3f, 1.0f})
    for (float deg : {0.0f, 35.0f, -60.0f}) {
      Aiming a(true);
      PlayerStriker& ps = *a.s;
      const float pull = ps.Feel.DeadZone + 0.01f + (ps.FullPowerPull() - ps.Feel.DeadZone - 0.01f) * power;
      const Vec2 back = Vec2{std::sin(deg * kDeg2Rad), -std::cos(deg * kDeg2Rad)};
      const Camera* cam = a.g.world().mainCamera();
      a.g.app().Press(a.at());
      a.g.app().Drag(a.at() + back * pull);
      const Vec2 aim0 = (-ps.ForceAtPos.xy()).Normalized();
      ASSERT_GE(ps.PowerFor(ps.ForceAtPos.xy().Magnitude()), 0) << power;
      // Sideways on the screen by one point.
      const Vec2 screen = cam->WorldToScreen(a.at() + back * pull);
      const Vec2 side{-back.y, -back.x};  // across the pull, in screen axes (y down)
      a.g.world().input().PointerMove(screen + side * kPointPx);
      a.g.app().Step();
      const Vec2 aim1 = (-ps.ForceAtPos.xy()).Normalized();
      const float turned = std::acos(Clamp(Vec2::Dot(aim0, aim1), -1.0f, 1.0f)) * kRad2Deg;
      EXPECT_GT(turned, 0) << "the pointer moved";
      EXPECT_LE(turned, 1.5f) << "power " << power << " at " << deg << " degrees";
    }
}

// The guide runs from just clear of the rim along the shot, turns off the first cushion in its
// way, and ends at the first man the striker would meet: a ghost striker touching it there and
// the man's own way beyond. It never runs through a man, and its reach does not hang on power.
TEST(PlayerStrikerAim, AimGuide) {
  constexpr float kRim = 0.195f, kMan = 0.175f;
  struct Case {
    const char* what;
    float spot, deg;           // slider spot, pull direction from straight down
    std::vector<Vec2> men;     // on an otherwise empty board
    int struck;                // index into men of the man met, or -1
    bool bounces;
  } cases[] = {
      {"straight at a man", 0, 0, {{0, -1.5f}, {0, -0.5f}}, 0, false},
      {"a cut: the man goes off to the side", 0, 0, {{0.25f, -1.5f}}, 0, false},
      {"nothing in reach", 0, 0, {{0, 2.5f}}, -1, false},
      {"off the side cushion onto a man", 2.0f, -40, {{3.605f, -0.454f}}, 0, true},
      {"off the side cushion, nothing beyond", -2.5f, 65, {}, -1, true},
  };
  for (const Case& c : cases) {
    Aiming a(true, c.spot);
    PlayerStriker& ps = *a.s;
    for (size_t i = 0; i < c.men.size(); ++i) {
      Piece* m = a.g.pucks().BlackTeam[i];
      m->transform().SetPosition({c.men[i], m->transform().position().z});
    }
    a.g.pucks().entity().SetActive(!c.men.empty());
    for (size_t i = c.men.size(); i < 9 && !c.men.empty(); ++i) a.g.pucks().BlackTeam[i]->entity().SetActive(false);
    for (Piece* p : a.g.pucks().WhiteTeam) p->entity().SetActive(false);
    a.g.pucks().Queen->entity().SetActive(false);
    a.g.app().Step();
    const Vec2 back{std::sin(c.deg * kDeg2Rad), -std::cos(c.deg * kDeg2Rad)};
    a.g.app().Press(a.at());
    a.g.app().Drag(a.at() + back * (ps.Feel.DeadZone + 1.5f));
    const Vec2 drawn = ps.Rigid->InterpolatedPosition(a.g.world().time().renderAlpha);
    const FingerAim::Guide& g = ps.guide();
    std::vector<Vec2> shown;
    for (Entity* dot : ps.TrajectoryDots)
      if (dot->GetComponent<SpriteRenderer>()->color.a > 0) shown.push_back(dot->transform().position().xy());
    ASSERT_GE(shown.size(), 3u) << c.what;
    EXPECT_NEAR(Vec2::Distance(shown[0], drawn), kRim + 0.12f, 1e-3f) << c.what;
    EXPECT_NEAR(Vec2::Dot((shown[0] - drawn).Normalized(), -back), 1, 1e-3f) << c.what;
    EXPECT_EQ(g.bounces, c.bounces) << c.what;
    if (c.bounces) {
      EXPECT_NEAR(std::fabs(g.bounce.x), 4.25f - kRim, 0.02f) << c.what;
    }
    for (Vec2 p : shown) {
      EXPECT_LE(std::fabs(p.x), 4.25f - kRim + 1e-3f) << c.what;
      EXPECT_LE(std::fabs(p.y), 4.25f - kRim + 1e-3f) << c.what;
      for (Vec2 m : c.men) EXPECT_GE(Vec2::Distance(p, m), kRim + kMan - 1e-3f) << c.what << ": a dot on a man";
    }
    EXPECT_EQ(ps.GhostStriker->activeInHierarchy(), c.struck >= 0) << c.what;
    if (c.struck < 0) {
      EXPECT_EQ(g.struck, nullptr) << c.what;
      // The full reach, whatever the power: the dots cover it.
      float length = Vec2::Distance(shown[0], drawn);
      for (size_t i = 1; i < shown.size(); ++i) length += Vec2::Distance(shown[i], shown[i - 1]);
      EXPECT_GT(length, ps.Feel.GuideReach - ps.Feel.DotSpacing) << c.what;
      continue;
    }
    const Vec2 man = c.men[c.struck];
    ASSERT_NE(g.struck, nullptr) << c.what;
    EXPECT_EQ(g.struck, &a.g.pucks().BlackTeam[c.struck]->entity()) << c.what;
    // The ghost touches the man, on the shot's line, and the man goes off along the line of centres.
    const Vec2 ghost = ps.GhostStriker->transform().position().xy();
    EXPECT_NEAR(Vec2::Distance(ghost, man), kRim + kMan, 1e-3f) << c.what;
    EXPECT_LT(Vec2::Distance(ghost, g.contact), 1e-4f);
    const Vec2 want = (man - ghost).Normalized();
    EXPECT_NEAR(Vec2::Dot(g.struckDirection, want), 1, 1e-4f) << c.what;
    int struckShown = 0;
    for (Entity* dot : ps.StruckDots) {
      if (dot->GetComponent<SpriteRenderer>()->color.a <= 0) continue;
      ++struckShown;
      const Vec2 d = dot->transform().position().xy() - man;
      EXPECT_NEAR(Vec2::Dot(d.Normalized(), want), 1, 1e-3f) << c.what;
    }
    EXPECT_GE(struckShown, 3) << c.what;
    // The hit plays out as drawn: the man leaves along the guide's direction (off a cushion,
    // which takes a little of the angle, nearly so).
    a.g.app().Release();
    ASSERT_TRUE(a.g.app().RunUntil([&] { return a.g.pucks().BlackTeam[c.struck]->_rigidbody->velocity().SqrMagnitude() > 0.01f; }, 2))
        << c.what;
    const Vec2 v = a.g.pucks().BlackTeam[c.struck]->_rigidbody->velocity().Normalized();
    EXPECT_GT(Vec2::Dot(v, want), c.bounces ? 0.95f : 0.99f) << c.what;
  }
}

// A press within the grab radius takes the striker unless a control lies nearer to it.
TEST(PlayerStrikerAim, GrabRadius) {
  struct Case {
    Vec2 press;       // from the striker's centre, world units
    bool sliderNear;  // the placement slider moved to half a unit under the striker
    bool taken;
  } cases[] = {{{0.4f, 0}, false, true},    {{-0.3f, 0.3f}, false, true}, {{0, 0.45f}, false, true},
               {{0.75f, 0}, false, false},   {{0.1f, -0.4f}, true, false},    {{0, -0.15f}, true, true}};
  for (const Case& c : cases) {
    Aiming a;
    PlayerStriker& ps = *a.s;
    EXPECT_GE(ps.Feel.GrabRadius, 0.45f);
    Slider* slider = a.g.play().CarromSlider;
    const Camera* cam = a.g.world().mainCamera();
    if (c.sliderNear) {
      const Vec2 under = cam->WorldToScreen(a.at() + Vec2{0, -0.5f});
      slider->entity().GetComponent<Widget>()->anchoredPosition = under;
      a.g.app().Step();
    }
    const float before = slider->value();
    a.g.app().Press(a.at() + c.press);
    EXPECT_EQ(ps.held(), c.taken) << c.press.x << "," << c.press.y;
    // A press the striker does not take and that lands on the slider moves it instead.
    if (c.sliderNear && !c.taken) {
      EXPECT_NE(slider->value(), before);
    }
    a.g.app().Release();
  }
}

TEST(PlayerStrikerAim, TheShotGoesOppositeToTheDrag) {
  for (Vec2 drag : {Vec2{0, -1}, Vec2{0.9f, -0.9f}, Vec2{-1.6f, -0.7f}}) {
    Aiming a(true);
    a.Pull(drag);
    ASSERT_TRUE(a.s->ShotTaken);
    EXPECT_TRUE(a.g.sm().TurnActive);  // the settlement has begun
    a.g.app().Step();
    const Vec2 v = a.s->Rigid->velocity().Normalized();
    const Vec2 want = (-drag).Normalized();
    EXPECT_NEAR(v.x, want.x, 1e-3f);
    EXPECT_NEAR(v.y, want.y, 1e-3f);
  }
}

TEST(PlayerStrikerAim, AZeroDragVectorShootsWithNoImpulseAndNoNaN) {
  Aiming a(true);
  a.s->Shoot({0, 0}, 40);
  EXPECT_TRUE(a.s->ShotTaken);
  a.g.app().Step();
  const Vec2 v = a.s->Rigid->velocity();
  EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y));
  EXPECT_EQ(v.SqrMagnitude(), 0);
}

TEST(PlayerStrikerAim, InputOutsideTheTurnOrOnAMovingStrikerIsIgnored) {
  {
    Aiming a;
    a.g.sm().TurnMine = false;
    a.g.app().Press(a.at());
    EXPECT_FALSE(a.s->powerCircle->activeSelf());
    EXPECT_FALSE(a.g.sm().TurnActive);
  }
  {
    Aiming a;
    a.s->Rigid->SetVelocity({0.01f, 0});
    a.g.app().Press(a.at());
    EXPECT_FALSE(a.g.sm().TurnActive);
  }
  {
    // Shot and come to rest while the men still roll: no second pull in the same turn, and
    // the settlement keeps its hold on the timer.
    Aiming a;
    Piece* rolling = a.g.pucks().WhiteTeam[0];
    rolling->transform().SetPosition({-3.5f, 3, 1});
    a.Pull({0, -1.0f});
    ASSERT_TRUE(a.s->ShotTaken);
    a.s->Rigid->SetVelocity({});
    rolling->gotHit = true;
    rolling->_rigidbody->SetVelocity({0, -4});
    a.Pull({0, -1.5f});
    ASSERT_GT(rolling->_rigidbody->velocity().Magnitude(), SpawnManager::kRestSpeed);
    EXPECT_TRUE(a.g.sm().TurnActive);
    EXPECT_TRUE(a.g.sm().TurnMine);
    EXPECT_EQ(a.s->Rigid->velocity().SqrMagnitude(), 0);
  }
}

TEST(PlayerStrikerRoll, DragGrowsWhileRollingAndTheResetClearsIt) {
  Aiming a(true);
  a.Pull({0, -1.2f});
  ASSERT_TRUE(a.s->ShotTaken);
  const float d0 = a.s->Rigid->drag();
  a.g.app().RunFor(1);
  EXPECT_NEAR(a.s->Rigid->drag() - d0, 1.2f, 0.05f);
  EXPECT_TRUE(a.g.Played("striker_shot_soft") || a.g.Played("striker_shot_hard"));
  a.g.app().RunUntil([&] { return !a.g.sm().TurnActive; }, 20);
  // The turn passed (nothing pocketed): the striker is off and reset.
  EXPECT_FALSE(a.g.sm().TurnMine);
  EXPECT_EQ(a.s->Rigid->drag(), 0);
  EXPECT_FLOAT_EQ(a.s->transform().localScale().x, PlayerStriker::kScale);
  EXPECT_FALSE(a.s->ShotTaken);
}

TEST(PlayerStrikerRoll, CushionAndManKnocksSound) {
  auto any = [](GameFixture& g, const std::vector<AudioClip>& clips) {
    for (const AudioClip& c : clips)
      if (g.Played(c.name)) return true;
    return false;
  };
  for (bool emptyBoard : {true, false}) {
    Aiming a(emptyBoard);
    a.Pull({0, -3.0f});  // straight up: into the flower, or onto the far cushion
    a.g.app().RunUntil([&] { return !a.g.sm().TurnActive; }, 20);
    // The men knock the cushions with the same clips, so only the empty board tells walls apart.
    if (emptyBoard) {
      EXPECT_TRUE(any(a.g, a.s->CollideWallClips));
    }
    EXPECT_EQ(any(a.g, a.s->CollidePuckClips), !emptyBoard);
  }
}

// The striker itself into a hole: with a score the last own man goes back; without, nothing.
TEST(PlayerStrikerHole, FoulWithAndWithoutAScore) {
  for (bool scored : {false, true}) {
    Aiming a;
    SpawnManager& sm = a.g.sm();
    Piece* earlier = a.g.pucks().BlackTeam[2];
    if (scored) {
      a.g.PocketAndSink(earlier);
      ASSERT_EQ(a.s->LastScoredMine, earlier);
    }
    sm.CheckIt();
    a.s->ShotTaken = true;
    a.s->col->SetTrigger(false);
    Vec3 h = a.g.Hole(3)->transform().position();
    a.s->transform().SetPosition({h.x + 0.3f, h.y + 0.3f, a.s->transform().position().z});
    a.s->Rigid->SetVelocity({-2, -2});
    // It falls, the shot settles: the foul's penalty, and the turn passes.
    ASSERT_TRUE(a.g.app().RunUntil([&] { return !sm.TurnActive; }, 5));
    EXPECT_TRUE(sm.LastDecision.foul);
    EXPECT_EQ(sm.CurrentPieceScored, nullptr);
    // It sinks onto the hole within a few steps, switches off and is reset by that.
    ASSERT_TRUE(a.g.app().RunUntil([&] { return !a.s->entity().activeSelf(); }, 0.5)) << scored;
    EXPECT_TRUE(earlier->entity().activeSelf()) << scored;  // back on the board, or never off it
    EXPECT_EQ(sm.BlackTeamCount, 0);
    EXPECT_EQ(sm.Rules.owed(0), scored ? 0 : 1);
    EXPECT_EQ(a.s->Rigid->drag(), 0);
    EXPECT_FLOAT_EQ(a.s->transform().position().y, a.s->StrikerInitialPosition.y);
  }
}

TEST(PlayerStrikerTracer, DrawsOnlyInTheOverlayWhileAimingAndReportsAHole) {
  Aiming a(true, 2.0f);
  a.g.world().debugShapes().clear();
  a.g.app().Press(a.at());
  a.g.app().Drag(a.at() + Vec2{0, -0.5f});
  EXPECT_TRUE(a.g.world().debugShapes().empty());  // normal play: nothing
  a.g.world().debugOverlay = true;
  // Aim at the bottom-right hole: the path ends there.
  const Vec2 hole = a.g.Hole(4)->transform().position().xy();
  const Vec2 away = (a.at() - hole).Normalized() * 0.5f;
  a.g.app().Drag(a.at() + away);
  a.g.app().Drag(a.at() + away);
  EXPECT_FALSE(a.g.world().debugShapes().empty());
  EXPECT_TRUE(a.g.app().log().Contains("Receiver hit"));
  EXPECT_TRUE(a.g.app().log().Contains("Hole Hole4"));
  a.g.app().Release();
  a.g.world().debugShapes().clear();
  a.g.app().Step();
  EXPECT_TRUE(a.g.world().debugShapes().empty());  // not after the release
}

}  // namespace
}  // namespace carrom::testing

namespace carrom::testing {
namespace {

// The store's ratings, real in a match against the computer: the star striker (power 95, aim
// 90, time 90) against the plain one (50 each). Each stays within its small band.
TEST(PlayerStrikerRatings, PowerAimAndTimeAgainstTheComputerOnly) {
  struct Measured {
    float fullImpulse = 0, guideReach = 0, myTurn = 0, computerTurn = 0;
  };
  auto measure = [](int striker, bool twoPlayers) {
    Measured m;
    GameFixture g;
    GameLevels::StrikerCatalogue()[striker].Equipped = true;
    g.world().CreateEntity("PassiveOpponent")->AddComponent<PassiveOpponent>();
    g.play().timerLimit = 1e9f;
    g.store().SetInt("TipsSeen", 1);
    if (twoPlayers) g.StartTwoPlayers(GameMode::Carrom);
    else g.StartAgainstComputer(GameMode::Carrom);
    PlayerStriker& ps = *g.sm().Player;
    // Turns first, from the start: the player's bar runs out, then the other side's.
    const double t0 = g.world().time().fixedTime;
    EXPECT_TRUE(g.app().RunUntil([&] { return !g.sm().TurnMine; }, 40));
    const double t1 = g.world().time().fixedTime;
    EXPECT_TRUE(g.app().RunUntil([&] { return g.sm().TurnMine; }, 40));
    m.myTurn = static_cast<float>(t1 - t0);
    m.computerTurn = static_cast<float>(g.world().time().fixedTime - t1);
    // The guide straight up an empty board, and a full pull's impulse.
    g.pucks().entity().SetActive(false);
    g.app().RunFor(0.5);
    const Vec2 at = ps.transform().position().xy();
    g.app().Press(at);
    g.app().Drag(at + Vec2{0, -ps.FullPowerPull() - 0.5f});
    for (Entity* dot : ps.TrajectoryDots)
      if (dot->GetComponent<SpriteRenderer>()->color.a > 0)
        m.guideReach = std::max(m.guideReach, Vec2::Distance(dot->transform().position().xy(), at));
    g.app().Release();
    g.app().Step();
    m.fullImpulse = ps.Rigid->velocity().Magnitude() * ps.Rigid->mass();
    return m;
  };
  const Measured plain = measure(0, false), star = measure(7, false);
  // A bar runs out as it falls under 2 % of its length.
  EXPECT_NEAR(plain.myTurn, 20 * 0.98f, 0.05f);
  EXPECT_NEAR(star.myTurn, 24 * 0.98f, 0.05f);
  EXPECT_NEAR(star.computerTurn, 20 * 0.98f, 0.05f) << "the computer's turns stay as they were";
  EXPECT_NEAR(star.fullImpulse / plain.fullImpulse, 1.054f, 0.005f);
  EXPECT_NEAR(star.guideReach / plain.guideReach, 1.32f, 0.06f);
  // Two people on one device both play the plain striker, whatever is equipped.
  const Measured local = measure(7, true);
  EXPECT_NEAR(local.myTurn, 20 * 0.98f, 0.05f);
  EXPECT_NEAR(local.fullImpulse / plain.fullImpulse, 1, 0.005f);
}

}  // namespace
}  // namespace carrom::testing
