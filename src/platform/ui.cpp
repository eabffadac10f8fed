/*
 * Lays out widgets, samples their animation clips and turns pointer and key events into control
 * changes. Rectangles are worked out on demand from the parent chain, with y growing downward, so
 * drawing order and hit tests see the current layout. UiSystem hooks into the world's input: a
 * Down finds the topmost widget and remembers its selectable, Move and Up go to that same control,
 * and text keys go to the focused field. Value changes are stored before a copy of the callback
 * list runs, so a callback may alter the list.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace carrom {

// ---- layout ---------------------------------------------------------------------------

float ReferenceHeightFor(int outW, int outH) {
  // A size of zero or less, which would break the division, falls back to the design height.
  if (outW <= 0 || outH <= 0) return kReferenceHeight;
  return std::clamp(kReferenceWidth * static_cast<float>(outH) / static_cast<float>(outW), kReferenceHeight,
                    kTallestReference);
}

// Resolves the parent's rectangle first, recursively, then applies anchors, size, pivot and scale.
// A widget whose parent has no Widget is laid out against the whole screen.
Rect Widget::WorldRect() const {
  Rect pr{0, 0, kReferenceWidth, static_cast<float>(world().screen().height)};
  float shift = 0, grow = 0;  // down and taller, on a screen taller than its design
  if (Entity* p = entity().parent()) {
    if (auto* pw = p->GetComponent<Widget>()) {
      pr = pw->WorldRect();
      const float extra = pr.h - kReferenceHeight;
      // Only direct children of a canvas that are anchored at its top left corner are moved for a
      // taller screen. Others already follow the parent's height through their anchors or their
      // own parent's shift.
      if (extra > 0 && p->GetComponent<Canvas>() && anchorMin == Vec2{0, 0} && anchorMax == Vec2{0, 0}) {
        TallAnchor t = tall;
        const float top = anchoredPosition.y - pivot.y * sizeDelta.y, bottom = top + sizeDelta.y;
        // Auto picks by position in the design: ending within the top 12% sticks to the top,
        // starting in the bottom 12% sticks to the bottom, and the rest moves down by half the
        // extra height.
        if (t == TallAnchor::Auto) {
          t = bottom <= 0.12f * kReferenceHeight  ? TallAnchor::Top
              : top >= 0.88f * kReferenceHeight ? TallAnchor::Bottom
                                                : TallAnchor::Middle;
        }
        shift = t == TallAnchor::Top ? 0 : t == TallAnchor::Bottom ? extra : extra / 2;
        // A backdrop covering the whole design covers the whole screen.
        if (tall == TallAnchor::Auto && top <= 0 && bottom >= kReferenceHeight) {
          grow = extra;
          // Keeps the top edge in place while the height grows. With pivot 0.5 and 200 extra, the
          // pivot point moves down 100 and the half height grows by 100.
          shift = pivot.y * extra;
        }
      }
    }
  }
  const float ax0 = pr.x + anchorMin.x * pr.w, ax1 = pr.x + anchorMax.x * pr.w;
  const float ay0 = pr.y + anchorMin.y * pr.h, ay1 = pr.y + anchorMax.y * pr.h;
  // With equal anchors the span is zero and sizeDelta is the size itself; with spread anchors it
  // is added to the span, so a negative value makes an inset.
  float w = (ax1 - ax0) + sizeDelta.x;
  float h = (ay1 - ay0) + sizeDelta.y + grow;
  const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
  const float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y + shift;
  // The entity's own scale (animation clips pulse widgets) grows the rect about its pivot.
  const Vec3 s = entity().transform().localScale();
  w *= std::fabs(s.x);
  h *= std::fabs(s.y);
  return {px - pivot.x * w, py - pivot.y * h, w, h};
}

// Multiplies down the parent chain: 0.5 inside 0.5 gives 0.25. One ancestor at zero hides the
// whole subtree and, through HitInTree, stops it taking presses.
float Widget::EffectiveAlpha() const {
  float a = alpha;
  for (Entity* p = entity().parent(); p; p = p->parent())
    if (auto* pw = p->GetComponent<Widget>()) a *= pw->alpha;
  return a;
}

// The pivot is left as it was, so offset places whatever pivot the widget already has.
void Widget::Place(Vec2 anchor, Vec2 size, Vec2 offset) {
  anchorMin = anchorMax = anchor;
  sizeDelta = size;
  anchoredPosition = offset;
}

void Widget::Stretch(float left, float top, float right, float bottom) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  sizeDelta = {-(left + right), -(top + bottom)};
  anchoredPosition = {(left - right) / 2, (top - bottom) / 2};
}

// ---- widgets --------------------------------------------------------------------------

void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  // Copied: a bound operation may rebind the button or destroy its screen.
  auto calls = onClick;
  for (auto& fn : calls)
    if (fn) fn();
}

void Button::PointerUp(Vec2, bool inside) {
  // The click happens on release, so sliding off the button before letting go cancels it.
  if (inside) Click();
}

namespace {
// Only the horizontal anchor moves; the handle keeps its vertical placement and size.
void PlaceAlong(Entity* child, float t) {
  if (!child) return;
  if (auto* w = child->GetComponent<Widget>()) {
    w->anchorMin.x = w->anchorMax.x = t;
    w->anchoredPosition.x = 0;
  }
}
void FillTo(Entity* fill, float t) {
  if (!fill) return;
  if (auto* w = fill->GetComponent<Widget>()) {
    w->anchorMin = {0, 0};
    w->anchorMax = {t, 1};
    w->sizeDelta = {0, 0};
    w->anchoredPosition = {0, 0};
  }
}
}  // namespace

// Equal limits give 0 instead of a division by zero. Reversed limits work too: from 10 to 0, a
// value of 2.5 gives -7.5 / -10 = 0.75.
float Slider::normalizedValue() const {
  return maxValue == minValue ? 0.0f : Clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::SetValue(float v) {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // NaN would never compare equal to the stored value and would spread into the handle's anchors,
  // so it is dropped.
  if (std::isnan(v)) return;
  v = Clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  const bool changed = v != value_;
  value_ = v;
  // Both parts are placed even when the value is unchanged; callbacks run only on a change.
  PlaceAlong(handle, normalizedValue());
  FillTo(fill, normalizedValue());
  if (changed) {
    auto calls = onValueChanged;
    for (auto& fn : calls)
      if (fn) fn(value_);
  }
}

void Slider::SetFromPointer(Vec2 p) {
  Rect r = entity().GetComponent<Widget>() ? entity().GetComponent<Widget>()->WorldRect() : Rect{};
  if (r.w <= 0) return;
  // A press at x = 150 on a slider from x = 100 with width 200 gives t = 0.25, so a range of 0 to
  // 8 yields 2.
  const float t = Clamp01((p.x - r.x) / r.w);
  SetValue(minValue + t * (maxValue - minValue));
}

void Slider::PointerDown(Vec2 p) {
  if (interactable) SetFromPointer(p);
}
void Slider::PointerMove(Vec2 p) {
  if (interactable) SetFromPointer(p);
}
// Placing the parts again here picks up limits, handle or fill changed without a call to SetValue.
void Slider::Update() {
  PlaceAlong(handle, normalizedValue());
  FillTo(fill, normalizedValue());
}

void Scrollbar::SetValue(float v) {
  if (std::isnan(v)) return;
  v = Clamp01(v);
  const bool changed = v != value_;
  value_ = v;
  Update();
  if (changed) {
    auto calls = onValueChanged;
    for (auto& fn : calls)
      if (fn) fn(value_);
  }
}

// Records where the drag began without moving anything, so pressing the bar never makes it jump.
void Scrollbar::PointerDown(Vec2 p) {
  grab_ = p;
  grabValue_ = value_;
}

void Scrollbar::PointerMove(Vec2 p) {
  if (interactable) SetFromPointer(p);
}

void Scrollbar::SetFromPointer(Vec2 p) {
  auto* w = entity().GetComponent<Widget>();
  if (!w) return;
  Rect r = w->WorldRect();
  // The handle can travel only the length it does not fill. With a height of 400 and size 0.25 the
  // track is 300, so a 60 unit drag changes the value by 0.2. A full-size handle has no track and
  // stays put.
  const float track = (vertical ? r.h : r.w) * (1 - Clamp01(size));
  if (track <= 0) return;
  const float moved = vertical ? p.y - grab_.y : p.x - grab_.x;
  // Measured from the grab point rather than the last move, so after overshooting an end the
  // handle stays there until the pointer comes back.
  SetValue(grabValue_ + moved / track);
}

void Scrollbar::Update() {
  if (!handle) return;
  if (auto* hw = handle->GetComponent<Widget>()) {
    const float s = Clamp01(size);
    // Value 0.5 with size 0.2 starts the handle at 0.4 and ends it at 0.6, so it stays inside the
    // bar at both extremes.
    const float start = value_ * (1 - s);
    if (vertical) {
      hw->anchorMin = {0, start};
      hw->anchorMax = {1, start + s};
    } else {
      hw->anchorMin = {start, 0};
      hw->anchorMax = {start + s, 1};
    }
    hw->sizeDelta = {0, 0};
    hw->anchoredPosition = {0, 0};
  }
}

namespace {
// Decodes one UTF-8 sequence at s[i]; returns its length (1 for a stray byte).
size_t DecodeUtf8(const std::string& s, size_t i, uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
  // A sequence cut off by the end of the string is taken as a single byte, which keeps the reads
  // below in bounds.
  if (i + len > s.size()) len = 1;
  // The mask strips the length bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07 for
  // four. For C3 A9 this leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  cp = len == 1 ? b : b & (0x7f >> len);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return len;
}
size_t CountCodepoints(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    uint32_t cp;
    i += DecodeUtf8(s, i, cp);
  }
  return n;
}
bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }
// Code points from 0xC0 up count as letters, so names in accented or non-Latin scripts can be
// typed.
bool IsLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0; }
}  // namespace

// Judges one character against the text so far. As typing only appends, a minus sign is accepted
// just while the field is empty, and a decimal point just once.
bool InputField::Allowed(uint32_t c) const {
  if (c < 0x20 || c == 0x7f) return false;  // control characters never go in
  switch (contentType) {
    case ContentType::Standard: return true;
    case ContentType::IntegerNumber: return IsDigit(c) || (c == '-' && text.empty());
    case ContentType::DecimalNumber:
      return IsDigit(c) || (c == '-' && text.empty()) || (c == '.' && text.find('.') == std::string::npos);
    case ContentType::Pin: return IsDigit(c);
    case ContentType::Alphanumeric: return IsDigit(c) || (c < 0x80 && IsLetter(c));
    case ContentType::Name: return IsLetter(c) || c == ' ' || c == '\'' || c == '-';
    case ContentType::EmailAddress: return c != ' ';
  }
  return true;
}

void InputField::Type(const std::string& utf8) {
  if (!interactable) return;
  const std::string before = text;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    const size_t len = DecodeUtf8(utf8, i, cp);
    // The limit counts code points, not bytes, and zero or less means no limit. Reaching it ends
    // the input, whereas a character that is not allowed is merely skipped: "1a2" typed into an
    // empty Pin field gives "12".
    if (characterLimit > 0 && static_cast<int>(CountCodepoints(text)) >= characterLimit) break;
    if (Allowed(cp)) text.append(utf8, i, len);
    i += len;
  }
  // One notification covers the whole string, however many characters were added.
  if (text != before) {
    Update();
    auto calls = onValueChanged;
    for (auto& fn : calls)
      if (fn) fn(text);
  }
}

void InputField::SetText(const std::string& t) {
  const bool wasInteractable = interactable;
  // Type refuses input on a disabled field, so the flag is raised for the call to let code set the
  // text there too. The content filter and limit still apply.
  interactable = true;
  const std::string old = text;
  text.clear();
  Type(t);
  interactable = wasInteractable;
  // Type starts from the cleared text and so sees no change when nothing is added; emptying a
  // filled field has to be announced here.
  if (text.empty() && !old.empty()) {
    auto calls = onValueChanged;
    for (auto& fn : calls)
      if (fn) fn(text);
  }
  Update();
}

void InputField::Backspace() {
  if (!interactable || text.empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a multi-byte character is
  // erased whole and no broken sequence remains.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
  Update();
  auto calls = onValueChanged;
  for (auto& fn : calls)
    if (fn) fn(text);
}

// Focus is dropped before the callbacks, which run even if the text was not edited.
void InputField::Submit() {
  focused_ = false;
  auto calls = onEndEdit;
  for (auto& fn : calls)
    if (fn) fn(text);
}

void InputField::PointerUp(Vec2, bool inside) {
  // Sets just the field's own flag; Route then sees it and records the entity as the one that
  // receives keys.
  if (inside && interactable) focused_ = true;
}

void InputField::Update() {
  if (textLabel)
    if (auto* t = textLabel->GetComponent<Text>()) t->text = text;
  if (placeholder) placeholder->SetActive(text.empty());
}

void Dropdown::SetValue(int index) {
  // An index outside the list is ignored, so with no options the value cannot change.
  if (index < 0 || index >= static_cast<int>(options.size())) return;
  const bool changed = index != value_;
  value_ = index;
  Update();
  if (changed) {
    auto calls = onValueChanged;
    for (auto& fn : calls)
      if (fn) fn(value_);
  }
}

// Rows hang directly below the closed control. For a control at y = 100, height 40 and rows of 30,
// option 2 starts at 100 + 40 + 60 = 200.
Rect Dropdown::OptionRect(int index) const {
  auto* w = entity().GetComponent<Widget>();
  Rect r = w ? w->WorldRect() : Rect{};
  return {r.x, r.y + r.h + index * rowHeight, r.w, rowHeight};
}

void Dropdown::PointerUp(Vec2 p, bool inside) {
  if (!interactable) return;
  // The rows lie outside the widget's own rectangle, so the point is tested against them and
  // `inside` is not used while the list is open. A release anywhere else just closes it.
  if (open_) {
    for (int i = 0; i < static_cast<int>(options.size()); ++i)
      if (OptionRect(i).Contains(p)) {
        // Closed first, so value callbacks already see the list shut.
        open_ = false;
        SetValue(i);
        return;
      }
    open_ = false;
    return;
  }
  if (inside) open_ = true;
}

void Dropdown::Update() {
  if (captionLabel && value_ >= 0 && value_ < static_cast<int>(options.size()))
    if (auto* t = captionLabel->GetComponent<Text>()) t->text = options[value_];
}

// ---- animation ------------------------------------------------------------------------

namespace {
// Interpolates linearly between neighbouring keys, which must be in time order and not empty. Keys
// of 1.0 at 0 s and 1.2 at 0.5 s give 1.1 at 0.25 s; times outside the track hold the first or
// last key.
template <class Key, class Get>
auto SampleTrack(const std::vector<Key>& keys, float t, Get get) -> decltype(get(keys[0])) {
  if (t <= keys.front().t) return get(keys.front());
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].t) {
      const float span = keys[i].t - keys[i - 1].t;
      const float u = span > 0 ? (t - keys[i - 1].t) / span : 1.0f;
      return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * u;
    }
  return get(keys.back());
}
}  // namespace

// A track with no keys leaves its property untouched. Rotation changes only z, and alpha goes to
// the widget if there is one, else to the sprite.
void Animation::Sample(float t) {
  Transform& tr = entity().transform();
  if (!clip.scale.empty()) tr.SetLocalScale(SampleTrack(clip.scale, t, [](const auto& k) { return k.scale; }));
  if (!clip.rotation.empty()) {
    Vec3 e = tr.localEulerAngles();
    e.z = SampleTrack(clip.rotation, t, [](const auto& k) { return k.degrees; });
    tr.SetLocalEulerAngles(e);
  }
  if (!clip.alpha.empty()) {
    const float a = SampleTrack(clip.alpha, t, [](const auto& k) { return k.alpha; });
    if (auto* w = entity().GetComponent<Widget>()) w->alpha = a;
    else if (auto* s = entity().GetComponent<SpriteRenderer>()) s->color.a = a;
  }
}

void Animation::Play() {
  if (!entity().activeInHierarchy()) return;
  playing_ = true;
  t_ = 0;
  // Applies the first pose at once instead of leaving the old one until the next Update.
  Sample(0);
}

void Animation::Stop() { playing_ = false; }

void Animation::OnEnable() {
  if (playOnEnable) Play();
}

void Animation::OnDisable() { playing_ = false; }

void Animation::Update() {
  if (!playing_) return;
  t_ += world().time().deltaTime;
  if (t_ >= clip.length) {
    if (clip.loop && clip.length > 0) {
      // Keeps the overshoot so a loop does not drift: with length 1.0, a time of 1.03 continues at
      // 0.03. A loop of zero length takes the other branch, since fmod by zero gives NaN.
      t_ = std::fmod(t_, clip.length);
    } else {
      // A frame seldom lands exactly on the end, so the final pose is set explicitly.
      Sample(clip.length);
      playing_ = false;
      return;
    }
  }
  Sample(t_);
}

// ---- routing --------------------------------------------------------------------------

UiSystem::UiSystem(World& world) : world_(world) {
  // The router captures this object's address, so the object must stay in place for as long as
  // input can call it.
  world_.input().uiRouter = [this](PointerPhase phase, Vec2 p) { return Route(phase, p); };
}

std::vector<Canvas*> UiSystem::CanvasesInDrawOrder() const {
  std::vector<Canvas*> cs;
  CanvasesInDrawOrder(cs);
  return cs;
}

void UiSystem::CanvasesInDrawOrder(std::vector<Canvas*>& out) const {
  world_.CollectObjectsOfType(out);
  // Insertion sort: stable, allocation-free, and the list is short and mostly sorted already.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t j = i; j > 0 && out[j - 1]->sortingOrder > out[j]->sortingOrder; --j) std::swap(out[j - 1], out[j]);
}

namespace {
// Last drawn first: later siblings and children are on top of what came before.
Widget* HitInTree(Entity* e, Vec2 p) {
  if (!e->activeInHierarchy()) return nullptr;
  const auto& kids = e->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Widget* w = HitInTree(*it, p)) return w;
  auto* w = e->GetComponent<Widget>();
  if (w && w->isActiveAndEnabled() && w->raycastTarget && w->EffectiveAlpha() > 0 && w->WorldRect().Contains(p))
    return w;
  return nullptr;
}
// Climbs from the hit widget to the nearest enabled selectable, so pressing a label inside a
// button presses the button. One that is not interactable still ends the climb, and its parents
// get nothing.
Selectable* SelectableOf(Entity* e) {
  for (; e; e = e->parent())
    if (auto* s = e->GetComponent<Selectable>(); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}
}  // namespace

// A hit on an open row reports the drop-down's own widget, which lets Route send the press to it.
// Canvases marked behindWorld are never hit.
Widget* UiSystem::HitTest(Vec2 p) const {
  auto canvases = CanvasesInDrawOrder();
  // An open drop-down list lies over everything.
  for (auto* d : world_.FindObjectsOfType<Dropdown>())
    if (d->isOpen())
      for (int i = 0; i < static_cast<int>(d->options.size()); ++i)
        if (d->OptionRect(i).Contains(p)) return d->entity().GetComponent<Widget>();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
    if (!(*it)->behindWorld)
      if (Widget* w = HitInTree(&(*it)->entity(), p)) return w;
  return nullptr;
}

// Checked afresh on each call, because Submit clears the field's flag but leaves the stored
// handle, and the entity may have been disabled or gone since.
InputField* UiSystem::focused() const {
  Entity* e = focusedEntity_.Get();
  auto* f = e ? e->GetComponent<InputField>() : nullptr;
  return f && f->focused() && f->isActiveAndEnabled() ? f : nullptr;
}

bool UiSystem::Route(PointerPhase phase, Vec2 p) {
  switch (phase) {
    case PointerPhase::Down: {
      Widget* hit = HitTest(p);
      // Lists close after the hit test, which needs them open to find a pressed row. The list that
      // was hit stays open for its PointerUp to choose from.
      for (auto* d : world_.FindObjectsOfType<Dropdown>())
        if (d->isOpen() && (!hit || &hit->entity() != &d->entity())) d->Hide();
      Selectable* s = hit ? SelectableOf(&hit->entity()) : nullptr;
      // Pressing anywhere but the focused field, empty space included, ends its edit before the
      // new press is handled.
      if (InputField* f = focused(); f && f != s) f->Submit();
      pressedEntity_ = {};
      if (!hit) return false;
      if (s && s->interactable) {
        s->pressed_ = true;
        pressedEntity_ = s->entity().handle();
        s->PointerDown(p);
      }
      return true;  // a raycast target blocks the board even when it does nothing
    }
    case PointerPhase::Move: {
      Entity* e = pressedEntity_.Get();
      // Goes to the control pressed at Down wherever the pointer is now, so a slider drag
      // continues outside its rectangle.
      if (auto* s = e ? SelectableOf(e) : nullptr) s->PointerMove(p);
      return true;
    }
    case PointerPhase::Up: {
      Entity* e = pressedEntity_.Get();
      // Cleared before PointerUp runs callbacks, so the finished press is no longer on record
      // while they work.
      pressedEntity_ = {};
      if (auto* s = e ? SelectableOf(e) : nullptr) {
        s->pressed_ = false;
        auto* w = e->GetComponent<Widget>();
        const bool inside = w && w->WorldRect().Contains(p);
        s->PointerUp(p, inside);
        // Recorded only once the field accepted focus, meaning the release was inside it and it
        // was interactable.
        if (auto* f = dynamic_cast<InputField*>(s); f && f->focused()) focusedEntity_ = e->handle();
      }
      return true;
    }
  }
  return false;
}

// Text is dropped when no field has focus.
void UiSystem::TextInput(const std::string& utf8) {
  if (InputField* f = focused()) f->Type(utf8);
}
void UiSystem::KeyBackspace() {
  if (InputField* f = focused()) f->Backspace();
}
// Submitting also removes focus, so later keys are ignored until a field is pressed again.
void UiSystem::KeyEnter() {
  if (InputField* f = focused()) f->Submit();
}

}  // namespace carrom
