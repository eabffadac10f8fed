/*
 * Sends a view's remote calls through its client and gives the client library handlers that look
 * the component up afresh on each call.
 */
#include "match/networked_view.h"

namespace carrom {

bool NetworkedView::Rpc(const std::string& method, NetTarget target, const NetArray& args) {
  return client && client->Rpc(ViewId, method, target, args);
}

NetView NetworkedView::Bind() {
  const EntityHandle h = entity().handle();
  // Captures the handle, not `this`, so a handler that runs after the entity is destroyed gets
  // null and returns.
  auto self = [h]() -> NetworkedView* {
    Entity* e = h.Get();
    return e && !e->destroyed() ? e->GetComponent<NetworkedView>() : nullptr;
  };
  NetView v;
  v.on_call = [self](const std::string& method, const NetArray& args, const NetCallInfo& info) {
    if (NetworkedView* view = self(); view && view->onCall) view->onCall(method, args, info);
  };
  v.on_serialize = [self](NetStream& stream) {
    NetworkedView* view = self();
    if (!view) return;
    for (auto& fn : view->observed)
      if (fn) fn(stream);
  };
  return v;
}

}  // namespace carrom
