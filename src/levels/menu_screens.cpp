#include "levels/level_parts.h"

#include "flow/uim.h"
#include "screens/city_canvas.h"
#include "screens/fail_canvas.h"
#include "screens/home_canvas.h"
#include "screens/loading_canvas.h"
#include "screens/lobby_manager.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "screens/store_manager.h"
#include "screens/success_canvas.h"

namespace carrom {
namespace GameLevels {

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

void WireMenuButtons(Screens& screens, UIM* ui) {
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

}  // namespace GameLevels
}  // namespace carrom
