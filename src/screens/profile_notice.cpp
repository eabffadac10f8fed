/*
 * Shows messages about the saved profile; a text that comes while no notice exists waits in
 * Pending for the next one to start.
 */
#include "screens/profile_notice.h"

namespace carrom {

PerWorld<ProfileNotice*> ProfileNotice::Instance;
PerWorld<std::string> ProfileNotice::Pending;

void ProfileNotice::Awake() { Instance = this; }

void ProfileNotice::Start() {
  if (!Pending.get().empty()) Show(std::exchange(Pending.get(), std::string()));
}

void ProfileNotice::OnDestroy() {
  // A newer notice may already have registered itself and must stay reachable.
  if (Instance == this) Instance = nullptr;
}

void ProfileNotice::Show(const std::string& text) {
  if (!Instance) {
    Pending = text;
    return;
  }
  if (Instance->Message) Instance->Message->text = text;
  if (Instance->Panel) Instance->Panel->SetActive(true);
}

void ProfileNotice::Close() {
  if (Panel) Panel->SetActive(false);
}

}  // namespace carrom
