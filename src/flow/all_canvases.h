// Configured references of the game flow controller: screens, shared UI and named sounds.
#pragma once
#include <vector>

#include "match/match_host.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace carrom {

// Plain holders through which the flow code reaches the screens, shared widgets and sounds. The
// screens are only declared here, so a file that uses one includes its header itself. Pointers
// start null and are tested before use by code that can run without that screen.
class PersistentCanvas;
class HomeCanvas;
class CityCanvas;
class PlayCanvas;
class LoadingCanvas;
class SuccessCanvas;
class FailCanvas;
class StoreManager;
class LobbyScreen;

struct AllCanvases {
  PersistentCanvas* Persistent = nullptr;
  HomeCanvas* Home = nullptr;
  CityCanvas* City = nullptr;
  PlayCanvas* PlayArea = nullptr;
  LoadingCanvas* Loading = nullptr;
  SuccessCanvas* Success = nullptr;
  FailCanvas* GameOver = nullptr;
  StoreManager* Store = nullptr;
  LobbyScreen* lobbyManager = nullptr;
  Entity* BuyCoinsCanva = nullptr;
  Entity* InternetConn = nullptr;
};

struct UIALL {
  AudioDifferent Audios;
  Image* UserImg = nullptr;
  Text* UserName = nullptr;
  Text* CoinValue = nullptr;
  std::vector<Sprite> SmallIcons;
  std::vector<Sprite> LargeIcons;
  // MatchLauncher::SetCityMode fills these two from the chosen city's Fees and Price; a CoinReward
  // still 0 makes Economy::PayPrize look the price up again.
  int32_t CoinUse = 0;
  int32_t CoinReward = 0;
  Entity* DailyRewardBtn = nullptr;
  Text* dailyRewardTxt = nullptr;
};

}  // namespace carrom
