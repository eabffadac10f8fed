#include "match/spawn_manager.h"

#include "ai/ai_striker.h"
#include "game/game_store.h"
#include "match/match_host.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "strikers/player_striker.h"

namespace carrom {

PerWorld<SpawnManager*> SpawnManager::instance;

namespace {
void SetHandleSprite(Slider* s, const Sprite& sprite) {
  if (!s || !s->handle) return;
  if (auto* img = s->handle->GetComponent<Image>()) img->sprite = sprite;
}

void SetSprite(Entity& e, const Sprite& sprite) {
  if (auto* r = e.GetComponent<SpriteRenderer>()) r->sprite = sprite;
}

Vec3 At(const Transform* t) { return t ? t->position() : Vec3{}; }
}  // namespace

void SpawnManager::Awake() { instance = this; }

void SpawnManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

MatchHost* SpawnManager::Host() const { return MatchHost::Of(world()); }
bool SpawnManager::Online() const { return Host() && Host()->OnlineMatch(); }
bool SpawnManager::OfflineTwoPlayer() const { return Host() && Host()->OfflineTwoPlayer(); }
GameMode SpawnManager::Mode() const { return Host() ? Host()->Mode() : GameMode::Carrom; }

void SpawnManager::RegisterBody(Rigidbody2D* rb) {
  if (rb) _AllRigid.push_back(rb);
}

void SpawnManager::LoadLevel(int City, int CurrentStriker) {
  TurnMine = true;
  SpawnCarromBoard(City);
  if (OfflineTwoPlayer()) {
    SpawnAllPlayersOffline(0);
  } else {
    SpawnPucks();
    SpawnAllPlayers(CurrentStriker);
  }
  StartRules();
}

void SpawnManager::SpawnCarromBoard(int City) {
  const CarromBoardProperties& board = *Properties.Boards.at(City);
  Entity* e = world().Instantiate(SpawnProperties.BoardPrefab);
  if (!e) return;
  e->transform().SetRotationZ(0);
  GameBoardC = e->GetComponent<GameBoard>();
  SetSprite(*e, board.BoardSp);
  if (MatchHost* host = Host()) host->ShowBoardBackdrop(board.BoardBGSprite);
  if (auto* r = e->GetComponent<SpriteRenderer>()) SetBoardSize(*r);
}

void SpawnManager::SetBoardSize(const SpriteRenderer& graphic) {
  Camera* cam = world().mainCamera();
  if (!cam) return;
  const Screen& s = world().screen();
  const float w = graphic.size.x * graphic.entity().transform().lossyScale().x;
  // The board takes 90 % of the screen's width whatever its aspect: the visible width is w / 0.9.
  cam->orthographicSize = w / kBoardWidthShare * static_cast<float>(s.height) / static_cast<float>(s.width) / 2;
}

void SpawnManager::SpawnPucks() {
  int a = world().random().Range(0, static_cast<int>(Properties.AllPuckParents.size()) - 1);
  Entity* e = world().Instantiate(Properties.AllPuckParents.at(a), At(GameBoardC ? GameBoardC->PuckSpawner : nullptr), 0);
  CurrentPuckParent = e ? e->GetComponent<PucksProperties>() : nullptr;
  if (CurrentPuckParent) CurrentPuckParent->AssignTeamTexture(true, ReturnEquippedPucks());
}

void SpawnManager::SpawnAllPlayers(int Index) {
  SpawnPlayerStriker(0, *Properties.Strikers.at(Index));
  SpawnAiStriker(1);
}

void SpawnManager::SpawnPlayerStriker(int index, const StrikerProperties& CStriker) {
  Entity* e = world().Instantiate(SpawnProperties.PlayerPrefab, At(GameBoardC ? GameBoardC->PlayerSpawner : nullptr), 0);
  if (!e) return;
  Player = e->GetComponent<PlayerStriker>();
  SetSprite(*e, CStriker.Striker);
  e->SetName("Player" + std::to_string(index + 1));
  if (Host()) SetHandleSprite(Host()->PlayerSlider(), CStriker.Striker);
  Player->SetInitialProperties();
  Player->TakeRatings(CStriker);  // against the computer only: people meet on plain strikers
  Player->TeamColor = static_cast<TypeOfTeam>(index);
  RegisterBody(Player->Rigid);
}

void SpawnManager::SpawnAiStriker(int index) {
  // The computer's striker is drawn per match and kept for a resumed one under its own key,
  // so the play-again flag keeps its single meaning.
  Store& st = GameStore(world());
  const int count = static_cast<int>(Properties.Strikers.size());
  int s;
  if (st.GetInt("Again") == 1 && st.HasKey("AiStriker")) {
    s = Clamp(st.GetInt("AiStriker"), 0, count - 1);
  } else {
    s = world().random().Range(0, count - 1);
    st.SetInt("AiStriker", s);
  }
  Entity* e = world().Instantiate(SpawnProperties.AiPrefab, At(GameBoardC ? GameBoardC->AISpawner : nullptr), 0);
  if (!e) return;
  AI = e->GetComponent<AiStriker>();
  e->SetName("Player" + std::to_string(index + 1));
  const Sprite& sprite = Properties.Strikers[s]->Striker;
  SetSprite(*e, sprite);
  if (Host()) SetHandleSprite(Host()->OpponentSlider(), sprite);
  AI->SetInitialProperties();
  AI->TeamColor = static_cast<TypeOfTeam>(index);
  if (CurrentPuckParent) CurrentPuckParent->AssignTeamTexture(false, 0);
  if (TurnMine) e->SetActive(false);
  RegisterBody(AI->Rigid);
}

void SpawnManager::SpawnAllPlayersOffline(int Index) { SpOFF(*Properties.Strikers.at(Index)); }

void SpawnManager::SpOFF(const StrikerProperties& CStriker) {
  int a = world().random().Range(0, static_cast<int>(Properties.AllPuckParents.size()) - 1);
  Entity* pucks = world().Instantiate(Properties.AllPuckParents.at(a), At(GameBoardC ? GameBoardC->PuckSpawner : nullptr), 0);
  CurrentPuckParent = pucks ? pucks->GetComponent<PucksProperties>() : nullptr;

  Entity* p = world().Instantiate(SpawnProperties.PlayerPrefab, At(GameBoardC ? GameBoardC->PlayerSpawner : nullptr), 0);
  Player = p->GetComponent<PlayerStriker>();
  SetSprite(*p, CStriker.Striker);
  p->SetName("Player 1");
  if (Host()) SetHandleSprite(Host()->PlayerSlider(), CStriker.Striker);
  Player->SetInitialProperties();
  Player->TeamColor = TypeOfTeam::Black;
  if (CurrentPuckParent) CurrentPuckParent->AssignTeamTexture(true, 0);
  RegisterBody(Player->Rigid);

  Entity* ai = world().Instantiate(SpawnProperties.AiPrefab, At(GameBoardC ? GameBoardC->AISpawner : nullptr), 0);
  AI = ai->GetComponent<AiStriker>();
  ai->SetName("Player 2");
  SetSprite(*ai, CStriker.Striker);
  if (Host()) SetHandleSprite(Host()->OpponentSlider(), CStriker.Striker);
  AI->SetInitialProperties();
  AI->TeamColor = TypeOfTeam::White;
  if (CurrentPuckParent) CurrentPuckParent->AssignTeamTexture(false, 0);
  if (TurnMine) ai->SetActive(false);
  RegisterBody(AI->Rigid);
}

void SpawnManager::SpawnAllPlayersOnline(int Index) { SpOFFOnline(*Properties.Strikers.at(Index)); }

void SpawnManager::SpOFFOnline(const StrikerProperties& CStriker) {
  OnlineMatchLink* ogm = onlineGameManager;
  if (!ogm) {
    Log::Warning("Online set-up without a match coordinator");
    return;
  }
  PucksProperties* pucks = nullptr;
  if (ogm->IsMasterClient()) {
    if (Entity* e = ogm->InstantiateNetworked("PuckParentOnline", At(GameBoardC ? GameBoardC->PuckSpawner : nullptr)))
      pucks = e->GetComponent<PucksProperties>();
  } else {
    // Not here yet: the set is adopted when its instantiation arrives.
    pucks = ogm->FindOnlinePuckSet();
  }
  if (pucks) AdoptOnlinePuckSet(pucks);
  Vec3 seat = GameBoardC && ogm->MyPosition() >= 0 && ogm->MyPosition() < static_cast<int>(GameBoardC->OnlineSpawners.size())
                  ? GameBoardC->OnlineSpawners[ogm->MyPosition()]->position()
                  : Vec3{};
  Entity* e = ogm->InstantiateNetworked("PlayerStriker", seat);
  if (!e) return;
  Player = e->GetComponent<PlayerStriker>();
  Player->hahaOGM = ogm;
  Player->sm = this;
  SetSprite(*e, CStriker.Striker);
  e->SetName("Player 1");
  if (Host()) SetHandleSprite(Host()->PlayerSlider(), CStriker.Striker);
  Player->SetInitialProperties();
  Player->TeamColor = static_cast<TypeOfTeam>(ogm->MyRank() % 2);
  ogm->PublishTeam(Player->TeamColor);
  RegisterBody(Player->Rigid);
}

void SpawnManager::AdoptOnlinePuckSet(PucksProperties* pucks) {
  if (!pucks || CurrentPuckParent == pucks) return;
  CurrentPuckParent = pucks;
  if (GameBoardC) pucks->entity().SetParent(&GameBoardC->entity(), true);
  // Online only the black team is recoloured; the white men keep the template's look.
  pucks->AssignTeamTexture(true, 0);
  // The first panel is this device's player: a white seat shows the white man there.
  if (MatchHost* host = Host(); host && LocalSide() == 1) host->SwapTeamSprites();
  // The rest test waits for the white men too: a shot settled while they still rolled would
  // send the other device positions that this one then leaves behind.
  for (Piece* p : pucks->WhiteTeam)
    if (p) RegisterBody(p->_rigidbody);
}

int SpawnManager::ReturnEquippedPucks() const {
  return Host() ? Host()->EquippedPuckSet() : 0;
}

int SpawnManager::ReturnEquippedStrikers() const {
  for (size_t i = 0; i < Properties.Strikers.size(); ++i)
    if (Properties.Strikers[i]->Equipped) return static_cast<int>(i);
  return 0;
}

}  // namespace carrom
