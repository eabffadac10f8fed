/*
 * Makes the small parts that the level and screen builders share: sound sources and UI widgets.
 * The widget helpers build on each other: Node adds the Widget, Box gives it a place and size, and
 * the image, label, button and slider helpers add what is seen or pressed. The pointers they
 * return refer to components on entities that the world creates, so callers don't delete them.
 */
#include "levels/level_parts.h"


namespace carrom {
namespace GameLevels {

AudioSource* Sound(Entity* parent, const std::string& name, const std::string& clip, bool loop) {
  Entity* e = parent->world().CreateEntity(name, parent);
  auto* s = e->AddComponent<AudioSource>();
  s->clip = AudioClip{clip};
  s->loop = loop;
  return s;
}

Entity* Node(World& w, const std::string& name, Entity* parent) {
  Entity* e = w.CreateEntity(name, parent);
  e->AddComponent<Widget>();
  return e;
}

// A canvas has no parent and is stretched instead of being given a size; order is its place among
// the other canvases.
Entity* CanvasRoot(World& w, const std::string& name, int order) {
  Entity* e = Node(w, name, nullptr);
  e->AddComponent<Canvas>()->sortingOrder = order;
  W(e)->Stretch();
  return e;
}

// Fixed-size widget centred at a point given in reference pixels of the parent (1080x1920 for screens).
Entity* Box(World& w, const std::string& name, Entity* parent, Vec2 centrePx, Vec2 sizePx) {
  Entity* e = Node(w, name, parent);
  W(e)->Place({0, 0}, sizePx, centrePx);
  return e;
}

Image* Img(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const Sprite& sprite) {
  Entity* e = Box(w, name, parent, c, s);
  auto* i = e->AddComponent<Image>();
  i->sprite = sprite;
  return i;
}

Text* Label(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& text, float size) {
  Entity* e = Box(w, name, parent, c, s);
  auto* t = e->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  return t;
}

Button* Btn(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& caption,
            const Sprite& sprite) {
  Entity* e = Box(w, name, parent, c, s);
  // Lets the widget receive presses; plain images and labels from the helpers above don't ask for
  // them.
  W(e)->raycastTarget = true;
  e->AddComponent<Image>()->sprite = sprite;
  auto* b = e->AddComponent<Button>();
  // Positions count from the parent's corner, so half the size is the middle: a 380x130 button
  // puts its caption at (190, 65). Callers that need a pointer to the label pass an empty caption
  // and add their own.
  if (!caption.empty()) Label(w, "Caption", e, {s.x / 2, s.y / 2}, s, caption, 44);
  return b;
}

Slider* MakeSlider(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s) {
  Entity* e = Box(w, name, parent, c, s);
  W(e)->raycastTarget = true;
  e->AddComponent<Image>()->sprite = "slider_track";
  auto* sl = e->AddComponent<Slider>();
  sl->minValue = -2.7f;
  sl->maxValue = 2.7f;
  Entity* handle = Box(w, "Handle", e, {s.x / 2, s.y / 2}, {s.y * 1.4f, s.y * 1.4f});
  handle->AddComponent<Image>()->sprite = "striker_classic";
  sl->handle = handle;
  // Set last, once the range and the handle are in place; 0 is the middle of the range.
  sl->SetValue(0);
  return sl;
}

// The UI manager fills both its large and small icons from this list, so an index means the same
// picture in both.
const std::vector<Sprite>& Avatars() {
  static const std::vector<Sprite> a{"avatar_boy",   "avatar_cat",   "avatar_dog",   "avatar_fox",    "avatar_girl",
                                     "avatar_grandpa", "avatar_lady", "avatar_lion",  "avatar_monkey", "avatar_owl",
                                     "avatar_panda", "avatar_penguin", "avatar_robot", "avatar_sporty", "avatar_student"};
  return a;
}

}  // namespace GameLevels
}  // namespace carrom
