/*
 * Drives screen widgets through a real World and checks layout, pointer and text input, timed
 * animation, silent audio and colour conversion. The UI fixture puts a stretched canvas in the
 * world, and tests hang widgets under it, queue pointer events on world.input(), then step
 * world.Frame so the widgets react. Text and key events go straight to world.ui() and show their
 * result without a frame. Time passes only through Frame, so every duration here is a count of
 * fixed 1/60 s frames.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace carrom {
namespace {

// Loop counts below depend on this step: 15 frames are 0.25 s, 120 frames are 2 s.
constexpr double kFrame = 1.0 / 60.0;

// A canvas with a 600x100 widget centred at (540, 960): x from 240 to 840.
class UiTest : public ::testing::Test {
 protected:
  // Must stay declared above canvas: members initialise in declaration order, and canvas is built
  // by a call that uses world.
  World world;
  Entity* canvas = MakeCanvas();
  Entity* MakeCanvas() {
    Entity* c = world.CreateEntity("Screen");
    c->AddComponent<Canvas>();
    c->AddComponent<Widget>()->Stretch();
    return c;
  }
  // Builds the Widget and Image before T, so T joins an entity that already has both. With no
  // parent given the widget lands on the shared canvas; the default size spans y 910 to 1010
  // around the centre.
  template <class T>
  T* Make(const std::string& name, Vec2 size = {600, 100}, Entity* parent = nullptr) {
    Entity* e = world.CreateEntity(name, parent ? parent : canvas);
    auto* w = e->AddComponent<Widget>();
    w->sizeDelta = size;
    // Marks the widget as a target for presses. The canvases' own widgets are not marked here, and
    // a point that only they cover hits nothing.
    w->raycastTarget = true;
    e->AddComponent<Image>();
    return e->AddComponent<T>();
  }
  // Press and release each get a frame of their own, so a widget sees the pressed state before the
  // release arrives.
  void Tap(Vec2 p) {
    world.input().PointerDown(p);
    world.Frame(kFrame);
    world.input().PointerUp(p);
    world.Frame(kFrame);
  }
};

TEST_F(UiTest, LayoutFollowsAnchorsPivotAndParent) {
  Entity* panel = world.CreateEntity("Panel", canvas);
  auto* pw = panel->AddComponent<Widget>();
  // The arguments are insets from left, top, right and bottom: 1080 - 40 - 40 = 1000 wide and 1920
  // - 100 - 1520 = 300 tall.
  pw->Stretch(40, 100, 40, 1520);  // a 1000x300 band at the top
  Entity* badge = world.CreateEntity("Badge", panel);
  auto* bw = badge->AddComponent<Widget>();
  // Anchor, size, then offset of the centre, with y growing downwards. The band's top-right corner
  // is (1040, 100), so the centre is (990, 150) and the 80-pixel badge starts at (950, 110).
  bw->Place({1, 0}, {80, 80}, {-50, 50});  // top-right corner of the band, pulled inside
  Rect p = pw->WorldRect();
  EXPECT_FLOAT_EQ(p.x, 40);
  EXPECT_FLOAT_EQ(p.y, 100);
  EXPECT_FLOAT_EQ(p.w, 1000);
  EXPECT_FLOAT_EQ(p.h, 300);
  Rect b = bw->WorldRect();
  EXPECT_FLOAT_EQ(b.x, 40 + 1000 - 50 - 40);
  EXPECT_FLOAT_EQ(b.y, 100 + 50 - 40);
  badge->transform().SetLocalScale({2, 2, 1});  // a pulse grows it about its centre
  Rect big = bw->WorldRect();
  EXPECT_FLOAT_EQ(big.w, 160);
  EXPECT_FLOAT_EQ(big.Center().x, b.Center().x);
}

// On a 9:20 screen (2400 tall) a screen designed at 1080x1920 keeps its edges' widgets at the
// edges, the rest together in the middle, and its backdrop over everything.
TEST_F(UiTest, ATallScreenKeepsEdgesAtTheEdgesAndTheMiddleTogether) {
  // Adds 480 to the design height: widgets held to the bottom move down by all of it, the middle
  // group by half, 240, and those held to the top not at all.
  world.screen().height = 2400;
  struct Case {
    const char* name;
    Vec2 centre, size;
    TallAnchor tall;
    float top, height;  // on the tall screen
  } cases[] = {
      {"Header", {540, 60}, {1080, 120}, TallAnchor::Auto, 0, 120},
      {"Panel", {540, 1000}, {900, 1300}, TallAnchor::Auto, 350 + 240, 1300},
      {"PanelButton", {540, 1570}, {560, 120}, TallAnchor::Auto, 1510 + 240, 120},  // on the panel, with it
      {"Back", {100, 1820}, {120, 120}, TallAnchor::Auto, 1760 + 480, 120},
      {"Backdrop", {540, 960}, {1080, 1920}, TallAnchor::Auto, 0, 2400},
      {"Pinned", {540, 1000}, {200, 100}, TallAnchor::Top, 950, 100},
      {"Low", {540, 1000}, {200, 100}, TallAnchor::Bottom, 950 + 480, 100},
  };
  for (const Case& c : cases) {
    Entity* e = world.CreateEntity(c.name, canvas);
    auto* w = e->AddComponent<Widget>();
    w->Place({0, 0}, c.size, c.centre);
    w->tall = c.tall;
    // Read with no Frame in between: WorldRect reflects the anchors and the screen height as they
    // are at the call.
    const Rect r = w->WorldRect();
    EXPECT_FLOAT_EQ(r.y, c.top) << c.name;
    EXPECT_FLOAT_EQ(r.h, c.height) << c.name;
    EXPECT_FLOAT_EQ(r.x, c.centre.x - c.size.x / 2) << c.name;
  }
  // Inside the panel nothing moves relative to it; at the design height nothing moves at all.
  Entity* label = world.CreateEntity("Label", world.Find("Screen/Panel"));
  // Centred 100 below the panel's top and 50 tall, so its top edge is 75 below the panel's.
  label->AddComponent<Widget>()->Place({0, 0}, {100, 50}, {450, 100});
  EXPECT_FLOAT_EQ(label->GetComponent<Widget>()->WorldRect().y, 350 + 240 + 75);
  // The same widgets are measured again after the change, so no position worked out for the tall
  // screen may linger.
  world.screen().height = 1920;
  EXPECT_FLOAT_EQ(world.Find("Screen/Back")->GetComponent<Widget>()->WorldRect().y, 1760);
  EXPECT_FLOAT_EQ(world.Find("Screen/Backdrop")->GetComponent<Widget>()->WorldRect().h, 1920);
}

// The track runs over the widget's width, x 240 to 840, so the middle gives 0 and the right end
// 2.7. Positions beyond either end clamp to the range.
TEST_F(UiTest, SliderDragSetsValueWithinItsRange) {
  auto* s = Make<Slider>("Slider");
  s->minValue = -2.7f;
  s->maxValue = 2.7f;
  std::vector<float> seen;
  s->onValueChanged.push_back([&](float v) { seen.push_back(v); });
  world.input().PointerDown({540, 960});  // the middle
  world.Frame(kFrame);
  EXPECT_NEAR(s->value(), 0.0f, 1e-4);
  world.input().PointerMove({840, 960});  // the right end
  world.Frame(kFrame);
  EXPECT_FLOAT_EQ(s->value(), 2.7f);
  world.input().PointerMove({2000, 960});  // far past it
  world.Frame(kFrame);
  EXPECT_FLOAT_EQ(s->value(), 2.7f);
  // The move and the release fall in one frame; the drag must still take the last position before
  // it ends.
  world.input().PointerMove({0, 960});
  world.input().PointerUp({0, 960});
  world.Frame(kFrame);
  EXPECT_FLOAT_EQ(s->value(), -2.7f);
  EXPECT_EQ(seen.back(), -2.7f);
  s->SetValue(99);
  EXPECT_FLOAT_EQ(s->value(), 2.7f);
  s->wholeNumbers = true;
  s->minValue = 0;
  s->maxValue = 10;
  // With wholeNumbers set, 3.6 rounds to the nearest whole, 4, rather than being cut to 3.
  s->SetValue(3.6f);
  EXPECT_FLOAT_EQ(s->value(), 4);
}

TEST_F(UiTest, ButtonClicksOnlyWhenInteractableAndReleasedInside) {
  auto* b = Make<Button>("Btn");
  int clicks = 0;
  b->AddListener([&] { ++clicks; });
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
  b->interactable = false;
  Tap({540, 960});
  // A direct call obeys interactable too, not just pointer presses.
  b->Click();
  EXPECT_EQ(clicks, 1);
  b->interactable = true;
  world.input().PointerDown({540, 960});  // pressed, then dragged off before release
  world.Frame(kFrame);
  EXPECT_TRUE(b->pressed());
  // Outside the button's x range of 240 to 840, so the release ends the press without a click.
  world.input().PointerUp({100, 100});
  world.Frame(kFrame);
  EXPECT_EQ(clicks, 1);
  b->entity().SetActive(false);
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, TopMostWidgetTakesThePress) {
  auto* below = Make<Button>("Below");
  auto* above = Make<Button>("Above");  // later sibling: drawn on top
  int b = 0, a = 0;
  below->AddListener([&] { ++b; });
  above->AddListener([&] { ++a; });
  Tap({540, 960});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  // A higher canvas wins over a later one in the hierarchy.
  Entity* popup = world.CreateEntity("Popup");
  popup->AddComponent<Canvas>()->sortingOrder = 5;
  popup->AddComponent<Widget>()->Stretch();
  // Covers 440 to 640 by 860 to 1060, so the tap at the centre falls on all three buttons and only
  // the order decides.
  auto* top = Make<Button>("Ok", {200, 200}, popup);
  int t = 0;
  top->AddListener([&] { ++t; });
  Tap({540, 960});
  EXPECT_EQ(t, 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(world.ui().HitTest({5, 5}), nullptr);  // off every widget: the press goes to the board
}

TEST_F(UiTest, DropdownReportsTheChosenIndex) {
  auto* d = Make<Dropdown>("Method", {600, 90});
  d->options = {"Bank", "PayPal", "Google Pay", "Paytm", "Transfer"};
  std::vector<int> chosen;
  d->onValueChanged.push_back([&](int v) { chosen.push_back(v); });
  Tap({540, 960});  // opens the list
  ASSERT_TRUE(d->isOpen());
  // Taken while the list is open, since the next tap closes it. Index 2 is the third option.
  Vec2 third = d->OptionRect(2).Center();
  Tap(third);
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(d->value(), 2);
  EXPECT_EQ(chosen, std::vector<int>{2});
  // Five options make 0 to 4 the valid indices. Both calls must leave the value alone and also
  // stay silent, which the size of chosen shows.
  d->SetValue(7);  // out of range changes nothing
  d->SetValue(-1);
  EXPECT_EQ(d->value(), 2);
  EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(UiTest, InputFieldFiltersByContentTypeAndLimit) {
  auto* f = Make<InputField>("Code");
  f->characterLimit = 6;
  f->contentType = ContentType::Alphanumeric;
  Tap({540, 960});
  ASSERT_TRUE(f->focused());
  // The dash and the space are dropped, leaving four characters; the next input then has room for
  // two of its five.
  world.ui().TextInput("ab-1 c");
  EXPECT_EQ(f->text, "ab1c");
  world.ui().TextInput("XYZ99");
  EXPECT_EQ(f->text, "ab1cXY");
  world.ui().KeyBackspace();
  EXPECT_EQ(f->text, "ab1cX");
  std::string ended;
  f->onEndEdit.push_back([&](const std::string& s) { ended = s; });
  world.ui().KeyEnter();
  EXPECT_EQ(ended, "ab1cX");
  EXPECT_FALSE(f->focused());
  world.ui().TextInput("Q");  // not focused any more
  EXPECT_EQ(f->text, "ab1cX");
  f->contentType = ContentType::IntegerNumber;
  // Zero means no limit, not an empty field.
  f->characterLimit = 0;
  // SetText filters like typing does but needs no focus: the leading minus stays, the letter and
  // the newline go.
  f->SetText("-12a3\n");
  EXPECT_EQ(f->text, "-123");
}

TEST_F(UiTest, AnimationClipPlaysForItsLength) {
  Entity* e = world.CreateEntity("Foul", canvas);
  e->AddComponent<Widget>();
  auto* anim = e->AddComponent<Animation>();
  anim->clip.length = 0.5f;
  // Keys are time and value pairs; the scale peaks at 0.25 s, where the check after 15 frames
  // looks.
  anim->clip.scale = {{0, {1, 1, 1}}, {0.25f, {1.5f, 1.5f, 1}}, {0.5f, {1, 1, 1}}};
  anim->clip.alpha = {{0, 0}, {0.5f, 1}};
  EXPECT_FLOAT_EQ(anim->length(), 0.5f);
  world.Frame(kFrame);
  anim->Play();
  EXPECT_TRUE(anim->isPlaying());
  for (int i = 0; i < 15; ++i) world.Frame(kFrame);  // 0.25 s
  EXPECT_NEAR(e->transform().localScale().x, 1.5f, 0.02f);
  EXPECT_TRUE(anim->isPlaying());
  // 31 frames in all, about 0.517 s: one frame past the end, so rounding in the summed time cannot
  // leave the clip playing. The last alpha key then stays applied.
  for (int i = 0; i < 16; ++i) world.Frame(kFrame);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_FLOAT_EQ(e->GetComponent<Widget>()->alpha, 1);
  anim->Play();
  e->SetActive(false);
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(UiTest, NumberTextAnimationReachesTargetAndCallsBackOnce) {
  Entity* e = world.CreateEntity("Coins", canvas);
  e->AddComponent<Widget>();
  auto* label = e->AddComponent<Text>();
  label->text = "7000";
  int calls = 0;
  NumberTextAnimation::Start(label, 7050, 1.5f, Ease::InExpo, [&] { ++calls; });
  world.Frame(kFrame);
  world.Frame(kFrame);
  EXPECT_EQ(label->text.size(), 4u);  // digits flicker in place meanwhile
  e->SetActive(false);                // hiding the screen does not stop the count
  // Two seconds, well past the 1.5 s count, so a callback that ran on every later frame would push
  // calls above 1.
  for (int i = 0; i < 120; ++i) world.Frame(kFrame);
  EXPECT_EQ(label->text, "7050");
  EXPECT_EQ(calls, 1);
  // A new animation on the same label replaces the old one, whose callback never runs.
  int first = 0, second = 0;
  NumberTextAnimation::Start(label, 1, 1.2f, Ease::Linear, [&] { ++first; });
  world.Frame(kFrame);
  NumberTextAnimation::Start(label, -250, 1.2f, Ease::Linear, [&] { ++second; });
  for (int i = 0; i < 90; ++i) world.Frame(kFrame);
  EXPECT_EQ(label->text, "-250");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// The usual exponential curve, 2^(10(t-1)), gives about 0.00098 at 0, just inside the looser
// tolerance there, and about 0.03 at one half.
TEST(Easing, EndsAreFixed) {
  for (Ease e : {Ease::Linear, Ease::InExpo, Ease::OutQuad}) {
    EXPECT_NEAR(Evaluate(e, 0), 0, 1e-3);
    EXPECT_NEAR(Evaluate(e, 1), 1, 1e-6);
  }
  EXPECT_LT(Evaluate(Ease::InExpo, 0.5f), 0.1f);
}

TEST(Audio, SilentBackendTracksPlayingFromLengthAndPitch) {
  World world;
  Entity* e = world.CreateEntity("Hole");
  auto* src = e->AddComponent<AudioSource>();
  src->clip = {"no_such_clip"};  // unknown: plays for a quarter second
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  // Changed after Play, so it must stretch the sound already running from 0.25 s to 0.5 s. Frame
  // 20 (0.33 s) lies between the two lengths and frame 32 (0.53 s) beyond both.
  src->SetPitch(0.5f);  // half speed: twice as long
  for (int i = 0; i < 20; ++i) world.Frame(kFrame);
  EXPECT_TRUE(src->isPlaying());
  for (int i = 0; i < 12; ++i) world.Frame(kFrame);
  EXPECT_FALSE(src->isPlaying());
  src->loop = true;
  src->Play();
  for (int i = 0; i < 120; ++i) world.Frame(kFrame);
  EXPECT_TRUE(src->isPlaying());
  e->SetActive(false);
  EXPECT_FALSE(src->isPlaying());
  // An unchecked cast: it holds only while a World built with no arguments uses the silent
  // backend.
  auto& silent = static_cast<SilentAudioBackend&>(world.audio());
  // One entry for each Play call; the passes of the looping sound add none.
  EXPECT_EQ(silent.played, (std::vector<std::string>{"no_such_clip", "no_such_clip"}));
}

TEST(Color, FromHueSaturationValue) {
  EXPECT_EQ(Color::HSVToRGB(0, 1, 1), (Color{1, 0, 0, 1}));
  // Hue runs from 0 to 1 around the wheel, so one third is green. With saturation 0, as in the
  // last check, hue has no effect and value alone sets the grey.
  Color g = Color::HSVToRGB(1.0f / 3, 1, 1);
  EXPECT_NEAR(g.g, 1, 1e-5);
  EXPECT_NEAR(g.r, 0, 1e-5);
  EXPECT_EQ(Color::HSVToRGB(0.5f, 0, 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
}

}  // namespace
}  // namespace carrom
