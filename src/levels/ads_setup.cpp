// The ad components of the game level and the controls that show a rewarded video.
#include "flow/uim.h"
#include "levels/level_parts.h"
#include "services/ad_network_manager.h"

namespace carrom::GameLevels {

// Builds the two ad scenes as children of "Ads" and links them to the manager by pointer. The
// screens must be built first, because the video buttons are taken from them; a null button is
// left unwired.
void BuildAds(World& w, Screens& s) {
  Entity* root = w.CreateEntity("Ads");
  auto* manager = root->AddComponent<AdNetworkManager>();
  auto* rewarded = w.CreateEntity("RewardedVideoAdScene", root)->AddComponent<RewardedVideoAdScene>();
  auto* interstitial = w.CreateEntity("InterstitialAdScene", root)->AddComponent<InterstitialAdScene>();
  rewarded->ID = w.settings.ad_rewarded_id;
  interstitial->ID = w.settings.ad_interstitial_id;
  manager->rewardedVideoAdScene = rewarded;
  manager->interstitialAdScene = interstitial;
  // The game's own promotions: store items and the cities' stakes.
  manager->housePromos = {
      {"striker_royal", "city_dubai", "ROYAL STRIKER", "Power 85, aim 85: now in the store"},
      {"city_paris", "city_paris", "PLAY IN PARIS", "The biggest pot: win 10000 coins"},
      {"puck_neon_black", "city_mumbai", "NEON PUCKS", "A new look for your men in the store"},
      {"striker_fire", "city_karachi", "FIRE STRIKER", "Power 90: make the break count"}};
  auto* ids = root->AddComponent<AdServiceIds>();
  ids->PLAYSTOREID = w.settings.ad_video_game_id;
  ids->Testing = w.settings.ad_testing;

  auto show = [rewarded] { rewarded->ShowRewardedVideo(); };
  // Read once, while the level is built, so BuildGameLevel adds the UIM before it calls BuildAds.
  // Were it null here, the video buttons would work without a click sound.
  UIM* ui = UIM::Instance;
  auto click = [ui] {
    if (ui) ui->BtnClickSound();
  };
  // Gives null when the button has no "Caption" child or that child has no Text. The result goes
  // into Captions as it is.
  auto caption = [](Button* b) {
    Entity* c = b->entity().Find("Caption");
    return c ? c->GetComponent<Text>() : nullptr;
  };
  if (s.storeVideo) {
    s.storeVideo->AddListener(click);
    s.storeVideo->AddListener(show);
    rewarded->Captions.push_back(caption(s.storeVideo));
  }
  if (s.buyCoinsVideo) {
    Entity* prompt = s.c.BuyCoinsCanva;
    s.buyCoinsVideo->AddListener(click);
    // The prompt stays while its button says when the next video comes.
    s.buyCoinsVideo->AddListener([prompt, rewarded] {
      if (prompt && rewarded->SecondsUntilNext() == 0) prompt->SetActive(false);
    });
    // Added after the closing listener, so that, with listeners run in the order added, the wait
    // is tested before this press can start a video.
    s.buyCoinsVideo->AddListener(show);
    rewarded->Captions.push_back(caption(s.buyCoinsVideo));
  }
}

}  // namespace carrom::GameLevels
