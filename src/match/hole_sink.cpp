/*
 * Carries a fallen body through its last moments: a pull to the hole's centre, an optional shrink,
 * then the arrival callback.
 */
#include "match/hole_sink.h"

#include "platform/random.h"
#include "platform/world.h"

namespace carrom {

Task SinkIntoHole(EntityHandle body, EntityHandle hole, HoleSink how, std::function<void()> arrived) {
  for (;;) {
    co_await WaitForFixedUpdate{};
    // Looked up afresh after each wait, since either entity may have been destroyed meanwhile.
    Entity* e = body.Get();
    if (!e) co_return;
    Entity* h = hole.Get();
    if (!h) break;
    Transform& t = e->transform();
    const Vec2 here = t.position().xy();
    const Vec2 target = h->transform().position().xy();
    if (Distance(here, target) <= how.arriveWithin) {
      if (how.snapToCentre) t.SetPosition({target, t.position().z});
      break;
    }
    // With a physics step of 0.02 s, speed 125 moves the body 2.5 units.
    const float step = e->world().time().fixedDeltaTime * how.speed;
    t.SetPosition({MoveTowards(here, target, step), t.position().z});
  }
  while (how.shrinkAway) {
    co_await WaitForFixedUpdate{};
    Entity* e = body.Get();
    if (!e) co_return;
    const Vec3 s = e->transform().localScale();
    // MoveTowards stops exactly at zero, which ends the loop; a scale of (0.3, 0.4) has length 0.5
    // and takes about 1.5 s.
    if (Vec2{s.x, s.y}.Magnitude() <= 0) break;
    const Vec2 n = MoveTowards(Vec2{s.x, s.y}, Vec2{}, e->world().time().fixedDeltaTime / 3);
    e->transform().SetLocalScale({n.x, n.y, 0});
  }
  if (arrived) arrived();
}

void PlayOneOf(AudioSource* source, const std::vector<AudioClip>& clips, Random& random) {
  if (!source || clips.empty()) return;
  // Range includes both ends, hence the minus one.
  source->clip = clips[random.Range(0, static_cast<int>(clips.size()) - 1)];
  source->Play();
}

}  // namespace carrom
