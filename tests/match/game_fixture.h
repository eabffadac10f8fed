// A headless world with the game level loaded, for the game's tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "ai/ai_striker.h"
#include "flow/uim.h"
#include "levels/game_levels.h"
#include "match/refused_port.h"
#include "match/spawn_manager.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/headless_app.h"
#include "platform/world.h"
#include "screens/city_canvas.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/loading_canvas.h"
#include "online/lobby_manager.h"
#include "screens/persistent_canvas.h"
#include "screens/success_canvas.h"
#include "screens/play_canvas.h"
#include "screens/store_manager.h"
#include "flow/advertising.h"
#include "services/google_login_panel.h"
#include "strikers/player_striker.h"

namespace carrom::testing {

class SpyAdvertising : public Advertising {
 public:
  void RequestInterstitial() override { ++requests; }
  int requests = 0;
};

// Records what the match rules ask of the online coordinator.
class FakeOnlineLink : public OnlineMatchLink {
 public:
  int turnIndex = 0, position = 0, rank = 0, actor = 7;
  bool master = true;
  std::vector<int> turnChanges;
  std::vector<std::string> whys;
  SpawnManager* sm = nullptr;  // given one, a turn change is taken as the coordinator takes it
  std::vector<std::pair<std::string, int>> published;
  std::vector<std::pair<GameState, int>> gameovers;
  int TurnIndex() const override { return turnIndex; }
  int MyPosition() const override { return position; }
  int MyRank() const override { return rank; }
  int LocalActorNumber() const override { return actor; }
  bool IsMasterClient() const override { return master; }
  int OnlineId() const override { return rank; }
  void ChangeTurnMulti(int seat) override { turnChanges.push_back(seat); }
  void ChangeTurnMulti(int seat, const char* why) override {
    turnChanges.push_back(seat);
    whys.emplace_back(why ? why : "");
    if (!sm) return;
    turnIndex = seat;
    sm->TurnActive = false;
    sm->TurnMine = seat == rank;
  }
  bool isQueenScorebyAlly() const override { return false; }
  bool isQueenScorebyOpponent() const override { return false; }
  void ClearQueenHolder() override {}
  void PiecePlayer(const std::string& key, int value) override { published.emplace_back(key, value); }
  void Gameover(GameState s, int a) override { gameovers.emplace_back(s, a); }
  void PublishTeam(TypeOfTeam) override {}
  Entity* InstantiateNetworked(const std::string&, Vec3) override { return nullptr; }
  PucksProperties* FindOnlinePuckSet() override { return nullptr; }
};

class GameFixture {
 public:
  // `prepare` runs on the world before the level is built and its first frame runs.
  explicit GameFixture(uint64_t seed = 1, HeadlessOptions options = {}, std::function<void(World&)> prepare = {})
      : app_(WithSeed(options, seed)) {
    // The internet check stays on this machine: offline at once, never a lookup of an outside
    // host, whose answer can take the resolver's whole time-out and hold the world's teardown.
    world().settings.internet_check_url = offline_.Url();
    if (prepare) prepare(world());
    // The sign-in level passes on as without a network and never opens a browser here.
    GoogleLoginPanel::Reachable = [] { return false; };
    DesktopGoogleSignIn::OpenBrowser = [](const std::string&) { return false; };
    auto backend = std::make_unique<SilentAudioBackend>();
    audio = backend.get();
    world().SetAudioBackend(std::move(backend));
    RegisterGameLevels(world());
    world().LoadLevelNow(GameLevels::kGameLevel);
    app_.Step();
  }

  HeadlessApp& app() { return app_; }
  World& world() { return app_.world(); }
  Store& store() { return app_.store(); }
  UIM& ui() { return *UIM::Instance; }
  SpawnManager& sm() { return *SpawnManager::instance; }
  PlayCanvas& play() { return *ui().AllCanvas.PlayArea; }
  PucksProperties& pucks() { return *sm().CurrentPuckParent; }

  // Launches a match as the home and city screens do.
  void StartAgainstComputer(GameMode mode, int city = 0) {
    ui().SetGameMode(static_cast<int>(mode));
    ui().SetCityMode(city);
    ui().RandomMulti = true;
    ui().PlayGame();
    ui().CanvasOnOffOnConditions(GameState::Play, 0);
    app_.Step();
  }
  void StartTwoPlayers(GameMode mode) {
    ui().SetGameMode(static_cast<int>(mode));
    ui().SetOffline();
    ui().PlayGame();
    ui().CanvasOnOffOnConditions(GameState::Play, 0);
    app_.Step();
  }

  Sprite SpriteOfBoard() { return sm().GameBoardC->entity().GetComponent<SpriteRenderer>()->sprite; }
  Entity* Hole(int i = 1) { return world().Find("Board/Hole" + std::to_string(i)); }
  // A piece dropping into a hole: put on the pocket, the physics reports the trigger.
  // (Pocket returns as soon as it has dropped: its sinking is still under way.)
  void Pocket(Piece* p, int hole = 1) {
    Vec3 h = Hole(hole)->transform().position();
    p->transform().SetPosition({h.x, h.y, p->transform().position().z});
    SpawnManager* m = &sm();
    app_.RunUntil([p, m] { return m->CurrentPieceScored == p || p->_rigidbody->drag() >= 25 || !p->entity().activeSelf(); }, 0.5);
  }
  // Pocket and let it finish sinking.
  void PocketAndSink(Piece* p) {
    Pocket(p);
    app_.RunUntil([p] { return !p->entity().activeSelf(); }, 2);
  }
  // One shot of the side to move as the rules hear it: released, `pieces` dropped, its striker
  // into a hole when `foul`, then the board at rest and the decision applied.
  bool Shot(const std::vector<Piece*>& pieces, bool foul = false) {
    SpawnManager& m = sm();
    const int settled = m.ShotsSettled;
    m.CheckIt();
    // All on their holes at once, so that they drop in the same physics step.
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Vec3 h = Hole(1 + static_cast<int>(i % 4))->transform().position();
      pieces[i]->transform().SetPosition({h.x, h.y, pieces[i]->transform().position().z});
    }
    if (foul) {
      Entity& striker = m.TurnMine ? m.Player->entity() : m.AI->entity();
      if (m.TurnMine) {
        m.Player->ShotTaken = true;
        m.Player->col->SetTrigger(false);
      } else {
        m.AI->ShotTaken = true;
        m.AI->col->SetTrigger(false);
      }
      const Vec3 h = Hole(2)->transform().position();
      striker.transform().SetPosition({h.x, h.y, striker.transform().position().z});
    }
    return app_.RunUntil([&m, settled] { return m.ShotsSettled != settled && !m.AnySinking() && (!m.TurnActive || m.Decided()); }, 10);
  }
  // The match decided for one side at once, as the rules' last decision would (for the screens
  // that follow a result; the rules themselves are tested on their own).
  void Decide(bool win) {
    rules::Decision d;
    d.decided = true;
    d.winner = win ? 0 : 1;
    sm().ApplyDecision(d);
  }
  bool Played(const std::string& clip) const {
    return std::find(audio->played.begin(), audio->played.end(), clip) != audio->played.end();
  }
  // No two pieces on the board closer than two men's radii, less a small tolerance.
  ::testing::AssertionResult NoOverlap() {
    std::vector<Piece*> on;
    auto add = [&](Piece* p) {
      if (p && p->entity().activeInHierarchy()) on.push_back(p);
    };
    add(pucks().Queen);
    for (Piece* p : pucks().BlackTeam) add(p);
    for (Piece* p : pucks().WhiteTeam) add(p);
    for (size_t i = 0; i < on.size(); ++i)
      for (size_t j = i + 1; j < on.size(); ++j) {
        const float d = Distance(on[i]->transform().position().xy(), on[j]->transform().position().xy());
        if (d < 2 * 0.175f - 0.02f)
          return ::testing::AssertionFailure() << on[i]->entity().name() << " and " << on[j]->entity().name() << " " << d << " apart";
      }
    return ::testing::AssertionSuccess();
  }
  int PlayedCount(const std::string& clip) const {
    return static_cast<int>(std::count(audio->played.begin(), audio->played.end(), clip));
  }

  SilentAudioBackend* audio = nullptr;

 private:
  static HeadlessOptions WithSeed(HeadlessOptions o, uint64_t seed) {
    o.seed = seed;
    return o;
  }
  RefusedPort offline_;  // outlives the world
  HeadlessApp app_;
};

}  // namespace carrom::testing
