#include "demo/online_match_check.h"

#include <cmath>
#include <memory>

#include "flow/uim.h"
#include "levels/game_levels.h"
#include "match/piece.h"
#include "match/spawn_manager.h"
#include "online/online_game_manager.h"
#include "online/online_service.h"
#include "platform/automation.h"
#include "platform/headless_app.h"
#include "platform/random.h"
#include "services/google_login_panel.h"
#include "services/google_sign_in.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
constexpr size_t kKeptMessages = 5;
constexpr uint64_t kJoinerSeed = 1000003;  // the joiner's world: another seed than the creator's
constexpr double kSetUpSeconds = 30;       // game time for each step of meeting in a room
constexpr float kSameSpot = 1e-3f;         // world units
constexpr double kStuckSeconds = 600;      // game time with no turn change: the match is stuck
constexpr double kEndSeconds = 30;         // for the other device to end a match one has ended
constexpr float kShotForces[2] = {64, 84};  // the automatic players' impulses are drawn from these

int64_t GameUs(const World& w) { return static_cast<int64_t>(std::llround(w.time().unscaledTime * 1e6)); }

struct Turn {
  std::string rules;  // the device's rules model right after the change
  OnlineTurnRecord record;
};

struct Device {
  float shotForce = 0;  // the automatic player's, drawn from the match's seed
  std::unique_ptr<HeadlessApp> app;
  std::unique_ptr<Automation> automation;
  std::vector<Turn> turns;
  int differences = 0;  // replays that differed, seen so far

  World& world() { return app->world(); }
  bool Do(const std::string& command) { return automation->Execute(command).rfind("ok", 0) == 0; }
  bool Active(const std::string& path) { return automation->Execute("active " + path) == "ok true"; }
  NetClient& client() { return OnlineService::Get(world())->client(); }
};

// Where a device's own counts or board differ from its own rules model; "" when they agree.
std::string AgainstItsRules(const SpawnManager& sm) {
  const rules::MatchRules& r = sm.Rules;
  std::string out;
  if (sm.BlackTeamCount != r.score(0) || sm.WhiteTeamCount != r.score(1))
    out += "counts " + std::to_string(sm.BlackTeamCount) + " " + std::to_string(sm.WhiteTeamCount) + "; ";
  for (int n = 0; n < rules::kPieces; ++n)
    if (const Piece* p = sm.PieceAt(n); p && !p->Sinking() && p->Pocketed() == r.OnBoard(n))
      out += p->entity().name() + (r.OnBoard(n) ? " is off the board; " : " is on the board; ");
  return out.empty() ? out : out + "the rules have " + r.Describe();
}

void Open(Device& d, uint64_t seed, const LockstepRoomService& service) {
  HeadlessOptions options;
  options.seed = seed;
  options.inMemoryStore = true;
  d.app = std::make_unique<HeadlessApp>(options);
  World& w = d.world();
  World::Scope on(w);
  w.settings.room_server_host = service.host;
  w.settings.room_server_port = service.port;
  UIM::HooksOf(w).InternetProbe = [](std::function<void(bool)> answer) { answer(true); };
  GoogleLoginPanel::Reachable = [] { return false; };
  DesktopGoogleSignIn::OpenBrowser = [](const std::string&) { return false; };
  RegisterGameLevels(w);
  w.LoadLevelNow(GameLevels::kGameLevel);
  // Sends, streams and time-outs by game time: both devices then see the same frames.
  d.client().SetClock([&w] { return GameUs(w); });
  d.automation = std::make_unique<Automation>(w);
}

std::string ResultOf(const DemoResult& r) { return r.Line(); }
}  // namespace

std::string OnlineMatchCheck::Line() const {
  std::string s = "seed " + std::to_string(seed) + " online " + (mode == GameMode::FreeStyle ? "FreeStyle" : "Carrom") +
                  ": " + ResultOf(result[0]) + " | " + ResultOf(result[1]) + ", " + std::to_string(turnChanges) +
                  " turn changes";
  if (brokenCount) s += ", " + std::to_string(brokenCount) + " broken";
  for (const std::string& b : broken) s += "\n  " + b;
  return s;
}

OnlineMatchCheck CheckOnlineMatch(uint64_t seed, GameMode mode, const LockstepRoomService& service) {
  OnlineMatchCheck c;
  c.seed = seed;
  c.mode = mode;
  auto report = [&](const std::string& when, const std::string& what) {
    ++c.brokenCount;
    if (c.broken.size() < kKeptMessages) c.broken.push_back(when + ": " + what);
  };
  Device dev[2];
  // Both automatic players aim alike on the one online layout: their strengths make the seed's match.
  Random draw(seed);
  for (Device& d : dev) d.shotForce = draw.Range(kShotForces[0], kShotForces[1]);
  Open(dev[0], seed, service);
  Open(dev[1], seed + kJoinerSeed, service);
  const char* names[2] = {"creator", "joiner"};

  // One lockstep frame: each device steps once, then the room service relays what it sent.
  auto frame = [&] {
    for (Device& d : dev) {
      d.app->Step();
      World::Scope on(d.world());
      // The match's end reloads the game level: the automatic player comes back with it.
      if (UIM::Instance && !d.world().FindObjectOfType<AutoPlayer>(true)) AutoPlayer::Attach(d.world())->ShotForce = d.shotForce;
      if (service.pump) service.pump(GameUs(d.world()));
    }
  };
  auto until = [&](const std::function<bool()>& done, double seconds) {
    for (int n = static_cast<int>(seconds * 60); n > 0; --n) {
      frame();
      if (done()) return true;
    }
    return false;
  };
  auto in = [&](int k, auto&& f) {  // f on device k, with its world current
    World::Scope on(dev[k].world());
    return f(dev[k]);
  };
  auto connected = [&](int k) {
    return in(k, [](Device& d) { return d.client().State() == NetState::ConnectedToMaster; });
  };

  // Meeting in a room, as two people would: the creator's code typed into the joiner's lobby.
  const std::string rules = mode == GameMode::FreeStyle ? "FreeStyle" : "Carrom";
  std::string code;
  const char* failed = nullptr;
  if (!in(0, [](Device& d) { return d.Do("click Home/OnlineBtn"); }) || !until([&] { return connected(0); }, kSetUpSeconds))
    failed = "the creator did not reach the room service";
  else if (!in(1, [](Device& d) { return d.Do("click Home/OnlineBtn"); }) || !until([&] { return connected(1); }, kSetUpSeconds))
    failed = "the joiner did not reach the room service";
  else if (!in(0, [&](Device& d) { return d.Do("click Lobby/JoinWindow/Create" + rules + "Btn"); }) ||
           !until([&] { return in(0, [](Device& d) { return d.client().InRoom(); }); }, kSetUpSeconds))
    failed = "the creator made no room";
  if (!failed) {
    code = in(0, [](Device& d) { return d.client().Room()->name; });
    if (!in(1, [&](Device& d) { return d.Do("type Lobby/JoinWindow/JoinField " + code) && d.Do("click Lobby/JoinWindow/JoinBtn"); }) ||
        !until([&] { return in(1, [&](Device& d) { return d.client().InRoom() && d.client().Room()->name == code; }); },
               kSetUpSeconds))
      failed = "the joiner did not join the room";
    else if (!until([&] { return in(0, [](Device& d) { return d.Active("Lobby/CreatedRoomWindow/StartBtn"); }); }, kSetUpSeconds) ||
             !in(0, [](Device& d) { return d.Do("click Lobby/CreatedRoomWindow/StartBtn"); }))
      failed = "the creator had no start button";
    else if (!until([&] {
               return in(0, [](Device&) { return OnlineGameManager::instance && OnlineGameManager::instance->started(); }) &&
                      in(1, [](Device&) { return OnlineGameManager::instance && OnlineGameManager::instance->started(); });
             }, kSetUpSeconds))
      failed = "the match did not start on both devices";
  }
  if (failed) {
    report("set-up", failed);
    return c;
  }

  // The match: after each turn change seen on both devices, the two must agree.
  const double start = dev[0].world().time().unscaledTime;
  auto decided = [&](int k) { return in(k, [](Device&) { return SpawnManager::instance && SpawnManager::instance->Decided(); }); };
  size_t compared = 0;
  auto observe = [&] {
    for (int k = 0; k < 2; ++k) {
      in(k, [&](Device& d) {
        OnlineGameManager* ogm = OnlineGameManager::instance;
        SpawnManager* sm = SpawnManager::instance;
        if (!ogm || !sm) return true;
        while (d.turns.size() < ogm->turnRecords().size()) {
          d.turns.push_back({sm->Rules.Describe(), ogm->turnRecords()[d.turns.size()]});
          if (const std::string b = AgainstItsRules(*sm); !b.empty())
            report("turn " + std::to_string(d.turns.size()), std::string("the ") + names[k] + "'s " + b);
        }
        if (ogm->ruleDifferences() != d.differences) {
          d.differences = ogm->ruleDifferences();
          report("turn " + std::to_string(d.turns.size()), std::string("the ") + names[k] +
                                                                 "'s rules replayed the shot otherwise than the turn holder decided it");
        }
        return true;
      });
    }
    for (; compared < dev[0].turns.size() && compared < dev[1].turns.size(); ++compared) {
      const Turn &a = dev[0].turns[compared], &b = dev[1].turns[compared];
      const std::string when = "turn " + std::to_string(compared + 1);
      if (a.rules != b.rules) report(when, "the rules differ: creator " + a.rules + "; joiner " + b.rules);
      if (a.record.index != b.record.index) report(when, "the turn went to different seats");
      if (a.record.black != b.record.black || a.record.white != b.record.white)
        report(when, "the counts differ: creator " + std::to_string(a.record.black) + " " + std::to_string(a.record.white) +
                         ", joiner " + std::to_string(b.record.black) + " " + std::to_string(b.record.white));
      bool same = a.record.positions.size() == b.record.positions.size() && a.record.active == b.record.active;
      for (size_t i = 0; same && i < a.record.positions.size(); ++i)
        same = (a.record.positions[i] - b.record.positions[i]).Magnitude() <= kSameSpot;
      if (!same) report(when, "the devices hold different boards");
    }
  };
  // A match stuck with no turn change, or ended on one device only, is reported when it is seen
  // rather than at the time limit.
  auto now = [&] { return dev[0].world().time().unscaledTime; };
  double lastChange = now(), oneDecided = -1;
  size_t changes = 0;
  while (!(decided(0) && decided(1)) && now() - start < Demo::kMaxSeconds) {
    frame();
    observe();
    if (dev[0].turns.size() + dev[1].turns.size() != changes) {
      changes = dev[0].turns.size() + dev[1].turns.size();
      lastChange = now();
    }
    if (oneDecided < 0 && (decided(0) || decided(1))) oneDecided = now();
    if (now() - lastChange > kStuckSeconds) {
      report("turn " + std::to_string(compared + 1), "no turn change for " + std::to_string(int(kStuckSeconds)) + " s");
      break;
    }
    if (oneDecided >= 0 && now() - oneDecided > kEndSeconds) {
      report("the end", std::string("the match ended on the ") + (decided(0) ? names[0] : names[1]) + "'s device only");
      break;
    }
  }
  // The deciding shot's last pieces finish sinking on both, and the last turn is compared.
  until([&] {
    observe();
    return !in(0, [](Device&) { return SpawnManager::instance && SpawnManager::instance->AnySinking(); }) &&
           !in(1, [](Device&) { return SpawnManager::instance && SpawnManager::instance->AnySinking(); });
  }, 2);
  c.turnChanges = static_cast<int>(compared);

  for (int k = 0; k < 2; ++k) {
    in(k, [&](Device& d) {
      SpawnManager* sm = SpawnManager::instance;
      DemoResult& r = c.result[k];
      r.mode = mode;
      r.turns = static_cast<int>(d.turns.size());
      r.simulated = d.world().time().unscaledTime - start;
      if (!sm) return true;
      r.state = sm->State;
      const bool white = sm->Player && sm->Player->TeamColor == TypeOfTeam::White;
      r.player = white ? sm->WhiteTeamCount : sm->BlackTeamCount;
      r.computer = white ? sm->BlackTeamCount : sm->WhiteTeamCount;
      if (!r.finished()) return true;
      if (const std::string b = AgainstItsRules(*sm); !b.empty()) report(std::string("the ") + names[k] + "'s end", b);
      const OnlineGameManager* ogm = OnlineGameManager::instance;
      if (ogm && sm->Rules.decided() && (sm->Rules.winner() == ogm->onlineId) != (r.state == GameState::Win))
        report(std::string("the ") + names[k] + "'s end", "the result shown is not the rules' winner (" + sm->Rules.Describe() + ")");
      return true;
    });
  }
  if (c.finished() && c.result[0].state == c.result[1].state) report("the end", "both devices show the same result");
  if (c.finished() && (c.result[0].player != c.result[1].computer || c.result[0].computer != c.result[1].player))
    report("the end", "the final counts differ");
  return c;
}

}  // namespace carrom
