// libFuzzer target: decoding of room-service messages, as the server and the client do it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net/net_protocol.h"

using namespace carrom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetMessage m;
  std::string error;
  if (DecodeMessage(data, size, m, error, kNetMaxServerMessageBytes)) {
    // Whatever decodes must encode again and decode to the same bytes.
    std::string once = EncodeMessage(m);
    NetMessage again;
    if (!DecodeMessage(reinterpret_cast<const uint8_t*>(once.data()), once.size(), again, error,
                       kNetMaxServerMessageBytes))
      std::abort();
    if (EncodeMessage(again) != once) std::abort();
  }
  std::string relayed = StreamEventFromStream(data, size, 3);
  if (!relayed.empty() && size <= kNetMaxMessageBytes && DecodeMessage(data, size, m, error) &&
      m.type == NetMsg::Stream) {
    NetMessage ev;
    if (!DecodeMessage(reinterpret_cast<const uint8_t*>(relayed.data()), relayed.size(), ev, error,
                       kNetMaxServerMessageBytes) ||
        ev.type != NetMsg::StreamEvent || ev.actor != 3 || ev.streams.size() != m.streams.size())
      std::abort();
  }
  return 0;
}
