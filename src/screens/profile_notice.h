// A modal message about the saved profile: a change that could not be stored, a repaired or
// unwritable profile. One per level, on an entity that stays active, reached through Instance.
#pragma once
#include <string>

#include "platform/per_world.h"
#include "platform/ui.h"

namespace carrom {

class ProfileNotice : public Component {
 public:
  static PerWorld<ProfileNotice*> Instance;
  // Shown by the next level's notice when no level is running (a reload is on its way).
  static PerWorld<std::string> Pending;

  Entity* Panel = nullptr;  // the prompt, hidden until a notice comes
  Text* Message = nullptr;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Opens the notice with this text; the next level shows it when none exists now.
  static void Show(const std::string& text);
  void Close();
};

}  // namespace carrom
