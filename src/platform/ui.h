// The widget model: canvases, labels, images, sliders, scroll bars, buttons, input fields, a
// drop-down and animation clips. Widgets are components on entities, so screens switch on
// and off with their entities and every widget has a path of names ("Home/PlayBtn").
//
// Layout is in the reference frame, 1080 wide and 1920 tall (taller on a taller phone: the
// world's screen height), in pixels with the origin at the top left and y down (the same frame
// as Input's screen positions). A widget's rect is its parent's rect,
// cut by anchorMin/anchorMax (0..1, y measured from the top), grown by sizeDelta and moved by
// anchoredPosition; the pivot places a fixed-size rect around its anchor point.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/entity.h"
#include "platform/input.h"
#include "platform/render.h"

namespace carrom {

constexpr float kReferenceWidth = 1080;
constexpr float kReferenceHeight = 1920;  // the frame screens are designed in (9:16)
constexpr float kTallestReference = 2520;  // 9:21: a taller output gets bars above and below

// The reference frame's height for an output: 1920 for 9:16 and anything wider, more for a
// taller phone (2400 at 9:20), so that its width stays 1080 and nothing is left black.
float ReferenceHeightFor(int outW, int outH);

// Where a widget placed at a point of its screen's 1080x1920 design goes on a taller screen.
// Auto: fully within the top 12 % it stays with the top edge, fully within the bottom 12 % it
// goes with the bottom edge, and anything else keeps its place in the middle (the design frame
// centred), so a panel and what lies on it move together.
enum class TallAnchor { Auto, Top, Middle, Bottom };

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 Center() const { return {x + w / 2, y + h / 2}; }
};

// Placement of a widget within its parent. Every widget entity has one.
class Widget : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;  // pixels, +y down
  Vec2 sizeDelta{100, 100};
  float alpha = 1;        // multiplies the alpha of this widget and everything below it
  TallAnchor tall = TallAnchor::Auto;  // only for a widget point-placed on a canvas' root
  bool raycastTarget = false;  // takes pointer presses (buttons, sliders and images that block)

  Rect WorldRect() const;  // in the reference frame, scale of the entity and parents applied
  float EffectiveAlpha() const;
  // Convenience: fixed size centred on a point of the parent given in anchors.
  void Place(Vec2 anchor, Vec2 size, Vec2 offset = {});
  void Stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);
};

// The root of a screen. Higher sortingOrder is drawn later and hit first. A canvas behind the
// world (a backdrop) is drawn before the board's sprites and never takes the pointer.
class Canvas : public Component {
 public:
  int sortingOrder = 0;
  bool behindWorld = false;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Component {
 public:
  std::string text;
  float fontSize = 48;  // pixels in the reference frame
  Color color = Color::White();
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bold = false;
  bool outline = false;
  Color outlineColor = Color::Black();
  float outlineWidth = 2;
  bool shadow = false;
  Color shadowColor{0, 0, 0, 0.5f};
  Vec2 shadowOffset{3, 3};
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class Image : public Component {
 public:
  Sprite sprite;                // empty: a plain rectangle in `color`
  Color color = Color::White();
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1;         // 0..1, for the fill methods
  bool fillFromEnd = false;     // horizontal: from the right; radial: counter-clockwise
  bool preserveAspect = false;
  float cornerRadius = 0;       // for plain rectangles, pixels
};

// Base of the widgets that react to the pointer. Gets the press only when it is the top-most
// raycast target under the pointer, or the nearest such ancestor of it.
class Selectable : public Component {
 public:
  bool interactable = true;
  bool pressed() const { return pressed_; }
  virtual void PointerDown(Vec2 /*p*/) {}
  virtual void PointerMove(Vec2 /*p*/) {}
  virtual void PointerUp(Vec2 /*p*/, bool /*inside*/) {}

 private:
  friend class UiSystem;
  bool pressed_ = false;
};

class Button : public Selectable {
 public:
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.55f, 0.55f, 0.55f, 0.6f};
  std::vector<std::function<void()>> onClick;  // the bound operations, in order
  void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  void Click();  // what a press and release inside does; ignored when not interactable
  void PointerUp(Vec2 p, bool inside) override;
};

class Slider : public Selectable {
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  Entity* handle = nullptr;    // moved along the track; its Image shows the handle sprite
  Entity* fill = nullptr;      // optional Image stretched from the left to the value
  std::vector<std::function<void(float)>> onValueChanged;
  float value() const { return value_; }
  void SetValue(float v);      // clamped to the range; notifies when it changes
  float normalizedValue() const;
  void PointerDown(Vec2 p) override;
  void PointerMove(Vec2 p) override;
  void Update() override;      // keeps the handle on the value

 private:
  void SetFromPointer(Vec2 p);
  float value_ = 0;
};

class Scrollbar : public Selectable {
 public:
  float size = 0.2f;           // the handle's share of the track, 0..1
  bool vertical = false;
  Entity* handle = nullptr;
  std::vector<std::function<void(float)>> onValueChanged;
  float value() const { return value_; }
  void SetValue(float v);      // clamped to 0..1
  void PointerDown(Vec2 p) override;
  void PointerMove(Vec2 p) override;
  void Update() override;

 private:
  void SetFromPointer(Vec2 p);
  float value_ = 0;
  Vec2 grab_;
  float grabValue_ = 0;
};

enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Pin };

class InputField : public Selectable {
 public:
  std::string text;
  Entity* textLabel = nullptr;      // shows the text (a Text child)
  Entity* placeholder = nullptr;    // shown while the text is empty
  int characterLimit = 0;           // 0: no limit (counted in characters, not bytes)
  ContentType contentType = ContentType::Standard;
  std::vector<std::function<void(const std::string&)>> onValueChanged;
  std::vector<std::function<void(const std::string&)>> onEndEdit;
  bool focused() const { return focused_; }
  void SetText(const std::string& t);   // filtered by content type and limit, like typing
  void Type(const std::string& utf8);   // appends what is allowed
  void Backspace();
  void Submit();                        // ends editing
  void PointerUp(Vec2 p, bool inside) override;
  void Update() override;

 private:
  friend class UiSystem;
  bool Allowed(uint32_t codepoint) const;
  bool focused_ = false;
};

class Dropdown : public Selectable {
 public:
  std::vector<std::string> options;
  Entity* captionLabel = nullptr;   // a Text showing the chosen option
  std::vector<std::function<void(int)>> onValueChanged;
  int value() const { return value_; }
  void SetValue(int index);         // out of range is ignored; notifies when it changes
  bool isOpen() const { return open_; }
  void Show() { open_ = interactable; }
  void Hide() { open_ = false; }
  // The open list is drawn below the caption, one row per option of this height.
  float rowHeight = 90;
  Rect OptionRect(int index) const;
  void PointerUp(Vec2 p, bool inside) override;
  void Update() override;

 private:
  int value_ = 0;
  bool open_ = false;
};

// Keyframed local scale, rotation about z and alpha, defined in code.
struct AnimationClip {
  struct ScaleKey { float t; Vec3 scale; };
  struct RotationKey { float t; float degrees; };
  struct AlphaKey { float t; float alpha; };
  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  std::vector<ScaleKey> scale;
  std::vector<RotationKey> rotation;
  std::vector<AlphaKey> alpha;
};

// Plays one clip on its entity (scaled game time). An inactive entity stops it.
class Animation : public Component {
 public:
  AnimationClip clip;
  bool playOnEnable = false;
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  float length() const { return clip.length; }
  void Sample(float t);  // applies the clip at time t
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool playing_ = false;
  float t_ = 0;
};

// Routes the pointer to widgets and keeps the focused input field. One per world.
class UiSystem {
 public:
  explicit UiSystem(World& world);
  // The top-most raycast target under a reference-frame point, or null.
  Widget* HitTest(Vec2 p) const;
  // Canvases, lowest sortingOrder first; their widgets in hierarchy order (drawing order).
  std::vector<Canvas*> CanvasesInDrawOrder() const;
  void CanvasesInDrawOrder(std::vector<Canvas*>& out) const;  // into a kept buffer
  InputField* focused() const;
  void TextInput(const std::string& utf8);  // from the window's text events
  void KeyBackspace();
  void KeyEnter();

 private:
  bool Route(PointerPhase phase, Vec2 p);
  World& world_;
  EntityHandle pressedEntity_;
  EntityHandle focusedEntity_;
};

}  // namespace carrom
