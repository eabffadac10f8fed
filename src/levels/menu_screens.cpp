/*
 * Builds the menu canvases from code and then connects their buttons. BuildScreens creates the
 * entities and collects pointers to them in a Screens struct, and WireMenuButtons later takes that
 * struct together with the flow controller and attaches the listeners. Building comes first
 * because the listeners capture pointers to finished screens. Most canvases start hidden and are
 * shown by toggling their root entity, while the number given to CanvasRoot orders them above one
 * another. Rows, cards and buttons are matched by index across several lists, so those lists must
 * be filled in the same order.
 */
#include <string>

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "levels/level_parts.h"
#include "levels/lobby_screen.h"
#include "match/spawn_manager.h"
#include "online/lobby_manager.h"
#include "screens/city_canvas.h"
#include "screens/daily_reward_timer.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/loading_canvas.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/profile_notice.h"
#include "screens/settings_canvas.h"
#include "screens/store_manager.h"
#include "screens/success_canvas.h"
#include "screens/swipe_menu.h"

namespace carrom {
namespace GameLevels {

namespace {

// The stakes of the five cities: the fee, and twice it as the prize.
constexpr int32_t kStakes[5] = {100, 500, 1000, 2500, 5000};

const Color kGold{1.0f, 0.84f, 0.3f, 1};
const Color kInk{0.08f, 0.06f, 0.12f, 1};
const Color kSoft{0.85f, 0.86f, 0.95f, 1};

// A plain coloured box. A radius of half the side turns a square into a disc, as with the 124
// square and radius 62 of the avatar ring.
Image* Rect(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, Color color, float radius = 0) {
  Image* i = Img(w, name, parent, c, s);
  i->color = color;
  i->cornerRadius = radius;
  return i;
}

// A Label with the menu's bold, outlined and shadowed look. The outline of 3 suits large text;
// callers lower it to 2 on the returned Text for smaller captions.
Text* Title(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& text, float size,
            Color color = Color::White()) {
  Text* t = Label(w, name, parent, c, s, text, size);
  t->bold = true;
  t->outline = true;
  t->outlineWidth = 3;
  t->color = color;
  t->shadow = true;
  return t;
}

// A button with an icon on its left and the caption beside it.
Button* IconBtn(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& caption,
                const Sprite& sprite, const Sprite& icon) {
  // Everything is sized from the button's height. At 760 by 170 the icon is 119 wide and ends near
  // x 165, and the caption box runs from about 162 to 718. The text child must be called
  // "Caption", since BuildScreens and the video buttons look it up by that name.
  Button* b = Btn(w, name, parent, c, s, "", sprite);
  Img(w, "Icon", &b->entity(), {s.y * 0.62f, s.y / 2}, {s.y * 0.7f, s.y * 0.7f}, icon)->preserveAspect = true;
  Text* t = Title(w, "Caption", &b->entity(), {s.x / 2 + s.y * 0.35f, s.y / 2}, {s.x - s.y * 1.2f, s.y}, caption, 52);
  t->outlineWidth = 2;
  return b;
}

Animation* Pulse(Entity* e, const std::string& name, float length, float grow, bool loop = true) {
  auto* a = e->AddComponent<Animation>();
  a->clip.name = name;
  a->clip.length = length;
  a->clip.loop = loop;
  // The first and last keys are equal, so a looping pulse has no jump at the seam. With length 0.8
  // and grow 1.12 the peak comes at 0.4 seconds.
  a->clip.scale = {{0, {1, 1, 1}}, {length / 2, {grow, grow, 1}}, {length, {1, 1, 1}}};
  return a;
}

// Re-anchors a subtree laid out with fixed boxes so that it scales with its root: pulses and
// the carousel's growth scale an entity's own rect, and its children then follow.
void Proportional(Entity* e, Vec2 size) {
  // Walks the subtree and turns each fixed box into anchors that are fractions of its parent,
  // leaving it where it was. Size is the parent's laid-out size and must not be zero, since the
  // fractions divide by it. Call it after the last child is added, because later children would
  // keep their fixed boxes.
  for (Entity* c : e->children()) {
    Widget* w = W(c);
    if (!w) continue;
    // Differing anchors mean the child already stretches with its parent, so it is left alone and
    // only its own children are converted, using its effective size: the anchored share of the
    // parent plus sizeDelta. This also makes a second call on the same tree harmless, as converted
    // widgets take this branch.
    if (w->anchorMin.x != w->anchorMax.x || w->anchorMin.y != w->anchorMax.y) {
      Proportional(c, {size.x * (w->anchorMax.x - w->anchorMin.x) + w->sizeDelta.x,
                       size.y * (w->anchorMax.y - w->anchorMin.y) + w->sizeDelta.y});
      continue;
    }
    // The box's centre in parent units, whatever the pivot; a pivot of 0.5 adds nothing. With
    // anchors at 0 and a centred pivot, the gift icon of 110 at {90, 75} in a 460 by 150 button
    // gets anchors from about {0.076, 0.133} to {0.315, 0.867}.
    const Vec2 centre{w->anchorMin.x * size.x + w->anchoredPosition.x + (0.5f - w->pivot.x) * w->sizeDelta.x,
                      w->anchorMin.y * size.y + w->anchoredPosition.y + (0.5f - w->pivot.y) * w->sizeDelta.y};
    // Kept before sizeDelta is cleared below, because the recursion needs the child's original
    // size.
    const Vec2 own = w->sizeDelta;
    w->anchorMin = {(centre.x - own.x / 2) / size.x, (centre.y - own.y / 2) / size.y};
    w->anchorMax = {(centre.x + own.x / 2) / size.x, (centre.y + own.y / 2) / size.y};
    // The anchors now carry the whole box, so a leftover size or offset would be added on top of
    // it.
    w->sizeDelta = {0, 0};
    w->anchoredPosition = {0, 0};
    w->pivot = {0.5f, 0.5f};
    Proportional(c, own);
  }
}

// Call this before adding the screen's contents, so that they lie over the veil. The veil does not
// block taps by itself; callers that need that find it by the name "Veil" and set raycastTarget.
void Dim(World& w, Entity* root, float alpha) {
  Entity* veil = Node(w, "Veil", root);
  W(veil)->Stretch();
  veil->AddComponent<Image>()->color = Color{0, 0, 0, alpha};
}

// A modal prompt: a dimmed screen, a panel with a title band and a message.
Entity* Prompt(World& w, const std::string& name, int order, const std::string& title, const std::string& message,
               Text** messageOut = nullptr) {
  // The panel spans y 580 to 1340, and callers add their own buttons in its lower part, mostly
  // around y 1200. The order is the caller's choice and decides which prompt covers which.
  Entity* root = CanvasRoot(w, name, order);
  Dim(w, root, 0.6f);
  W(root->Find("Veil"))->raycastTarget = true;  // the screens below take no taps
  Img(w, "Panel", root, {540, 960}, {840, 760}, "panel");
  Title(w, "Title", root, {540, 655}, {760, 110}, title, 60);
  Text* m = Label(w, "Message", root, {540, 900}, {700, 260}, message, 46);
  m->color = kInk;
  // Lets the caller keep the message label for text that changes later; with the default null it
  // can still be found under the name "Message".
  if (messageOut) *messageOut = m;
  root->SetActive(false);
  return root;
}

// The order of 50 puts the header over the menu screens and results, whose orders are 45 or less,
// and under the prompts numbered 60 and up. The canvas is not hidden here, so the header is
// visible from the start.
void BuildHeader(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "Persistent", 50);
  auto* p = root->AddComponent<PersistentCanvas>();
  Entity* bar = Box(w, "Header", root, {540, 75}, {1080, 150});
  bar->AddComponent<Image>()->color = Color{0.06f, 0.04f, 0.14f, 0.85f};
  // Drawn before the picture and 12 wider, which leaves a gold rim of 6 around the 112 avatar.
  Rect(w, "AvatarRing", bar, {90, 75}, {124, 124}, kGold, 62);
  p->UserImg = Img(w, "UserImg", bar, {90, 75}, {112, 112}, "avatar_boy");
  p->UserNameTxt = Title(w, "UserNameTxt", bar, {380, 75}, {420, 80}, "", 46);
  p->UserNameTxt->alignment = TextAnchor::MiddleLeft;
  Rect(w, "CoinPill", bar, {850, 75}, {360, 96}, Color{0, 0, 0, 0.55f}, 48);
  Img(w, "CoinIcon", bar, {705, 75}, {84, 84}, "coin");
  p->CoinTxt = Title(w, "CoinTxt", bar, {880, 75}, {240, 80}, "0", 50, kGold);
  // Clear of the home screen's settings button on the right.
  Text* note = Label(w, "NoInternet", root, {480, 200}, {780, 70}, "No internet connection", 38);
  note->color = Color{1, 0.45f, 0.4f, 1};
  note->bold = true;
  p->NoInternet = &note->entity();
  // Added to the label's own entity, so the dark band fits the text box and disappears together
  // with the text.
  Image* band = p->NoInternet->AddComponent<Image>();
  band->color = Color{0, 0, 0, 0.6f};
  band->cornerRadius = 35;
  p->NoInternet->SetActive(false);
  s.c.Persistent = p;
}

// The one menu screen built here that is left active, which makes it the first on show. The
// navigation toggles in WireMenuButtons depend on that starting state.
void BuildHome(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "Home", 20);
  root->AddComponent<Image>()->sprite = "city_delhi";
  Dim(w, root, 0.5f);
  auto* h = root->AddComponent<HomeCanvas>();
  Title(w, "Title", root, {540, 330}, {1000, 170}, "CARROM", 150, kGold);
  Text* sub = Title(w, "Subtitle", root, {540, 450}, {1000, 70}, "CITY CHAMPIONS", 52);
  sub->outlineWidth = 2;
  Entity* deco = &Img(w, "Striker", root, {540, 610}, {170, 170}, "striker_classic")->entity();
  deco->AddComponent<Rotate>();

  // The rule set: the chosen one is the bright button.
  s.carromMode = Btn(w, "CarromModeBtn", root, {355, 800}, {340, 120}, "CARROM", "button_primary");
  s.freeStyleMode = Btn(w, "FreeStyleModeBtn", root, {725, 800}, {340, 120}, "FREESTYLE", "button_secondary");
  // The same two buttons are kept twice: as entities for the HomeCanvas and as Button pointers in
  // the Screens struct, where listeners are attached.
  h->Carrom = &s.carromMode->entity();
  h->Freestyle = &s.freeStyleMode->entity();

  h->PlayComputerBtn = IconBtn(w, "PlayComputerBtn", root, {540, 990}, {760, 170}, "PLAY", "button_primary", "icon_computer");
  h->TwoPlayersBtn = IconBtn(w, "TwoPlayersBtn", root, {540, 1190}, {760, 170}, "2 PLAYERS", "button_secondary",
                             "icon_two_players");
  h->OnlineBtn = IconBtn(w, "OnlineBtn", root, {540, 1390}, {760, 170}, "ONLINE", "button_secondary", "icon_online");
  s.twoPlayers = h->TwoPlayersBtn;

  // The bottom row: store and daily reward.
  h->StoreBtn = IconBtn(w, "StoreBtn", root, {290, 1650}, {460, 150}, "STORE", "button_warning", "icon_store");
  Button* gift = Btn(w, "DailyRewardBtn", root, {790, 1650}, {460, 150}, "", "button_warning");
  Img(w, "Icon", &gift->entity(), {90, 75}, {110, 110}, "icon_gift");
  Text* giftTxt = Label(w, "Caption", &gift->entity(), {275, 75}, {300, 130}, "GRAB YOUR REWARD!", 34);
  giftTxt->bold = true;
  giftTxt->outline = true;
  auto* wobble = gift->entity().AddComponent<Animation>();
  wobble->clip.name = "RewardWobble";
  wobble->clip.length = 1.2f;
  wobble->clip.loop = true;
  // The swell peaks at 0.3 seconds and is over at 0.6, and the tilt is over at 0.45. The repeated
  // end keys hold the button still until 1.2, so half of each cycle is rest.
  wobble->clip.scale = {{0, {1, 1, 1}}, {0.3f, {1.08f, 1.08f, 1}}, {0.6f, {1, 1, 1}}, {1.2f, {1, 1, 1}}};
  wobble->clip.rotation = {{0, 0}, {0.15f, -4}, {0.3f, 4}, {0.45f, 0}, {1.2f, 0}};
  // Done after the icon and caption are in place, so both scale with the wobble instead of keeping
  // their fixed size.
  Proportional(&gift->entity(), {460, 150});
  s.dailyReward = gift;
  s.dailyRewardTxt = giftTxt;

  // Kept as an entity on the HomeCanvas; its two buttons go into the Screens struct and are wired
  // with the rest of the home screen.
  h->ExitGame = Prompt(w, "ExitPrompt", 65, "LEAVE?", "Do you want to leave the game?");
  s.exitYes = Btn(w, "YesBtn", h->ExitGame, {370, 1200}, {300, 130}, "YES", "button_warning");
  s.exitNo = Btn(w, "NoBtn", h->ExitGame, {710, 1200}, {300, 130}, "NO", "button_primary");
  s.c.Home = h;
}

// The settings panel, over the home screen: one switch a row.
void BuildSettings(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "Settings", 36);
  Dim(w, root, 0.6f);
  W(root->Find("Veil"))->raycastTarget = true;
  auto* panel = root->AddComponent<SettingsCanvas>();
  Img(w, "Panel", root, {540, 960}, {860, 1060}, "panel");
  Title(w, "Title", root, {540, 505}, {760, 110}, "SETTINGS", 64);
  // Builds a labelled row with a toggle button, returns the button and hands back its caption
  // through the pointer, so that the panel can change the wording. The captions all begin as "ON"
  // whatever the stored setting is, until the panel refreshes them.
  auto row = [&](const std::string& name, float y, const std::string& label, Text** caption) {
    Entity* r = Box(w, name, root, {540, y}, {760, 130});
    Text* l = Label(w, "Label", r, {190, 65}, {380, 100}, label, 50);
    l->color = kInk;
    l->bold = true;
    l->alignment = TextAnchor::MiddleLeft;
    Button* b = Btn(w, "Toggle", r, {610, 65}, {280, 116}, "ON", "button_primary");
    *caption = b->entity().Find("Caption")->GetComponent<Text>();
    return b;
  };
  s.soundToggle = row("Sound", 690, "SOUND", &panel->SoundTxt);
  s.musicToggle = row("Music", 840, "MUSIC", &panel->MusicTxt);
  s.vibrationToggle = row("Vibration", 990, "VIBRATION", &panel->VibrationTxt);
  // Found by the name passed to the row helper above, so renaming that row would leave this null.
  panel->VibrationRow = root->Find("Vibration");
  // Shares y 990 with the vibration row, so the two are alternatives and would overlap if shown
  // together.
  Text* none = Label(w, "NoVibrationTxt", root, {540, 990}, {760, 60}, "This device cannot vibrate", 38);
  none->color = Color{0.35f, 0.33f, 0.4f, 1};
  panel->NoVibration = &none->entity();
  panel->AccountTxt = Label(w, "AccountTxt", root, {540, 1130}, {760, 60}, "", 38);
  panel->AccountTxt->color = kInk;
  s.settingsSignIn = Btn(w, "SignInBtn", root, {540, 1240}, {560, 116}, "SIGN IN WITH GOOGLE", "button_secondary");
  s.settingsSignIn->entity().Find("Caption")->GetComponent<Text>()->fontSize = 38;
  panel->SignInBtn = &s.settingsSignIn->entity();
  s.settingsClose = Btn(w, "CloseBtn", root, {540, 1385}, {360, 120}, "DONE", "button_primary");
  root->SetActive(false);
  s.settings = panel;
  // Parented to the home screen, so it hides along with it. This is why BuildHome has to run
  // before BuildSettings.
  s.settingsOpen = Btn(w, "SettingsBtn", &s.c.Home->entity(), {985, 250}, {120, 120}, "", "icon_settings");
}

void BuildCity(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "City", 30);
  root->AddComponent<Image>()->sprite = "city_mumbai";
  Dim(w, root, 0.72f);
  auto* city = root->AddComponent<CityCanvas>();
  Title(w, "Title", root, {540, 260}, {1000, 110}, "CHOOSE A CITY", 80, kGold);
  Text* hint = Label(w, "Hint", root, {540, 350}, {1000, 60}, "Win to take the whole pot", 40);
  hint->color = kSoft;

  // The distance between card centres. Cards are 580 wide, which leaves a gap of 80.
  const float spacing = 660;
  // Under the cards: a swipe anywhere but on a button turns the carousel.
  Entity* swipeE = Box(w, "SwipeArea", root, {540, 1000}, {1080, 1100});
  W(swipeE)->raycastTarget = true;
  auto* swipe = swipeE->AddComponent<SwipeArea>();
  // Five cards have four steps between them, so the full travel is 4 * 660 = 2640, from the first
  // card's centre to the last one's.
  swipe->span = spacing * 4;
  // The content box is one step wide although the cards reach far beyond it. Card 0 sits at x 330,
  // the middle of that box, so with the box centred on 540 the first card stands mid-screen; card
  // 4 lies 2640 to its right.
  Entity* content = Box(w, "Carousel", root, {540, 1000}, {spacing, 1080});
  auto* menu = content->AddComponent<swipeMenu>();
  menu->content = W(content);
  menu->spacing = spacing;
  menu->contentX = 540;
  for (int i = 0; i < 5; ++i) {
    Entity* card = Box(w, kCityNames[i], content, {spacing / 2 + spacing * i, 540}, {580, 1000});
    card->AddComponent<Image>()->sprite = "panel_card";
    auto* tab = card->AddComponent<CityTabProperties>();
    Img(w, "Picture", card, {290, 330}, {520, 520}, std::string("city_") + kCities[i])->preserveAspect = false;
    Img(w, "Badge", card, {290, 110}, {120, 120}, "icon_city");
    Title(w, "Name", card, {290, 530}, {540, 110}, kCityNames[i], 84);
    Rect(w, "FeeBand", card, {290, 665}, {520, 90}, Color{0, 0, 0, 0.45f}, 20);
    Label(w, "FeeCaption", card, {150, 665}, {220, 80}, "ENTRY", 38)->color = kSoft;
    Img(w, "FeeCoin", card, {300, 665}, {64, 64}, "coin");
    tab->FeeTxt = Title(w, "FeeTxt", card, {420, 665}, {200, 80}, "", 46, kGold);
    Rect(w, "PrizeBand", card, {290, 770}, {520, 90}, Color{0, 0, 0, 0.45f}, 20);
    Label(w, "PriceCaption", card, {150, 770}, {220, 80}, "PRIZE", 38)->color = kSoft;
    Img(w, "PriceCoin", card, {300, 770}, {72, 72}, "coin_stack");
    tab->PriceTxt = Title(w, "PriceTxt", card, {420, 770}, {200, 80}, "", 46, kGold);
    // Configured as the stake and twice it, for a play-again match that never opens this screen.
    tab->Fees = kStakes[i];
    tab->Price = 2 * kStakes[i];
    tab->Assign();
    // Pushed in card order, so a button's position here equals the city's index in AllCity and
    // AllStakes. WireMenuButtons passes that position to CheckCoins.
    s.cityButtons.push_back(Btn(w, "PlayBtn", card, {290, 905}, {420, 130}, "PLAY", "button_primary"));
    // Comes after the play button, the card's last child, so that everything on the card follows
    // its growth in the carousel.
    Proportional(card, {580, 1000});
    city->AllCity.push_back(tab);
    city->AllStakes.push_back(kStakes[i]);
  }
  Entity* barE = Box(w, "Scrollbar", root, {540, 1640}, {600, 36});
  W(barE)->raycastTarget = true;
  Image* track = barE->AddComponent<Image>();
  track->color = Color{1, 1, 1, 0.25f};
  track->cornerRadius = 18;
  auto* bar = barE->AddComponent<Scrollbar>();
  // One fifth of the track for five cities. The handle matches: 0.2 * 600 = 120 wide, centred on x
  // 60, which is the left end.
  bar->size = 0.2f;
  Entity* handle = Box(w, "Handle", barE, {60, 18}, {120, 36});
  Image* hi = handle->AddComponent<Image>();
  hi->color = kGold;
  hi->cornerRadius = 18;
  bar->handle = handle;
  // The carousel and the swipe area hold the same scrollbar, which is how a swipe reaches the
  // carousel: neither is given a pointer to the other.
  menu->scrollbar = bar;
  swipe->scrollbar = bar;
  s.cityCarousel = menu;
  s.cityPrev = Btn(w, "PrevBtn", root, {90, 1000}, {110, 110}, "<", "button_secondary");
  s.cityNext = Btn(w, "NextBtn", root, {990, 1000}, {110, 110}, ">", "button_secondary");
  s.cityBack = Btn(w, "BackBtn", root, {100, 1820}, {120, 120}, "", "button_back");
  root->SetActive(false);
  s.c.City = city;
}

// Lays out two player plates, the search mark and the pot, then hides the canvas. Texts left empty
// here are filled through the LoadingCanvas pointers.
void BuildLoading(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "Loading", 40);
  auto* l = root->AddComponent<LoadingCanvas>();
  Entity* bg = Node(w, "LevelBG", root);
  W(bg)->Stretch();
  W(bg)->raycastTarget = true;  // the board laid out below takes no touches during the search
  l->LevelBG = bg->AddComponent<Image>();
  l->LevelBG->sprite = "city_delhi";
  Dim(w, root, 0.6f);
  Title(w, "Title", root, {540, 300}, {1000, 110}, "MATCH", 90, kGold);

  // Writes the plate's picture and name label through the pointers and returns the plate itself,
  // so that the search mark can be added to the opponent's.
  auto plate = [&](const std::string& name, Vec2 c, Image** img, Text** label) {
    Entity* e = Box(w, name, root, c, {420, 560});
    e->AddComponent<Image>()->sprite = "panel_card";
    Rect(w, "Ring", e, {210, 220}, {300, 300}, kGold, 150);
    *img = Img(w, "Avatar", e, {210, 220}, {280, 280}, "avatar_boy");
    *label = Title(w, "Name", e, {210, 460}, {400, 90}, "", 46);
    return e;
  };
  plate("Mine", {280, 820}, &l->UserMine, &l->UserNameMine);
  Entity* other = plate("Other", {800, 820}, &l->UserOther, &l->UserNameOther);
  // The opponent's picture pops in: it grows from 0.2 past full size to 1.15 and settles at 1
  // after half a second, fading in over the first 0.2. Unlike Pulse, this clip is not set to loop.
  l->AiAppear = l->UserOther->entity().AddComponent<Animation>();
  l->AiAppear->clip.name = "AiAppear";
  l->AiAppear->clip.length = 0.5f;
  l->AiAppear->clip.scale = {{0, {0.2f, 0.2f, 1}}, {0.3f, {1.15f, 1.15f, 1}}, {0.5f, {1, 1, 1}}};
  l->AiAppear->clip.alpha = {{0, 0}, {0.2f, 1}};
  // The search: a pulsing question mark where the opponent will appear.
  Entity* finding = Box(w, "FindingPL", other, {210, 220}, {280, 280});
  // An opaque disc on the same centre and size as the opponent's avatar and added after it, so it
  // covers the picture while it is active.
  Image* fi = finding->AddComponent<Image>();
  fi->color = Color{0.15f, 0.12f, 0.3f, 1};
  fi->cornerRadius = 140;
  Title(w, "Mark", finding, {140, 140}, {280, 280}, "?", 160, kGold);
  // Makes the question mark swell with the disc when the pulse scales it.
  Proportional(finding, {280, 280});
  l->FindingPL = Pulse(finding, "FindingPL", 0.8f, 1.12f);
  Title(w, "Vs", root, {540, 820}, {160, 120}, "VS", 96, kGold);

  Entity* pot = Box(w, "Pot", root, {540, 1300}, {680, 260});
  pot->AddComponent<Image>()->sprite = "panel_card";
  Label(w, "Caption", pot, {340, 60}, {600, 70}, "PRIZE POT", 44)->color = kSoft;
  Img(w, "Coins", pot, {170, 170}, {130, 130}, "coin_stack");
  l->CoinTxt = Title(w, "CoinTxt", pot, {390, 170}, {360, 120}, "0", 90, kGold);
  l->StatusTxt = Label(w, "StatusTxt", root, {540, 1520}, {900, 70}, "", 44);
  l->StatusTxt->color = kSoft;
  l->FeeTxt = Label(w, "FeeTxt", root, {540, 1600}, {900, 60}, "", 38);
  l->FeeTxt->color = kSoft;
  // The canvas keeps the entity to show or hide, while the Button component is fetched back from
  // it for wiring.
  l->BackBtn = &Btn(w, "BackBtn", root, {100, 1820}, {120, 120}, "", "button_back")->entity();
  s.loadingBack = l->BackBtn->GetComponent<Button>();
  root->SetActive(false);
  s.c.Loading = l;
}

template <class C>
C* BuildResult(World& w, Screens& s, const std::string& name, const std::string& title, Color titleColor, int i) {
  // One layout serves both results: C must offer the same public fields as SuccessCanvas and
  // FailCanvas. The index i selects the slot in the playAgain, restart and rematch arrays, 0 for
  // the win screen and 1 for the loss, and WireMenuButtons treats both slots alike.
  Entity* root = CanvasRoot(w, name, 45);
  Dim(w, root, 0.55f);
  auto* r = root->AddComponent<C>();
  Img(w, "Panel", root, {540, 1000}, {900, 1300}, "panel");
  // The city banner across the panel's top.
  for (int c = 0; c < 5; ++c) {
    Entity* banner = Box(w, std::string("City") + kCityNames[c], root, {540, 470}, {860, 220});
    banner->AddComponent<Image>()->sprite = std::string("city_") + kCities[c];
    Rect(w, "Shade", banner, {430, 110}, {860, 220}, Color{0, 0, 0, 0.35f});
    Title(w, "Name", banner, {430, 110}, {800, 120}, kCityNames[c], 80);
    // The five banners and the two-player banner lie on the same spot, so they are all hidden here
    // and one should be activated at a time. Cities follows the order of kCityNames, so a city's
    // index selects its banner.
    banner->SetActive(false);
    r->Cities.push_back(banner);
  }
  r->TwoPlayersBanner = Box(w, "TwoPlayers", root, {540, 470}, {860, 220});
  Rect(w, "Band", r->TwoPlayersBanner, {430, 110}, {860, 220}, Color{0.16f, 0.12f, 0.32f, 1});
  Img(w, "Icon", r->TwoPlayersBanner, {170, 110}, {150, 150}, "icon_two_players")->preserveAspect = true;
  Title(w, "Name", r->TwoPlayersBanner, {520, 110}, {520, 120}, "2 PLAYERS", 76);
  r->TwoPlayersBanner->SetActive(false);
  r->TitleTxt = Title(w, "Title", root, {540, 680}, {840, 140}, title, 110, titleColor);
  // The picture and label are returned through the pointers, and the sprite given here is the
  // default look until other code replaces it.
  auto player = [&](const std::string& n, Vec2 c, Image** img, Text** label, const Sprite& sp) {
    Entity* e = Box(w, n, root, c, {320, 330});
    Rect(w, "Ring", e, {160, 130}, {220, 220}, kGold, 110);
    *img = Img(w, "Avatar", e, {160, 130}, {200, 200}, sp);
    *label = Label(w, "Name", e, {160, 290}, {320, 70}, "", 40);
    (*label)->color = kInk;
    (*label)->bold = true;
  };
  player("Mine", {320, 940}, &r->MyUserImg, &r->MyUserNameTxt, "avatar_boy");
  player("Other", {760, 940}, &r->OtherUserImg, &r->OtherUserNameTxt, "avatar_robot");
  Title(w, "Vs", root, {540, 930}, {120, 90}, "VS", 56, kGold)->outlineWidth = 2;
  // The final score under the two players.
  r->ScoreTxt = Title(w, "ScoreTxt", root, {540, 1140}, {700, 100}, "0 - 0", 76, kGold);
  r->ScoreCaptionTxt = Label(w, "ScoreCaption", root, {540, 1203}, {500, 44}, "", 30);
  r->ScoreCaptionTxt->color = kInk;
  r->ScoreCaptionTxt->bold = true;
  // The balance after the match, and what the match won or lost.
  Entity* coinParent = Box(w, "CoinParent", root, {540, 1300}, {780, 120});
  r->CoinParent = coinParent;
  Image* band = coinParent->AddComponent<Image>();
  band->color = Color{0, 0, 0, 0.7f};
  band->cornerRadius = 40;
  Img(w, "Coin", r->CoinParent, {75, 60}, {96, 96}, "coin_stack");
  r->CoinTxtWon = Title(w, "CoinTxtWon", r->CoinParent, {255, 60}, {260, 100}, "0", 68, kGold);
  r->CoinDeltaTxt = Title(w, "CoinDeltaTxt", r->CoinParent, {575, 60}, {380, 80}, "", 38);
  r->CoinDeltaTxt->outlineWidth = 2;
  // The band starts hidden, so a result without a coin change can leave its place to another line
  // of text.
  r->CoinParent->SetActive(false);
  s.playAgain[i] = Btn(w, "PlayAgainBtn", root, {540, 1430}, {560, 120}, "PLAY AGAIN");
  s.restart[i] = Btn(w, "RestartBtn", root, {540, 1570}, {560, 120}, "HOME", "button_secondary");
  // Takes exactly the place of the play-again button, so the two must not be shown together. All
  // three buttons are hidden below until code elsewhere picks which to activate.
  s.rematch[i] = Btn(w, "RematchBtn", root, {540, 1430}, {560, 120}, "REMATCH");
  r->PlayAgainBtn = &s.playAgain[i]->entity();
  r->RestartBtn = &s.restart[i]->entity();
  r->RematchBtn = &s.rematch[i]->entity();
  r->PlayAgainBtn->SetActive(false);
  r->RestartBtn->SetActive(false);
  r->RematchBtn->SetActive(false);
  // Looked up by name, so the title has to be created before this line. The pulse loops by Pulse's
  // default.
  r->PlayWinner = Pulse(root->Find("Title"), "PlayWinner", 1.0f, 1.1f);
  root->SetActive(false);
  return r;
}

// Draws one rating of a striker row and returns its fill image and effect text. The name prefixes
// the child entities, which keeps the three bars of a row apart.
void RatingBar(World& w, Entity* row, const std::string& name, float y, Image** fill, Text** effect) {
  Label(w, name + "Caption", row, {262, y}, {120, 40}, name, 28)->color = kSoft;
  Img(w, name + "Back", row, {440, y}, {200, 26}, "rating_back");
  *fill = Img(w, name, row, {440, y}, {200, 26}, "rating_fill");
  (*fill)->fillMethod = FillMethod::Horizontal;
  *effect = Label(w, name + "Effect", row, {610, y}, {110, 40}, "", 28);
  (*effect)->color = kGold;
}

// Builds two lists on one area, each with a tab, and gives every catalogue record a row. The row's
// component holds the widgets that change, while its buttons go into parallel vectors for wiring.
void BuildStore(World& w, Screens& s) {
  Entity* root = CanvasRoot(w, "Store", 35);
  root->AddComponent<Image>()->sprite = "city_dubai";
  Dim(w, root, 0.75f);
  auto* st = root->AddComponent<StoreManager>();
  st->Selected = "button_secondary";
  st->NotSelected = "panel_card";
  Title(w, "Title", root, {540, 240}, {1000, 110}, "STORE", 90, kGold);
  const char* tabNames[2] = {"STRIKERS", "PUCKS"};
  // The first tab is styled as chosen to match the list left visible; the puck list is hidden once
  // it has been filled.
  for (int t = 0; t < 2; ++t) {
    s.storeTabs[t] = Btn(w, std::string(tabNames[t]) + "Tab", root, {300 + 480.0f * t, 360}, {420, 110}, tabNames[t],
                         t == 0 ? "button_primary" : "button_secondary");
    s.storeLists[t] = Box(w, t == 0 ? "Strikers" : "Pucks", root, {540, 1075}, {1040, 1300});
  }
  // The step per row, of which 12 is gap, leaving a row 150 high. The list's 1300 has room for
  // eight rows, which take 1296.
  const float rowH = 162;
  int i = 0;
  for (StrikerProperties& rec : StrikerCatalogue()) {
    Button* rowBtn = Btn(w, "Striker" + std::to_string(i), s.storeLists[0], {520, rowH / 2 + rowH * i}, {1000, rowH - 12}, "",
                         "panel_card");
    Entity* row = &rowBtn->entity();
    auto* ui = row->AddComponent<StrikerProperties_UI>();
    // A pointer into the catalogue, not a copy, so the catalogue's storage must stay put for as
    // long as the row exists.
    ui->StrikerScriptableObj = &rec;
    ui->MyBg = row->GetComponent<Image>();
    // A faint gold tint over the whole row, added before the picture and the bars so that it lies
    // beneath them.
    Entity* sel = Box(w, "SelectionBG", row, {500, (rowH - 12) / 2}, {1000, rowH - 12});
    Image* si = sel->AddComponent<Image>();
    si->color = Color{1, 0.84f, 0.3f, 0.22f};
    si->cornerRadius = 24;
    sel->SetActive(false);
    ui->SelectionBG = sel;
    Img(w, "Picture", row, {95, 75}, {120, 120}, rec.Striker);
    RatingBar(w, row, "POWER", 35, &ui->Power, &ui->PowerTxt);
    RatingBar(w, row, "AIM", 75, &ui->Aim, &ui->AimTxt);
    RatingBar(w, row, "TIME", 115, &ui->Time, &ui->TimeTxt);
    // The equip and buy buttons share the same place, so both start hidden and at most one should
    // be active for a row.
    Button* equip = Btn(w, "EquipBtn", row, {830, 75}, {280, 110}, "", "button_secondary");
    ui->EquipTxt = Title(w, "EquipTxt", &equip->entity(), {140, 55}, {260, 100}, "Equip", 44);
    equip->entity().SetActive(false);
    Button* buy = Btn(w, "BuyBtn", row, {830, 75}, {280, 110}, "", "button_warning");
    Img(w, "Coin", &buy->entity(), {55, 55}, {64, 64}, "coin");
    ui->CoinTxt = Title(w, "CoinTxt", &buy->entity(), {165, 55}, {180, 100}, std::to_string(rec.CoinValue), 44);
    buy->entity().SetActive(false);
    ui->EquipBtn = &equip->entity();
    ui->BuyBtn = &buy->entity();
    // This list and the three button vectors grow together, once per record. The listeners later
    // use the position i in all of them, so a skipped push would make a tap act on another
    // striker.
    st->A_StrikerProperty.push_back(ui);
    s.strikerRows.push_back(rowBtn);
    s.strikerEquip.push_back(equip);
    s.strikerBuy.push_back(buy);
    ++i;
  }
  const char* setNames[5] = {"Classic", "Ebony", "Marble", "Neon", "Royal"};
  i = 0;
  // Works like the striker rows with a larger step: 220 less a gap of 16 gives 204, whose middle
  // is the 102 used below. Five sets take 1100 of the list's 1300.
  const float puckH = 220;
  for (PuckBuyProperties& rec : PuckCatalogue()) {
    Button* rowBtn = Btn(w, "Puck" + std::to_string(i), s.storeLists[1], {520, puckH / 2 + puckH * i}, {1000, puckH - 16}, "",
                         "panel_card");
    Entity* row = &rowBtn->entity();
    auto* ui = row->AddComponent<PucksProperties_UI>();
    ui->Pucks = &rec;
    ui->PuckBG = row->GetComponent<Image>();
    Entity* sel = Box(w, "SelectionBG", row, {500, (puckH - 16) / 2}, {1000, puckH - 16});
    Image* si = sel->AddComponent<Image>();
    si->color = Color{1, 0.84f, 0.3f, 0.22f};
    si->cornerRadius = 24;
    sel->SetActive(false);
    ui->SelectionBG = sel;
    // The set dresses the player's own men: a pair of them shows the look.
    Img(w, "Man1", row, {100, 102}, {130, 130}, rec.PuckImg);
    Img(w, "Man2", row, {200, 102}, {130, 130}, rec.PuckImg);
    // There are five names by position; a longer catalogue shows "Set" for the rest instead of
    // reading past the array.
    Title(w, "Name", row, {470, 102}, {320, 90}, i < 5 ? setNames[i] : "Set", 52);
    Button* equip = Btn(w, "EquipBtn", row, {830, 102}, {280, 110}, "", "button_secondary");
    ui->EquipTxt = Title(w, "EquipTxt", &equip->entity(), {140, 55}, {260, 100}, "Equip", 44);
    equip->entity().SetActive(false);
    Button* buy = Btn(w, "BuyBtn", row, {830, 102}, {280, 110}, "", "button_warning");
    Img(w, "Coin", &buy->entity(), {55, 55}, {64, 64}, "coin");
    ui->CoinTxt = Title(w, "CoinTxt", &buy->entity(), {165, 55}, {180, 100}, std::to_string(rec.CoinValue), 44);
    buy->entity().SetActive(false);
    ui->EquipBtn = &equip->entity();
    ui->BuyBtn = &buy->entity();
    // Pairs the record with its row, in the same order as the puck button vectors below.
    st->Pucks.push_back({&rec, ui});
    s.puckRows.push_back(rowBtn);
    s.puckEquip.push_back(equip);
    s.puckBuy.push_back(buy);
    ++i;
  }
  s.storeLists[1]->SetActive(false);
  s.storeBack = Btn(w, "BackBtn", root, {100, 1820}, {120, 120}, "", "button_back");
  s.storeVideo = IconBtn(w, "VideoBtn", root, {620, 1820}, {780, 130}, "WATCH A VIDEO FOR COINS", "button_warning",
                         "icon_video_ad");
  // IconBtn sets captions at 52; this long one is reduced to fit its box of 780 - 1.2 * 130 = 624.
  s.storeVideo->entity().Find("Caption")->GetComponent<Text>()->fontSize = 36;
  // Asked once before any coins go.
  st->ConfirmBuy = Prompt(w, "ConfirmBuy", 61, "BUY?", "", &st->ConfirmTxt);
  // The prompt is a canvas with its own order, 61, so it lies over the store's 35. Its message
  // starts empty and is written through ConfirmTxt.
  Img(w, "Coins", st->ConfirmBuy, {540, 1040}, {110, 110}, "coin_stack");
  s.buyYes = Btn(w, "YesBtn", st->ConfirmBuy, {370, 1200}, {300, 130}, "BUY", "button_warning");
  s.buyNo = Btn(w, "NoBtn", st->ConfirmBuy, {710, 1200}, {300, 130}, "NO", "button_primary");
  root->SetActive(false);
  s.c.Store = st;
}

}  // namespace

// The order of calls matters in places: settings adds its button to the home screen, and the
// caption pass near the end can style only what exists by then. The struct is returned by value,
// but its pointers refer to entities that belong to the world.
Screens BuildScreens(World& w) {
  Screens s;
  // The daily reward timer lives for the whole run; later copies remove themselves.
  w.CreateEntity("DailyRewardTimer")->AddComponent<DailyRewardTimer>();
  BuildHeader(w, s);
  BuildHome(w, s);
  BuildSettings(w, s);
  BuildCity(w, s);
  s.c.PlayArea = BuildPlayArea(w);
  BuildLoading(w, s);
  s.c.Success = BuildResult<SuccessCanvas>(w, s, "Success", "YOU WIN!", kGold, 0);
  s.c.GameOver = BuildResult<FailCanvas>(w, s, "GameOver", "YOU LOSE", Color{1, 0.5f, 0.45f, 1}, 1);
  BuildStore(w, s);
  // One lobby pointer is stored under two names: WireLobby reads s.lobby, and the home screen's
  // online button reads the one in s.c.
  s.c.lobbyManager = s.lobby = BuildLobby(w, s);
  {
    Entity* root = Prompt(w, "BuyCoins", 60, "LOW BALANCE", "Not enough coins.\nGrab your daily reward\nor win a match!");
    // Makes room for the video button, whose upper edge is at 1040. The prompt's standard message
    // box would end at 1030; this one is 220 high around y 870 and ends at 980.
    W(root->Find("Message"))->Place({0, 0}, {700, 220}, {540, 870});
    s.buyCoinsVideo = IconBtn(w, "VideoBtn", root, {540, 1105}, {720, 130}, "Watch a video for coins", "button_warning",
                              "icon_video_ad");
    s.buyCoinsVideo->entity().Find("Caption")->GetComponent<Text>()->fontSize = 36;
    s.buyCoinsOk = Btn(w, "OkBtn", root, {540, 1260}, {360, 120}, "OK", "button_primary");
    s.c.BuyCoinsCanva = root;
  }
  {
    Text* t = nullptr;
    Entity* root = Prompt(w, "ProfileNotice", 75, "PROFILE", "", &t);
    t->fontSize = 40;
    // The component sits on a host entity of its own, so hiding the panel does not deactivate the
    // component with it.
    auto* notice = w.CreateEntity("ProfileNoticeHost")->AddComponent<ProfileNotice>();
    notice->Panel = root;
    notice->Message = t;
    // Wired on the spot because closing needs just the notice, not the flow controller that the
    // other listeners wait for.
    Btn(w, "OkBtn", root, {540, 1220}, {360, 130}, "OK", "button_primary")->AddListener([notice] { notice->Close(); });
  }
  {
    Text* t = nullptr;
    Entity* root = Prompt(w, "InternetConn", 70, "OFFLINE", "Connection lost", &t);
    t->fontSize = 56;
    t->bold = true;
    // The animation is put on the message text itself and kept in the Screens struct, so the retry
    // listener can hand it to CheckConnections.
    s.internetText = t->entity().AddComponent<Animation>();
    s.internetText->clip.name = "TextScale";
    s.internetText->clip.length = 0.6f;
    s.internetText->clip.scale = {{0, {1, 1, 1}}, {0.3f, {1.2f, 1.2f, 1}}, {0.6f, {1, 1, 1}}};
    s.internetRetry = Btn(w, "RetryBtn", root, {540, 1200}, {420, 140}, "RETRY");
    s.c.InternetConn = root;
  }
  // Button captions in the menu's bold, outlined face.
  for (Entity* root : w.roots())
    if (root->GetComponent<Canvas>() && root->name() != "PlayArea") {
      // Runs after the screens with buttons are built. Only a child named "Caption" is restyled,
      // so the store's "EquipTxt" and "CoinTxt" keep their look, and the play area is left out
      // altogether. A button created after this loop has to be styled separately.
      std::vector<Button*> buttons;
      root->GetComponentsInChildren<Button>(buttons, true);
      for (Button* b : buttons)
        if (Entity* c = b->entity().Find("Caption"))
          if (Text* t = c->GetComponent<Text>()) {
            t->bold = true;
            t->outline = true;
          }
    }
  {
    Entity* root = Prompt(w, "Friends", 37, "FRIENDS", "Invite a friend with a room code\nfrom the online screen.");
    root->AddComponent<FriendCanvas>();
  }
  return s;
}

// Call once, after BuildScreens. Listeners pile up on a button, so a second call would run each
// toggle twice and leave the screen as it was. The listeners capture raw pointers, so the flow
// controller and the screens must live as long as the buttons.
void WireMenuButtons(Screens& s, UIM* ui) {
  ui->UIPROPERTIES.DailyRewardBtn = &s.dailyReward->entity();
  ui->UIPROPERTIES.dailyRewardTxt = s.dailyRewardTxt;
  StoreManager* store = s.c.Store;
  // The spawn manager has to exist by now for the store to receive its striker list; otherwise the
  // field is left as it was.
  if (SpawnManager::instance) store->Strikers = &SpawnManager::instance->Properties.Strikers;
  auto click = [ui] { ui->BtnClickSound(); };
  // Returns a listener that flips the entity's visibility. It depends on the current state, so two
  // screens that replace each other must start out opposite.
  auto toggle = [](Entity* e) { return [e] { UIM::MakeTF(e); }; };

  // Home.
  Button* carrom = s.carromMode;
  Button* free = s.freeStyleMode;
  // Sets both sprites in one step, so exactly one of the two buttons is bright.
  auto showMode = [carrom, free](bool isCarrom) {
    carrom->entity().GetComponent<Image>()->sprite = isCarrom ? "button_primary" : "button_secondary";
    free->entity().GetComponent<Image>()->sprite = isCarrom ? "button_secondary" : "button_primary";
  };
  // Replaces the sprites chosen at build time, which assume Carrom, with the mode the controller
  // currently holds.
  showMode(ui->Mode == static_cast<int>(GameMode::Carrom));
  carrom->AddListener(click);
  carrom->AddListener([ui, showMode] {
    ui->SetGameMode(static_cast<int>(GameMode::Carrom));
    showMode(true);
  });
  free->AddListener(click);
  free->AddListener([ui, showMode] {
    ui->SetGameMode(static_cast<int>(GameMode::FreeStyle));
    showMode(false);
  });
  s.twoPlayers->AddListener([ui] { ui->PlayTwoPlayers(); });
  HomeCanvas* home = s.c.Home;
  home->UI = ui;
  home->PlayComputerBtn->AddListener(click);
  // The city screen takes the home screen's place; its back button brings it back.
  home->PlayComputerBtn->AddListener(toggle(&s.c.City->entity()));
  // City starts hidden and home visible, so flipping both swaps them. The city's back button flips
  // the same pair again, and the online button does the same with the lobby.
  home->PlayComputerBtn->AddListener(toggle(&home->entity()));
  home->OnlineBtn->AddListener(click);
  home->OnlineBtn->AddListener(toggle(&s.c.lobbyManager->entity()));
  home->OnlineBtn->AddListener(toggle(&home->entity()));
  home->StoreBtn->AddListener(click);
  home->StoreBtn->AddListener([store] {
    // The default striker and puck set are the ones in use until another is equipped.
    SpawnManager* sm = SpawnManager::instance;
    // Without a spawn manager both indices fall back to 0, the first row of each list.
    const int striker = sm ? sm->ReturnEquippedStrikers() : 0;
    const int pucks = sm ? sm->ReturnEquippedPucks() : 0;
    store->EquipStriker(striker);
    store->EquipPucks(pucks);
    // The store is made visible before the two calls below, which open the rows on a screen
    // already showing.
    UIM::MakeTF(&store->entity());
    // Opened on the equipped items, their buttons showing.
    store->TurnAnimationStriker(striker);
    store->TurnAnimationPucks(pucks);
  });
  s.dailyReward->AddListener([ui] { ui->GrabDailyReward(); });
  // Hides the prompt explicitly instead of toggling it, so it ends up closed whatever state it was
  // in. The entity is copied into the capture, since home is a local variable here.
  s.exitYes->AddListener([ui, e = home->ExitGame] {
    ui->ExitGame();
    e->SetActive(false);
  });
  s.exitNo->AddListener(toggle(home->ExitGame));
  WireLobby(s, ui);

  // City.
  CityCanvas* city = s.c.City;
  for (int c = 0; c < static_cast<int>(s.cityButtons.size()); ++c) {
    s.cityButtons[c]->AddListener(click);
    // The loop index is the city's index, captured by value so that each button keeps its own.
    s.cityButtons[c]->AddListener([city, c] { city->CheckCoins(c); });
  }
  swipeMenu* carousel = s.cityCarousel;
  // The selection is read at the tap, so the step starts from the card in view at that time. On
  // the first card this passes -1, and the next button on the last card passes 5, so Show has to
  // handle both ends.
  s.cityPrev->AddListener([carousel] { carousel->Show(carousel->selected() - 1); });
  s.cityNext->AddListener([carousel] { carousel->Show(carousel->selected() + 1); });
  s.cityBack->AddListener(click);
  s.cityBack->AddListener(toggle(&city->entity()));
  s.cityBack->AddListener(toggle(&home->entity()));

  // Opponent search and results.
  LoadingCanvas* loading = s.c.Loading;
  s.loadingBack->AddListener([loading] { loading->Back(); });
  for (int r = 0; r < 2; ++r) {
    s.playAgain[r]->AddListener(click);
    // The action is handed to LeaveResult as a callback instead of being called directly, so
    // LeaveResult decides when it runs. Of the three buttons, play again is the one that passes
    // true as the second argument.
    s.playAgain[r]->AddListener([ui] { ui->LeaveResult([ui] { ui->PlayAgain(); }, true); });
    s.restart[r]->AddListener(click);
    s.restart[r]->AddListener([ui] { ui->LeaveResult([ui] { ui->Restart(); }); });
    s.rematch[r]->AddListener(click);
    s.rematch[r]->AddListener([ui] { ui->LeaveResult([ui] { ui->Rematch(); }); });
  }

  // Store.
  for (int t = 0; t < 2; ++t)
    s.storeTabs[t]->AddListener([s2 = s, t] {
      // The listener works on its own copy of the Screens struct, because the function's reference
      // may be gone by the time of the tap. Copying is enough, as the copy holds the same entity
      // pointers.
      for (int k = 0; k < 2; ++k) {
        s2.storeLists[k]->SetActive(k == t);
        s2.storeTabs[k]->entity().GetComponent<Image>()->sprite = k == t ? "button_primary" : "button_secondary";
      }
    });
  for (int i = 0; i < static_cast<int>(s.strikerRows.size()); ++i) {
    // The row number is the shared key: the tap on the row, the equip button and the buy button
    // all pass the same i to the store. Buying goes through a question first, and ConfirmPurchase
    // is called from the prompt's own button.
    s.strikerRows[i]->AddListener([store, i] { store->TurnAnimationStriker(i); });
    s.strikerEquip[i]->AddListener(click);
    s.strikerEquip[i]->AddListener([store, i] { store->EquipStriker(i); });
    s.strikerBuy[i]->AddListener([store, i] { store->AskToBuyStriker(i); });
  }
  for (int i = 0; i < static_cast<int>(s.puckRows.size()); ++i) {
    s.puckRows[i]->AddListener([store, i] { store->TurnAnimationPucks(i); });
    s.puckEquip[i]->AddListener(click);
    s.puckEquip[i]->AddListener([store, i] { store->EquipPucks(i); });
    s.puckBuy[i]->AddListener([store, i] { store->AskToBuyPucks(i); });
  }
  s.storeBack->AddListener(click);
  s.storeBack->AddListener(toggle(&store->entity()));
  s.buyYes->AddListener(click);
  s.buyYes->AddListener([store] { store->ConfirmPurchase(); });
  s.buyNo->AddListener(click);
  s.buyNo->AddListener([store] { store->CancelPurchase(); });

  // Settings: each switch takes effect at once and is remembered.
  SettingsCanvas* settings = s.settings;
  s.settingsOpen->AddListener(click);
  // Uses SetActive and not a toggle, so a repeated tap cannot close the panel. The home screen
  // stays active behind it.
  s.settingsOpen->AddListener([settings] { settings->entity().SetActive(true); });
  s.settingsClose->AddListener(click);
  s.settingsClose->AddListener([settings] { settings->entity().SetActive(false); });
  s.soundToggle->AddListener([ui, settings] {
    ui->SetSoundOn(!ui->soundOn());
    // Played after the switch, so the click already follows the new sound setting. The music and
    // vibration rows click first, as their settings do not concern it.
    ui->BtnClickSound();
    settings->Refresh();
  });
  s.musicToggle->AddListener(click);
  s.musicToggle->AddListener([ui, settings] {
    ui->SetMusicOn(!ui->musicOn());
    settings->Refresh();
  });
  s.vibrationToggle->AddListener(click);
  s.vibrationToggle->AddListener([ui, settings] {
    ui->SetVibrationOn(!ui->vibrationOn());
    // Called after the setting is stored, so the sample buzz is requested under the new choice.
    ui->Vibrate(120);  // what it feels like
    settings->Refresh();
  });
  // A guest asks to sign in after all: the sign-in screen, with the guest's choice forgotten.
  s.settingsSignIn->AddListener(click);
  s.settingsSignIn->AddListener([ui] {
    // The flag must be cleared before the level change, so that the sign-in level starts with the
    // guest choice already at 0.
    GameStore(ui->world()).SetInt(keys::kSignInGuest, 0);
    ui->world().LoadLevel(kSignInLevel);
  });

  // Prompts.
  s.buyCoinsOk->AddListener(click);
  s.buyCoinsOk->AddListener(toggle(s.c.BuyCoinsCanva));
  Animation* pulse = s.internetText;
  // The pointer is copied into a local first, so the listener holds the animation itself and not a
  // reference to the struct.
  s.internetRetry->AddListener([ui, pulse] { ui->CheckConnections(pulse); });
}

}  // namespace GameLevels
}  // namespace carrom
