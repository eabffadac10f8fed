/*
 * Turns swipes into scroll bar movement and settles the bar on one item. SwipeArea moves the bar
 * during a drag, and swipeMenu::Update copies its value to scroll_pos while the pointer is held,
 * then eases the bar to that item's centre after release. Show sets scroll_pos itself, so the same
 * easing carries the bar there.
 */
#include "screens/swipe_menu.h"

#include <string>

#include "platform/log.h"
#include "platform/world.h"

// Lerp comes from platform/math.h.

namespace carrom {

int swipeMenu::selected() const {
  if (pos.size() < 2) return -1;
  const float half = (pos[1] - pos[0]) / 2;
  for (size_t i = 0; i < pos.size(); ++i)
    if (pos[i] - half < scroll_pos && scroll_pos < pos[i] + half) return static_cast<int>(i);
  return -1;
}

void swipeMenu::Show(int i) {
  if (i >= 0 && i < static_cast<int>(pos.size())) scroll_pos = pos[i];
}

void swipeMenu::Update() {
  const int n = entity().childCount();
  if (n < 2 || !scrollbar) {
    pos.clear();
    return;
  }
  // Five items give d = 0.25 and half = 0.125, so item 2 holds positions between 0.375 and 0.625,
  // both ends excluded.
  const float d = 1.0f / static_cast<float>(n - 1);
  pos.resize(n);
  for (int i = 0; i < n; ++i) pos[i] = static_cast<float>(i) * d;
  const float half = d / 2;
  if (world().input().pointerHeld()) {
    scroll_pos = scrollbar->value();
  } else {
    for (int i = 0; i < n; ++i)
      if (pos[i] - half < scroll_pos && scroll_pos < pos[i] + half) scrollbar->SetValue(Lerp(scrollbar->value(), pos[i], 0.1f));
  }
  const int held = selected();
  // Once per change of item: every frame would bury the rest of the log.
  if (held >= 0 && held != logged_) Log::Warning("Current Selected Level" + std::to_string(held));
  logged_ = held;
  for (int i = 0; i < n; ++i) {
    if (!(pos[i] - half < scroll_pos && scroll_pos < pos[i] + half)) continue;
    for (int j = 0; j < n; ++j) {
      Transform& t = entity().child(j)->transform();
      const Vec3 s = t.localScale();
      const float to = j == i ? 1.2f : 0.8f;
      t.SetLocalScale({Lerp(s.x, to, 0.1f), Lerp(s.y, to, 0.1f), 0});
    }
  }
  // At value 0.5 with five items spaced 300 apart, the row moves left by 0.5 * 4 * 300 = 600.
  if (content) content->anchoredPosition.x = contentX - scrollbar->value() * static_cast<float>(n - 1) * spacing;
}

void SwipeArea::PointerDown(Vec2 p) {
  start_ = p;
  startValue_ = scrollbar ? scrollbar->value() : 0;
}

void SwipeArea::PointerMove(Vec2 p) {
  // Measured from the press, not the last move: with span 1000, 250 pixels left adds 0.25.
  if (scrollbar && span > 0) scrollbar->SetValue(startValue_ - (p.x - start_.x) / span);
}

void Rotate::Start() { angle = transform().localEulerAngles(); }

void Rotate::Update() {
  angle.y += world().time().deltaTime * 100;
  transform().SetLocalEulerAngles(angle);
}

}  // namespace carrom
