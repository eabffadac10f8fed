/*
 * Gives one team of the set its sprite and colour and adds its bodies, with the queen's, to the
 * list the rest test reads.
 */
#include "match/pucks_properties.h"

#include "match/match_host.h"
#include "match/spawn_manager.h"
#include "platform/world.h"

namespace carrom {

void PucksProperties::AssignTeamTexture(bool isPlayer, int index) {
  SpawnManager* sm = SpawnManager::instance;
  if (!sm) return;
  if (Queen && Queen->_rigidbody) sm->_AllRigid.push_back(Queen->_rigidbody);
  MatchHost* host = MatchHost::Of(world());
  // Stays empty without a host or with an index outside the list: the men then keep their look,
  // but colour and bodies are still set.
  Sprite sprite;
  if (isPlayer) {
    if (host) sprite = host->PuckSetSprite(index);
  } else if (index >= 0 && index < static_cast<int>(sm->Properties.AllSprite.size())) {
    sprite = sm->Properties.AllSprite[index]->PuckImg;
  }
  for (Piece* p : isPlayer ? BlackTeam : WhiteTeam) {
    if (!p) continue;
    if (p->MyRender && !sprite.empty()) p->MyRender->sprite = sprite;
    p->color = isPlayer ? TypeOfTeam::Black : TypeOfTeam::White;
    if (p->_rigidbody) sm->_AllRigid.push_back(p->_rigidbody);
  }
  if (host && !sprite.empty()) host->ShowTeamSprite(isPlayer ? 0 : 1, sprite);
}

}  // namespace carrom
