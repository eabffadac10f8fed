// A body that fell in a hole is drawn to the hole's centre, one physics step at a time.
#pragma once
#include <functional>
#include <vector>

#include "platform/audio.h"
#include "platform/entity.h"
#include "platform/scheduler.h"

namespace carrom {

class Random;

struct HoleSink {
  float speed = 125;          // units per second towards the centre
  float arriveWithin = 0.1f;  // this close counts as there
  bool snapToCentre = false;  // then sit exactly on the centre
  bool shrinkAway = false;    // then shrink to nothing, a third of the scale per second
};

// Run it as a sequence of a component on `body`. Both entities are held by handle: the body's
// going ends the sequence; the hole's going counts as arrival. `arrived` runs once, at the end.
Task SinkIntoHole(EntityHandle body, EntityHandle hole, HoleSink how, std::function<void()> arrived);

// One of `clips`, picked at random, on `source` (nothing when either is missing).
void PlayOneOf(AudioSource* source, const std::vector<AudioClip>& clips, Random& random);

}  // namespace carrom
