/*
 * Turns the live match into JSON snapshots for automation. Three providers are registered with the
 * world under fixed names, and each reads a global instance at the moment it is called instead of
 * using its World argument. They only read, and each copes with a manager that does not exist yet:
 * two answer null and the piece list answers an empty array.
 */
#include "levels/match_state_json.h"

#include "ai/ai_striker.h"
#include "flow/uim.h"
#include "match/spawn_manager.h"
#include "platform/automation.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
const char* TeamName(TypeOfTeam t) {
  switch (t) {
    case TypeOfTeam::Black: return "Black";
    case TypeOfTeam::White: return "White";
    case TypeOfTeam::Queen: return "Queen";
  }
  // Reached when the value matches no enumerator, such as a bad cast, so the report still gets a
  // string.
  return "?";
}
const char* StateName(GameState s) {
  switch (s) {
    case GameState::Splash: return "Splash";
    case GameState::Play: return "Play";
    case GameState::Win: return "Win";
    case GameState::Loss: return "Loss";
  }
  return "?";
}
// A missing piece becomes an explicit JSON null, so the key stays in the report and readers need
// not test for its absence.
nlohmann::json PieceName(const Piece* p) { return p ? nlohmann::json(p->entity().name()) : nlohmann::json(nullptr); }
// Used for both the player's and the AI's striker. A null striker gives null in place of the
// object.
nlohmann::json StrikerJson(const Striker* s) {
  if (!s) return nullptr;
  const Entity& e = s->entity();
  const Vec3 p = e.transform().position();
  return {{"name", e.name()}, {"active", e.activeInHierarchy()}, {"x", p.x}, {"y", p.y},
          {"TeamColor", TeamName(s->TeamColor)}, {"QueenScored", s->QueenScored}, {"LastScoredMine", PieceName(s->LastScoredMine)}};
}
}  // namespace

nlohmann::json UimStateJson(World&) {
  UIM* u = UIM::Instance;
  if (!u) return nullptr;
  return {{"Coins", u->Coins},
          {"City", u->City},
          {"Mode", u->Mode == static_cast<int>(GameMode::FreeStyle) ? "FreeStyle" : "Carrom"},
          {"OfflineGame", u->OfflineGame},
          {"OnlineMultiplayeGame", u->OnlineMultiplayeGame},
          {"RandomMulti", u->RandomMulti},
          {"CoinUse", u->UIPROPERTIES.CoinUse},
          {"CoinReward", u->UIPROPERTIES.CoinReward},
          {"timeScale", u->world().time().timeScale}};
}

nlohmann::json SpawnManagerStateJson(World&) {
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) return nullptr;
  return {{"State", StateName(sm->State)},
          {"TurnMine", sm->TurnMine},
          {"TurnActive", sm->TurnActive},
          {"BlackTeamCount", sm->BlackTeamCount},
          {"WhiteTeamCount", sm->WhiteTeamCount},
          {"QueenPlayerIn", sm->QueenPlayerIn},
          {"QueenAiIn", sm->QueenAiIn},
          {"PlayerFouled", sm->PlayerFouled},
          {"AiFouled", sm->AiFouled},
          {"ResetingPiece", sm->ResetingPiece},
          {"LastPieceScored", PieceName(sm->LastPieceScored)},
          {"CurrentPieceScored", PieceName(sm->CurrentPieceScored)},
          {"AllRigid", sm->_AllRigid.size()},
          {"PuckSet", sm->CurrentPuckParent ? nlohmann::json(sm->CurrentPuckParent->entity().name()) : nlohmann::json(nullptr)},
          {"Player", StrikerJson(sm->Player)},
          {"AI", StrikerJson(sm->AI)}};
}

nlohmann::json PiecesStateJson(World&) {
  nlohmann::json list = nlohmann::json::array();
  SpawnManager* sm = SpawnManager::instance;
  // Without a manager or a puck set the result is still an array, so a reader can loop over it
  // unconditionally.
  if (!sm || !sm->CurrentPuckParent) return list;
  PucksProperties* pp = sm->CurrentPuckParent;
  auto add = [&](const Piece* p) {
    // Empty slots are skipped, so a position in the list is not a stable index; identify a piece
    // by its name.
    if (!p) return;
    Vec3 at = p->transform().position();
    list.push_back({{"name", p->entity().name()}, {"color", TeamName(p->color)}, {"active", p->entity().activeInHierarchy()},
                    {"x", at.x}, {"y", at.y}});
  };
  // The order is fixed: queen, then black, then white. Inactive pieces are listed too, with
  // "active" false.
  add(pp->Queen);
  for (const Piece* p : pp->BlackTeam) add(p);
  for (const Piece* p : pp->WhiteTeam) add(p);
  return list;
}

void RegisterMatchStateProviders(World& world) {
  AutomationState::Register(world, "UIM", UimStateJson);
  AutomationState::Register(world, "SpawnManager", SpawnManagerStateJson);
  AutomationState::Register(world, "Pieces", PiecesStateJson);
}

}  // namespace carrom
