// The screen and the orthographic camera that maps it to the board.
#pragma once
#include "platform/entity.h"
#include "platform/math.h"

namespace carrom {

struct Screen {
  int width = 1080;   // pixels
  int height = 1920;
  float dpi = 420;    // a typical phone
};

// Orthographic, looking down at the x-y plane. orthographicSize is half the visible height.
class Camera : public Component {
 public:
  float orthographicSize = 5;
  float aspect() const;  // screen width / height
  Vec2 ScreenToWorld(Vec2 screen) const;
  Vec2 WorldToScreen(Vec2 world) const;
  float PixelsPerUnit() const;

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace carrom
