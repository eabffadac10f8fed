#include "levels/level_parts.h"

#include "flow/uim.h"
#include "platform/automation.h"
#include "platform/camera.h"
#include "match/spawn_manager.h"
#include "screens/play_canvas.h"
#include "screens/profile_properties.h"

namespace carrom {
namespace GameLevels {

constexpr Color kCaptionGold{1.0f, 0.84f, 0.45f, 1};

// The layout, in reference pixels: the board fills 90 % of the width in the middle of the
// screen (972 px square, from y 474 to 1446); the players' plates and the second side's slider
// sit above it, the player's slider, the captions, the tips and the pause button below.
constexpr float kBoardTopPx = 474, kBoardBottomPx = 1446;
// The placement slider runs exactly under the baseline's usable length (5.4 units of 97.2 px),
// so its handle stays under the striker.
constexpr Vec2 kSliderSize{525, 80};

// One side's score card: the men it has pocketed (Carrom) or its points (FreeStyle).
GameModeTxt* ScorePanel(World& w, const std::string& name, Entity* parent, Vec2 c) {
  const Vec2 size{250, 96};
  Entity* e = Box(w, name, parent, c, size);
  e->AddComponent<Image>()->sprite = "panel_card";
  auto* g = e->AddComponent<GameModeTxt>();
  g->CarromParent = Box(w, "CarromParent", e, size / 2, size);
  g->TeamImg = Img(w, "TeamImg", g->CarromParent, {52, 48}, {66, 66}, "puck_classic_black");
  Text* caption = Label(w, "Caption", g->CarromParent, {165, 24}, {160, 30}, "POCKETED", 24);
  caption->color = kCaptionGold;
  g->Caption[0] = &caption->entity();
  g->ScoreCount = Label(w, "ScoreCount", g->CarromParent, {165, 62}, {160, 56}, "0", 48);
  g->ScoreCount->bold = true;
  g->CarromParent->SetActive(false);
  g->FreeStyleParent = Box(w, "FreeStyleParent", e, size / 2, size);
  caption = Label(w, "Caption", g->FreeStyleParent, {125, 24}, {230, 30}, "POINTS", 24);
  caption->color = kCaptionGold;
  g->Caption[1] = &caption->entity();
  int k = 0;
  for (auto [parent, x] : {std::pair{g->CarromParent, 164.0f}, std::pair{g->FreeStyleParent, 125.0f}}) {
    Image* tag = Img(w, "OwedMark", parent, {x, 24}, {160, 36}, "owed_badge");
    g->OwedTxt[k] = Label(w, "OwedTxt", &tag->entity(), {80, 18}, {156, 32}, "", 20);
    g->OwedTxt[k]->bold = true;
    g->OwedMark[k] = &tag->entity();
    tag->entity().SetActive(false);
    ++k;
  }
  g->ScoreTxt = Label(w, "ScoreTxt", g->FreeStyleParent, {125, 62}, {230, 56}, "0", 48);
  g->ScoreTxt->bold = true;
  g->FreeStyleParent->SetActive(false);
  return g;
}

// A player's plate: avatar, name, score card, queen badge and turn timer bar. `left` puts the
// avatar on the plate's left (the local player's) or mirrors it (the opponent's).
struct Plate {
  Image* avatar = nullptr;
  Text* name = nullptr;
  Image* bar = nullptr;
  Entity* queen = nullptr;
  GameModeTxt* score = nullptr;
};
Plate BuildPlate(World& w, const std::string& name, Entity* parent, Vec2 c, bool left, const Sprite& avatar,
                 const std::string& scoreName) {
  const float W = 510;
  auto x = [&](float fromLeft) { return left ? fromLeft : W - fromLeft; };
  Plate p;
  Entity* e = Box(w, name, parent, c, {W, 240});
  e->AddComponent<Image>()->sprite = "player_plate";
  p.avatar = Img(w, left ? "UserMineImg" : "OtherUserImg", e, {x(85), 95}, {140, 140}, avatar);
  p.name = Label(w, left ? "UserMineName" : "OtherUserName", e, {x(335), 46}, {300, 56}, "", 38);
  p.name->bold = true;
  p.score = ScorePanel(w, scoreName, e, {x(300), 128});
  Img(w, "QueenSlot", e, {x(462), 128}, {64, 64}, "queen_badge_empty");
  p.queen = &Img(w, left ? "QueenUserMineImg" : "QueenUseOtherImg", e, {x(462), 128}, {64, 64}, "queen_badge")->entity();
  p.queen->SetActive(false);
  Img(w, "TimerTrack", e, {W / 2, 208}, {470, 24}, "timer_bar_back");
  p.bar = Img(w, left ? "UserMineFillBar" : "UserOtherFillBar", e, {W / 2, 208}, {470, 24}, "timer_bar_plenty");
  p.bar->fillMethod = FillMethod::Horizontal;
  p.bar->fillFromEnd = !left;
  return p;
}

// Asked before a match is given up: over the pause panel, so back closes it onto the panel.
Entity* BuildLeavePrompt(World& w) {
  Entity* root = CanvasRoot(w, "LeaveMatch", 64);
  Entity* veil = Node(w, "Veil", root);
  W(veil)->Stretch();
  W(veil)->raycastTarget = true;
  veil->AddComponent<Image>()->color = Color{0, 0, 0, 0.5f};
  Img(w, "Panel", root, {540, 960}, {840, 760}, "panel");
  Text* title = Label(w, "Title", root, {540, 655}, {760, 110}, "LEAVE MATCH?", 60);
  title->bold = true;
  title->outline = true;
  title->shadow = true;
  Text* message = Label(w, "Message", root, {540, 910}, {720, 260}, "", 46);
  message->color = Color{0.08f, 0.06f, 0.12f, 1};
  message->bold = true;
  Button* yes = Btn(w, "YesBtn", root, {370, 1200}, {300, 130}, "LEAVE", "button_warning");
  Button* no = Btn(w, "NoBtn", root, {710, 1200}, {300, 130}, "STAY", "button_primary");
  for (Button* b : {yes, no})
    if (Text* t = b->entity().Find("Caption")->GetComponent<Text>()) {
      t->bold = true;
      t->outline = true;
    }
  // Leaving forfeits the match: home, as after a result.
  yes->AddListener([root] {
    root->SetActive(false);
    if (UIM* ui = UIM::Instance) {
      ui->ResumeGame();
      ui->Restart();
    }
  });
  no->AddListener([root] { root->SetActive(false); });
  root->SetActive(false);
  return root;
}

// The pause panel: its own screen over the match, so the back key finds it on top.
Entity* BuildPausePanel(World& w, PlayCanvas* play) {
  Entity* root = CanvasRoot(w, "Pause", 62);
  Entity* veil = Node(w, "Veil", root);
  W(veil)->Stretch();
  W(veil)->raycastTarget = true;  // the match below takes no taps
  veil->AddComponent<Image>()->color = Color{0, 0, 0, 0.6f};
  Img(w, "Panel", root, {540, 960}, {800, 820}, "panel");
  Text* title = Label(w, "Title", root, {540, 660}, {700, 110}, "PAUSED", 72);
  title->bold = true;
  title->outline = true;
  Button* resume = Btn(w, "ResumeBtn", root, {540, 830}, {560, 140}, "RESUME", "button_primary");
  Button* sound = Btn(w, "SoundBtn", root, {540, 1000}, {560, 140}, "SOUND: ON", "button_secondary");
  Button* leave = Btn(w, "LeaveBtn", root, {540, 1170}, {560, 140}, "LEAVE MATCH", "button_warning");
  for (Button* b : {resume, sound, leave})
    if (Entity* c = b->entity().Find("Caption"))
      if (Text* t = c->GetComponent<Text>()) {
        t->bold = true;
        t->outline = true;
      }
  play->SoundTxt = sound->entity().Find("Caption")->GetComponent<Text>();
  resume->AddListener([] {
    if (UIM* ui = UIM::Instance) ui->ResumeGame();
  });
  sound->AddListener([play] {
    UIM* ui = UIM::Instance;
    if (!ui) return;
    ui->SetSoundOn(!ui->soundOn());
    play->ShowPausePanel(true);
  });
  leave->AddListener([play] { play->AskToLeave(); });
  root->SetActive(false);
  play->LeavePrompt = BuildLeavePrompt(w);
  play->LeaveTxt = play->LeavePrompt->Find("Message")->GetComponent<Text>();
  return root;
}

PlayCanvas* BuildPlayArea(World& w) {
  Entity* root = CanvasRoot(w, "PlayArea", 10);
  auto* play = root->AddComponent<PlayCanvas>();
  // The city backdrops sit in the world behind the board: every canvas is drawn over the world.
  Entity* cities = w.CreateEntity("CityImg");
  cities->transform().SetLocalPosition({0, 0, 50});
  // The camera's view of the 9:16 frame with the board at 90 % of its width, and a margin.
  const Vec2 view{10 / SpawnManager::kBoardWidthShare + 0.2f, 10 / SpawnManager::kBoardWidthShare * 16 / 9 + 0.2f};
  for (int i = 0; i < 5; ++i) {
    Entity* c = w.CreateEntity(kCityNames[i], cities);
    auto* r = c->AddComponent<SpriteRenderer>();
    r->sprite = std::string("city_") + kCities[i];
    r->size = view;
    r->coverFrame = true;
    r->sortingOrder = -100;
    Entity* veil = w.CreateEntity("Veil", c);  // dims the backdrop until a match starts here
    auto* vr = veil->AddComponent<SpriteRenderer>();
    vr->sprite = "panel_card";
    vr->size = view;
    vr->coverFrame = true;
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

  // The players' plates across the top.
  // Below the status bar of a phone, centred in the band over the board.
  Entity* prof = Box(w, "ProfileProperties", root, {540, 190}, {1080, 250});
  auto* pp = prof->AddComponent<ProfileProperties>();
  Plate mine = BuildPlate(w, "Mine", prof, {270, 125}, true, "avatar_boy", "AllGameM0");
  Plate other = BuildPlate(w, "Other", prof, {810, 125}, false, "avatar_robot", "AllGameM1");
  pp->UserMineImg = mine.avatar;
  pp->UserMineName = mine.name;
  pp->UserMineFillBar = mine.bar;
  pp->QueenUserMineImg = mine.queen;
  pp->OtherUserImg = other.avatar;
  pp->OtherUserName = other.name;
  pp->UserOtherFillBar = other.bar;
  pp->UserOtherFillBar->entity().SetActive(false);
  pp->QueenUseOtherImg = other.queen;
  play->ProfileProperties = pp;
  play->AllGameM[0] = mine.score;
  play->AllGameM[1] = other.score;
  play->AllGameM[1]->TeamImg->sprite = "puck_classic_white";

  // The sliders hug the board: the second side's above it, the player's below.
  play->CarromSlider1 = MakeSlider(w, "CarromSlider1", root, {540, kBoardTopPx - 66}, kSliderSize);
  play->CarromSlider1->entity().SetActive(false);
  play->CarromSlider = MakeSlider(w, "CarromSlider", root, {540, kBoardBottomPx + 84}, kSliderSize);

  // What just happened, in a line under the slider.
  Entity* captionBox = Box(w, "CaptionBox", root, {540, 1650}, {1000, 84});
  Image* band = captionBox->AddComponent<Image>();
  band->color = Color{0.04f, 0.03f, 0.1f, 0.78f};
  band->cornerRadius = 42;
  play->Caption = Label(w, "Caption", captionBox, {500, 42}, {960, 76}, "", 42);
  play->Caption->bold = true;
  play->Caption->color = kCaptionGold;
  W(captionBox)->alpha = 0;  // shown by the play screen when there is something to say

  // The banner over the board, and why under it.
  Entity* foul = Box(w, "Foul", root, {540, 990}, {780, 360});
  Img(w, "Banner", foul, {390, 110}, {780, 220}, "foul_banner");
  Text* caption = Label(w, "Caption", foul, {390, 100}, {600, 110}, "FOUL", 84);
  caption->bold = true;
  caption->shadow = true;
  Image* why = Img(w, "ReasonBox", foul, {390, 280}, {720, 130});
  why->color = Color{0.04f, 0.03f, 0.1f, 0.85f};
  why->cornerRadius = 36;
  play->FoulReason = Label(w, "Reason", foul, {390, 280}, {690, 120}, "", 40);
  play->FoulReason->bold = true;
  play->FoulReason->color = Color::White();
  auto* anim = foul->AddComponent<Animation>();
  anim->clip.name = "FoulPulse";
  anim->clip.length = 2.2f;
  anim->clip.scale = {{0, {0.6f, 0.6f, 1}}, {0.25f, {1.1f, 1.1f, 1}}, {0.5f, {1, 1, 1}}, {2.2f, {1, 1, 1}}};
  anim->clip.alpha = {{0, 0}, {0.2f, 1}, {1.9f, 1}, {2.2f, 0}};
  foul->SetActive(false);
  play->Foul = foul;

  // First-match help, bottom left; the pause button keeps the corner on the right.
  Entity* tips = Box(w, "Tips", root, {470, 1800}, {860, 180});
  Image* tb = tips->AddComponent<Image>();
  tb->color = Color{0.98f, 0.95f, 0.86f, 0.96f};
  tb->cornerRadius = 30;
  play->TipsTxt = Label(w, "TipsTxt", tips, {310, 90}, {580, 160}, "", 34);
  play->TipsTxt->color = Color{0.08f, 0.06f, 0.12f, 1};
  Button* gotIt = Btn(w, "GotItBtn", tips, {730, 90}, {220, 110}, "GOT IT", "button_primary");
  if (Text* t = gotIt->entity().Find("Caption")->GetComponent<Text>()) {
    t->bold = true;
    t->fontSize = 38;
  }
  gotIt->AddListener([play] { play->DismissTips(); });
  tips->SetActive(false);
  play->Tips = tips;

  Button* pause = Btn(w, "PauseBtn", root, {1000, 1830}, {120, 120}, "", "button_pause");
  pause->AddListener([] {
    if (UIM* ui = UIM::Instance) ui->PauseGame();
  });
  play->PausePanel = BuildPausePanel(w, play);
  play->Signs = {"timer_bar_plenty", "timer_bar_low", "timer_bar_very_low"};
  play->OfflineImgs = {"avatar_boy", "avatar_girl"};
  root->SetActive(false);
  return play;
}

// Automation's "Camera" group: what the main camera shows, in world units.
nlohmann::json CameraStateJson(World& w) {
  Camera* cam = w.mainCamera();
  if (!cam) return nullptr;
  const Vec3 p = cam->transform().position();
  const float height = 2 * cam->orthographicSize;
  return {{"orthographicSize", cam->orthographicSize},
          {"position", {{"x", p.x}, {"y", p.y}, {"z", p.z}}},
          {"rotation", cam->transform().rotationZ()},
          {"visibleWidth", height * cam->aspect()},
          {"visibleHeight", height},
          {"screen", {{"width", w.screen().width}, {"height", w.screen().height}}}};
}

void RegisterCameraState(World& world) { AutomationState::Register(world, "Camera", CameraStateJson); }

}  // namespace GameLevels
}  // namespace carrom
