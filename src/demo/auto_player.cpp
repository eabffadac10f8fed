#include "demo/auto_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_striker.h"
#include "ai/finder_script.h"
#include "ai/kd_tree.h"
#include "flow/uim.h"
#include "match/piece.h"
#include "match/pucks_properties.h"
#include "match/spawn_manager.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/play_canvas.h"
#include "screens/profile_properties.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {

constexpr float kPlayerBaseline = -3.4375f;
// A striker placed closer than this to a man overlaps it once it turns solid on the press.
constexpr float kClearance = 0.175f + 0.195f + 0.03f;
constexpr float kUnsteadyAim = 0.03f;   // radians either way
constexpr float kUnsteadyForce = 0.06f;  // of the force either way

GameMode CurrentMode() { return UIM::Instance ? static_cast<GameMode>(UIM::Instance->Mode) : GameMode::Carrom; }

Slider* PlayerSlider() {
  UIM* u = UIM::Instance;
  return u && u->AllCanvas.PlayArea ? u->AllCanvas.PlayArea->CarromSlider : nullptr;
}

template <class F>
void ForEachPieceOnBoard(F f) {
  SpawnManager* sm = SpawnManager::instance;
  PucksProperties* pp = sm ? sm->CurrentPuckParent : nullptr;
  if (!pp) return;
  auto visit = [&](Piece* p) {
    if (p && p->entity().activeInHierarchy()) f(p);
  };
  visit(pp->Queen);
  for (Piece* p : pp->BlackTeam) visit(p);
  for (Piece* p : pp->WhiteTeam) visit(p);
}

}  // namespace

AutoPlayer* AutoPlayer::Attach(World& world) { return world.CreateEntity("AutoPlayer")->AddComponent<AutoPlayer>(); }

void AutoPlayer::BuildAreas(GameBoard& board) {
  regions_ = world().CreateEntity("MirroredAreas", &entity());
  auto group = std::make_shared<OverlapSnapshot>();  // built one after another, so they share it
  for (const AllAreas& area : board.Areas) {
    AllAreas mirrored;
    mirrored.Name = area.Name;
    mirrored.Priority = area.Priority;
    for (FinderScript* f : area.Triggerareas) {
      if (!f || !f->MyCollider) continue;
      Entity* e = world().CreateEntity(area.Name + "/" + f->entity().name(), regions_);
      e->SetLayer(f->entity().layer());
      const Vec3 p = f->transform().position();
      e->transform().SetPosition({p.x, -p.y, p.z});
      e->transform().SetLocalScale(f->transform().lossyScale());
      Collider2D* c = nullptr;
      if (auto* circle = dynamic_cast<CircleCollider2D*>(f->MyCollider)) {
        auto* copy = e->AddComponent<CircleCollider2D>();
        copy->SetRadius(circle->radius());
        c = copy;
      } else if (auto* box = dynamic_cast<BoxCollider2D*>(f->MyCollider)) {
        auto* copy = e->AddComponent<BoxCollider2D>();
        copy->SetSize(box->size());
        c = copy;
      } else {
        continue;
      }
      c->SetTrigger(true);
      auto* nf = e->AddComponent<FinderScript>();
      nf->MyCollider = c;
      nf->Filter = f->Filter;
      nf->Group = group;
      mirrored.Triggerareas.push_back(nf);
    }
    Areas.push_back(std::move(mirrored));
  }
}

bool AutoPlayer::FromTop() const {
  SpawnManager* sm = SpawnManager::instance;
  return UIM::Instance && UIM::Instance->OnlineMultiplayeGame && sm && sm->onlineGameManager &&
         sm->onlineGameManager->MyPosition() == 2;
}

Piece* AutoPlayer::ChooseTarget(int* areaIndex, int seat) const {
  const GameMode mode = CurrentMode();
  SpawnManager* sm = SpawnManager::instance;
  // The top side of a match of two on one device plays white, and online so does the second seat.
  const bool white = seat == 1 || (sm && sm->LocalSide() == 1);
  const TypeOfTeam team = white ? TypeOfTeam::White : TypeOfTeam::Black;
  // Carrom: with eight men down and the queen still to be covered by anyone, the ninth man only
  // comes back; the queen is the one to go for.
  if (sm && mode == GameMode::Carrom && (white ? sm->WhiteTeamCount : sm->BlackTeamCount) >= 8 &&
      !(seat == 1 ? sm->QueenAiIn : sm->QueenPlayerIn) && sm->CurrentPuckParent) {
    Piece* queen = sm->CurrentPuckParent->Queen;
    const bool covered = (sm->Player && sm->Player->QueenScored) || (sm->AI && sm->AI->QueenScored);
    if (!covered && queen && queen->entity().activeInHierarchy()) {
      if (areaIndex) *areaIndex = -1;
      return queen;
    }
  }
  const bool top = seat == 1 || FromTop();
  const std::vector<AllAreas>& areas = top && sm && sm->GameBoardC ? sm->GameBoardC->Areas : Areas;
  for (size_t i = 0; i < areas.size(); ++i) {
    FinderScript* region = FinderScript::FirstFilled(areas[i], mode, team);
    if (!region) continue;
    KdTree<Collider2D> index(false);
    for (Collider2D* c : region->Found())
      if (FinderScript::IsTarget(FinderScript::PieceOf(c), mode, team)) index.Add(c);
    index.UpdatePositions();
    if (Piece* p = FinderScript::PieceOf(index.FindClosest(region->transform().position()))) {
      if (areaIndex) *areaIndex = static_cast<int>(i);
      return p;
    }
  }
  // Nothing in the areas yet (they fill on the next physics step): the nearest piece it may take.
  if (areaIndex) *areaIndex = -1;
  const Entity* striker = !sm ? nullptr : seat == 1 ? (sm->AI ? &sm->AI->entity() : nullptr)
                                                    : (sm->Player ? &sm->Player->entity() : nullptr);
  const Vec2 from = striker ? striker->transform().position().xy() : Vec2{0, kPlayerBaseline};
  Piece* best = nullptr;
  float bestD = 0;
  ForEachPieceOnBoard([&](Piece* p) {
    if (!FinderScript::IsTarget(p, mode, team)) return;
    const float d = (p->transform().position().xy() - from).SqrMagnitude();
    if (!best || d < bestD) {
      best = p;
      bestD = d;
    }
  });
  return best;
}

float AutoPlayer::FreeSpotNear(float x, float y) const {
  auto free = [&](float at) {
    bool ok = true;
    ForEachPieceOnBoard([&](Piece* p) {
      if (Distance(p->transform().position().xy(), Vec2{at, y}) < kClearance) ok = false;
    });
    return ok;
  };
  const float half = AiStriker::kBaselineHalf;
  for (int k = 0; k <= 108; ++k) {
    const float off = 0.05f * static_cast<float>((k + 1) / 2) * (k % 2 ? 1.0f : -1.0f);
    const float at = Clamp(x + off, -half, half);
    if (free(at)) return at;
  }
  return x;
}

bool AutoPlayer::SameBoardAsLastTurn(int seat) {
  SpawnManager* sm = SpawnManager::instance;
  PucksProperties* pp = sm ? sm->CurrentPuckParent : nullptr;
  if (!pp) return false;
  // By colour and place, not by name: a returned man can stand where another of its colour stood.
  std::vector<Vec3> board;
  board.reserve(19);
  auto add = [&](const Piece* p) {
    if (p && p->entity().activeInHierarchy())
      board.push_back({p->transform().position().xy(), static_cast<float>(p->color)});
  };
  add(pp->Queen);
  for (const Piece* p : pp->BlackTeam) add(p);
  for (const Piece* p : pp->WhiteTeam) add(p);
  std::sort(board.begin(), board.end(), [](const Vec3& a, const Vec3& b) {
    return a.z != b.z ? a.z < b.z : a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  std::vector<Vec3>& last = lastBoard_[seat];
  bool same = board.size() == last.size();
  for (size_t i = 0; same && i < board.size(); ++i) same = Distance(board[i], last[i]) < 1e-3f;
  last = std::move(board);
  return same;
}

bool AutoPlayer::Stalled(int seat) {
  int onBoard = 0;
  ForEachPieceOnBoard([&](Piece*) { ++onBoard; });
  idleTurns_[seat] = onBoard == lastOnBoard_[seat] ? idleTurns_[seat] + 1 : 0;
  lastOnBoard_[seat] = onBoard;
  return idleTurns_[seat] >= kStalledTurns;
}

void AutoPlayer::Start() {
  if (launch) Demo::StartMatch(world(), launchMode, this, launchTwoPlayers);
}

AutoPlayer::Seat AutoPlayer::SeatInPlay() const {
  SpawnManager* sm = SpawnManager::instance;
  Seat s;
  if (!sm) return s;
  if (sm->TurnMine) {
    PlayerStriker* ps = sm->Player;
    if (!ps || !ps->isActiveAndEnabled()) return s;
    s.striker = &ps->entity();
    s.shotTaken = ps->ShotTaken;
    s.still = !ps->Rigid || ps->Rigid->velocity().SqrMagnitude() == 0;
    s.slider = PlayerSlider();
    // The top seat's slider runs the other way (its camera is turned half a circle).
    s.sliderSign = FromTop() ? -1.0f : 1.0f;
    s.back = -s.sliderSign;
    return s;
  }
  // The other side is its own only in a match of two on one device, where the second person's
  // striker is played by touch from the top baseline, on the same camera.
  AiStriker* ai = sm->AI;
  UIM* u = UIM::Instance;
  if (!u || !u->OfflineGame || !ai || !ai->isActiveAndEnabled()) return s;
  s.side = 1;
  s.striker = &ai->entity();
  s.shotTaken = ai->ShotTaken;
  s.still = !ai->Rigid || ai->Rigid->velocity().SqrMagnitude() == 0;
  s.slider = ai->PlacementSlider();
  s.back = 1;
  return s;
}

void AutoPlayer::Update() {
  SpawnManager* sm = SpawnManager::instance;
  if (!sm || sm->State != GameState::Play) return;
  if (sm->GameBoardC && Areas.empty()) {
    BuildAreas(*sm->GameBoardC);
    areasFrom_ = world().time().fixedTime + 2 * world().time().fixedDeltaTime;
  }

  AiStriker* ai = sm->AI;
  const bool aiShooting = ai && ai->entity().activeInHierarchy() && ai->currentState &&
                          std::strcmp(ai->currentState->Name(), "Shoot") == 0;
  if (aiShooting && !aiShotSeen_) ++strokes_;
  aiShotSeen_ = aiShooting;

  PlayerStriker* ps = sm->Player;
  Input& input = world().input();
  const Seat seat = SeatInPlay();
  if (!ps || !seat.striker || (phase_ != Phase::Idle && seat.side != seat_)) {
    if (input.pointerHeld()) input.PointerUpWorld(pull_);
    phase_ = Phase::Idle;
    if (sittingOut_ && !sm->TurnMine) {
      sittingOut_ = false;
      satOut_ = true;
    }
    if (!seat.striker) return;
  }
  ++frames_;
  const Vec3 at = seat.striker->transform().position();
  auto go = [&](Phase p) {
    phase_ = p;
    frames_ = 0;
  };
  switch (phase_) {
    case Phase::Idle: {
      if (seat.shotTaken || sm->TurnActive || !seat.still) return;
      if (world().time().fixedTime < areasFrom_) return;  // the new regions fill in a physics step
      if (seat.side == 0 && SitOutShot > 0 && !satOut_ && playerShots_ + 1 == SitOutShot) sittingOut_ = true;
      if (sittingOut_) return;  // until the turn is gone
      seat_ = seat.side;
      target_ = ChooseTarget(nullptr, seat.side);
      Slider* slider = seat.slider;
      if (!slider) return;
      int& repeats = repeats_[seat.side];
      const bool same = SameBoardAsLastTurn(seat.side);
      repeats = same || Stalled(seat.side) ? repeats + 1 : 0;
      // On a repeated board, or a long time without a piece going down: a little to the side,
      // every other time on the other side.
      const float aside = 0.15f * static_cast<float>((repeats + 1) / 2) * (repeats % 2 ? 1.0f : -1.0f);
      const float x = (target_ ? target_->transform().position().x : 0) + aside;
      const float spot = FreeSpotNear(Clamp(x, slider->minValue, slider->maxValue), at.y);
      slider->SetValue(seat.sliderSign * spot);
      go(Phase::Placing);
      break;
    }
    case Phase::Placing: {
      Slider* slider = seat.slider;
      if (slider && std::fabs(at.x - seat.sliderSign * slider->value()) > 0.002f && frames_ < 90) return;
      // Pull straight back from the target, like a slingshot.
      Vec2 dir{0, -seat.back};
      if (target_) {
        const Vec2 d = target_->transform().position().xy() - at.xy();
        if (d.SqrMagnitude() > 1e-8f) dir = d.Normalized();
      }
      float force = ShotForce * (1 - 0.15f * static_cast<float>(repeats_[seat.side] % 4));
      if (UIM::Instance && UIM::Instance->OfflineGame) {
        // Two people's hands are not quite steady: the seed decides how each shot goes astray,
        // so that every seed plays its own match (the computer's aim errs in its own matches).
        const float turn = world().random().Range(-kUnsteadyAim, kUnsteadyAim);
        dir = {dir.x * std::cos(turn) - dir.y * std::sin(turn), dir.x * std::sin(turn) + dir.y * std::cos(turn)};
        force *= world().random().Range(1 - kUnsteadyForce, 1 + kUnsteadyForce);
      }
      pull_ = at.xy() - dir * ps->PullFor(force);
      input.PointerDownWorld(at.xy());
      // Straight back first, as a person starts a pull: a sideways start would slide it instead.
      input.PointerMoveWorld(at.xy() + Vec2{0, 0.4f * seat.back});
      go(Phase::Press);
      break;
    }
    case Phase::Press:
      input.PointerMoveWorld(pull_);
      go(Phase::Drag);
      break;
    case Phase::Drag:
      if (frames_ < 3) return;
      input.PointerUpWorld(pull_);
      go(Phase::Release);
      break;
    case Phase::Release:
      if (seat.shotTaken) {
        ++strokes_;
        playerShots_ += seat.side == 0;
        go(Phase::Wait);
      } else {
        go(Phase::Idle);  // the press did not take: try again
      }
      break;
    case Phase::Wait:
      // A kept turn resets the striker; a passed one ends above.
      if (!seat.shotTaken && !sm->TurnActive) go(Phase::Idle);
      break;
  }
}

std::string DemoResult::Line() const {
  const char* result = state == GameState::Win ? "Win" : state == GameState::Loss ? "Loss" : "Unfinished";
  const char* rules = mode == GameMode::FreeStyle ? "FreeStyle" : "Carrom";
  return std::string(result) + " " + rules + " " + std::to_string(player) + " " + std::to_string(computer) +
         " turns " + std::to_string(turns);
}

namespace Demo {

AutoPlayer* StartMatch(World& world, GameMode mode, AutoPlayer* player, bool twoPlayers) {
  UIM* u = UIM::Instance;
  if (!u) return nullptr;
  // The demo plays on a machine without network: the play screen's internet watch would cover
  // the board with its retry panel, so it is told the network is there.
  UIM::HooksOf(world).InternetProbe = [](std::function<void(bool)> answer) { answer(true); };
  u->SetGameMode(static_cast<int>(mode));
  if (twoPlayers) {
    u->PlayTwoPlayers();
    return player ? player : AutoPlayer::Attach(world);
  }
  u->SetCityMode(0);
  u->RandomMulti = true;
  u->PlayGame();
  // What the opponent-search screen would have shown: the score panels and both names.
  u->SetGameModeProperties();
  if (PlayCanvas* play = u->AllCanvas.PlayArea; play && play->ProfileProperties) {
    if (Text* t = play->ProfileProperties->UserMineName) t->text = "Auto player";
    if (Text* t = play->ProfileProperties->OtherUserName) t->text = "Computer";
  }
  u->CanvasOnOffOnConditions(GameState::Play, 0);
  return player ? player : AutoPlayer::Attach(world);
}

AutoPlayer* Prepare(World& world, GameMode mode, bool twoPlayers) {
  AutoPlayer* p = AutoPlayer::Attach(world);
  p->launch = true;
  p->launchMode = mode;
  p->launchTwoPlayers = twoPlayers;
  return p;
}

DemoResult Read(World& world, const AutoPlayer* player) {
  DemoResult r;
  if (SpawnManager* sm = SpawnManager::instance) {
    r.state = sm->State;
    r.player = sm->BlackTeamCount;
    r.computer = sm->WhiteTeamCount;
  }
  r.mode = CurrentMode();
  r.turns = player ? player->strokes() : 0;
  r.simulated = world.time().timeSinceLevelLoad();
  return r;
}

}  // namespace Demo

}  // namespace carrom
