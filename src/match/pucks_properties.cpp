/*
 * Prepares one team of a puck set for the match: finds its sprite, marks each man with his colour,
 * lists the bodies with the spawn manager and shows the sprite on that side's panel. It needs a
 * live SpawnManager and does nothing without one.
 */
#include "match/pucks_properties.h"

#include "flow/uim.h"
#include "match/spawn_manager.h"
#include "screens/play_canvas.h"
#include "screens/store_manager.h"

namespace carrom {

void PucksProperties::AssignTeamTexture(bool isPlayer, int index) {
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) return;
  if (Queen && Queen->_rigidbody) sm->_AllRigid.push_back(Queen->_rigidbody);
  UIM* ui = UIM::Instance;
  PlayCanvas* play = ui ? ui->AllCanvas.PlayArea : nullptr;
  Sprite sprite;
  // The index means a different list for each side: the store's puck sets for the player, the
  // configured white sprites for the other.
  if (isPlayer) {
    StoreManager* store = ui ? ui->AllCanvas.Store : nullptr;
    if (store && index >= 0 && index < static_cast<int>(store->Pucks.size()) && store->Pucks[index].Pucks)
      sprite = store->Pucks[index].Pucks->PuckImg;
  } else if (index >= 0 && index < static_cast<int>(sm->Properties.AllSprite.size())) {
    sprite = sm->Properties.AllSprite[index]->PuckImg;
  }
  for (Piece* p : isPlayer ? BlackTeam : WhiteTeam) {
    if (!p) continue;
    // An empty sprite keeps the template's look, but the colour and the body are still set below.
    if (p->MyRender && !sprite.empty()) p->MyRender->sprite = sprite;
    p->color = isPlayer ? TypeOfTeam::Black : TypeOfTeam::White;
    if (p->_rigidbody) sm->_AllRigid.push_back(p->_rigidbody);
  }
  GameModeTxt* panel = play ? play->AllGameM[isPlayer ? 0 : 1] : nullptr;
  if (panel && panel->TeamImg && !sprite.empty()) panel->TeamImg->sprite = sprite;
}

}  // namespace carrom
