// Pieces shared by the builders of the game level: geometry, materials, sounds, widget
// helpers and the screen and template builders, each in its own file.
#pragma once
#include <string>
#include <vector>

#include "ai/ai_striker.h"
#include "flow/all_canvases.h"
#include "levels/game_levels.h"
#include "match/game_board.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/game_mode_txt.h"
#include "strikers/player_striker.h"

namespace carrom {
class PlayCanvas;
class SettingsCanvas;
class swipeMenu;
class LobbyManager;
class UIM;
namespace GameLevels {

// Board geometry (world units): a 10-unit board, cushions outside the playing surface.
inline constexpr float kSurface = 4.25f;
inline constexpr float kCushionDepth = 0.5f;
inline constexpr float kHoleCentre = 3.95f;
inline constexpr float kHoleRadius = 0.26f;
inline constexpr float kBaseline = 3.4375f;
inline constexpr float kSpriteUnits = 10;  // men and strikers are 10-unit sprites drawn at their scale

// Powdered board: lively bounces, little friction, drag comes from the piece's own growth.
inline constexpr float kManMass = 1.0f;
inline constexpr float kQueenMass = 1.0f;
inline constexpr float kStrikerMass = 1.6f;
inline constexpr float kManBounce = 0.75f;
inline constexpr float kStrikerBounce = 0.7f;
inline constexpr float kCushionBounce = 0.8f;
inline constexpr float kPieceFriction = 0.08f;
inline constexpr float kCushionFriction = 0.1f;
inline constexpr float kAngularDrag = 0.8f;

inline const std::vector<AudioClip> kPieceHits{{"piece_hit_1"}, {"piece_hit_2"}, {"piece_hit_3"}, {"piece_hit_4"}};
inline const std::vector<AudioClip> kCushionKnocks{{"cushion_knock_1"}, {"cushion_knock_2"}, {"cushion_knock_3"}};
inline const std::vector<AudioClip> kPocketDrops{{"pocket_drop_1"}, {"pocket_drop_2"}, {"pocket_drop_3"}};
inline const std::vector<AudioClip> kShots{{"striker_shot_soft"}, {"striker_shot_hard"}};
inline const std::vector<AudioClip> kPlacings{{"striker_place_1"}, {"striker_place_2"}};

inline const char* const kCities[5] = {"delhi", "dubai", "karachi", "mumbai", "paris"};
inline const char* const kCityNames[5] = {"Delhi", "Dubai", "Karachi", "Mumbai", "Paris"};

AudioSource* Sound(Entity* parent, const std::string& name, const std::string& clip, bool loop = false);

// ----- widget helpers (reference pixels of the parent; 1080x1920 for a screen) -----
Entity* Node(World& w, const std::string& name, Entity* parent);
inline Widget* W(Entity* e) { return e->GetComponent<Widget>(); }
Entity* CanvasRoot(World& w, const std::string& name, int order);
// Fixed-size widget centred at a point given in reference pixels of the parent.
Entity* Box(World& w, const std::string& name, Entity* parent, Vec2 centrePx, Vec2 sizePx);
Image* Img(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const Sprite& sprite = {});
Text* Label(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& text, float size = 48);
Button* Btn(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& caption,
            const Sprite& sprite = "button_primary");
Slider* MakeSlider(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s);
const std::vector<Sprite>& Avatars();

// ----- screens -----
PlayCanvas* BuildPlayArea(World& w);  // play_screen.cpp
void RegisterCameraState(World& world);  // play_screen.cpp: automation's "Camera" group
struct Screens {
  AllCanvases c;
  LobbyManager* lobby = nullptr;  // c.lobbyManager, as the online layer sees it
  std::vector<Button*> cityButtons;
  Button* twoPlayers = nullptr;
  Button* carromMode = nullptr;
  Button* freeStyleMode = nullptr;
  Button* playAgain[2]{};
  Button* restart[2]{};
  Button* rematch[2]{};
  Animation* internetText = nullptr;
  Button* internetRetry = nullptr;
  // Home, city, store and prompts.
  Button* dailyReward = nullptr;
  Text* dailyRewardTxt = nullptr;
  Button* cityBack = nullptr;
  Button* cityPrev = nullptr;
  Button* cityNext = nullptr;
  swipeMenu* cityCarousel = nullptr;
  Button* loadingBack = nullptr;
  Button* storeBack = nullptr;
  Button* storeTabs[2]{};  // strikers, puck sets
  Entity* storeLists[2]{};
  std::vector<Button*> strikerRows, strikerEquip, strikerBuy;
  std::vector<Button*> puckRows, puckEquip, puckBuy;
  Button* buyCoinsOk = nullptr;
  Button* buyYes = nullptr;
  Button* buyNo = nullptr;
  Button* buyCoinsVideo = nullptr;  // the rewarded video, wired by BuildAds
  Button* storeVideo = nullptr;
  Button* exitYes = nullptr;
  Button* exitNo = nullptr;
  Button* lobbyBack = nullptr;
  Button* lobbyCreate[2]{};  // Carrom, FreeStyle
  Button* lobbyJoin = nullptr;
  Button* lobbyCopy = nullptr;
  Button* lobbyStart = nullptr;
  SettingsCanvas* settings = nullptr;
  Button* settingsOpen = nullptr;
  Button* settingsClose = nullptr;
  Button* soundToggle = nullptr;
  Button* musicToggle = nullptr;
  Button* vibrationToggle = nullptr;
  Button* settingsSignIn = nullptr;
};

Screens BuildScreens(World& w);                // menu_screens.cpp
void BuildSignInLevel(World& w);               // sign_in_level.cpp
void BuildAds(World& w, Screens& screens);     // ads_setup.cpp: the ad components and video buttons
void BuildPayoutScreen(World& w, Screens& s);  // payout_screen.cpp, with its button on the home screen
void WireMenuButtons(Screens& screens, UIM* ui);  // menu_screens.cpp

// ----- templates -----
Entity* BuildPlayerStriker(World& w);  // player_striker_template.cpp
Entity* BuildAiStriker(World& w);      // ai_striker_template.cpp
// The computer's search areas on the board template (board_areas.cpp).
void BuildBoardAreas(World& w, Entity* board, GameBoard* gb);

// The physical parts of a table and its pieces, shared by the match's board and the computer's
// scratch table (game_levels.cpp).
std::vector<Entity*> TableBodies(World& w, Entity* board);  // cushions, then the holes it returns
void PieceBody(Entity* e, TypeOfTeam color);
struct StrikerBodyParts {
  Rigidbody2D* rb;
  CircleCollider2D* col;
};
inline StrikerBodyParts StrikerBody(Entity* e, float scale) {
  e->SetLayer(kStrikerLayer);
  e->transform().SetLocalScale({scale, scale, 0});
  auto* rb = e->AddComponent<Rigidbody2D>();
  rb->SetMass(kStrikerMass);
  rb->SetAngularDrag(kAngularDrag);
  auto* col = e->AddComponent<CircleCollider2D>();
  col->SetRadius(kSpriteUnits / 2);
  col->SetBounciness(kStrikerBounce);
  col->SetFriction(kPieceFriction);
  return {rb, col};
}
// The computer's scratch table and its skill at each difficulty (ai_striker_template.cpp).
void ConfigurePlanner(AiStriker* s);

template <class S>
void StrikerParts(World& w, Entity* e, S* s, Entity*& powerCircle, Entity*& trajectParent) {
  e->SetTag("Player");
  auto [rb, col] = StrikerBody(e, S::kScale);
  col->SetTrigger(true);
  auto* r = e->AddComponent<SpriteRenderer>();
  r->sprite = "striker_classic";
  r->size = {kSpriteUnits, kSpriteUnits};
  r->sortingOrder = 2;
  r->upright = true;  // a disc lit from one side: its spin would only turn the light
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

// The aim guide's colours: the striker's way in a warm red that reads on every board's wood,
// the struck man's in a cool blue apart from it and from both colours of men.
inline constexpr Color kGuideColour{0.95f, 0.35f, 0.1f, 1};
inline constexpr Color kStruckColour{0.12f, 0.7f, 1.0f, 0};

// Aim-guide dots under `parent` up to `count` in `list`, tapering from `size`, drawn under the
// striker (after the release they gather there out of sight).
inline void AimDots(World& w, Entity* parent, std::vector<Entity*>& list, size_t count, const char* name, float size,
                    Color c) {
  while (list.size() < count) {
    Entity* dot = w.CreateEntity(name + std::to_string(list.size()), parent);
    dot->AddComponent<SpriteRenderer>()->sprite = "aim_dot";
    list.push_back(dot);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    auto* dr = list[i]->GetComponent<SpriteRenderer>();
    const float k = static_cast<float>(i);
    dr->size = {size - 0.05f * k, size - 0.05f * k};
    dr->color = c;
    dr->sortingOrder = 1;
  }
}

// Where the aim guide meets the first man: a ghost of the striker, hidden until then; and the
// mark over a striker standing on a man.
inline Entity* StrikerOverlay(World& w, Entity* parent, const char* name, const char* sprite, float share) {
  Entity* e = w.CreateEntity(name, parent);
  auto* r = e->AddComponent<SpriteRenderer>();
  r->sprite = sprite;
  r->size = {kSpriteUnits * share, kSpriteUnits * share};
  r->sortingOrder = 3;  // over the striker and the man it touches
  e->SetActive(false);
  return e;
}


}  // namespace GameLevels
}  // namespace carrom
