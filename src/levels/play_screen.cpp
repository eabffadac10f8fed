#include "levels/level_parts.h"

#include "screens/play_canvas.h"
#include "screens/profile_properties.h"

namespace carrom {
namespace GameLevels {

constexpr Color kCaptionGold{1.0f, 0.84f, 0.45f, 1};

// One side's score card: the men it has pocketed (Carrom) or its points (FreeStyle).
GameModeTxt* ScorePanel(World& w, const std::string& name, Entity* parent, Vec2 c) {
  Entity* e = Box(w, name, parent, c, {300, 110});
  e->AddComponent<Image>()->sprite = "panel_card";
  auto* g = e->AddComponent<GameModeTxt>();
  g->CarromParent = Box(w, "CarromParent", e, {150, 55}, {300, 110});
  g->TeamImg = Img(w, "TeamImg", g->CarromParent, {62, 55}, {76, 76}, "puck_classic_black");
  Label(w, "Caption", g->CarromParent, {200, 28}, {190, 36}, "POCKETED", 26)->color = kCaptionGold;
  g->ScoreCount = Label(w, "ScoreCount", g->CarromParent, {200, 70}, {190, 64}, "0", 54);
  g->ScoreCount->bold = true;
  g->CarromParent->SetActive(false);
  g->FreeStyleParent = Box(w, "FreeStyleParent", e, {150, 55}, {300, 110});
  Label(w, "Caption", g->FreeStyleParent, {150, 28}, {280, 36}, "POINTS", 26)->color = kCaptionGold;
  g->ScoreTxt = Label(w, "ScoreTxt", g->FreeStyleParent, {150, 70}, {280, 64}, "0", 54);
  g->ScoreTxt->bold = true;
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
  pp->UserMineName = Label(w, "UserMineName", mine, {300, 70}, {260, 60}, "", 40);
  Img(w, "TimerTrack", mine, {250, 220}, {460, 28}, "timer_bar_back");
  pp->UserMineFillBar = Img(w, "UserMineFillBar", mine, {250, 220}, {460, 28}, "timer_bar_plenty");
  pp->UserMineFillBar->fillMethod = FillMethod::Horizontal;
  // The greyed badge keeps the queen's place; the bright one covers it once this side holds her.
  Img(w, "QueenSlot", mine, {450, 140}, {64, 64}, "queen_badge_empty");
  pp->QueenUserMineImg = &Img(w, "QueenUserMineImg", mine, {450, 140}, {64, 64}, "queen_badge")->entity();
  pp->QueenUserMineImg->SetActive(false);
  Entity* other = Box(w, "Other", prof, {810, 150}, {500, 260});
  other->AddComponent<Image>()->sprite = "player_plate";
  pp->OtherUserImg = Img(w, "OtherUserImg", other, {410, 100}, {150, 150}, "avatar_robot");
  pp->OtherUserName = Label(w, "OtherUserName", other, {200, 70}, {260, 60}, "", 40);
  Img(w, "TimerTrack", other, {250, 220}, {460, 28}, "timer_bar_back");
  pp->UserOtherFillBar = Img(w, "UserOtherFillBar", other, {250, 220}, {460, 28}, "timer_bar_plenty");
  pp->UserOtherFillBar->fillMethod = FillMethod::Horizontal;
  pp->UserOtherFillBar->fillFromEnd = true;
  pp->UserOtherFillBar->entity().SetActive(false);
  Img(w, "QueenSlot", other, {50, 140}, {64, 64}, "queen_badge_empty");
  pp->QueenUseOtherImg = &Img(w, "QueenUseOtherImg", other, {50, 140}, {64, 64}, "queen_badge")->entity();
  pp->QueenUseOtherImg->SetActive(false);
  play->ProfileProperties = pp;

  play->AllGameM[0] = ScorePanel(w, "AllGameM0", root, {270, 480});
  play->AllGameM[1] = ScorePanel(w, "AllGameM1", root, {810, 480});
  play->AllGameM[1]->TeamImg->sprite = "puck_classic_white";

  // The board sits in the middle (world camera); the sliders hug it.
  play->CarromSlider1 = MakeSlider(w, "CarromSlider1", root, {540, 600}, {620, 70});
  play->CarromSlider1->entity().SetActive(false);
  play->CarromSlider = MakeSlider(w, "CarromSlider", root, {540, 1340}, {620, 70});

  Entity* foul = Box(w, "Foul", root, {540, 960}, {700, 200});
  foul->AddComponent<Image>()->sprite = "foul_banner";
  Text* caption = Label(w, "Caption", foul, {350, 100}, {600, 120}, "FOUL", 80);
  caption->bold = true;
  caption->shadow = true;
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

}  // namespace GameLevels
}  // namespace carrom
