// The settings panel over the home screen: sound, music, vibration where the device has it,
// and the account (a guest can sign in from here).
#pragma once
#include "platform/ui.h"

namespace carrom {

class SettingsCanvas : public Component {
 public:
  Text* SoundTxt = nullptr;
  Text* MusicTxt = nullptr;
  Text* VibrationTxt = nullptr;
  Entity* VibrationRow = nullptr;  // hidden where the device cannot vibrate...
  Entity* NoVibration = nullptr;   // ...and this line says so in its place
  Text* AccountTxt = nullptr;
  Entity* SignInBtn = nullptr;     // shown to a player who is not signed in

  void OnEnable() override { Refresh(); }
  // Each switch shows its state, and its button's look follows.
  void Refresh();
};

}  // namespace carrom
