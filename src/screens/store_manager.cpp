/*
 * Keeps three views of the store in step: the saved profile, the striker and puck records, and the
 * rows on screen. LoadSavedItems brings the profile into the records, and OnEnable paints the rows
 * from them. A purchase or equip goes the other way: bits are built from the records, committed to
 * the profile, and only then are records and rows changed, so a failed save leaves them as they
 * were. Buy buttons pass through Ask and ConfirmPurchase, which hold one pending row at a time.
 * UIM holds the balance in memory and must exist before coins can move.
 */
#include "screens/store_manager.h"

#include <string>

#include "flow/uim.h"
#include "game/game_store.h"
#include "game/store_keys.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "screens/persistent_canvas.h"
#include "screens/profile_notice.h"
#include "strikers/striker_ratings.h"

namespace carrom {

namespace {
constexpr const char* kLoadedMarker = "StoreItemsLoaded";

template <class Row>
bool InRange(const std::vector<Row>& v, int i) {
  // The sign is tested first and the size is cast to int, so -1 is refused instead of being
  // compared as a huge unsigned number.
  return i >= 0 && i < static_cast<int>(v.size());
}
void SetActive(Entity* e, bool on) {
  if (e) e->SetActive(on);
}
void SetText(Text* t, const std::string& s) {
  if (t) t->text = s;
}
Text* HeaderCoins() {
  UIM* ui = UIM::Instance;
  return ui && ui->AllCanvas.Persistent ? ui->AllCanvas.Persistent->CoinTxt : nullptr;
}
}  // namespace

// The match set-up's list wins wherever it has the index, even if its entry there is null; the
// row's own record is used only when the list is absent or too short. Callers must expect null.
StrikerProperties* StoreManager::Catalogue(int index) const {
  if (Strikers && InRange(*Strikers, index)) return (*Strikers)[index];
  return InRange(A_StrikerProperty, index) && A_StrikerProperty[index] ? A_StrikerProperty[index]->StrikerScriptableObj
                                                                       : nullptr;
}

void StoreManager::LoadSavedItems() {
  // Once per run: later loads keep the records as this run left them.
  if (world().FindIncludingInactive(kLoadedMarker)) return;
  // The marker outlives scene changes, so a StoreManager created later in the same run finds it
  // and leaves the records alone.
  world().DontDestroyOnLoad(world().CreateEntity(kLoadedMarker));
  Store& st = GameStore(world());
  // Nothing stored yet: the records keep their configured state. An equipped index that names
  // nothing owned leaves the first owned item equipped; bits past the catalogue name nothing.
  auto load = [&](const char* bitsKey, const char* equippedKey, int count, auto record) {
    if (!st.HasKey(bitsKey)) return;
    const uint32_t bits = static_cast<uint32_t>(st.GetInt(bitsKey));
    const int equipped = st.GetInt(equippedKey);
    // Testing count first keeps the shift below the width of 32 bits. With 5 items, stored bits
    // 100011 shifted by 5 leave 1, so the warning is logged; the loop below never looks at that
    // bit.
    if (count < 32 && bits >> count)
      Log::Warning(std::string("Ignored stored ") + bitsKey + " for items the store does not have");
    int firstOwned = -1;
    bool any = false;
    for (int i = 0; i < count; ++i) {
      auto* r = record(i);
      if (!r) continue;
      // Stored bits only add unlocks: an item configured as unlocked stays so even when its bit is
      // 0.
      if (i < 32 && (bits >> i & 1u)) r->Unlocked = true;
      // This must follow the unlock above, because an item can be equipped only once it is owned.
      r->Equipped = r->Unlocked && i == equipped;
      any |= r->Equipped;
      if (r->Unlocked && firstOwned < 0) firstOwned = i;
    }
    // With only rows 0 and 2 owned and a stored index of 1, no row matched, so row 0 is equipped.
    // Only the record changes here; the profile keeps its old index until a later save.
    if (!any && firstOwned >= 0) {
      Log::Warning(std::string("Stored ") + equippedKey + " " + std::to_string(equipped) + " is not an owned item");
      record(firstOwned)->Equipped = true;
    }
  };
  load(kUnlockedStrikers, keys::kStriker, static_cast<int>(A_StrikerProperty.size()), [this](int i) { return Catalogue(i); });
  load(kUnlockedPucks, keys::kPuck, static_cast<int>(Pucks.size()), [this](int i) { return Pucks[i].Pucks; });
}

// Builds the set from the records rather than the profile. alsoUnlocked lets a purchase store its
// new item while the record is still locked: with rows 0 and 2 owned and 3 being bought, the
// result is 1 + 4 + 8 = 13. Pass -1 to add nothing.
uint32_t StoreManager::StrikerBits(int alsoUnlocked, int* equipped) const {
  uint32_t bits = 0;
  *equipped = -1;
  for (int i = 0; i < static_cast<int>(A_StrikerProperty.size()) && i < 32; ++i) {
    StrikerProperties* s = Catalogue(i);
    if (!s) continue;
    if (s->Unlocked || i == alsoUnlocked) bits |= 1u << i;
    if (s->Equipped) *equipped = i;
  }
  return bits;
}

// Works as StrikerBits does, over the puck records; a row without a record leaves its bit 0.
uint32_t StoreManager::PuckBits(int alsoUnlocked, int* equipped) const {
  uint32_t bits = 0;
  *equipped = -1;
  for (int i = 0; i < static_cast<int>(Pucks.size()) && i < 32; ++i) {
    PuckBuyProperties* p = Pucks[i].Pucks;
    if (!p) continue;
    if (p->Unlocked || i == alsoUnlocked) bits |= 1u << i;
    if (p->Equipped) *equipped = i;
  }
  return bits;
}

// With equipped at -1 the stored index stays as it is. Both callers hold a transaction open around
// this, which is what ties the two keys together.
void StoreManager::WriteItems(const char* bitsKey, const char* equippedKey, uint32_t bits, int equipped) const {
  Store& st = GameStore(world());
  if (equipped >= 0) st.SetInt(equippedKey, equipped);
  st.SetInt(bitsKey, static_cast<int32_t>(bits));
}

// The caller must already have checked that UIM exists and that the balance covers the price;
// neither is tested here.
bool StoreManager::Charge(int32_t price, const char* bitsKey, const char* equippedKey, uint32_t bits, int equipped) {
  UIM* ui = UIM::Instance;
  // Balance, unlock and equip reach the profile together or not at all.
  Store& st = GameStore(world());
  Store::Transaction t(st, true);
  // The price is widened before it is negated, so the negation cannot overflow 32 bits.
  const int32_t next = SaturatingAdd(st.GetInt(keys::kCoins), -static_cast<int64_t>(price));
  st.SetInt(keys::kCoins, next);
  WriteItems(bitsKey, equippedKey, bits, equipped);
  // Returning here leaves the balance in memory untouched, and the caller then leaves its record
  // locked.
  if (!t.Commit()) {
    ui->ShowSaveFailure();
    return false;
  }
  ui->Coins = next;
  // A count-up still running would end on the balance before this purchase.
  NumberTextAnimation::Settle(HeaderCoins(), ui->Coins);
  return true;
}

// Like Charge without the coins, but UIM may be absent: the result is still returned, and only the
// failure message is skipped.
bool StoreManager::SaveEquip(const char* bitsKey, const char* equippedKey, uint32_t bits, int equipped) {
  Store& st = GameStore(world());
  Store::Transaction t(st);
  WriteItems(bitsKey, equippedKey, bits, equipped);
  if (t.Commit()) return true;
  if (UIM* ui = UIM::Instance) ui->ShowSaveFailure();
  return false;
}

void StoreManager::OnEnable() {
  Set_Powers();
  CheckEquippedStriker();
  CheckEquippedPucks();
}

// A rating of 100 gives a bar fill of 1, while the texts are made from the unscaled rating.
void StoreManager::Set_Powers() {
  for (StrikerProperties_UI* row : A_StrikerProperty) {
    if (!row || !row->StrikerScriptableObj) continue;
    const StrikerProperties& s = *row->StrikerScriptableObj;
    if (row->Power) row->Power->fillAmount = s.A_Power / 100;
    if (row->Aim) row->Aim->fillAmount = s.A_Aim / 100;
    if (row->Time) row->Time->fillAmount = s.A_Time / 100;
    SetText(row->PowerTxt, StrikerRatings::PowerText(s.A_Power));
    SetText(row->AimTxt, StrikerRatings::AimText(s.A_Aim));
    SetText(row->TimeTxt, StrikerRatings::TimeText(s.A_Time));
  }
}

// Marks the equipped row only. Putting the other rows back to their plain look is the work of
// EquipStriker.
void StoreManager::CheckEquippedStriker() {
  for (int i = 0; i < static_cast<int>(A_StrikerProperty.size()); ++i) {
    StrikerProperties_UI* row = A_StrikerProperty[i];
    StrikerProperties* s = Catalogue(i);
    if (!row || !s || !s->Equipped) continue;
    SetText(row->EquipTxt, "Equipped");
    if (row->MyBg) row->MyBg->sprite = Selected;
  }
}

void StoreManager::CheckEquippedPucks() {
  for (const StorePuckEntry& e : Pucks) {
    if (!e.Row || !e.Pucks || !e.Pucks->Equipped) continue;
    SetText(e.Row->EquipTxt, "Equipped");
    if (e.Row->PuckBG) e.Row->PuckBG->sprite = Selected;
  }
}

// Highlights one row; an index that matches none, such as -1, clears the highlight everywhere. The
// second loop turns on the button that fits each record but never turns the other one off: that
// swap happens in BuyStrikers.
void StoreManager::TurnAnimationStriker(int index) {
  for (int i = 0; i < static_cast<int>(A_StrikerProperty.size()); ++i)
    if (StrikerProperties_UI* row = A_StrikerProperty[i]) SetActive(row->SelectionBG, i == index);
  for (StrikerProperties_UI* row : A_StrikerProperty) {
    if (!row || !row->StrikerScriptableObj) continue;
    if (row->StrikerScriptableObj->Unlocked) {
      SetActive(row->EquipBtn, true);
    } else {
      SetActive(row->BuyBtn, true);
      SetText(row->CoinTxt, std::to_string(row->StrikerScriptableObj->CoinValue));
    }
  }
}

// The puck counterpart of TurnAnimationStriker, with the same limit: it shows a button and leaves
// hiding Buy to BuyPucks.
void StoreManager::TurnAnimationPucks(int index) {
  for (int i = 0; i < static_cast<int>(Pucks.size()); ++i)
    if (PucksProperties_UI* row = Pucks[i].Row) SetActive(row->SelectionBG, i == index);
  for (const StorePuckEntry& e : Pucks) {
    if (!e.Row || !e.Pucks) continue;
    if (e.Pucks->Unlocked) {
      SetActive(e.Row->EquipBtn, true);
    } else {
      SetActive(e.Row->BuyBtn, true);
      SetText(e.Row->CoinTxt, std::to_string(e.Pucks->CoinValue));
    }
  }
}

void StoreManager::EquipStriker(int index) {
  StrikerProperties* chosen = Catalogue(index);
  if (!chosen || !chosen->Unlocked) return;
  int equipped = -1;
  // No row is added to the bits, and the equipped row found here goes unused because the new index
  // is saved in its place.
  const uint32_t bits = StrikerBits(-1, &equipped);
  // Saved before any record changes, so on failure the old item stays equipped both in memory and
  // on screen.
  if (!SaveEquip(kUnlockedStrikers, keys::kStriker, bits, index)) return;
  for (int i = 0; i < static_cast<int>(A_StrikerProperty.size()); ++i) {
    StrikerProperties_UI* row = A_StrikerProperty[i];
    StrikerProperties* s = Catalogue(i);
    const bool on = i == index;
    if (s) s->Equipped = on;
    if (!row) continue;
    if (row->MyBg) row->MyBg->sprite = on ? Selected : NotSelected;
    SetText(row->EquipTxt, on ? "Equipped" : "Equip");
  }
}

void StoreManager::EquipPucks(int index) {
  if (!InRange(Pucks, index) || !Pucks[index].Pucks || !Pucks[index].Pucks->Unlocked) return;
  int equipped = -1;
  const uint32_t bits = PuckBits(-1, &equipped);
  // The profile comes first here too; the loop below then clears the old set and marks the new one
  // in a single pass.
  if (!SaveEquip(kUnlockedPucks, keys::kPuck, bits, index)) return;
  for (int i = 0; i < static_cast<int>(Pucks.size()); ++i) {
    const bool on = i == index;
    if (Pucks[i].Pucks) Pucks[i].Pucks->Equipped = on;
    PucksProperties_UI* row = Pucks[i].Row;
    if (!row) continue;
    if (row->PuckBG) row->PuckBG->sprite = on ? Selected : NotSelected;
    SetText(row->EquipTxt, on ? "Equipped" : "Equip");
  }
}

void StoreManager::BuyStrikers(int index) {
  UIM* ui = UIM::Instance;
  StrikerProperties* s = Catalogue(index);
  if (!ui || !s || !InRange(A_StrikerProperty, index)) return;
  StrikerProperties_UI* row = A_StrikerProperty[index];
  const int32_t price = row && row->StrikerScriptableObj ? row->StrikerScriptableObj->CoinValue : s->CoinValue;
  // The row's record sets the price charged, but the balance must cover the catalogue's price as
  // well. With 500 on the row and 400 in the catalogue, 450 coins open the low-balance prompt.
  if (ui->Coins < s->CoinValue || ui->Coins < price) {
    SetActive(ui->AllCanvas.BuyCoinsCanva, true);
    return;
  }
  int equipped = -1;
  // The bits already include the new item, while equipped is the row in use now: buying does not
  // equip.
  const uint32_t bits = StrikerBits(index, &equipped);
  if (!Charge(price, kUnlockedStrikers, keys::kStriker, bits, equipped)) return;
  if (row) {
    SetActive(row->BuyBtn, false);
    SetActive(row->EquipBtn, true);
  }
  // Set only after the charge was stored, so the record never claims an item the profile lacks.
  s->Unlocked = true;
}

void StoreManager::BuyPucks(int index) {
  UIM* ui = UIM::Instance;
  if (!ui || !InRange(Pucks, index) || !Pucks[index].Pucks) return;
  PuckBuyProperties& p = *Pucks[index].Pucks;
  if (ui->Coins < p.CoinValue) {
    SetActive(ui->AllCanvas.BuyCoinsCanva, true);
    return;
  }
  int equipped = -1;
  const uint32_t bits = PuckBits(index, &equipped);
  if (!Charge(p.CoinValue, kUnlockedPucks, keys::kPuck, bits, equipped)) return;
  if (PucksProperties_UI* row = Pucks[index].Row) {
    SetActive(row->BuyBtn, false);
    SetActive(row->EquipBtn, true);
  }
  p.Unlocked = true;
}

void StoreManager::AddRandomCoins() {
  UIM* ui = UIM::Instance;
  if (!ui) return;
  const int32_t drawn = world().random().Range(1000, 2999);
  // The draw is at least 1000, so the sum can equal the balance only when the addition is held at
  // the limit.
  if (SaturatingAdd(ui->Coins, drawn) == ui->Coins) {
    ProfileNotice::Show("Your balance is already the most the game can hold.\nNo coins could be added.");
    return;
  }
  PlaySound(ui->UIPROPERTIES.Audios.CoinPut);
  // Credited and stored now, on top of whatever the balance is; the count only shows it.
  if (!AssignCoins(SaturatingAdd(ui->Coins, drawn))) {
    if (auto* s = ui->UIPROPERTIES.Audios.CoinPut) s->Stop();
    return;
  }
  if (Text* header = HeaderCoins()) {
    // The callback looks UIM up again because it runs when the count ends, by which time the
    // instance may be gone.
    NumberTextAnimation::Start(header, ui->Coins, 3, Ease::OutQuad, [] {
      if (UIM* u = UIM::Instance)
        if (auto* s = u->UIPROPERTIES.Audios.CoinPut) s->Stop();
    });
  } else if (auto* s = ui->UIPROPERTIES.Audios.CoinPut) {
    // With no header there is no count-up to stop the sound at its end, so it is stopped here.
    s->Stop();
  }
}

// Memory follows the profile: the new balance reaches UIM only after the store has accepted it.
bool StoreManager::AssignCoins(int32_t value) {
  UIM* ui = UIM::Instance;
  if (!ui) return false;
  if (!GameStore(world()).SetInt(keys::kCoins, value)) {
    ui->ShowSaveFailure();
    return false;
  }
  ui->Coins = value;
  return true;
}

namespace {
// "striker_wood" -> "Wood", "puck_ebony_black" -> "Ebony".
std::string ItemName(const std::string& sprite, const std::string& kind) {
  // Searching from position 0 matches the prefix only at the start. "puck_ebony_black" loses five
  // characters to become "ebony_black", and the cut at the next underscore leaves "ebony".
  std::string n = sprite.rfind(kind + "_", 0) == 0 ? sprite.substr(kind.size() + 1) : sprite;
  if (size_t u = n.find('_'); u != std::string::npos) n.resize(u);
  // toupper is undefined for negative values, hence the cast to unsigned char; an empty name has
  // no first letter to change.
  if (!n.empty()) n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
  return n;
}
}  // namespace

void StoreManager::AskToBuyStriker(int index) {
  UIM* ui = UIM::Instance;
  StrikerProperties* s = Catalogue(index);
  if (!ui || !s || !InRange(A_StrikerProperty, index)) return;
  const StrikerProperties_UI* row = A_StrikerProperty[index];
  const int32_t price = row && row->StrikerScriptableObj ? row->StrikerScriptableObj->CoinValue : s->CoinValue;
  // BuyStrikers repeats the balance checks, so going straight to it opens the low-balance prompt,
  // or buys at once when no confirm prompt is set.
  if (ui->Coins < price || ui->Coins < s->CoinValue || !ConfirmBuy) {
    BuyStrikers(index);
    return;
  }
  Ask(true, index, ItemName(s->Striker, "striker") + " striker", price);
}

void StoreManager::AskToBuyPucks(int index) {
  UIM* ui = UIM::Instance;
  if (!ui || !InRange(Pucks, index) || !Pucks[index].Pucks) return;
  const PuckBuyProperties& p = *Pucks[index].Pucks;
  if (ui->Coins < p.CoinValue || !ConfirmBuy) {
    BuyPucks(index);
    return;
  }
  Ask(false, index, ItemName(p.PuckImg, "puck") + " puck set", p.CoinValue);
}

// Only remembers the row and shows the price; no coins are held back. The balance is checked again
// when the purchase is confirmed.
void StoreManager::Ask(bool striker, int index, const std::string& item, int32_t price) {
  pendingStriker_ = striker;
  pendingRow_ = index;
  SetText(ConfirmTxt, "Buy the " + item + "\nfor " + std::to_string(price) + " coins?");
  SetActive(ConfirmBuy, true);
}

void StoreManager::ConfirmPurchase() {
  const int row = pendingRow_;
  const bool striker = pendingStriker_;
  // The pending row is copied first because this clears it. Clearing before buying means a second
  // YES finds -1 and buys nothing.
  CancelPurchase();
  if (row < 0) return;
  if (striker) BuyStrikers(row);
  else BuyPucks(row);
}

void StoreManager::CancelPurchase() {
  pendingRow_ = -1;
  SetActive(ConfirmBuy, false);
}

}  // namespace carrom
