#include "levels/game_levels.h"

#include <cmath>

#include "ai/ai_striker.h"
#include "flow/uim.h"
#include "levels/match_state_json.h"
#include "match/game_board.h"
#include "match/piece.h"
#include "match/pucks_properties.h"
#include "match/spawn_manager.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/city_canvas.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/loading_canvas.h"
#include "screens/lobby_manager.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/store_manager.h"
#include "screens/success_canvas.h"
#include "strikers/player_striker.h"

namespace carrom {
namespace GameLevels {

namespace {

// Board geometry (world units): a 10-unit board, cushions outside the playing surface.
constexpr float kSurface = 4.25f;
constexpr float kCushionDepth = 0.5f;
constexpr float kHoleCentre = 3.95f;
constexpr float kHoleRadius = 0.26f;
constexpr float kBaseline = 3.4375f;
constexpr float kSpriteUnits = 10;  // men and strikers are 10-unit sprites drawn at their scale

// Powdered board: lively bounces, little friction, drag comes from the piece's own growth.
constexpr float kManMass = 1.0f;
constexpr float kQueenMass = 1.0f;
constexpr float kStrikerMass = 1.6f;
constexpr float kManBounce = 0.75f;
constexpr float kStrikerBounce = 0.7f;
constexpr float kCushionBounce = 0.8f;
constexpr float kPieceFriction = 0.08f;
constexpr float kCushionFriction = 0.1f;
constexpr float kAngularDrag = 0.8f;

const std::vector<AudioClip> kPieceHits{{"piece_hit_1"}, {"piece_hit_2"}, {"piece_hit_3"}, {"piece_hit_4"}};
const std::vector<AudioClip> kCushionKnocks{{"cushion_knock_1"}, {"cushion_knock_2"}, {"cushion_knock_3"}};
const std::vector<AudioClip> kPocketDrops{{"pocket_drop_1"}, {"pocket_drop_2"}, {"pocket_drop_3"}};
const std::vector<AudioClip> kShots{{"striker_shot_soft"}, {"striker_shot_hard"}};
const std::vector<AudioClip> kPlacings{{"striker_place_1"}, {"striker_place_2"}};

const char* kCities[5] = {"delhi", "dubai", "karachi", "mumbai", "paris"};
const char* kCityNames[5] = {"Delhi", "Dubai", "Karachi", "Mumbai", "Paris"};

std::vector<CarromBoardProperties>& BoardCatalogue() {
  static std::vector<CarromBoardProperties> boards = [] {
    std::vector<CarromBoardProperties> b;
    for (int i = 0; i < 5; ++i)
      b.push_back({std::string("board_") + kCities[i], std::string("city_") + kCities[i], 100 * (i + 1)});
    return b;
  }();
  return boards;
}

std::vector<PuckBuyProperties>& WhiteSprites() {
  static std::vector<PuckBuyProperties> w{{"puck_classic_white", 0, true, true}};
  return w;
}

AudioSource* Sound(Entity* parent, const std::string& name, const std::string& clip, bool loop = false) {
  Entity* e = parent->world().CreateEntity(name, parent);
  auto* s = e->AddComponent<AudioSource>();
  s->clip = AudioClip{clip};
  s->loop = loop;
  return s;
}

// ----- templates -----

Entity* BuildBoard(World& w) {
  Entity* board = w.CreateEntity("Board");
  board->transform().SetLocalPosition({0, 0, 2});
  auto* r = board->AddComponent<SpriteRenderer>();
  r->sprite = "board_delhi";
  r->size = {10, 10};
  r->sortingOrder = -10;
  auto* gb = board->AddComponent<GameBoard>();

  struct Side { const char* name; Vec2 at, size; };
  const float o = kSurface + kCushionDepth / 2;
  const float len = 2 * kSurface + 2 * kCushionDepth;
  for (const Side& s : {Side{"Top", {0, o}, {len, kCushionDepth}}, Side{"Bottom", {0, -o}, {len, kCushionDepth}},
                        Side{"Left", {-o, 0}, {kCushionDepth, len}}, Side{"Right", {o, 0}, {kCushionDepth, len}}}) {
    Entity* wall = w.CreateEntity(std::string("Wall") + s.name, board);
    wall->SetTag("Walls");
    wall->SetLayer(kWallLayer);
    wall->transform().SetLocalPosition({s.at, 0});
    auto* box = wall->AddComponent<BoxCollider2D>();
    box->SetSize(s.size);
    box->SetBounciness(kCushionBounce);
    box->SetFriction(kCushionFriction);
  }
  int n = 0;
  for (float y : {kHoleCentre, -kHoleCentre})
    for (float x : {-kHoleCentre, kHoleCentre}) {
      Entity* hole = w.CreateEntity("Hole" + std::to_string(++n), board);
      hole->SetTag("Hole");
      hole->SetLayer(kIgnoreRaycastLayer);
      hole->transform().SetLocalPosition({x, y, 0});
      auto* c = hole->AddComponent<CircleCollider2D>();
      c->SetRadius(kHoleRadius);
      c->SetTrigger(true);
      auto* s = hole->AddComponent<AudioSource>();
      s->clip = kPocketDrops[n % kPocketDrops.size()];
    }
  auto spot = [&](const std::string& name, Vec2 at) {
    Entity* e = w.CreateEntity(name, board);
    e->transform().SetLocalPosition({at, 0});
    return &e->transform();
  };
  gb->PlayerSpawner = spot("PlayerSpawner", {0, -kBaseline});
  gb->AISpawner = spot("AISpawner", {0, kBaseline});
  gb->PuckSpawner = spot("PuckSpawner", {0, 0});
  Entity* online = w.CreateEntity("OnlineSpawners", board);
  for (int i = 0; i < 3; ++i) {
    Entity* e = w.CreateEntity(std::to_string(i), online);
    // Seat 0 plays from the bottom; the second seat (position 2) from the top.
    e->transform().SetLocalPosition({0, i == 0 ? -kBaseline : kBaseline, 0});
    gb->OnlineSpawners.push_back(&e->transform());
  }
  gb->Areas.resize(7);  // Max1 .. Low, filled by the computer's search
  return board;
}

Piece* BuildPiece(World& w, Entity* parent, const std::string& name, TypeOfTeam color, const Sprite& sprite, Vec2 at) {
  Entity* e = w.CreateEntity(name, parent);
  e->SetTag("Piece");
  e->SetLayer(kPieceLayer);
  e->transform().SetLocalPosition({at, 0});
  e->transform().SetLocalScale({Piece::kScale, Piece::kScale, 1});
  auto* rb = e->AddComponent<Rigidbody2D>();
  rb->SetMass(color == TypeOfTeam::Queen ? kQueenMass : kManMass);
  rb->SetAngularDrag(kAngularDrag);
  auto* col = e->AddComponent<CircleCollider2D>();
  col->SetRadius(kSpriteUnits / 2);
  col->SetBounciness(kManBounce);
  col->SetFriction(kPieceFriction);
  auto* r = e->AddComponent<SpriteRenderer>();
  r->sprite = sprite;
  r->size = {kSpriteUnits, kSpriteUnits};
  auto* p = e->AddComponent<Piece>();
  p->_rigidbody = rb;
  p->MyRender = r;
  p->MyCollider = col;
  p->PucktoPuck = kPieceHits;
  p->PuckToWalls = kCushionKnocks;
  p->PuckToHoles = kPocketDrops;
  p->HitSounds = Sound(e, "HitSounds", "");
  p->MoveSoundPiece = Sound(e, "MoveSoundPiece", "rolling_loop", true);
  p->color = color;
  return p;
}

Entity* BuildPuckSet(World& w, const std::string& name) {
  Entity* set = w.CreateEntity(name);
  set->transform().SetLocalPosition({0, 0, 1});
  auto* pp = set->AddComponent<PucksProperties>();
  std::vector<Vec2> at = PuckLayout(name);
  pp->Queen = BuildPiece(w, set, "Queen", TypeOfTeam::Queen, "puck_classic_queen", at[0]);
  for (int i = 0; i < 9; ++i) {
    pp->BlackTeam[i] = BuildPiece(w, set, "Black" + std::to_string(i + 1), TypeOfTeam::Black, "puck_classic_black", at[1 + i]);
    pp->WhiteTeam[i] = BuildPiece(w, set, "White" + std::to_string(i + 1), TypeOfTeam::White, "puck_classic_white", at[10 + i]);
  }
  return set;
}

template <class S>
void StrikerParts(World& w, Entity* e, S* s, Entity*& powerCircle, Entity*& trajectParent) {
  e->SetTag("Player");
  e->SetLayer(kStrikerLayer);
  e->transform().SetLocalScale({S::kScale, S::kScale, 0});
  auto* rb = e->AddComponent<Rigidbody2D>();
  rb->SetMass(kStrikerMass);
  rb->SetAngularDrag(kAngularDrag);
  auto* col = e->AddComponent<CircleCollider2D>();
  col->SetRadius(kSpriteUnits / 2);
  col->SetBounciness(kStrikerBounce);
  col->SetFriction(kPieceFriction);
  col->SetTrigger(true);
  auto* r = e->AddComponent<SpriteRenderer>();
  r->sprite = "striker_classic";
  r->size = {kSpriteUnits, kSpriteUnits};
  r->sortingOrder = 2;
  s->Rigid = rb;
  s->col = col;
  // On the striker itself: its resets play them, also while the world tears down its children.
  s->SoundPlay = e->AddComponent<AudioSource>();
  s->StrikerMoveSound = e->AddComponent<AudioSource>();
  s->StrikerMoveSound->clip = AudioClip{"rolling_loop"};
  s->StrikerMoveSound->loop = true;
  s->DragWhileTurn = e->AddComponent<AudioSource>();
  s->DragWhileTurn->clip = AudioClip{"striker_slide_loop"};
  s->DragWhileTurn->loop = true;
  s->CollideWallClips = kCushionKnocks;
  s->CollidePuckClips = kPieceHits;
  s->ShootStrikerSound = kShots;
  s->PlaceOnBoard = kPlacings;
  s->circleScaleMin = 1;
  s->circleScaleMax = 3;
  s->MinForce = 0.6f;
  powerCircle = w.CreateEntity("PowerCircle", e);
  auto* pr = powerCircle->AddComponent<SpriteRenderer>();
  pr->sprite = "aim_circle";
  pr->size = {kSpriteUnits, kSpriteUnits};
  pr->sortingOrder = 1;
  powerCircle->SetActive(false);
  trajectParent = w.CreateEntity("TrajectParent", e);
  for (int i = 0; i < 10; ++i) {
    Entity* dot = w.CreateEntity("Dot" + std::to_string(i), trajectParent);
    auto* dr = dot->AddComponent<SpriteRenderer>();
    dr->sprite = "aim_dot";
    dr->size = {2, 2};
    s->TrajectoryDots.push_back(dot);
  }
  trajectParent->SetActive(false);
}

Entity* BuildPlayerStriker(World& w) {
  Entity* e = w.CreateEntity(kPlayerStriker);
  e->transform().SetLocalPosition({0, -kBaseline, 1});
  auto* s = e->AddComponent<PlayerStriker>();
  StrikerParts(w, e, s, s->powerCircle, s->TrajectParent);
  return e;
}

Entity* BuildAiStriker(World& w) {
  Entity* e = w.CreateEntity(kAiStriker);
  e->transform().SetLocalPosition({0, kBaseline, 1});
  auto* s = e->AddComponent<AiStriker>();
  Entity* trajectParent = nullptr;
  StrikerParts(w, e, s, s->PowerCircle, trajectParent);
  return e;
}

// ----- screens -----

Entity* Node(World& w, const std::string& name, Entity* parent) {
  Entity* e = w.CreateEntity(name, parent);
  e->AddComponent<Widget>();
  return e;
}
Widget* W(Entity* e) { return e->GetComponent<Widget>(); }

Entity* CanvasRoot(World& w, const std::string& name, int order) {
  Entity* e = Node(w, name, nullptr);
  e->AddComponent<Canvas>()->sortingOrder = order;
  W(e)->Stretch();
  return e;
}

// Fixed-size widget centred at a point given in reference pixels of the parent (1080x1920 for screens).
Entity* Box(World& w, const std::string& name, Entity* parent, Vec2 centrePx, Vec2 sizePx) {
  Entity* e = Node(w, name, parent);
  W(e)->Place({0, 0}, sizePx, centrePx);
  return e;
}

Image* Img(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const Sprite& sprite = {}) {
  Entity* e = Box(w, name, parent, c, s);
  auto* i = e->AddComponent<Image>();
  i->sprite = sprite;
  return i;
}

Text* Label(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& text, float size = 48) {
  Entity* e = Box(w, name, parent, c, s);
  auto* t = e->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  return t;
}

Button* Btn(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& caption,
            const Sprite& sprite = "button_primary") {
  Entity* e = Box(w, name, parent, c, s);
  W(e)->raycastTarget = true;
  e->AddComponent<Image>()->sprite = sprite;
  auto* b = e->AddComponent<Button>();
  if (!caption.empty()) Label(w, "Caption", e, {s.x / 2, s.y / 2}, s, caption, 44);
  return b;
}

Slider* MakeSlider(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s) {
  Entity* e = Box(w, name, parent, c, s);
  W(e)->raycastTarget = true;
  e->AddComponent<Image>()->sprite = "slider_track";
  auto* sl = e->AddComponent<Slider>();
  sl->minValue = -2.7f;
  sl->maxValue = 2.7f;
  Entity* handle = Box(w, "Handle", e, {s.x / 2, s.y / 2}, {s.y * 1.4f, s.y * 1.4f});
  handle->AddComponent<Image>()->sprite = "striker_classic";
  sl->handle = handle;
  sl->SetValue(0);
  return sl;
}

const std::vector<Sprite>& Avatars() {
  static const std::vector<Sprite> a{"avatar_boy",   "avatar_cat",   "avatar_dog",   "avatar_fox",    "avatar_girl",
                                     "avatar_grandpa", "avatar_lady", "avatar_lion",  "avatar_monkey", "avatar_owl",
                                     "avatar_panda", "avatar_penguin", "avatar_robot", "avatar_sporty", "avatar_student"};
  return a;
}

GameModeTxt* ScorePanel(World& w, const std::string& name, Entity* parent, Vec2 c) {
  Entity* e = Box(w, name, parent, c, {300, 90});
  auto* g = e->AddComponent<GameModeTxt>();
  g->CarromParent = Box(w, "CarromParent", e, {150, 45}, {300, 90});
  g->TeamImg = Img(w, "TeamImg", g->CarromParent, {50, 45}, {70, 70}, "puck_classic_black");
  g->ScoreCount = Label(w, "ScoreCount", g->CarromParent, {190, 45}, {200, 80}, "0", 56);
  g->CarromParent->SetActive(false);
  g->FreeStyleParent = Box(w, "FreeStyleParent", e, {150, 45}, {300, 90});
  g->ScoreTxt = Label(w, "ScoreTxt", g->FreeStyleParent, {150, 45}, {300, 80}, "0", 56);
  g->FreeStyleParent->SetActive(false);
  return g;
}

PlayCanvas* BuildPlayArea(World& w) {
  Entity* root = CanvasRoot(w, "PlayArea", 10);
  auto* play = root->AddComponent<PlayCanvas>();
  // The city backdrops sit in the world behind the board: every canvas is drawn over the world.
  Entity* cities = w.CreateEntity("CityImg");
  cities->transform().SetLocalPosition({0, 0, 50});
  for (int i = 0; i < 5; ++i) {
    Entity* c = w.CreateEntity(kCityNames[i], cities);
    auto* r = c->AddComponent<SpriteRenderer>();
    r->sprite = std::string("city_") + kCities[i];
    r->size = {18, 32};  // the camera's view of a 1080x1920 screen with the board's size
    r->sortingOrder = -100;
    Entity* veil = w.CreateEntity("Veil", c);  // dims the backdrop until a match starts here
    auto* vr = veil->AddComponent<SpriteRenderer>();
    vr->sprite = "panel_card";
    vr->size = {18, 32};
    vr->color = Color{0, 0, 0, 0.6f};
    vr->sortingOrder = -99;
    c->SetActive(false);
    play->CityImg.push_back(c);
  }
  // Also a backdrop: kept for the screens that read it, but not drawn over the board.
  Entity* bg = Node(w, "CurrentBG", root);
  W(bg)->Stretch();
  play->CurrentBG = bg->AddComponent<Image>();
  play->CurrentBG->SetEnabled(false);

  // Profile panels across the top.
  Entity* prof = Box(w, "ProfileProperties", root, {540, 280}, {1080, 280});
  auto* pp = prof->AddComponent<ProfileProperties>();
  Entity* mine = Box(w, "Mine", prof, {270, 150}, {500, 260});
  mine->AddComponent<Image>()->sprite = "player_plate";
  pp->UserMineImg = Img(w, "UserMineImg", mine, {90, 100}, {150, 150}, "avatar_boy");
  pp->UserMineName = Label(w, "UserMineName", mine, {320, 70}, {300, 60}, "", 40);
  pp->UserMineFillBar = Img(w, "UserMineFillBar", mine, {250, 220}, {460, 28}, "timer_bar_plenty");
  pp->UserMineFillBar->fillMethod = FillMethod::Horizontal;
  pp->QueenUserMineImg = &Img(w, "QueenUserMineImg", mine, {450, 70}, {70, 70}, "queen_badge")->entity();
  pp->QueenUserMineImg->SetActive(false);
  Entity* other = Box(w, "Other", prof, {810, 150}, {500, 260});
  other->AddComponent<Image>()->sprite = "player_plate";
  pp->OtherUserImg = Img(w, "OtherUserImg", other, {410, 100}, {150, 150}, "avatar_robot");
  pp->OtherUserName = Label(w, "OtherUserName", other, {180, 70}, {300, 60}, "", 40);
  pp->UserOtherFillBar = Img(w, "UserOtherFillBar", other, {250, 220}, {460, 28}, "timer_bar_plenty");
  pp->UserOtherFillBar->fillMethod = FillMethod::Horizontal;
  pp->UserOtherFillBar->fillFromEnd = true;
  pp->UserOtherFillBar->entity().SetActive(false);
  pp->QueenUseOtherImg = &Img(w, "QueenUseOtherImg", other, {50, 70}, {70, 70}, "queen_badge")->entity();
  pp->QueenUseOtherImg->SetActive(false);
  play->ProfileProperties = pp;

  play->AllGameM[0] = ScorePanel(w, "AllGameM0", root, {270, 475});
  play->AllGameM[1] = ScorePanel(w, "AllGameM1", root, {810, 475});
  play->AllGameM[1]->TeamImg->sprite = "puck_classic_white";

  // The board sits in the middle (world camera); the sliders hug it.
  play->CarromSlider1 = MakeSlider(w, "CarromSlider1", root, {540, 600}, {620, 70});
  play->CarromSlider1->entity().SetActive(false);
  play->CarromSlider = MakeSlider(w, "CarromSlider", root, {540, 1340}, {620, 70});

  Entity* foul = Box(w, "Foul", root, {540, 960}, {700, 200});
  foul->AddComponent<Image>()->sprite = "foul_banner";
  Label(w, "Caption", foul, {350, 100}, {600, 120}, "FOUL", 80);
  auto* anim = foul->AddComponent<Animation>();
  anim->clip.name = "FoulPulse";
  anim->clip.length = 1.5f;
  anim->clip.scale = {{0, {0.6f, 0.6f, 1}}, {0.25f, {1.1f, 1.1f, 1}}, {0.5f, {1, 1, 1}}, {1.5f, {1, 1, 1}}};
  anim->clip.alpha = {{0, 0}, {0.2f, 1}, {1.2f, 1}, {1.5f, 0}};
  foul->SetActive(false);
  play->Foul = foul;

  Btn(w, "PauseBtn", root, {1000, 1840}, {110, 110}, "", "button_pause");
  play->Signs = {"timer_bar_plenty", "timer_bar_low", "timer_bar_very_low"};
  play->OfflineImgs = {"avatar_boy", "avatar_girl"};
  root->SetActive(false);
  return play;
}

struct Screens {
  AllCanvases c;
  std::vector<Button*> cityButtons;
  Button* twoPlayers = nullptr;
  Button* carromMode = nullptr;
  Button* freeStyleMode = nullptr;
  Button* playAgain[2]{};
  Button* restart[2]{};
  Animation* internetText = nullptr;
  Button* internetRetry = nullptr;
};

Screens BuildScreens(World& w) {
  Screens s;
  {
    Entity* root = CanvasRoot(w, "Persistent", 50);
    auto* p = root->AddComponent<PersistentCanvas>();
    Entity* bar = Box(w, "Header", root, {540, 60}, {1080, 120});
    p->UserImg = Img(w, "UserImg", bar, {70, 60}, {100, 100}, "avatar_boy");
    p->UserNameTxt = Label(w, "UserNameTxt", bar, {330, 60}, {400, 80}, "", 44);
    Img(w, "CoinIcon", bar, {760, 60}, {70, 70}, "coin");
    p->CoinTxt = Label(w, "CoinTxt", bar, {920, 60}, {240, 80}, "0", 44);
    p->NoInternet = &Label(w, "NoInternet", root, {540, 160}, {900, 70}, "No internet connection", 36)->entity();
    p->NoInternet->SetActive(false);
    s.c.Persistent = p;
  }
  {
    Entity* root = CanvasRoot(w, "Home", 20);
    root->AddComponent<Image>()->sprite = "city_delhi";
    Entity* veil = Node(w, "Veil", root);
    W(veil)->Stretch();
    veil->AddComponent<Image>()->color = Color{0, 0, 0, 0.45f};
    auto* h = root->AddComponent<HomeCanvas>();
    h->PlayComputerBtn = Btn(w, "PlayComputerBtn", root, {540, 800}, {600, 150}, "PLAY");
    h->TwoPlayersBtn = Btn(w, "TwoPlayersBtn", root, {540, 990}, {600, 150}, "2 PLAYERS", "button_secondary");
    h->OnlineBtn = Btn(w, "OnlineBtn", root, {540, 1180}, {600, 150}, "ONLINE", "button_secondary");
    h->StoreBtn = Btn(w, "StoreBtn", root, {540, 1370}, {600, 150}, "STORE", "button_warning");
    s.carromMode = Btn(w, "CarromModeBtn", root, {370, 1560}, {320, 110}, "CARROM", "button_secondary");
    s.freeStyleMode = Btn(w, "FreeStyleModeBtn", root, {710, 1560}, {320, 110}, "FREESTYLE", "button_secondary");
    s.twoPlayers = h->TwoPlayersBtn;
    s.c.Home = h;
  }
  {
    Entity* root = CanvasRoot(w, "City", 30);
    auto* city = root->AddComponent<CityCanvas>();
    const int fees[5] = {500, 1000, 2500, 5000, 10000};
    for (int i = 0; i < 5; ++i) {
      city->AllCity.push_back({fees[i] * 2, fees[i]});
      s.cityButtons.push_back(Btn(w, kCityNames[i], root, {540, 420.0f + 250 * i}, {800, 210}, kCityNames[i], "panel_card"));
    }
    Btn(w, "BackBtn", root, {90, 1830}, {110, 110}, "", "button_back");
    root->SetActive(false);
    s.c.City = city;
  }
  s.c.PlayArea = BuildPlayArea(w);
  {
    Entity* root = CanvasRoot(w, "Loading", 40);
    auto* l = root->AddComponent<LoadingCanvas>();
    Entity* bg = Node(w, "LevelBG", root);
    W(bg)->Stretch();
    l->LevelBG = bg->AddComponent<Image>();
    l->UserImgOther = Img(w, "UserImgOther", root, {540, 800}, {260, 260}, "avatar_robot");
    l->UserNameOther = Label(w, "UserNameOther", root, {540, 1000}, {700, 90}, "", 52);
    root->SetActive(false);
    s.c.Loading = l;
  }
  auto result = [&](const std::string& name, const std::string& title, int i) {
    Entity* root = CanvasRoot(w, name, 45);
    Img(w, "Panel", root, {540, 960}, {720, 900}, "panel");
    Label(w, "Title", root, {540, 620}, {640, 120}, title, 72);
    s.playAgain[i] = Btn(w, "PlayAgainBtn", root, {540, 1100}, {480, 150}, "PLAY AGAIN");
    s.restart[i] = Btn(w, "RestartBtn", root, {540, 1280}, {480, 150}, "HOME", "button_secondary");
    root->SetActive(false);
    return root;
  };
  {
    Entity* root = result("Success", "YOU WIN", 0);
    auto* sc = root->AddComponent<SuccessCanvas>();
    sc->RewardTxt = Label(w, "RewardTxt", root, {540, 850}, {600, 100}, "", 60);
    s.c.Success = sc;
  }
  {
    Entity* root = result("GameOver", "YOU LOSE", 1);
    auto* fc = root->AddComponent<FailCanvas>();
    fc->MessageTxt = Label(w, "MessageTxt", root, {540, 850}, {600, 100}, "", 48);
    s.c.GameOver = fc;
  }
  {
    Entity* root = CanvasRoot(w, "Store", 35);
    auto* st = root->AddComponent<StoreManager>();
    for (PuckBuyProperties& p : PuckCatalogue()) st->Pucks.push_back({&p});
    Btn(w, "BackBtn", root, {90, 1830}, {110, 110}, "", "button_back");
    root->SetActive(false);
    s.c.Store = st;
  }
  {
    Entity* root = CanvasRoot(w, "Lobby", 36);
    s.c.lobbyManager = root->AddComponent<LobbyManager>();
    root->SetActive(false);
  }
  {
    Entity* root = CanvasRoot(w, "BuyCoins", 60);
    Img(w, "Panel", root, {540, 960}, {720, 900}, "panel");
    Label(w, "Message", root, {540, 900}, {620, 200}, "Not enough coins", 52);
    root->SetActive(false);
    s.c.BuyCoinsCanva = root;
  }
  {
    Entity* root = CanvasRoot(w, "InternetConn", 70);
    Img(w, "Panel", root, {540, 960}, {720, 600}, "panel");
    Text* t = Label(w, "Message", root, {540, 900}, {620, 160}, "Connection lost", 56);
    s.internetText = t->entity().AddComponent<Animation>();
    s.internetText->clip.name = "TextScale";
    s.internetText->clip.length = 0.6f;
    s.internetText->clip.scale = {{0, {1, 1, 1}}, {0.3f, {1.2f, 1.2f, 1}}, {0.6f, {1, 1, 1}}};
    s.internetRetry = Btn(w, "RetryBtn", root, {540, 1120}, {420, 140}, "RETRY");
    root->SetActive(false);
    s.c.InternetConn = root;
  }
  return s;
}

AudioDifferent BuildSounds(World& w) {
  Entity* root = w.CreateEntity("Audios");
  AudioDifferent a;
  a.CoinReward = Sound(root, "CoinReward", "coins_in");
  a.CoinPut = Sound(root, "CoinPut", "coins_out");
  a.FindingPlayers = Sound(root, "FindingPlayers", "finding_players_loop", true);
  a.FoundPlayer = Sound(root, "FoundPlayer", "found_player");
  a.Breakshots = {Sound(root, "Breakshot1", "break_shot_1"), Sound(root, "Breakshot2", "break_shot_2")};
  a.Fouls = Sound(root, "Fouls", "foul");
  a.QueenCoverSuccess = Sound(root, "QueenCoverSuccess", "queen_covered");
  a.QueenCoverFail = Sound(root, "QueenCoverFail", "queen_returned");
  a.OnlyQueen = Sound(root, "OnlyQueen", "only_queen");
  a.BtnClick = Sound(root, "BtnClick", "button_click");
  a.LostGame = Sound(root, "LostGame", "loss_jingle");
  a.SuccessGame = Sound(root, "SuccessGame", "win_jingle");
  a.CoinTeamIncrease = Sound(root, "CoinTeamIncrease", "coins_in");
  return a;
}

void BuildGameLevel(World& w) {
  Entity* cam = w.CreateEntity("Main Camera");
  cam->transform().SetLocalPosition({0, 0, -10});
  cam->AddComponent<Camera>()->orthographicSize = 16;

  // The match manager first, so the strikers and pieces find it when they are made.
  Entity* smE = w.CreateEntity("SpawnManager");
  auto* sm = smE->AddComponent<SpawnManager>();
  sm->SpawnProperties = {kAiStriker, kPlayerStriker, kBoard};
  Entity* blanks = w.CreateEntity("BlankPositionsParent", smE);
  // The centre first, then a ring just clear of the opening layouts.
  const Vec2 spots[] = {{0, 0}, {0, -1.4f}, {0, 1.4f}, {-1.4f, 0}, {1.4f, 0}, {-1.0f, -1.0f}, {1.0f, 1.0f}};
  int i = 0;
  for (Vec2 p : spots) {
    Entity* e = w.CreateEntity("Spot" + std::to_string(++i), blanks);
    e->transform().SetLocalPosition({p, 0});
  }
  sm->BlankPositionsParent = &blanks->transform();
  sm->LayerForReset = LayerBit(kPieceLayer);
  sm->ResetOverlapRadius = 0.35f;  // one man's diameter
  for (CarromBoardProperties& b : BoardCatalogue()) sm->Properties.Boards.push_back(&b);
  for (StrikerProperties& s : StrikerCatalogue()) sm->Properties.Strikers.push_back(&s);
  sm->Properties.AllPuckParents = PuckSetTemplates();
  for (PuckBuyProperties& p : WhiteSprites()) sm->Properties.AllSprite.push_back(&p);

  Screens screens = BuildScreens(w);
  Entity* uimE = w.CreateEntity("UIM");
  auto* ui = uimE->AddComponent<UIM>();
  ui->GameURL = w.settings.game_url;
  ui->AllCanvas = screens.c;
  ui->UIPROPERTIES.Audios = BuildSounds(w);
  ui->UIPROPERTIES.LargeIcons = Avatars();
  ui->UIPROPERTIES.SmallIcons = Avatars();
  ui->UIPROPERTIES.UserImg = screens.c.Persistent->UserImg;
  ui->UIPROPERTIES.UserName = screens.c.Persistent->UserNameTxt;
  ui->UIPROPERTIES.CoinValue = screens.c.Persistent->CoinTxt;
  ui->Mode = static_cast<int>(GameMode::Carrom);

  // The buttons the match flow needs now; the screens' own behaviour comes with them.
  auto start = [ui] {
    ui->BtnClickSound();
    ui->PlayGame();
    ui->CanvasOnOffOnConditions(GameState::Play, 0);
  };
  screens.twoPlayers->AddListener([ui, start] {
    ui->SetOffline();
    start();
  });
  screens.carromMode->AddListener([ui] { ui->SetGameMode(static_cast<int>(GameMode::Carrom)); });
  screens.freeStyleMode->AddListener([ui] { ui->SetGameMode(static_cast<int>(GameMode::FreeStyle)); });
  screens.c.Home->PlayComputerBtn->AddListener([ui] { UIM::MakeTF(&ui->AllCanvas.City->entity()); });
  for (int c = 0; c < 5; ++c)
    screens.cityButtons[c]->AddListener([ui, c, start] {
      ui->SetCityMode(c);
      ui->RandomMulti = true;
      UIM::MakeTF(&ui->AllCanvas.City->entity());
      ui->SetGameModeProperties();
      start();
    });
  for (int r = 0; r < 2; ++r) {
    screens.playAgain[r]->AddListener([ui] { ui->PlayAgain(); });
    screens.restart[r]->AddListener([ui] { ui->Restart(); });
  }
  Animation* pulse = screens.internetText;
  screens.internetRetry->AddListener([ui, pulse] { ui->CheckConnections(pulse); });
}

// Level 0 stands in for the sign-in screen until sign-in exists: straight on to the game.
class SignInPassThrough : public Component {
 public:
  void Start() override { world().LoadLevel(kGameLevel); }
};

}  // namespace

const std::vector<std::string>& PuckSetTemplates() {
  static const std::vector<std::string> names{"PuckSetFlower", "PuckSetFlowerTurned", "PuckSetRings"};
  return names;
}

std::vector<Vec2> PuckLayout(const std::string& templateName) {
  std::vector<Vec2> queen{{0, 0}}, black, white;
  auto polar = [](float r, float deg) { return Vec2{r * std::cos(deg * kDeg2Rad), r * std::sin(deg * kDeg2Rad)}; };
  if (templateName == "PuckSetRings") {
    // Loose rings: six round the queen, twelve further out, colours alternating.
    for (int k = 0; k < 6; ++k) (k % 2 ? white : black).push_back(polar(0.42f, 60.0f * k + 30));
    for (int k = 0; k < 12; ++k) (k % 2 ? black : white).push_back(polar(0.86f, 30.0f * k));
  } else {
    // The usual flower: six touching the queen, twelve in the ring around them.
    const float d = 0.355f;  // a man's diameter and a hair
    const float turn = templateName == "PuckSetFlowerTurned" ? 30.0f : 0.0f;
    const bool swap = templateName == "PuckSetFlowerTurned";
    for (int k = 0; k < 6; ++k) ((k % 2 == 0) != swap ? black : white).push_back(polar(d, 60.0f * k + turn));
    for (int k = 0; k < 12; ++k) {
      float r = k % 2 == 0 ? 2 * d : std::sqrt(3.0f) * d;
      ((k % 2 == 0) != swap ? white : black).push_back(polar(r, 30.0f * k + turn));
    }
  }
  std::vector<Vec2> out = queen;
  out.insert(out.end(), black.begin(), black.end());
  out.insert(out.end(), white.begin(), white.end());
  return out;
}

std::vector<StrikerProperties>& StrikerCatalogue() {
  static std::vector<StrikerProperties> s{
      {"striker_classic", 0, true, false, 50, 50, 50},     {"striker_wood", 1000, false, false, 60, 55, 50},
      {"striker_carbon", 2500, false, false, 70, 60, 55},  {"striker_ocean", 4000, false, false, 65, 75, 60},
      {"striker_gem", 6000, false, false, 75, 70, 70},     {"striker_fire", 8000, false, false, 90, 65, 70},
      {"striker_royal", 12000, false, false, 85, 85, 80},  {"striker_star", 20000, false, false, 95, 90, 90}};
  return s;
}

std::vector<PuckBuyProperties>& PuckCatalogue() {
  static std::vector<PuckBuyProperties> p{{"puck_classic_black", 0, true, false},
                                          {"puck_ebony_black", 1500, false, false},
                                          {"puck_marble_black", 3000, false, false},
                                          {"puck_neon_black", 5000, false, false},
                                          {"puck_royal_black", 9000, false, false}};
  return p;
}

}  // namespace GameLevels

void RegisterGameLevels(World& world) {
  using namespace GameLevels;
  world.RegisterTemplate(kBoard, BuildBoard);
  world.RegisterTemplate(kPlayerStriker, BuildPlayerStriker);
  world.RegisterTemplate(kAiStriker, BuildAiStriker);
  for (const std::string& name : PuckSetTemplates())
    world.RegisterTemplate(name, [name](World& w) { return BuildPuckSet(w, name); });
  world.RegisterTemplate(kPuckParentOnline, [](World& w) {
    Entity* e = BuildPuckSet(w, PuckSetTemplates()[0]);
    e->SetName(kPuckParentOnline);
    return e;
  });
  world.RegisterLevel(kSignInLevel, "SignIn", [](World& w) {
    w.CreateEntity("SignIn")->AddComponent<SignInPassThrough>();
  });
  world.RegisterLevel(kGameLevel, "Game", BuildGameLevel);
  RegisterMatchStateProviders();
}

}  // namespace carrom
