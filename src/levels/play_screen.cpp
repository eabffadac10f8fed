#include "levels/level_parts.h"

#include "screens/play_canvas.h"
#include "screens/profile_properties.h"

namespace carrom {
namespace GameLevels {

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

}  // namespace GameLevels
}  // namespace carrom
