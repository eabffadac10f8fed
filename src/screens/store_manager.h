// The store: strikers and puck sets bought and equipped with coins, and the coin credit after
// a rewarded video. A purchase (balance, unlock, equipped item) is stored as one change, at
// once: the equipped indexes under "Striker" and "Puck", the unlocked items as bit sets under
// "UnlockedStrikers" and "UnlockedPucks" (bit i = row i).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/store_keys.h"
#include "match/records.h"
#include "platform/ui.h"

namespace carrom {

class StrikerProperties_UI : public Component {
 public:
  StrikerProperties* StrikerScriptableObj = nullptr;
  Image* MyBg = nullptr;
  Image* Power = nullptr;  // fills
  Image* Aim = nullptr;
  Image* Time = nullptr;
  Text* PowerTxt = nullptr;  // what each rating gives, beside its bar
  Text* AimTxt = nullptr;
  Text* TimeTxt = nullptr;
  Entity* SelectionBG = nullptr;
  Entity* EquipBtn = nullptr;
  Entity* BuyBtn = nullptr;
  Text* CoinTxt = nullptr;
  Text* EquipTxt = nullptr;
};

class PucksProperties_UI : public Component {
 public:
  PuckBuyProperties* Pucks = nullptr;
  Image* PuckBG = nullptr;
  Entity* SelectionBG = nullptr;
  Entity* EquipBtn = nullptr;
  Entity* BuyBtn = nullptr;
  Text* CoinTxt = nullptr;
  Text* EquipTxt = nullptr;
};

// A puck-set row as the match set-up reads it: the record, and the row showing it.
struct StorePuckEntry {
  PuckBuyProperties* Pucks = nullptr;
  PucksProperties_UI* Row = nullptr;
};

class StoreManager : public Component {
 public:
  static constexpr const char* kUnlockedStrikers = keys::kUnlockedStrikers;
  static constexpr const char* kUnlockedPucks = keys::kUnlockedPucks;

  std::vector<StrikerProperties_UI*> A_StrikerProperty;  // catalogue order
  Sprite Selected, NotSelected;
  std::vector<StorePuckEntry> Pucks;
  // The match set-up's catalogue; row i and entry i are the same record.
  std::vector<StrikerProperties*>* Strikers = nullptr;

  void OnEnable() override;
  void Set_Powers();
  void CheckEquippedStriker();
  void CheckEquippedPucks();
  void TurnAnimationStriker(int index);
  void TurnAnimationPucks(int index);
  void EquipStriker(int index);
  void EquipPucks(int index);
  void BuyStrikers(int index);
  void BuyPucks(int index);
  void AddRandomCoins();
  bool AssignCoins(int32_t value);  // false: not stored, balance unchanged

  // Reads the stored unlocks and equips into the records, once per run of the app.
  void LoadSavedItems();

  // The buy buttons ask first: a prompt with the item and its price, and YES buys. Without
  // the coins the purchase is tried at once, so the low-balance prompt opens instead.
  Entity* ConfirmBuy = nullptr;
  Text* ConfirmTxt = nullptr;
  void AskToBuyStriker(int index);
  void AskToBuyPucks(int index);
  void ConfirmPurchase();  // YES: the purchase asked about
  void CancelPurchase();   // NO, or the back key
  bool purchasePending() const { return pendingRow_ >= 0; }

 private:
  void Ask(bool striker, int index, const std::string& item, int32_t price);
  bool pendingStriker_ = false;
  int pendingRow_ = -1;
  StrikerProperties* Catalogue(int index) const;
  // The unlocked rows as bits (bit i = row i, plus alsoUnlocked) and the equipped row, or -1.
  uint32_t StrikerBits(int alsoUnlocked, int* equipped) const;
  uint32_t PuckBits(int alsoUnlocked, int* equipped) const;
  void WriteItems(const char* bitsKey, const char* equippedKey, uint32_t bits, int equipped) const;
  // Each stores its change whole and says whether it could; on false the player has been told.
  bool Charge(int32_t price, const char* bitsKey, const char* equippedKey, uint32_t bits, int equipped);
  bool SaveEquip(const char* bitsKey, const char* equippedKey, uint32_t bits, int equipped);
};

}  // namespace carrom
