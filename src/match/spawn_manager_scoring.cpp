// Scoring, fouls, penalties, return spots and the difficulty that follows the player's record.
#include <cmath>

#include "ai/ai_striker.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "match/match_host.h"
#include "match/spawn_manager.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
// The caller names a sound by pointer to member, so the pointer is applied only when there is a
// host to take the sounds from.
void Sound(MatchHost* host, AudioSource* AudioDifferent::*which) {
  if (host) PlaySound(host->Sounds().*which);
}
// Points by piece colour: black 10, white 20, anything else 0. TeamValueDecrease takes its penalty
// from here.
int Value(TypeOfTeam t) { return t == TypeOfTeam::Black ? 10 : t == TypeOfTeam::White ? 20 : 0; }
}  // namespace

void SpawnManager::ShowScoreCount(int side, int value) {
  if (MatchHost* host = Host()) host->ShowScoreCount(side, value);
}

void SpawnManager::ShowScoreTxt(int side, int value) {
  if (MatchHost* host = Host()) host->ShowScoreTxt(side, value);
}

// ApplyDecision calls this for offline matches and passes false for adaptDifficulty when two
// people share the device, so their result leaves the difficulty alone.
void SpawnManager::EndMatch(GameState result, bool adaptDifficulty) {
  // The record and the prize reach the profile together, the moment the match is decided.
  Store::Transaction t(GameStore(world()), true);
  // This writes to the same store the transaction is open on, so it must stay between opening it
  // and the commit.
  if (adaptDifficulty) VerifyDifficulty(result == GameState::Win);
  State = result;
  MatchHost* host = Host();
  if (result == GameState::Win && host) host->PayPrize();
  // A failed commit only adds a notice. The result is shown either way.
  if (!t.CommitOrOwe() && host) host->ShowOutcomeNotSaved();
  if (host) host->ShowResult(State, 0.2f);
}

// Builds a fresh rule set and clears what the last match left behind. Online both devices must
// start with side 0 to move, so TurnMine picks the opener only offline.
void SpawnManager::StartRules() {
  const bool freeStyle = Mode() == GameMode::FreeStyle;
  // Online the master's seat (black) opens.
  Rules = rules::MatchRules({.mode = freeStyle ? rules::Mode::FreeStyle : rules::Mode::Carrom,
                             .winPoints = Online() ? kFreeStyleOnlineWin : kFreeStyleOfflineWin,
                             .firstToMove = Online() || TurnMine ? 0 : 1});
  LastDecision = {};
  ShotLog.clear();
  PocketCount = 0;
  // The event sink is fetched once and kept for later matches.
  if (!Events && Host()) Events = Host()->PlayEvents();
}

// Gives a piece its number in the rules: black men run from 1 to kMen, white men from kMen + 1 to
// twice kMen. A piece outside the current set gives -1, which PieceFell ignores.
int SpawnManager::PieceNumber(const Piece* p) const {
  const PucksProperties* pp = CurrentPuckParent;
  if (!pp || !p) return -1;
  if (p == pp->Queen) return rules::kQueen;
  for (int i = 0; i < rules::kMen; ++i) {
    if (pp->BlackTeam[i] == p) return 1 + i;
    if (pp->WhiteTeam[i] == p) return 1 + rules::kMen + i;
  }
  return -1;
}

// Inverse of PieceNumber, and the two must change together. Out of range gives null, which
// ApplyDecision skips.
Piece* SpawnManager::PieceAt(int n) const {
  const PucksProperties* pp = CurrentPuckParent;
  if (!pp || n < 0 || n >= rules::kPieces) return nullptr;
  if (n == rules::kQueen) return pp->Queen;
  // Number kMen is the last black slot, kMen - 1, and number kMen + 1 is white slot 0.
  return n <= rules::kMen ? pp->BlackTeam[n - 1] : pp->WhiteTeam[n - 1 - rules::kMen];
}

int SpawnManager::LocalSide() const {
  return Online() && onlineGameManager ? onlineGameManager->OnlineId() : 0;
}

void SpawnManager::PieceFell(Piece* p) {
  // Online the other device replays the holder's events instead of its own copy of the shot.
  if (Online() && !TurnMine) return;
  // Read before the rules hear of the piece, so the credit goes to the side that made the shot.
  const int shooter = Rules.toMove();
  const int n = PieceNumber(p);
  // A piece the rules refuse leaves no log entry, credit, sound or event.
  if (n < 0 || !Rules.PieceFell(n)) return;
  if (Online()) ShotLog.push_back(n);
  p->PocketedBy = shooter;
  // Incremented first, so the first piece pocketed in a match gets order 1.
  p->PocketOrder = ++PocketCount;
  if (n == rules::kQueen) {
    Sound(Host(), &AudioDifferent::OnlyQueen);
  } else {
    Sound(Host(), &AudioDifferent::CoinTeamIncrease);
    // Carrom: the player pocketing the other side's colour is shown as a foul.
    if (Mode() == GameMode::Carrom && shooter == LocalSide() && rules::SideOf(rules::ColourOf(n)) != shooter) ShowFoul();
  }
  // The counts and panels are refreshed before the event goes out, so a listener finds them up to
  // date.
  SyncFromRules();
  if (Events) Events->OnPocket(n, Rules);
}

// Counts every fall, but passes on to the rules only one by the side to move, in an undecided
// match, on the device that holds the turn. The foul flags set here make CallCheck wait offline
// for the striker to finish sinking; ApplyDecision clears them.
void SpawnManager::StrikerFell(int side) {
  ++StrikerFalls;
  if (Decided() || side != Rules.toMove() || (Online() && !TurnMine)) return;
  Rules.StrikerFell();
  // Shares the log with the piece numbers, so the order of falls within the shot is kept.
  if (Online()) ShotLog.push_back(kStrikerFell);
  (side == 0 ? PlayerFouled : AiFouled) = true;
}

// Copies the rules' state into the fields, strikers and panels that mirror it. The rules are the
// source, so a value changed only in a mirror is overwritten at the next call.
void SpawnManager::SyncFromRules() {
  BlackTeamCount = Rules.score(0);
  WhiteTeamCount = Rules.score(1);
  const bool pending = Rules.queen() == rules::Queen::Pending, covered = Rules.queen() == rules::Queen::Covered;
  const int me = LocalSide();
  // Pending and covered exclude each other, so a queen still waiting for its cover never sets
  // QueenScored.
  QueenPlayerIn = pending && Rules.queenSide() == me;
  QueenAiIn = pending && Rules.queenSide() == rules::Other(me);
  const bool mine = covered && Rules.queenSide() == me, other = covered && Rules.queenSide() == rules::Other(me);
  if (Player) Player->QueenScored = mine;
  if (AI) AI->QueenScored = other;
  if (MatchHost* host = Host()) host->ShowQueenHeld(mine, other);
  // The panels: this device's player first.
  for (int side : {0, 1}) {
    // Panel 0 is this device's player. Online with LocalSide 1, side 1 goes to panel 0 and side 0
    // to panel 1.
    const int panel = side == me ? 0 : 1;
    if (Mode() == GameMode::Carrom) ShowScoreCount(panel, Rules.score(side));
    else ShowScoreTxt(panel, Rules.score(side));
    if (MatchHost* host = Host()) host->ShowOwed(panel, Rules.owed(side));
  }
}

void SpawnManager::ShowFoul() {
  Sound(Host(), &AudioDifferent::Fouls);
  if (MatchHost* host = Host()) host->ShowFoulBanner();
}

// Acts only online, for the turn holder, while the match is in play. The side that pays is the
// player's own colour, while the amount comes from the colour passed in: a black player on 30
// charged for a white piece drops to 10.
void SpawnManager::TeamValueDecrease(TypeOfTeam TeamValue) {
  if (TeamValue == TypeOfTeam::Queen || Decided()) return;
  // Offline the counts follow the rules (SyncFromRules).
  if (Online()) {
    // A result already decided stays as shown on both devices.
    if (!TurnMine || !Player || State != GameState::Play) return;
    const TypeOfTeam side = Player->TeamColor;
    if (side != TypeOfTeam::Black && side != TypeOfTeam::White) return;
    // A reference, so the subtraction below changes the member itself.
    int& counter = side == TypeOfTeam::Black ? BlackTeamCount : WhiteTeamCount;
    counter -= Value(TeamValue);
    // Sends the new total, not the difference.
    if (onlineGameManager) onlineGameManager->PiecePlayer(side == TypeOfTeam::Black ? "BlackTeamCount" : "WhiteTeamCount", counter);
    ShowScoreTxt(0, counter);
  }
}

// Takes the first inactive piece in array order, with no randomness, and returns null when all are
// active.
Piece* SpawnManager::ResetRandomFromTeam(const std::array<Piece*, 9>& AllPieces) const {
  for (Piece* p : AllPieces)
    if (p && !p->entity().activeInHierarchy()) return p;
  return nullptr;
}

Piece* SpawnManager::ResetRandomFromTeamOnline(const std::array<Piece*, 9>& AllPieces) const {
  return ResetRandomFromTeam(AllPieces);
}

// The same search, narrowed to one colour.
Piece* SpawnManager::ResetRandomFromTeamOffline(const std::array<Piece*, 9>& AllPieces, TypeOfTeam Team) const {
  for (Piece* p : AllPieces)
    if (p && !p->entity().activeInHierarchy() && p->color == Team) return p;
  return nullptr;
}

bool SpawnManager::CheckOverlap(const Transform& Current) const { return OccupiedAt(Current.position().xy()); }

// Only colliders tagged Piece on the LayerForReset layers count, so a striker or a hole with
// another tag does not block a spot.
bool SpawnManager::OccupiedAt(Vec2 at) const {
  std::vector<Collider2D*> found;
  world().physics().OverlapCircleAll(at, ResetOverlapRadius, found, LayerForReset);
  for (Collider2D* c : found)
    if (c && c->entity().CompareTag("Piece")) return true;
  return false;
}

// Takes the first free spot in child order. When all are covered it still returns one of the first
// few, so a result other than null does not promise a free spot.
Transform* SpawnManager::ResetPieceToOriginal() {
  if (!BlankPositionsParent || BlankPositionsParent->childCount() == 0) return nullptr;
  for (int i = 0; i < BlankPositionsParent->childCount(); ++i)
    if (!CheckOverlap(*BlankPositionsParent->GetChild(i))) return BlankPositionsParent->GetChild(i);
  int n = std::min(4, BlankPositionsParent->childCount());
  return BlankPositionsParent->GetChild(world().random().Range(0, n - 1));
}

// Like ResetPieceToOriginal, but it looks for free ground between the spots before settling for a
// covered one. With no spots at all it gives the origin.
Vec2 SpawnManager::ReturnPoint() {
  if (!BlankPositionsParent || BlankPositionsParent->childCount() == 0) return {};
  for (int i = 0; i < BlankPositionsParent->childCount(); ++i)
    if (!CheckOverlap(*BlankPositionsParent->GetChild(i))) return BlankPositionsParent->GetChild(i)->position().xy();
  // Every spot is taken: rings around the first one, clear of the baselines and the holes.
  const Vec2 centre = BlankPositionsParent->GetChild(0)->position().xy();
  constexpr int kAround = 24;
  // Starts two overlap radii out and widens by one radius per ring, so the nearest free point
  // wins.
  for (float r = 2 * ResetOverlapRadius; r <= 2.6f; r += ResetOverlapRadius)
    for (int k = 0; k < kAround; ++k) {
      // 24 steps to a ring make 15 degrees each: k = 6 points straight up from the centre.
      const float a = 6.2831853f * static_cast<float>(k) / kAround;
      const Vec2 p = centre + Vec2{std::cos(a), std::sin(a)} * r;
      if (!OccupiedAt(p)) return p;
    }
  // Cannot be null here, because a parent without spots has already returned above.
  return ResetPieceToOriginal()->position().xy();
}

// Off the board first, so that its own collider does not count against the spots.
void SpawnManager::PutBack(Piece* p) {
  p->entity().SetActive(false);
  p->ReturnTo(ReturnPoint());
}

void SpawnManager::ReturnQueen() {
  Piece* q = CurrentPuckParent ? CurrentPuckParent->Queen : nullptr;
  if (!q || Decided()) return;
  PutBack(q);
}

// Wins and losses are counted apart but measured against one shared target. With a target of 5,
// five wins are only counted; the sixth raises the difficulty, draws a new target and clears the
// win count. The loss count stays as it was.
void SpawnManager::VerifyDifficulty(bool Win) {
  Store& st = GameStore(world());
  const char* K = Win ? keys::kWin : keys::kLoss;
  const int count = st.GetInt(K);
  if (count < st.GetInt(keys::kDifficultyStreak)) {
    st.SetInt(K, count + 1);
    return;
  }
  st.SetInt(keys::kDifficultyStreak, world().random().Range(5, 9));
  st.SetInt(K, 0);
  // Held between 0 and 2, so a loss at 0 or a win at 2 changes nothing here, though the count and
  // target have still been renewed.
  st.SetInt(keys::kDifficulty, Clamp(st.GetInt(keys::kDifficulty) + (Win ? 1 : -1), 0, 2));
}

void SpawnManager::AssignMyLastFallen(TypeOfTeam /*Team*/, Piece* Fallen) {
  if (Online()) {
    if (TurnMine && Player) Player->LastScoredMine = Fallen;
    return;
  }
  if (TurnMine) {
    if (Player) Player->LastScoredMine = Fallen;
  } else if (AI) {
    AI->LastScoredMine = Fallen;
  }
}

}  // namespace carrom
