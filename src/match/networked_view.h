// Networked views: entities seen on both devices of an online match.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/entity.h"
#include "platform/net/net_client.h"

namespace carrom {

// A networked view: its id, whether this device owns it, its remote calls and the streams of
// the components it observes, written and read in the order they were added.
class NetworkedView : public Component {
 public:
  int32_t ViewId = 0;
  std::shared_ptr<NetClient> client;
  std::function<void(const std::string& method, const NetArray& args, const NetCallInfo& info)> onCall;
  std::vector<std::function<void(NetStream&)>> observed;

  bool IsMine() const { return client && client->IsMine(ViewId); }
  bool Rpc(const std::string& method, NetTarget target, const NetArray& args = {});
  // The view as the client library holds it: both handlers find this component through its
  // entity's handle, so a view outliving its entity does nothing.
  NetView Bind();
};

}  // namespace carrom
