// What the board world looks like: colours, sprite renderers and the debug overlay's shapes.
// The drawing itself lives in the SDL backend; nothing here knows about it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/entity.h"
#include "platform/math.h"

namespace carrom {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static Color HSVToRGB(float h, float s, float v, float a = 1);  // each 0..1
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static constexpr Color RGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
};

// A sprite is named by its asset path below assets/sprites without the extension,
// e.g. "board/board_delhi". An empty name draws nothing.
using Sprite = std::string;

// Draws a sprite centred on its entity: `size` world units times the entity's scale, turned
// with it. Lower sortingOrder draws first; z breaks ties (larger z first, further away).
class SpriteRenderer : public Component {
 public:
  Sprite sprite;
  Color color;
  Vec2 size{1, 1};
  int sortingOrder = 0;
  bool flipX = false, flipY = false;
  bool upright = false;  // drawn unturned: a round sprite whose turn does not show
  bool coverFrame = false;  // a backdrop: stretched to cover the whole frame where it is taller
};

// Lines and circles for the development overlay (F3). The world drops each one once its time
// has passed (a duration of 0 lasts one frame), so drawing and screenshots only read them.
struct DebugShape {
  enum Kind { Line, Circle } kind;
  Vec2 a, b;  // line ends, or centre and (radius, 0)
  Color color;
  double until;
};

class DebugDraw {
 public:
  static void Line(World& w, Vec2 from, Vec2 to, Color c, float duration = 0);
  static void WireCircle(World& w, Vec2 centre, float radius, Color c, float duration = 0);
};

}  // namespace carrom
