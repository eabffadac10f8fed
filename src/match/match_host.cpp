/*
 * Keeps one host pointer per world in that world's local storage, null until one is set.
 */
#include "match/match_host.h"

#include "platform/world.h"

namespace carrom {

namespace {
struct HostSlot {
  MatchHost* host = nullptr;
};
}  // namespace

MatchHost* MatchHost::Of(World& w) { return w.Local<HostSlot>().host; }
void MatchHost::Set(World& w, MatchHost* host) { w.Local<HostSlot>().host = host; }

}  // namespace carrom
