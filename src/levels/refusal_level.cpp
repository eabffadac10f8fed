// The level a refused start shows in the game's own window when the system's message box
// cannot be shown: the reason and a button that closes the game.
#include "flow/uim.h"
#include "levels/form_widgets.h"
#include "levels/game_levels.h"
#include "levels/level_parts.h"
#include "platform/input.h"

namespace carrom {
using namespace GameLevels;

namespace {
void Quit(World& w) {
  if (const auto& quit = UIM::HooksOf(w).QuitApp) quit();
}

// The back key closes it too.
class RefusalBackKey : public Component {
 public:
  void Update() override {
    if (world().input().backDown()) Quit(world());
  }
};
}  // namespace

void RegisterRefusalLevel(World& world, const std::string& title, const std::string& text) {
  world.RegisterLevel(GameLevels::kRefusalLevel, "Refusal", [title, text](World& w) {
    Entity* root = CanvasRoot(w, "Refusal", 20);
    FormBackdrop(w, root, "city_delhi", 0.7f);
    FormTitle(w, "Title", root, {540, 330}, {1000, 170}, "CARROM", 150, kFormGold);
    Img(w, "Panel", root, {540, 960}, {940, 860}, "panel");
    FormTitle(w, "Heading", root, {540, 605}, {860, 110}, title, 60);
    Text* m = Label(w, "Message", root, {540, 930}, {820, 420}, text, 42);
    m->color = kFormInk;
    Btn(w, "OkBtn", root, {540, 1260}, {420, 140}, "OK", "button_primary")->AddListener([&w] { Quit(w); });
    root->AddComponent<RefusalBackKey>();
  });
}

}  // namespace carrom
