/*
 * Builds a demo scene: a carrom board with its opening circle of pieces, two strikers and an
 * interface over them, with fixed timers and pocketed counts. Build creates the camera, the world
 * sprites and the widgets, and hands those that change to a ShowcaseDresser, which holds the
 * chosen city, piece set and striker as indexes. A button steps one index and calls Apply, which
 * rewrites sprites and texts from all three. Apply checks only the two chip pointers for null, so
 * Build has to fill the others before its closing call. Automation reads the same indexes back as
 * names.
 */
#include "levels/showcase_level.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/automation.h"
#include "platform/camera.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace carrom {

namespace {
// These are sprite name endings, as in "board_mumbai" and "city_mumbai". One index serves this
// table and kCityNames, so both need the same order and length.
constexpr std::array<const char*, 5> kCities = {"mumbai", "delhi", "dubai", "karachi", "paris"};
constexpr std::array<const char*, 5> kCityNames = {"Mumbai", "Delhi", "Dubai", "Karachi", "Paris"};
// The middle part of a piece's sprite name: "puck_" + set + "_white", "_black" or "_queen".
// kPuckSetNames runs parallel to it.
constexpr std::array<const char*, 5> kPuckSets = {"classic", "ebony", "marble", "royal", "neon"};
constexpr std::array<const char*, 5> kPuckSetNames = {"Classic", "Ivory & Ebony", "Marble", "Royal", "Neon"};
constexpr std::array<const char*, 8> kStrikers = {"classic", "wood", "royal", "ocean", "fire", "gem", "star", "carbon"};

constexpr float kManScale = 0.035f;      // of a 10-unit sprite: radius 0.175
constexpr float kStrikerScale = 0.039f;  // radius 0.195
// Used with both signs: the player's striker stands at -3.4375, the computer's at +3.4375.
constexpr float kBaselineY = 3.4375f;
constexpr float kPlacementX = 2.7f;
// The board is 10 units wide, which leaves 0.1 on either side.
constexpr float kViewWidth = 10.2f;      // the board and a sliver of the backdrop
constexpr float kCameraY = -0.3f;        // lifts the board a little above the screen's centre

// ---- widget helpers -------------------------------------------------------------------

Entity* Node(World& w, Entity* parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset = {}) {
  Entity* e = w.CreateEntity(name, parent);
  // The anchor is a fraction of the parent, with y counted downwards, and the offset runs from
  // there to the widget's centre: a 132-high header at anchor y 0 and offset 66 touches the top
  // edge.
  e->AddComponent<Widget>()->Place(anchor, size, offset);
  return e;
}

Image* AddImage(Entity* e, const std::string& sprite, Color c = Color::White(), float corner = 0) {
  auto* img = e->AddComponent<Image>();
  img->sprite = sprite;
  img->color = c;
  img->cornerRadius = corner;
  return img;
}

Text* AddText(Entity* e, const std::string& s, float size, Color c = Color::White(), bool bold = false,
              TextAnchor align = TextAnchor::MiddleCenter) {
  auto* t = e->AddComponent<Text>();
  t->text = s;
  t->fontSize = size;
  t->color = c;
  t->bold = bold;
  t->alignment = align;
  return t;
}

Entity* Label(World& w, Entity* parent, const std::string& name, const std::string& s, Vec2 anchor, Vec2 size,
              Vec2 offset, float fontSize, Color c, bool bold, TextAnchor align = TextAnchor::MiddleCenter) {
  Entity* e = Node(w, parent, name, anchor, size, offset);
  AddText(e, s, fontSize, c, bold, align);
  return e;
}

Button* MakeButton(World& w, Entity* parent, const std::string& name, const std::string& sprite,
                   const std::string& caption, Vec2 anchor, Vec2 size, Vec2 offset, float fontSize = 46) {
  Entity* e = Node(w, parent, name, anchor, size, offset);
  // The sprite is stretched to the size asked for, so buttons of different shapes can share one
  // picture.
  AddImage(e, sprite)->preserveAspect = false;
  e->GetComponent<Widget>()->raycastTarget = true;
  auto* b = e->AddComponent<Button>();
  // An icon button passes an empty caption and gets no text child.
  if (!caption.empty()) {
    Entity* l = w.CreateEntity("Text", e);
    l->AddComponent<Widget>()->Stretch(0, 0, 0, 10);
    Text* t = AddText(l, caption, fontSize, Color::White(), true);
    t->shadow = true;
    t->shadowOffset = {0, 4};
    t->shadowColor = {0, 0, 0, 0.35f};
  }
  return b;
}

std::string Thousands(long long v) {
  std::string s = std::to_string(v);
  // Works from the right, so an insertion never shifts the positions still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Stopping above 0 keeps a three-digit number free of a
  // leading comma. v has to be non-negative, as a sign would count as a digit.
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// A player's plate: avatar, name, rank, a timer bar and the pocketed count.
Image* PlayerPlate(World& w, Entity* canvas, const std::string& name, Vec2 offset, const std::string& avatar,
                 const std::string& player, const std::string& detail, float timer, const std::string& timerSprite,
                 bool white, bool hasQueen) {
  Entity* plate = Node(w, canvas, name, {0.5f, 0}, {1000, 150}, offset);
  AddImage(plate, "player_plate");
  Entity* av = Node(w, plate, "Avatar", {0, 0.5f}, {124, 124}, {82, 0});
  AddImage(av, avatar);
  Label(w, plate, "Name", player, {0, 0.5f}, {420, 56}, {370, -30}, 44, Color::White(), true, TextAnchor::MiddleLeft)
      ->GetComponent<Text>()
      ->shadow = true;
  Label(w, plate, "Detail", detail, {0, 0.5f}, {420, 40}, {370, 14}, 30, Color::RGBA8(255, 226, 160), false,
        TextAnchor::MiddleLeft);
  Entity* bar = Node(w, plate, "Timer", {0, 0.5f}, {440, 26}, {380, 50});
  AddImage(bar, "timer_bar_back");
  Entity* fill = w.CreateEntity("Fill", bar);
  fill->AddComponent<Widget>()->Stretch(0, 0, 0, 0);
  Image* f = AddImage(fill, timerSprite);
  // The fill covers the whole bar and is cut to a share of its width: a timer of 0.22 shows 22 %
  // of it.
  f->fillMethod = FillMethod::Horizontal;
  f->fillAmount = timer;
  // The colour of the pieces this player pockets, and whether the queen is covered.
  Entity* chip = Node(w, plate, "Pieces", {1, 0.5f}, {84, 84}, {-180, 0});
  auto* chipImg = AddImage(chip, white ? "puck_classic_white" : "puck_classic_black");
  chipImg->preserveAspect = true;
  Label(w, plate, "Pocketed", white ? "x 3" : "x 5", {1, 0.5f}, {90, 60}, {-96, 0}, 38, Color::White(), true,
        TextAnchor::MiddleLeft);
  Entity* queen = Node(w, plate, "Queen", {1, 0.5f}, {84, 84}, {-260, 0});
  AddImage(queen, hasQueen ? "queen_badge" : "queen_badge_empty")->preserveAspect = true;
  // The chip goes back to the caller because its sprite changes with the piece set; the rest of
  // the plate stays as built.
  return chipImg;
}

// Keeps what the buttons chose and re-dresses the board.
class ShowcaseDresser : public Component {
 public:
  // Indexes into the tables above, used unchecked by Apply. The button listeners keep them in
  // range by wrapping at each table's size.
  int city = 0, pucks = 0, striker = 0;
  Entity* board = nullptr;
  Entity* backdrop = nullptr;
  Entity* playerStriker = nullptr;
  Entity* aiStriker = nullptr;
  Text* caption = nullptr;
  Text* level = nullptr;
  // Nine renderers each once Build is done; the queen is kept apart because she has a sprite of
  // her own.
  std::vector<SpriteRenderer*> whites, blacks;
  SpriteRenderer* queen = nullptr;
  Image* whiteChip = nullptr;
  Image* blackChip = nullptr;

  // Rewrites everything from the indexes instead of only what changed, so a caller just sets an
  // index and calls this.
  void Apply() {
    const std::string c = kCities[city];
    board->GetComponent<SpriteRenderer>()->sprite = "board_" + c;
    backdrop->GetComponent<SpriteRenderer>()->sprite = "city_" + c;
    const std::string p = kPuckSets[pucks];
    for (auto* s : whites) s->sprite = "puck_" + p + "_white";
    for (auto* s : blacks) s->sprite = "puck_" + p + "_black";
    queen->sprite = "puck_" + p + "_queen";
    if (whiteChip) whiteChip->sprite = "puck_" + p + "_white";
    if (blackChip) blackChip->sprite = "puck_" + p + "_black";
    playerStriker->GetComponent<SpriteRenderer>()->sprite = std::string("striker_") + kStrikers[striker];
    // Three places further on and wrapped, so with eight strikers the two sides never look alike:
    // 0 gives 3, and 6 gives 9 % 8 = 1.
    aiStriker->GetComponent<SpriteRenderer>()->sprite = std::string("striker_") + kStrikers[(striker + 3) % kStrikers.size()];
    // The two escaped bytes are a middle dot in UTF-8; the space after them also ends the hex
    // escape.
    caption->text = std::string(kCityNames[city]) + " board  \xC2\xB7  " + kPuckSetNames[pucks] + " pieces";
    level->text = std::string("Level 12  \xC2\xB7  ") + kCityNames[city];
  }
};

void Build(World& w) {
  // The camera fits the board's width to the portrait screen.
  Entity* camE = w.CreateEntity("Main Camera");
  camE->SetTag("MainCamera");
  auto* cam = camE->AddComponent<Camera>();
  // The orthographic size is half the visible height: 10.2 / 2 / (9 / 16) is about 9.07, so a 9:16
  // screen shows exactly 10.2 units across.
  cam->orthographicSize = kViewWidth / 2 / (kReferenceWidth / kReferenceHeight);
  camE->transform().SetPosition({0, kCameraY, -10});
  w.SetMainCamera(cam);

  Entity* backdrop = w.CreateEntity("Backdrop");
  auto* bs = backdrop->AddComponent<SpriteRenderer>();
  // The same 10.2 by about 18.13 units the camera sees, and centred on the camera's y, so the
  // backdrop fills the reference frame.
  bs->size = {kViewWidth, kViewWidth * kReferenceHeight / kReferenceWidth};
  bs->sortingOrder = -10;
  backdrop->transform().SetPosition({0, kCameraY, 0});

  Entity* board = w.CreateEntity("Board");
  board->AddComponent<SpriteRenderer>()->size = {10, 10};

  // The dresser lives on the board's entity, where the automation callback looks it up by the name
  // "Board".
  auto* dresser = board->AddComponent<ShowcaseDresser>();
  dresser->board = board;
  dresser->backdrop = backdrop;

  // The flower: the queen, six touching her, twelve round them; colours alternate.
  Entity* pieces = w.CreateEntity("Pieces");
  // Places one man and files its renderer by colour. No sprite is set here: Apply does that
  // through these lists.
  auto piece = [&](const std::string& name, Vec2 p, bool white, bool isQueen, float turn) {
    Entity* e = w.CreateEntity(name, pieces);
    e->transform().SetPosition({p.x, p.y, 0});
    e->transform().SetRotationZ(turn);
    e->transform().SetLocalScale({kManScale, kManScale, 1});
    auto* s = e->AddComponent<SpriteRenderer>();
    s->size = {10, 10};
    s->sortingOrder = 2;
    // The queen is tested first, so the white = false she is passed does not put her among the
    // blacks.
    if (isQueen) dresser->queen = s;
    else (white ? dresser->whites : dresser->blacks).push_back(s);
  };
  // Twice the radius: 2 * 0.175 = 0.35.
  const float d = 2 * 10 * kManScale / 2;  // centre distance of touching men
  piece("Queen", {0, 0}, false, true, 0);
  int wi = 0, bi = 0;
  // The counters run on through both rings, three of each colour and then six, so the names end at
  // White9 and Black9.
  auto next = [&](bool white) { return white ? "White" + std::to_string(++wi) : "Black" + std::to_string(++bi); };
  for (int k = 0; k < 6; ++k) {
    // The first man stands straight above the queen and the others follow every 60 degrees.
    const float a = (90 + 60.0f * k) * kDeg2Rad;
    const bool white = k % 2 == 0;
    piece(next(white), Vec2{std::cos(a), std::sin(a)} * d, white, false, 37.0f * k);
  }
  for (int k = 0; k < 6; ++k) {
    // The outer ring has two distances. A man at angle a lies right behind an inner one, at 2d =
    // 0.70; the man at b fills the gap between two inner ones, at d * sqrt(3), about 0.61.
    // Neighbours are then again d apart: sqrt(4 + 3 - 6) = 1 times d. For k = 0 that is a white at
    // 90 degrees and a black at 120.
    const float a = (90 + 60.0f * k) * kDeg2Rad, b = (120 + 60.0f * k) * kDeg2Rad;
    const bool white = k % 2 == 0;
    piece(next(white), Vec2{std::cos(a), std::sin(a)} * (2 * d), white, false, 23.0f * k + 11);
    piece(next(!white), Vec2{std::cos(b), std::sin(b)} * (d * std::sqrt(3.0f)), !white, false, 51.0f * k + 5);
  }

  auto striker = [&](const std::string& name, float y) {
    Entity* e = w.CreateEntity(name);
    e->transform().SetPosition({0, y, 0});
    e->transform().SetLocalScale({kStrikerScale, kStrikerScale, 1});
    auto* s = e->AddComponent<SpriteRenderer>();
    s->size = {10, 10};
    s->sortingOrder = 3;
    return e;
  };
  dresser->playerStriker = striker("PlayerStriker", -kBaselineY);
  dresser->aiStriker = striker("AIStriker", kBaselineY);
  // Off centre, but within the 2.7 units of placement either side.
  dresser->aiStriker->transform().SetPosition({-1.1f, kBaselineY, 0});

  // ---- the interface ----
  Entity* canvas = w.CreateEntity("Showcase");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<Widget>()->Stretch();

  // Header: avatar, name, coins, settings.
  Entity* header = Node(w, canvas, "Header", {0.5f, 0}, {1080, 132}, {0, 66});
  AddImage(header, "", Color::RGBA8(20, 12, 30, 200));
  Entity* av = Node(w, header, "Avatar", {0, 0.5f}, {104, 104}, {72, 0});
  AddImage(av, "avatar_boy");
  Label(w, header, "Name", "Aarav", {0, 0.5f}, {360, 54}, {322, -20}, 42, Color::White(), true, TextAnchor::MiddleLeft)
      ->GetComponent<Text>()
      ->shadow = true;
  // Left empty here, like the caption under the opponent's plate; Apply writes both texts.
  dresser->level = Label(w, header, "Level", "", {0, 0.5f}, {360, 40}, {322, 24}, 28, Color::RGBA8(255, 214, 120),
                         false, TextAnchor::MiddleLeft)
                       ->GetComponent<Text>();
  Entity* coins = Node(w, header, "Coins", {1, 0.5f}, {300, 84}, {-290, 0});
  AddImage(coins, "", Color::RGBA8(0, 0, 0, 150), 42);
  Node(w, coins, "Icon", {0, 0.5f}, {76, 76}, {44, 0})->AddComponent<Image>()->sprite = "coin";
  Entity* coinText = Label(w, coins, "Amount", Thousands(7000), {0, 0.5f}, {190, 64}, {180, 0}, 44,
                           Color::RGBA8(255, 222, 89), true, TextAnchor::MiddleLeft);
  coinText->GetComponent<Text>()->outline = true;
  coinText->GetComponent<Text>()->outlineColor = Color::RGBA8(90, 50, 0);
  MakeButton(w, header, "SettingsBtn", "icon_settings", "", {1, 0.5f}, {92, 92}, {-70, 0});

  // Opponent above the board, the player below it.
  dresser->blackChip = PlayerPlate(w, canvas, "OpponentPanel", {0, 218}, "avatar_robot", "Computer", "Plays black  \xC2\xB7  Hard", 0.22f,
              "timer_bar_low", false, false);
  Entity* cap = Label(w, canvas, "Caption", "", {0.5f, 0}, {1040, 60}, {0, 332}, 40, Color::White(), true);
  Text* capText = cap->GetComponent<Text>();
  capText->outline = true;
  capText->outlineWidth = 3;
  capText->outlineColor = Color::RGBA8(40, 20, 8);
  dresser->caption = capText;

  // A dark tray under the board holds the player's controls.
  Entity* tray = Node(w, canvas, "Tray", {0.5f, 1}, {1080, 488}, {0, -204});
  AddImage(tray, "", Color::RGBA8(16, 10, 28, 215), 40);

  // Placement slider under the board, its handle a striker.
  Entity* sl = Node(w, canvas, "PlacementSlider", {0.5f, 0}, {860, 60}, {0, 1525});
  AddImage(sl, "slider_track");
  sl->GetComponent<Widget>()->raycastTarget = true;
  auto* slider = sl->AddComponent<Slider>();
  slider->minValue = -kPlacementX;
  slider->maxValue = kPlacementX;
  Entity* handle = Node(w, sl, "Handle", {0.5f, 0.5f}, {112, 112});
  handle->AddComponent<Image>()->sprite = "striker_classic";
  slider->handle = handle;
  // The striker already stands at x 0, so handle and striker agree before the listener below is
  // added.
  slider->SetValue(0);
  Entity* ps = dresser->playerStriker;
  // The slider's value is the striker's x in world units, so it needs no conversion; y stays on
  // the baseline.
  slider->onValueChanged.push_back([ps](float v) {
    ps->transform().SetPosition({v, -kBaselineY, 0});
  });

  dresser->whiteChip = PlayerPlate(w, canvas, "PlayerPanel", {0, 1650}, "avatar_boy", "Aarav", "Plays white  \xC2\xB7  Your turn", 1.0f,
              "timer_bar_plenty", true, true);

  // Buttons: cycle the looks.
  Entity* row = Node(w, canvas, "Buttons", {0.5f, 0}, {1040, 130}, {0, 1822});
  Button* boardBtn = MakeButton(w, row, "BoardBtn", "button_primary", "Board", {0.5f, 0.5f}, {330, 110}, {-350, 0});
  Button* piecesBtn = MakeButton(w, row, "PiecesBtn", "button_secondary", "Pieces", {0.5f, 0.5f}, {330, 110}, {0, 0});
  Button* strikerBtn = MakeButton(w, row, "StrikerBtn", "button_warning", "Striker", {0.5f, 0.5f}, {330, 110}, {350, 0});
  boardBtn->AddListener([dresser] {
    // Wraps after the last city: (4 + 1) % 5 = 0.
    dresser->city = (dresser->city + 1) % static_cast<int>(kCities.size());
    dresser->Apply();
  });
  piecesBtn->AddListener([dresser] {
    dresser->pucks = (dresser->pucks + 1) % static_cast<int>(kPuckSets.size());
    dresser->Apply();
  });
  Image* handleImg = handle->GetComponent<Image>();
  strikerBtn->AddListener([dresser, handleImg] {
    dresser->striker = (dresser->striker + 1) % static_cast<int>(kStrikers.size());
    dresser->Apply();
    // The slider's handle is unknown to the dresser, so this listener dresses it as well; it was
    // built as "striker_classic" to match index 0.
    handleImg->sprite = std::string("striker_") + kStrikers[dresser->striker];
  });
  // Has to stay last: it gives the pieces, strikers, board and backdrop their first sprites, and
  // it needs the pointers set throughout this function.
  dresser->Apply();
}
}  // namespace

// Registers the level with Build as its builder, and a "Showcase" state group that reports the
// current choices.
void RegisterShowcaseLevel(World& world) {
  world.RegisterLevel(kShowcaseLevelIndex, kShowcaseLevelName, Build);
  AutomationState::Register(world, "Showcase", [](World& w) -> nlohmann::json {
    Entity* b = w.FindIncludingInactive("Board");
    auto* d = b ? b->GetComponent<ShowcaseDresser>() : nullptr;
    // Null is reported when there is no "Board" or when the one found carries no dresser, as a
    // board from elsewhere would not.
    if (!d) return nullptr;
    return {{"City", kCityNames[d->city]},
            {"PuckSet", kPuckSets[d->pucks]},
            {"Striker", kStrikers[d->striker]},
            {"StrikerX", d->playerStriker->transform().position().x}};
  });
}

}  // namespace carrom
