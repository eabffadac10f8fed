// When a body's trigger contact with a hole becomes a fall: the hole's trigger fires as soon as
// the rims touch, but a piece drops only once its centre is over the hole. The centre's path
// since the last physics step counts, so a fast piece cannot step across the hole unseen.
#pragma once
#include "platform/entity.h"
#include "platform/math.h"

namespace carrom {

class HoleWatch {
 public:
  // The trigger contacts, as the platform reports them.
  void Enter(Entity& hole) { hole_ = hole.handle(); }
  void Exit(const Entity& hole) {
    if (hole_ == hole.handle()) hole_ = {};
  }
  void Clear() { hole_ = {}; }
  Entity* hole() const { return hole_.Get(); }  // null once the hole is gone

  // True when the centre's path from the last step's position to `now` passed within the
  // hole's radius of its centre.
  bool Reached(Vec2 now) const;
  // Called once per physics step, after Reached: where the path of the next step starts.
  void Step(Vec2 now) { from_ = now; }

 private:
  EntityHandle hole_;  // held across steps, so by handle
  Vec2 from_;
};

// The shortest distance from `p` to the segment from `a` to `b`.
float DistanceToSegment(Vec2 p, Vec2 a, Vec2 b);

}  // namespace carrom
