/*
 * Assembles form widgets from plain labels, boxes and images, so that the screens share one look.
 * Each builder creates its entities under the given parent, styles them and returns the main
 * component, except the backdrop, which returns nothing. Child positions are centres measured from
 * the widget's top left corner with y growing downwards. Fields and drop-downs are given the
 * entities of their labels as the last step, once those labels exist.
 */
#include "levels/form_widgets.h"

namespace carrom::GameLevels {

Text* FormTitle(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& text, float size,
                Color color) {
  Text* t = Label(w, name, parent, c, s, text, size);
  t->bold = true;
  t->outline = true;
  t->outlineWidth = 3;
  t->shadow = true;
  t->color = color;
  return t;
}

// The picture goes on the root itself and the veil on a stretched child. `veil` is the black's
// opacity: 0.6 lets 40% of the picture through.
void FormBackdrop(World& w, Entity* root, const Sprite& city, float veil) {
  root->AddComponent<Image>()->sprite = city;
  Entity* v = Node(w, "Veil", root);
  W(v)->Stretch();
  W(v)->raycastTarget = true;
  v->AddComponent<Image>()->color = Color{0, 0, 0, veil};
}

InputField* FormField(World& w, const std::string& name, Entity* parent, Vec2 c, float width, const std::string& caption,
                      const std::string& placeholder, ContentType type) {
  const float h = 110;
  Entity* e = Box(w, name, parent, c, {width, h});
  // A child, so it comes and goes with its field.
  Text* cap = Label(w, "Caption", e, {width / 2, -30}, {width, 50}, caption, 36);
  cap->alignment = TextAnchor::MiddleLeft;
  cap->color = kFormSoft;
  cap->bold = true;
  W(e)->raycastTarget = true;
  Image* back = e->AddComponent<Image>();
  back->color = Color::RGBA8(255, 250, 240);
  back->cornerRadius = 22;
  auto* f = e->AddComponent<InputField>();
  f->contentType = type;
  // The 48 leaves a margin of 24 on both sides: a field 600 wide has text from 24 to 576. The
  // placeholder uses the same box, so both start at the same place.
  Text* value = Label(w, "Text", e, {width / 2, h / 2}, {width - 48, h}, "", 44);
  value->alignment = TextAnchor::MiddleLeft;
  value->color = kFormInk;
  Text* hint = Label(w, "Placeholder", e, {width / 2, h / 2}, {width - 48, h}, placeholder, 40);
  hint->alignment = TextAnchor::MiddleLeft;
  hint->color = Color{0.45f, 0.42f, 0.4f, 1};
  f->textLabel = &value->entity();
  f->placeholder = &hint->entity();
  return f;
}

Dropdown* FormDropdown(World& w, const std::string& name, Entity* parent, Vec2 c, float width,
                       const std::vector<std::string>& options) {
  const float h = 110;
  Entity* e = Box(w, name, parent, c, {width, h});
  W(e)->raycastTarget = true;
  Image* back = e->AddComponent<Image>();
  back->color = Color::RGBA8(255, 250, 240);
  back->cornerRadius = 22;
  auto* d = e->AddComponent<Dropdown>();
  d->options = options;
  d->rowHeight = 96;
  // Shifted left to leave room for the arrow: at width 600 the caption runs from 24 to 516 and the
  // arrow from 520 to 580. An empty list gives a blank caption, and `options[0]` is not read.
  Text* caption = Label(w, "Caption", e, {width / 2 - 30, h / 2}, {width - 108, h}, options.empty() ? "" : options[0], 44);
  caption->alignment = TextAnchor::MiddleLeft;
  caption->color = kFormInk;
  caption->bold = true;
  Text* arrow = Label(w, "Arrow", e, {width - 50, h / 2}, {60, h}, "v", 44);
  arrow->color = kFormInk;
  arrow->bold = true;
  d->captionLabel = &caption->entity();
  return d;
}

}  // namespace carrom::GameLevels
