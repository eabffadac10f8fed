// A snap-scrolling carousel: while the pointer is up, the scroll bar glides to the centre of
// the item whose window holds the last dragged position, and that item grows.
#pragma once
#include <vector>

#include "platform/ui.h"

namespace carrom {

class swipeMenu : public Component {
 public:
  Scrollbar* scrollbar = nullptr;
  float scroll_pos = 0;
  std::vector<float> pos;
  // Optional: the row of items, slid so the scroll bar's value is centred (item spacing in px).
  Widget* content = nullptr;
  float spacing = 0;
  float contentX = 0;  // the row's x with the first item centred

  void Update() override;
  // Arrow buttons: settle on item i as if it had been dragged there.
  void Show(int i);
  int selected() const;  // the item whose window holds scroll_pos, or -1

 private:
  int logged_ = -1;
};

// Swiping across the carousel drags its scroll bar: a finger moving left brings the next item.
class SwipeArea : public Selectable {
 public:
  Scrollbar* scrollbar = nullptr;
  float span = 1000;  // pixels of swipe from the first item to the last
  void PointerDown(Vec2 p) override;
  void PointerMove(Vec2 p) override;

 private:
  Vec2 start_;
  float startValue_ = 0;
};

// A steady turn about the vertical axis, 100 degrees a second.
class Rotate : public Component {
 public:
  Vec3 angle;
  void Start() override;
  void Update() override;
};

// The friends screen: configured content only.
class FriendCanvas : public Component {};

}  // namespace carrom
