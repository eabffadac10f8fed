/*
 * Lays out a match in the order its parts depend on: the board comes first because its spawn
 * points place everything else, then the puck set, then the strikers. LoadLevel runs this for both
 * offline forms and starts the rules last, while SpawnAllPlayersOnline sets up one device's side
 * through the match coordinator. The results go into the match manager's state (GameBoardC,
 * CurrentPuckParent, Player, AI), which the later steps read back.
 */
#include "match/board_setup.h"

#include "ai/ai_striker.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "match/match_host.h"
#include "match/spawn_manager.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

namespace {
void SetHandleSprite(Slider* s, const Sprite& sprite) {
  if (!s || !s->handle) return;
  if (auto* img = s->handle->GetComponent<Image>()) img->sprite = sprite;
}

void SetSprite(Entity& e, const Sprite& sprite) {
  if (auto* r = e.GetComponent<SpriteRenderer>()) r->sprite = sprite;
}

// A missing spawn point gives the origin, so a board without one still gets its men and strikers,
// at its centre if it stands there.
Vec3 At(const Transform* t) { return t ? t->position() : Vec3{}; }
}  // namespace

void BoardSetup::LoadLevel(int City, int CurrentStriker) {
  // Set before anything spawns: the steps that create the second striker read it to decide whether
  // that striker starts inactive.
  m_.TurnMine = true;
  SpawnCarromBoard(City);
  // Two people on one device play with striker 0 whatever CurrentStriker says, and that path
  // brings its own puck set. Otherwise the pucks must precede the players, because SpawnAiStriker
  // colours the white men of CurrentPuckParent and skips this when there is none.
  if (m_.OfflineTwoPlayer()) {
    SpawnAllPlayersOffline(0);
  } else {
    SpawnPucks();
    SpawnAllPlayers(CurrentStriker);
  }
  m_.StartRules();
}

void BoardSetup::SpawnCarromBoard(int City) {
  const CarromBoardProperties& board = *m_.Properties.Boards.at(City);
  Entity* e = m_.world().Instantiate(m_.SpawnProperties.BoardPrefab);
  if (!e) return;
  e->transform().SetRotationZ(0);
  m_.GameBoardC = e->GetComponent<GameBoard>();
  SetSprite(*e, board.BoardSp);
  if (MatchHost* host = m_.Host()) host->ShowBoardBackdrop(board.BoardBGSprite);
  if (auto* r = e->GetComponent<SpriteRenderer>()) SetBoardSize(*r);
}

void BoardSetup::SetBoardSize(const SpriteRenderer& graphic) {
  Camera* cam = m_.world().mainCamera();
  if (!cam) return;
  const Screen& s = m_.world().screen();
  // World width, so a scaled board is fitted too. The orthographic size is half the visible
  // height: a board 9 units wide on a 1080 by 1920 screen shows 10 units across, 17.8 units down,
  // and gives a size of about 8.9.
  const float w = graphic.size.x * graphic.entity().transform().lossyScale().x;
  // The board takes 90 % of the screen's width whatever its aspect: the visible width is w / 0.9.
  cam->orthographicSize = w / SpawnManager::kBoardWidthShare * static_cast<float>(s.height) / static_cast<float>(s.width) / 2;
}

void BoardSetup::SpawnPucks() {
  int a = m_.world().random().Range(0, static_cast<int>(m_.Properties.AllPuckParents.size()) - 1);
  Entity* e = m_.world().Instantiate(m_.Properties.AllPuckParents.at(a), At(m_.GameBoardC ? m_.GameBoardC->PuckSpawner : nullptr), 0);
  m_.CurrentPuckParent = e ? e->GetComponent<PucksProperties>() : nullptr;
  // True picks the black men, which take the equipped set; the white men get set 0 once the
  // computer's striker is spawned.
  if (m_.CurrentPuckParent) m_.CurrentPuckParent->AssignTeamTexture(true, ReturnEquippedPucks());
}

void BoardSetup::SpawnAllPlayers(int Index) {
  SpawnPlayerStriker(0, *m_.Properties.Strikers.at(Index));
  SpawnAiStriker(1);
}

// The index counts from zero and serves twice: 0 names the striker "Player1" and is also cast to
// its team value.
void BoardSetup::SpawnPlayerStriker(int index, const StrikerProperties& CStriker) {
  Entity* e = m_.world().Instantiate(m_.SpawnProperties.PlayerPrefab, At(m_.GameBoardC ? m_.GameBoardC->PlayerSpawner : nullptr), 0);
  if (!e) return;
  m_.Player = e->GetComponent<PlayerStriker>();
  SetSprite(*e, CStriker.Striker);
  e->SetName("Player" + std::to_string(index + 1));
  if (m_.Host()) SetHandleSprite(m_.Host()->PlayerSlider(), CStriker.Striker);
  m_.Player->SetInitialProperties();
  m_.Player->TakeRatings(CStriker);  // against the computer only: people meet on plain strikers
  m_.Player->TeamColor = static_cast<TypeOfTeam>(index);
  m_.RegisterBody(m_.Player->Rigid);
}

void BoardSetup::SpawnAiStriker(int index) {
  // The computer's striker is drawn per match and kept for a resumed one under its own key,
  // so the play-again flag keeps its single meaning.
  Store& st = GameStore(m_.world());
  const int count = static_cast<int>(m_.Properties.Strikers.size());
  int s;
  // A resumed match reuses the stored striker, clamped in case the list has become shorter: a
  // stored 7 with five strikers becomes 4. A flag without a stored striker falls through to a new
  // draw, which is saved for the next resume.
  if (st.GetInt(keys::kAgain) == 1 && st.HasKey(keys::kAiStriker)) {
    s = Clamp(st.GetInt(keys::kAiStriker), 0, count - 1);
  } else {
    s = m_.world().random().Range(0, count - 1);
    st.SetInt(keys::kAiStriker, s);
  }
  Entity* e = m_.world().Instantiate(m_.SpawnProperties.AiPrefab, At(m_.GameBoardC ? m_.GameBoardC->AISpawner : nullptr), 0);
  if (!e) return;
  m_.AI = e->GetComponent<AiStriker>();
  e->SetName("Player" + std::to_string(index + 1));
  const Sprite& sprite = m_.Properties.Strikers[s]->Striker;
  SetSprite(*e, sprite);
  if (m_.Host()) SetHandleSprite(m_.Host()->OpponentSlider(), sprite);
  m_.AI->SetInitialProperties();
  m_.AI->TeamColor = static_cast<TypeOfTeam>(index);
  if (m_.CurrentPuckParent) m_.CurrentPuckParent->AssignTeamTexture(false, 0);
  // Deactivated only after its set-up is done; the body is registered either way.
  if (m_.TurnMine) e->SetActive(false);
  m_.RegisterBody(m_.AI->Rigid);
}

void BoardSetup::SpawnAllPlayersOffline(int Index) { SpOFF(*m_.Properties.Strikers.at(Index)); }

// Both seats get the same striker sprite and puck set 0 for both colours, and no ratings are
// taken, so neither side has an edge. The second seat is built from the computer's prefab and held
// in AI.
void BoardSetup::SpOFF(const StrikerProperties& CStriker) {
  int a = m_.world().random().Range(0, static_cast<int>(m_.Properties.AllPuckParents.size()) - 1);
  Entity* pucks = m_.world().Instantiate(m_.Properties.AllPuckParents.at(a), At(m_.GameBoardC ? m_.GameBoardC->PuckSpawner : nullptr), 0);
  m_.CurrentPuckParent = pucks ? pucks->GetComponent<PucksProperties>() : nullptr;

  Entity* p = m_.world().Instantiate(m_.SpawnProperties.PlayerPrefab, At(m_.GameBoardC ? m_.GameBoardC->PlayerSpawner : nullptr), 0);
  m_.Player = p->GetComponent<PlayerStriker>();
  SetSprite(*p, CStriker.Striker);
  p->SetName("Player 1");
  if (m_.Host()) SetHandleSprite(m_.Host()->PlayerSlider(), CStriker.Striker);
  m_.Player->SetInitialProperties();
  m_.Player->TeamColor = TypeOfTeam::Black;
  if (m_.CurrentPuckParent) m_.CurrentPuckParent->AssignTeamTexture(true, 0);
  m_.RegisterBody(m_.Player->Rigid);

  Entity* ai = m_.world().Instantiate(m_.SpawnProperties.AiPrefab, At(m_.GameBoardC ? m_.GameBoardC->AISpawner : nullptr), 0);
  m_.AI = ai->GetComponent<AiStriker>();
  ai->SetName("Player 2");
  SetSprite(*ai, CStriker.Striker);
  if (m_.Host()) SetHandleSprite(m_.Host()->OpponentSlider(), CStriker.Striker);
  m_.AI->SetInitialProperties();
  m_.AI->TeamColor = TypeOfTeam::White;
  if (m_.CurrentPuckParent) m_.CurrentPuckParent->AssignTeamTexture(false, 0);
  if (m_.TurnMine) ai->SetActive(false);
  m_.RegisterBody(m_.AI->Rigid);
}

void BoardSetup::SpawnAllPlayersOnline(int Index) { SpOFFOnline(*m_.Properties.Strikers.at(Index)); }

void BoardSetup::SpOFFOnline(const StrikerProperties& CStriker) {
  OnlineMatchLink* ogm = m_.onlineGameManager;
  if (!ogm) {
    Log::Warning("Online set-up without a match coordinator");
    return;
  }
  PucksProperties* pucks = nullptr;
  // Only the master client creates the men, so both devices play with one shared set; the other
  // device looks for that set and may find none yet.
  if (ogm->IsMasterClient()) {
    if (Entity* e = ogm->InstantiateNetworked("PuckParentOnline", At(m_.GameBoardC ? m_.GameBoardC->PuckSpawner : nullptr)))
      pucks = e->GetComponent<PucksProperties>();
  } else {
    // Not here yet: the set is adopted when its instantiation arrives.
    pucks = ogm->FindOnlinePuckSet();
  }
  if (pucks) AdoptOnlinePuckSet(pucks);
  // A seat number outside the board's spawn list falls back to the origin.
  Vec3 seat = m_.GameBoardC && ogm->MyPosition() >= 0 && ogm->MyPosition() < static_cast<int>(m_.GameBoardC->OnlineSpawners.size())
                  ? m_.GameBoardC->OnlineSpawners[ogm->MyPosition()]->position()
                  : Vec3{};
  Entity* e = ogm->InstantiateNetworked("PlayerStriker", seat);
  if (!e) return;
  m_.Player = e->GetComponent<PlayerStriker>();
  m_.Player->hahaOGM = ogm;
  m_.Player->sm = &m_;
  SetSprite(*e, CStriker.Striker);
  e->SetName("Player 1");
  if (m_.Host()) SetHandleSprite(m_.Host()->PlayerSlider(), CStriker.Striker);
  m_.Player->SetInitialProperties();
  // Ranks alternate between the teams: 0 and 2 get team value 0, 1 and 3 get value 1.
  m_.Player->TeamColor = static_cast<TypeOfTeam>(ogm->MyRank() % 2);
  ogm->PublishTeam(m_.Player->TeamColor);
  m_.RegisterBody(m_.Player->Rigid);
}

void BoardSetup::AdoptOnlinePuckSet(PucksProperties* pucks) {
  // Adopting the same set again does nothing; otherwise its bodies would be registered twice and
  // the team sprites swapped a second time.
  if (!pucks || m_.CurrentPuckParent == pucks) return;
  m_.CurrentPuckParent = pucks;
  if (m_.GameBoardC) pucks->entity().SetParent(&m_.GameBoardC->entity(), true);
  // Online only the black team is recoloured; the white men keep the template's look.
  pucks->AssignTeamTexture(true, 0);
  // The first panel is this device's player: a white seat shows the white man there.
  if (MatchHost* host = m_.Host(); host && m_.LocalSide() == 1) host->SwapTeamSprites();
  // The rest test waits for the white men too: a shot settled while they still rolled would
  // send the other device positions that this one then leaves behind.
  for (Piece* p : pucks->WhiteTeam)
    if (p) m_.RegisterBody(p->_rigidbody);
}

int BoardSetup::ReturnEquippedPucks() const {
  return m_.Host() ? m_.Host()->EquippedPuckSet() : 0;
}

int BoardSetup::ReturnEquippedStrikers() const {
  // The first equipped entry wins; with none marked, or an empty list, the answer is 0.
  for (size_t i = 0; i < m_.Properties.Strikers.size(); ++i)
    if (m_.Properties.Strikers[i]->Equipped) return static_cast<int>(i);
  return 0;
}

}  // namespace carrom
