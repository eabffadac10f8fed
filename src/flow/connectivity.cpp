/*
 * Runs the internet check as a task that asks the installed probe or sends an HTTP request, waits
 * for the answer, records it for the world and only then tells the caller.
 */
#include "flow/connectivity.h"

#include <memory>

#include "flow/uim.h"
#include "platform/http.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace carrom {

Task Connectivity::CheckInternetConnection(std::function<void(bool)> action) {
  co_await WaitForEndOfFrame{};
  // -1 means no answer yet, 0 offline, 1 connected. The callback shares ownership, so a late
  // answer still has somewhere to write if the task is gone.
  auto done = std::make_shared<int>(-1);
  const Settings& s = ui_.world().settings;
  if (const auto& probe = UIM::HooksOf(ui_.world()).InternetProbe) {
    probe([done](bool ok) { *done = ok ? 1 : 0; });
  } else {
    // Any answer from a server counts as connected; only a transport failure is "offline".
    ui_.world().http().Get(s.internet_check_url, s.internet_check_timeout_seconds,
                           [done](const HttpResult& r) { *done = r.status != 0 ? 1 : 0; });
  }
  // The raw pointer holds because `done` lives in this coroutine's frame throughout the wait.
  co_await WaitUntil{[d = done.get()] { return *d >= 0; }};
  UIM::InternetOf(ui_.world()) = {true, *done == 1};
  if (action) action(*done == 1);
}

void Connectivity::CheckConnections(Animation* TextScale) {
  ui_.StartTask(CheckInternetConnection([this, TextScale](bool connected) {
    if (connected) {
      if (ui_.AllCanvas.InternetConn) ui_.AllCanvas.InternetConn->SetActive(false);
    } else if (TextScale) {
      TextScale->Play();
    }
  }));
}

}  // namespace carrom
