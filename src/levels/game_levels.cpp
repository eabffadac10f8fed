/*
 * Registers the builders of the levels and templates with the world, and builds the table, the
 * pieces, the puck sets and the game level itself. RegisterGameLevels only hands over functions
 * and names; the match manager made by BuildGameLevel then refers to the templates by those names.
 * TableBodies and PieceBody hold the physics alone, so the match's board and the computer's
 * scratch table share them, while BuildBoard and BuildPiece add sprites, sounds and game
 * components on top. The store catalogue is kept by the world and not by the level, and the level
 * holds pointers into it.
 */
#include "levels/game_levels.h"
#include "levels/level_parts.h"
#include "levels/lobby_screen.h"
#include "online/online_state_json.h"

#include <cmath>

#include "ai/ai_striker.h"
#include "flow/uim.h"
#include "levels/match_state_json.h"
#include "match/game_board.h"
#include "match/piece.h"
#include "match/pucks_properties.h"
#include "match/spawn_manager.h"
#include "online/lobby_manager.h"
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
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/store_manager.h"
#include "screens/success_canvas.h"
#include "strikers/player_striker.h"

namespace carrom {
namespace GameLevels {

// Makes the four cushions and the four holes under `board`, without sprites or sounds. Only the
// holes are returned, since BuildBoard has something to add to them.
std::vector<Entity*> TableBodies(World& w, Entity* board) {
  struct Side { const char* name; Vec2 at, size; };
  // A wall's centre lies half its depth outside the surface: 4.25 + 0.25 = 4.5, which puts its
  // inner face exactly at 4.25.
  const float o = kSurface + kCushionDepth / 2;
  // Each wall is longer than the surface by a cushion's depth at both ends (8.5 + 1 = 9.5), so the
  // walls overlap in the corners and leave no gap for a piece to escape through.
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
  std::vector<Entity*> holes;
  // The order is top left, top right, bottom left, bottom right, the same as the pockets in
  // ConfigurePlanner.
  for (float y : {kHoleCentre, -kHoleCentre})
    for (float x : {-kHoleCentre, kHoleCentre}) {
      Entity* hole = w.CreateEntity("Hole" + std::to_string(++n), board);
      hole->SetTag("Hole");
      hole->SetLayer(kHoleLayer);
      hole->transform().SetLocalPosition({x, y, 0});
      auto* c = hole->AddComponent<CircleCollider2D>();
      c->SetRadius(kHoleRadius);
      // A trigger reports the overlap without pushing back, so a man can run over the hole's edge
      // instead of bouncing off it.
      c->SetTrigger(true);
      holes.push_back(hole);
    }
  return holes;
}

// Gives a piece its physics only. The planner's scratch table uses this same function, so a change
// to mass, bounce or friction reaches the computer's trial shots as well as the real ones.
void PieceBody(Entity* e, TypeOfTeam color) {
  e->SetTag("Piece");
  e->SetLayer(kPieceLayer);
  e->transform().SetLocalScale({Piece::kScale, Piece::kScale, 1});
  auto* rb = e->AddComponent<Rigidbody2D>();
  rb->SetMass(color == TypeOfTeam::Queen ? kQueenMass : kManMass);
  rb->SetAngularDrag(kAngularDrag);
  auto* col = e->AddComponent<CircleCollider2D>();
  // The radius is in the sprite's own units and shrinks with the entity's scale. In world units it
  // is Piece::kScale * 5, the value ConfigurePlanner gives as pieceRadius; the two must change
  // together.
  col->SetRadius(kSpriteUnits / 2);
  col->SetBounciness(kManBounce);
  col->SetFriction(kPieceFriction);
}

namespace {
// The store's records: their flags (bought, selected) live as long as the world, across loads.
struct Catalogues {
  std::vector<CarromBoardProperties> boards = [] {
    std::vector<CarromBoardProperties> b;
    for (int i = 0; i < 5; ++i)
      b.push_back({std::string("board_") + kCities[i], std::string("city_") + kCities[i], 100 * (i + 1)});
    return b;
  }();
  std::vector<PuckBuyProperties> whites{{"puck_classic_white", 0, true, true}};
  // The order of the rows is part of the saved profile: the equipped striker is stored as an index
  // and the unlocked ones as bits. striker_carbon is row 2, so its bit has the value 4. Add new
  // strikers at the end; inserting or moving a row would hand players a different striker from the
  // one they bought.
  std::vector<StrikerProperties> strikers{
      {"striker_classic", 0, true, false, 50, 50, 50},     {"striker_wood", 1000, false, false, 60, 55, 50},
      {"striker_carbon", 2500, false, false, 70, 60, 55},  {"striker_ocean", 4000, false, false, 65, 75, 60},
      {"striker_gem", 6000, false, false, 75, 70, 70},     {"striker_fire", 8000, false, false, 90, 65, 70},
      {"striker_royal", 12000, false, false, 85, 85, 80},  {"striker_star", 20000, false, false, 95, 90, 90}};
  // Saved by row in the same way as the strikers, under kPuck and kUnlockedPucks, so new sets
  // belong at the end here too.
  std::vector<PuckBuyProperties> pucks{{"puck_classic_black", 0, true, false},
                                       {"puck_ebony_black", 1500, false, false},
                                       {"puck_marble_black", 3000, false, false},
                                       {"puck_neon_black", 5000, false, false},
                                       {"puck_royal_black", 9000, false, false}};
};
// Needs a current world, as the records belong to it and not to the process.
Catalogues& Catalogue() { return World::Current().Local<Catalogues>(); }
std::vector<CarromBoardProperties>& BoardCatalogue() { return Catalogue().boards; }
std::vector<PuckBuyProperties>& WhiteSprites() { return Catalogue().whites; }
}  // namespace

namespace {

// ----- templates -----

Entity* BuildBoard(World& w) {
  Entity* board = w.CreateEntity("Board");
  board->transform().SetLocalPosition({0, 0, 2});
  auto* r = board->AddComponent<SpriteRenderer>();
  r->sprite = "board_delhi";
  r->size = {10, 10};
  r->sortingOrder = -10;
  auto* gb = board->AddComponent<GameBoard>();

  int n = 0;
  for (Entity* hole : TableBodies(w, board)) {
    auto* s = hole->AddComponent<AudioSource>();
    // The counter is raised before it is used, so the four holes take clips 1, 2, 0 and 1 of the
    // three.
    s->clip = kPocketDrops[++n % kPocketDrops.size()];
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
  // Three entries make position 2 a valid index. Entries 1 and 2 both lie on the top baseline.
  for (int i = 0; i < 3; ++i) {
    Entity* e = w.CreateEntity(std::to_string(i), online);
    // Seat 0 plays from the bottom; the second seat (position 2) from the top.
    e->transform().SetLocalPosition({0, i == 0 ? -kBaseline : kBaseline, 0});
    gb->OnlineSpawners.push_back(&e->transform());
  }
  BuildBoardAreas(w, board, gb);
  return board;
}

// Makes a full piece for the match: the body from PieceBody, then the sprite, the sounds and the
// Piece that ties them together.
Piece* BuildPiece(World& w, Entity* parent, const std::string& name, TypeOfTeam color, const Sprite& sprite, Vec2 at) {
  Entity* e = w.CreateEntity(name, parent);
  e->transform().SetLocalPosition({at, 0});
  PieceBody(e, color);
  // PieceBody has just added these two components, so it must run before they are looked up.
  auto* rb = e->GetComponent<Rigidbody2D>();
  auto* col = e->GetComponent<CircleCollider2D>();
  auto* r = e->AddComponent<SpriteRenderer>();
  r->sprite = sprite;
  r->size = {kSpriteUnits, kSpriteUnits};
  r->upright = true;  // a disc lit from one side: its spin would only turn the light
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

// The name serves twice: it names the entity and picks the layout. A name that PuckLayout does not
// know gets the plain flower.
Entity* BuildPuckSet(World& w, const std::string& name) {
  Entity* set = w.CreateEntity(name);
  set->transform().SetLocalPosition({0, 0, 1});
  auto* pp = set->AddComponent<PucksProperties>();
  std::vector<Vec2> at = PuckLayout(name);
  pp->Queen = BuildPiece(w, set, "Queen", TypeOfTeam::Queen, "puck_classic_queen", at[0]);
  for (int i = 0; i < 9; ++i) {
    // The offsets follow PuckLayout's order: black men from 1, white men from 10, so Black9 takes
    // entry 9 and White1 entry 10.
    pp->BlackTeam[i] = BuildPiece(w, set, "Black" + std::to_string(i + 1), TypeOfTeam::Black, "puck_classic_black", at[1 + i]);
    pp->WhiteTeam[i] = BuildPiece(w, set, "White" + std::to_string(i + 1), TypeOfTeam::White, "puck_classic_white", at[10 + i]);
  }
  return set;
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

// The order of the steps matters: the screens come before the UIM, which takes over their
// canvases, and the UIM comes before the menu wiring and the ads, which use it.
void BuildGameLevel(World& w) {
  Entity* cam = w.CreateEntity("Main Camera");
  cam->transform().SetLocalPosition({0, 0, -10});
  cam->AddComponent<Camera>()->orthographicSize = 16;

  // The match manager first, so the strikers and pieces find it when they are made.
  Entity* smE = w.CreateEntity("SpawnManager");
  auto* sm = smE->AddComponent<SpawnManager>();
  // These are template names, not entities, so each must match a name registered in
  // RegisterGameLevels.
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
  // Only men and the queen are on this layer; strikers, walls, holes and search regions are left
  // out of the mask.
  sm->LayerForReset = LayerBit(kPieceLayer);
  sm->ResetOverlapRadius = 0.35f;  // one man's diameter
  // The manager keeps pointers to the catalogue's own records, so it sees changes to their flags.
  // The vectors must not grow afterwards: a reallocation would leave these pointers dangling.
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
  // The persistent canvas is used without a check, so BuildScreens must have filled it in.
  ui->UIPROPERTIES.UserImg = screens.c.Persistent->UserImg;
  ui->UIPROPERTIES.UserName = screens.c.Persistent->UserNameTxt;
  ui->UIPROPERTIES.CoinValue = screens.c.Persistent->CoinTxt;
  ui->Mode = static_cast<int>(GameMode::Carrom);
  WireMenuButtons(screens, ui);
  BuildOnlineCoordinator(w, screens);
  BuildAds(w, screens);
  BuildPayoutScreen(w, screens);
}

}  // namespace

// The first name also supplies the online set, so changing the order changes the opening of online
// matches.
const std::vector<std::string>& PuckSetTemplates() {
  static const std::vector<std::string> names{"PuckSetFlower", "PuckSetFlowerTurned", "PuckSetRings"};
  return names;
}

// Each layout must give exactly nine men of each colour. Here the inner ring gives three of each
// and the outer ring six of each; with any other split BuildPuckSet would read white places as
// black ones or run past the end.
std::vector<Vec2> PuckLayout(const std::string& templateName) {
  std::vector<Vec2> queen{{0, 0}}, black, white;
  auto polar = [](float r, float deg) { return Vec2{r * std::cos(deg * kDeg2Rad), r * std::sin(deg * kDeg2Rad)}; };
  if (templateName == "PuckSetRings") {
    // Two rings, colours alternating: six round the queen, twelve set in the gaps outside them.
    // Every man all but touches its neighbours, so a break meets one packed circle and spreads
    // it, as on a real board; looser rings let the striker through and hardly stir the men.
    for (int k = 0; k < 6; ++k) (k % 2 ? white : black).push_back(polar(0.355f, 60.0f * k + 30));
    // At radius 0.683 neighbours 30 degrees apart are 2 * 0.683 * sin(15) = 0.354 from each other,
    // and about 0.352 from the nearest inner man. Both just exceed the 0.35 diameter, so no discs
    // overlap at the start.
    for (int k = 0; k < 12; ++k) (k % 2 ? black : white).push_back(polar(0.683f, 30.0f * k + 15));
  } else {
    // The usual flower: six touching the queen, twelve in the ring around them.
    const float d = 0.355f;  // a man's diameter and a hair
    const float turn = templateName == "PuckSetFlowerTurned" ? 30.0f : 0.0f;
    const bool swap = templateName == "PuckSetFlowerTurned";
    // The comparison with `swap` exchanges the colours: the man at k = 0 is black in the plain
    // flower and white in the turned one.
    for (int k = 0; k < 6; ++k) ((k % 2 == 0) != swap ? black : white).push_back(polar(d, 60.0f * k + turn));
    for (int k = 0; k < 12; ++k) {
      // This is hexagonal packing: even men stand straight behind an inner man at 2d = 0.71, odd
      // ones nestle between two at 1.73d = 0.615. Every neighbour in the ring is then exactly d
      // away.
      float r = k % 2 == 0 ? 2 * d : std::sqrt(3.0f) * d;
      ((k % 2 == 0) != swap ? white : black).push_back(polar(r, 30.0f * k + turn));
    }
  }
  std::vector<Vec2> out = queen;
  out.insert(out.end(), black.begin(), black.end());
  out.insert(out.end(), white.begin(), white.end());
  return out;
}


std::vector<StrikerProperties>& StrikerCatalogue() { return Catalogue().strikers; }
std::vector<PuckBuyProperties>& PuckCatalogue() { return Catalogue().pucks; }

}  // namespace GameLevels

// Nothing is built here; the world keeps the functions for when a level or template is asked for.
void RegisterGameLevels(World& world) {
  using namespace GameLevels;
  world.RegisterTemplate(kBoard, BuildBoard);
  world.RegisterTemplate(kPlayerStriker, BuildPlayerStriker);
  world.RegisterTemplate(kAiStriker, BuildAiStriker);
  for (const std::string& name : PuckSetTemplates())
    world.RegisterTemplate(name, [name](World& w) { return BuildPuckSet(w, name); });
  world.RegisterTemplate(kPuckParentOnline, [](World& w) {
    // Online matches take a fixed layout rather than a random one. BuildPuckSet names the entity
    // after that layout, hence the renaming that follows.
    Entity* e = BuildPuckSet(w, PuckSetTemplates()[0]);
    e->SetName(kPuckParentOnline);
    return e;
  });
  world.RegisterLevel(kSignInLevel, "SignIn", BuildSignInLevel);
  world.RegisterLevel(kGameLevel, "Game", BuildGameLevel);
  RegisterMatchStateProviders(world);
  RegisterLobbyTemplates(world);
  RegisterOnlineStateProvider(world);
  GameLevels::RegisterCameraState(world);
}

}  // namespace carrom
