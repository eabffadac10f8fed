/*
 * Drives a headless world through Automation's text commands, one line in and one answer out, and
 * checks both the answer and its effect. The fixture builds a small menu, a camera and a moving
 * puck whose listeners write into the fixture's own members, where the tests read the outcome.
 * SetUp gives the world its store first, creates Automation once the scene stands, then runs a
 * frame and drains the log, so a test sees only its own log lines. Answers start with ok or error,
 * and tests that expect data parse what follows the ok.
 */
#include "platform/automation.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/camera.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace carrom {
namespace {

// Counts what the pointer does to its entity.
class PointerProbe : public Component {
 public:
  int downs = 0, drags = 0, ups = 0;
  void OnPointerDown(const PointerEvent&) override { ++downs; }
  void OnPointerDrag(const PointerEvent&) override { ++drags; }
  void OnPointerUp(const PointerEvent&) override { ++ups; }
};

// A menu canvas with one widget of each kind, a camera and a puck with a collider.
class AutomationTest : public ::testing::Test {
 protected:
  // The world is given only a pointer to the store, so the store is declared first and destroyed
  // after it.
  Store store;  // in memory
  World world;
  int clicks = 0;
  int choice = -1;
  std::string ended;
  std::vector<std::string> shots;
  Slider* volume = nullptr;
  PointerProbe* probe = nullptr;
  Entity* puck = nullptr;
  // Declared last, so it is destroyed before the world it works on.
  std::unique_ptr<Automation> automation;

  // Places a 400 by 100 widget around the centre of its parent. SetUp spaces the lower ones 150
  // apart, which leaves gaps of 50 so that they do not overlap.
  Entity* Widgetized(const std::string& name, Entity* parent, Vec2 offset = {}) {
    Entity* e = world.CreateEntity(name, parent);
    auto* w = e->AddComponent<Widget>();
    w->Place({0.5f, 0.5f}, {400, 100}, offset);
    w->raycastTarget = true;
    return e;
  }

  void SetUp() override {
    world.SetStore(&store);
    Entity* cam = world.CreateEntity("Main Camera");
    // Half the height of the view in world units: y runs from -8 to 8, so the puck at -5 is in
    // view.
    cam->AddComponent<Camera>()->orthographicSize = 8;
    Entity* menu = world.CreateEntity("Menu");
    menu->AddComponent<Canvas>();
    menu->AddComponent<Widget>()->Stretch();

    Widgetized("PlayBtn", menu, {0, -600})->AddComponent<Button>()->AddListener([this] { ++clicks; });
    Entity* locked = Widgetized("LockedBtn", menu, {0, -450});
    locked->AddComponent<Button>()->interactable = false;
    // The label is a child of the button, so the text command has to look below the path it is
    // given.
    Entity* label = world.CreateEntity("Text", locked);
    label->AddComponent<Widget>();
    label->AddComponent<Text>()->text = "Locked";

    volume = Widgetized("Volume", menu, {0, -300})->AddComponent<Slider>();
    volume->maxValue = 10;

    Entity* field = Widgetized("NameField", menu, {0, -150});
    auto* f = field->AddComponent<InputField>();
    // Eight characters cut "Ann Lee Smith" to "Ann Lee ", with the trailing space kept.
    f->characterLimit = 8;
    f->onEndEdit.push_back([this](const std::string& s) { ended = s; });

    auto* d = Widgetized("Mode", menu, {0, 0})->AddComponent<Dropdown>();
    d->options = {"Easy", "Medium", "Hard"};
    d->onValueChanged.push_back([this](int i) { choice = i; });

    Widgetized("Title", menu, {0, 700})->AddComponent<Text>()->text = "Two\nlines";
    Entity* hidden = Widgetized("Hidden", menu, {0, 300});
    Widgetized("HiddenBtn", hidden)->AddComponent<Button>();
    // Only the parent is switched off. The button below it stays on by its own switch, yet has to
    // count as inactive.
    hidden->SetActive(false);

    // The board's lower part is free of widgets: y = -5 is 640 px below the centre.
    puck = world.CreateEntity("Puck");
    puck->transform().SetPosition({0, -5, 0});
    auto* rb = puck->AddComponent<Rigidbody2D>();
    puck->AddComponent<CircleCollider2D>()->SetRadius(0.5f);
    probe = puck->AddComponent<PointerProbe>();
    // The puck drifts from the start, so the move test has a speed to cancel.
    rb->SetVelocity({3, 0});

    // The provider captures the fixture, so TearDown has to unregister it before the fixture's
    // members go.
    AutomationState::Register(world, "Test", [this](World&) { return nlohmann::json{{"Clicks", clicks}}; });
    AutomationHooks hooks;
    // The hook answers with an error text, and an empty one means success. A file name containing
    // "bad" stands for a failed write.
    hooks.screenshot = [this](const std::string& file) -> std::string {
      shots.push_back(file);
      return file.find("bad") != std::string::npos ? "cannot write " + file : "";
    };
    automation = std::make_unique<Automation>(world, hooks);
    world.Frame(Automation::kFrame);
    Log::Drain();
  }
  void TearDown() override { AutomationState::Unregister(world, "Test"); }

  std::string Do(const std::string& line) { return automation->Execute(line); }
};

TEST_F(AutomationTest, StepAndRunAdvanceWholeFrames) {
  const int64_t f0 = world.time().frameCount;
  EXPECT_EQ(Do("step 5"), "ok");
  EXPECT_EQ(world.time().frameCount, f0 + 5);
  EXPECT_EQ(Do("run 0.5"), "ok");
  // Half a second at 60 frames a second is 30 frames.
  EXPECT_EQ(world.time().frameCount, f0 + 5 + 30);
  // Missing, negative, non-numeric, surplus and oversized arguments are all refused as usage
  // errors. rfind from position 0 compares only the start of the answer, so the usage text itself
  // is left open.
  for (const char* bad : {"step", "step -1", "step x", "step 2 3", "run nan", "run -1", "step 99999999999"})
    EXPECT_EQ(Do(bad).rfind("error usage: ", 0), 0u) << bad;
}

TEST_F(AutomationTest, WidgetCommands) {
  EXPECT_EQ(Do("click Menu/PlayBtn"), "ok");
  EXPECT_EQ(clicks, 1);
  // Each refusal has its own answer: a locked button, an unknown path, an inactive widget and a
  // widget of another kind can be told apart by a script.
  EXPECT_EQ(Do("click Menu/LockedBtn"), "error not interactable");
  EXPECT_EQ(Do("click Menu/Nope"), "error no such path: Menu/Nope");
  EXPECT_EQ(Do("click Menu/Hidden/HiddenBtn"), "error not active: Menu/Hidden/HiddenBtn");
  EXPECT_EQ(Do("click Menu/Title"), "error not a button: Menu/Title");

  EXPECT_EQ(Do("slider Menu/Volume 4.5"), "ok 4.5");
  EXPECT_FLOAT_EQ(volume->value(), 4.5f);
  EXPECT_EQ(Do("slider Menu/Volume 99"), "ok 10");  // clamped to the range
  EXPECT_EQ(Do("slider Menu/Volume"), "error usage: slider PATH VALUE");

  // The text keeps its spaces; the field's limit applies as when typing.
  EXPECT_EQ(Do("type Menu/NameField Ann Lee Smith"), "ok Ann Lee ");
  EXPECT_EQ(ended, "Ann Lee ");
  EXPECT_EQ(Do("text Menu/NameField"), "ok Ann Lee ");

  EXPECT_EQ(Do("select Menu/Mode 2"), "ok Hard");
  // The value starts at -1, so 2 shows that the listener ran and got the new index.
  EXPECT_EQ(choice, 2);
  // The three options have indices 0 to 2, and the answer states that range.
  EXPECT_EQ(Do("select Menu/Mode 3"), "error usage: select PATH INDEX (0..2)");
  EXPECT_EQ(Do("select Menu/Ghost 0"), "error no such path: Menu/Ghost");

  EXPECT_EQ(Do("text Menu/Title"), "ok Two\\nlines");  // one answer line
  EXPECT_EQ(Do("text Menu/LockedBtn"), "ok Locked");  // a button's label
  EXPECT_EQ(Do("text Menu/Volume"), "error no text: Menu/Volume");
  EXPECT_EQ(Do("active Menu/PlayBtn"), "ok true");
  EXPECT_EQ(Do("active Menu/Hidden/HiddenBtn"), "ok false");
  EXPECT_EQ(Do("active Menu/Gone"), "error no such path: Menu/Gone");
}

TEST_F(AutomationTest, PointerGoesToTheColliderUnderIt) {
  // Coordinates are in world units. The puck moves 3 units a second, about 0.05 in the set-up
  // frame, so the press still lands well inside its radius of 0.5.
  EXPECT_EQ(Do("press 0 -5"), "ok");
  EXPECT_EQ(probe->downs, 1);
  EXPECT_TRUE(world.input().pointerHeld());
  EXPECT_EQ(Do("drag 1 -5"), "ok");
  // At least one call is asked for, because the number depends on how many frames the drag is
  // spread over.
  EXPECT_GE(probe->drags, 1);
  EXPECT_NEAR(world.input().pointerWorld().x, 1, 1e-3);
  EXPECT_EQ(Do("release"), "ok");
  // The drag ended one unit from the press, twice the puck's radius, and the release still reaches
  // the entity that was pressed.
  EXPECT_EQ(probe->ups, 1);
  EXPECT_FALSE(world.input().pointerHeld());
  EXPECT_EQ(Do("press 0"), "error usage: press X Y");
  EXPECT_EQ(Do("key back"), "ok");
  EXPECT_EQ(Do("key home"), "error usage: key back|blur");
}

TEST_F(AutomationTest, MoveTeleportsAndStops) {
  Do("step 2");
  EXPECT_EQ(Do("move Puck 2 1.5"), "ok");
  // At its old speed the puck would travel 0.15 units in three frames, far beyond the tolerance of
  // 1e-4, so a move that did not stop it would fail here.
  Do("step 3");
  const Vec3 p = puck->transform().position();
  EXPECT_NEAR(p.x, 2, 1e-4);
  EXPECT_NEAR(p.y, 1.5, 1e-4);
  EXPECT_NEAR(puck->GetComponent<Rigidbody2D>()->velocity().Magnitude(), 0, 1e-5);
  EXPECT_EQ(Do("move Nobody 0 0"), "error no such path: Nobody");
  EXPECT_EQ(Do("move Puck 0"), "error usage: move NAME X Y");
}

TEST_F(AutomationTest, StateTreePrefsLogScreenshotQuit) {
  Do("click Menu/PlayBtn");
  const std::string state = Do("state");
  ASSERT_EQ(state.rfind("ok ", 0), 0u);
  auto j = nlohmann::json::parse(state.substr(3));
  EXPECT_EQ(j["Test"]["Clicks"], 1);
  // The providers belong to the world they were registered on.
  World other;
  EXPECT_FALSE(AutomationState::Collect(other).contains("Test"));

  const std::string tree = Do("tree Menu/Hidden");
  ASSERT_EQ(tree.rfind("ok ", 0), 0u);
  auto t = nlohmann::json::parse(tree.substr(3));
  // The listing holds what lies below the path and not the path's own entity, so one button makes
  // one node.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["path"], "Menu/Hidden/HiddenBtn");
  EXPECT_EQ(t[0]["active"], false);
  EXPECT_EQ(t[0]["kind"], "Button");
  auto all = nlohmann::json::parse(Do("tree").substr(3));
  bool sawPuck = false, sawSlider = false;
  // The nodes are searched for by path, so the test does not depend on their order.
  for (auto& n : all) {
    sawPuck |= n["path"] == "Puck";
    sawSlider |= n["path"] == "Menu/Volume" && n["kind"] == "Slider";
  }
  EXPECT_TRUE(sawPuck && sawSlider);
  EXPECT_EQ(Do("tree Nowhere"), "error no such path: Nowhere");

  // A key that was never set is answered with null and is not an error.
  EXPECT_EQ(Do("prefs get Coins"), "ok null");
  EXPECT_EQ(Do("prefs set Coins 7000"), "ok");
  EXPECT_EQ(store.GetInt("Coins"), 7000);
  EXPECT_EQ(Do("prefs get Coins"), "ok 7000");
  // The bare 7000 was stored as a number, while text that is not a number is stored as a string
  // with its spaces.
  EXPECT_EQ(Do("prefs set Name Ravi Kumar"), "ok");
  EXPECT_EQ(Do("prefs get Name"), "ok \"Ravi Kumar\"");
  EXPECT_EQ(Do("prefs set Code \"0042\""), "ok");  // quoted: stays a string
  EXPECT_EQ(store.GetString("Code"), "0042");
  EXPECT_EQ(Do("prefs delete Coins"), "error usage: prefs get KEY | prefs set KEY VALUE");

  Log::Info("first line");
  Log::Warning("second \"quoted\"");
  // The lines come as a JSON array, with inner quotes escaped, so that several of them fit in one
  // answer.
  EXPECT_EQ(Do("log"), R"(ok ["first line","second \"quoted\""])");
  EXPECT_EQ(Do("log"), "ok []");  // only what came since the last call

  // The file name is the whole rest of the line, spaces included.
  EXPECT_EQ(Do("screenshot out/frame 1.png"), "ok out/frame 1.png");
  EXPECT_EQ(shots, std::vector<std::string>{"out/frame 1.png"});
  EXPECT_EQ(Do("screenshot bad.png"), "error cannot write bad.png");
  EXPECT_EQ(Do("screenshot"), "error usage: screenshot FILE");

  EXPECT_EQ(Do("dance"), "error unknown command: dance");
  EXPECT_EQ(Do(""), "error empty command");
  EXPECT_FALSE(automation->quitRequested());
  EXPECT_EQ(Do("quit"), "ok");
  // The command only raises a flag; Execute itself ends nothing, and whoever feeds it lines has to
  // look at the flag.
  EXPECT_TRUE(automation->quitRequested());
}

TEST_F(AutomationTest, RunAnswersEachLineAndStopsAtQuit) {
  // The first line ends in a carriage return and a newline, and has to be read like the others.
  std::istringstream in("step 1\r\nclick Menu/PlayBtn\nquit\nclick Menu/PlayBtn\n");
  std::ostringstream out;
  // The result counts the lines answered, quit included. The click after quit is not carried out,
  // which leaves clicks at 1.
  EXPECT_EQ(automation->Run(in, out), 3);
  EXPECT_EQ(out.str(), "ok\nok\nok\n");
  EXPECT_EQ(clicks, 1);
}

TEST(AutomationNoHooks, ScreenshotWithoutAHookIsAnError) {
  // This world has neither a store nor hooks, so the commands that need them must answer with an
  // error of their own.
  World world;
  Automation a(world);
  EXPECT_EQ(a.Execute("screenshot x.png"), "error screenshots unavailable");
  EXPECT_EQ(a.Execute("prefs get X"), "error no store");
}

}  // namespace
}  // namespace carrom
