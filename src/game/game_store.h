// The persistent store of the running game; an in-memory one when none was given.
#pragma once
#include "platform/store.h"
#include "platform/world.h"

namespace carrom {

inline Store& GameStore(World& w) { return w.store() ? *w.store() : w.Local<Store>(); }

}  // namespace carrom
