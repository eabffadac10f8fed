/*
 * Copies UIM's sound, music and vibration state and the signed-in name into the panel's widgets,
 * one way and only when Refresh runs, so a setting changed while the panel is open shows after
 * another Refresh.
 */
#include "screens/settings_canvas.h"

#include <string>

#include "flow/uim.h"
#include "platform/world.h"

namespace carrom {

namespace {
void ShowSwitch(Text* caption, bool on) {
  if (!caption) return;
  caption->text = on ? "ON" : "OFF";
  if (Entity* button = caption->entity().parent())
    if (Image* look = button->GetComponent<Image>()) look->sprite = on ? "button_primary" : "button_secondary";
}
}  // namespace

void SettingsCanvas::Refresh() {
  UIM* ui = UIM::Instance;
  if (!ui) return;
  ShowSwitch(SoundTxt, ui->soundOn());
  ShowSwitch(MusicTxt, ui->musicOn());
  if (VibrationRow) VibrationRow->SetActive(ui->canVibrate());
  if (NoVibration) NoVibration->SetActive(!ui->canVibrate());
  ShowSwitch(VibrationTxt, ui->vibrationOn());
  // The hook may be unset; that gives an empty name, the same as a guest.
  const auto& signedIn = UIM::HooksOf(world()).SignInPlayerName;
  const std::string name = signedIn ? signedIn() : std::string();
  if (AccountTxt) AccountTxt->text = name.empty() ? "Playing as a guest" : "Signed in as " + name;
  if (SignInBtn) SignInBtn->SetActive(name.empty());
}

}  // namespace carrom
