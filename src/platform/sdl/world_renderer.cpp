#include "platform/sdl/world_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/sdl/font_locator.h"
#include "platform/world.h"

namespace carrom {

namespace {
constexpr int kKeepFrames = 180;  // a texture unused this long is freed
constexpr SDL_Color kBars{14, 10, 8, 255};

Uint8 To8(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f)); }

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

SDL_Color ToSdl(Color c, float alpha) { return {To8(c.r), To8(c.g), To8(c.b), To8(c.a * alpha)}; }

Viewport Viewport::Fit(int outW, int outH) {
  Viewport v;
  v.outW = std::max(outW, 1);
  v.outH = std::max(outH, 1);
  v.scale = std::min(v.outW / kReferenceWidth, v.outH / kReferenceHeight);
  v.x = (v.outW - kReferenceWidth * v.scale) / 2;
  v.y = (v.outH - kReferenceHeight * v.scale) / 2;
  return v;
}

// ---- sprites --------------------------------------------------------------------------

SpriteCache::~SpriteCache() {
  for (auto& [k, e] : entries_) SDL_DestroyTexture(e.tex);
  if (placeholder_) SDL_DestroyTexture(placeholder_);
}

int SpriteCache::Bucket(float px) {
  if (!(px > 4)) return 4;
  // Quarter-octave steps: at most 19% larger than wanted, so a resize reuses few sizes.
  const float q = std::ceil(std::log2(px) * 4.0f - 1e-4f) / 4.0f;
  return std::min(4096, static_cast<int>(std::ceil(std::exp2(q))));
}

SDL_Texture* SpriteCache::Placeholder() {
  if (!placeholder_) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        px[y * (s->pitch / 4) + x] = ((x / 4 + y / 4) % 2) ? SDL_MapRGBA(s->format, 255, 0, 255, 255)
                                                          : SDL_MapRGBA(s->format, 40, 0, 40, 255);
    placeholder_ = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
  }
  return placeholder_;
}

SDL_Texture* SpriteCache::Get(const std::string& name, float w, float h) {
  if (missing_.count(name)) return Placeholder();
  const int bw = Bucket(w), bh = Bucket(h);
  auto key = std::make_tuple(name, bw, bh);
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastUsed = frame_;
    return it->second.tex;
  }
  const std::string file = Assets::SpritesDir() + "/" + name + ".svg";
  SDL_Surface* surf = nullptr;
  if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
    surf = IMG_LoadSizedSVG_RW(rw, bw, bh);
    SDL_RWclose(rw);
  }
  SDL_Texture* tex = surf ? SDL_CreateTextureFromSurface(r_, surf) : nullptr;
  if (surf) SDL_FreeSurface(surf);
  if (!tex) {
    missing_.insert(name);
    Log::Warning("Missing sprite \"" + name + "\" (" + file + ")");
    return Placeholder();
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  entries_[key] = {tex, frame_};
  return tex;
}

void SpriteCache::EndFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      SDL_DestroyTexture(it->second.tex);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- text -----------------------------------------------------------------------------

TextCache::TextCache(SDL_Renderer* r, std::string regularFont, std::string boldFont)
    : r_(r), regular_(std::move(regularFont)), bold_(std::move(boldFont)) {
  if (!TTF_WasInit()) TTF_Init();
}

TextCache::~TextCache() {
  for (auto& [k, e] : entries_) SDL_DestroyTexture(e.r.tex);
  for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

TTF_Font* TextCache::Font(int px, bool bold, int outline) {
  auto key = std::make_tuple(px, bold, outline);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::string& file = bold && !bold_.empty() ? bold_ : regular_;
  TTF_Font* f = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), px);
  if (f && outline > 0) TTF_SetFontOutline(f, outline);
  if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  fonts_[key] = f;
  return f;
}

TextCache::Rendered TextCache::Get(const std::string& text, int px, bool bold, int outline, int wrapWidth,
                                   TextAnchor align) {
  if (text.empty() || px < 1 || !ready()) return {};
  px = std::min(px, 512);
  const int h = static_cast<int>(align) % 3;  // 0 left, 1 centre, 2 right
  std::string key = text;
  key += '\x1f';
  key += std::to_string(px) + (bold ? "b" : "r") + std::to_string(outline) + "w" + std::to_string(wrapWidth) +
         "a" + std::to_string(h);
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastUsed = frame_;
    return it->second.r;
  }
  Rendered out;
  if (TTF_Font* f = Font(px, bold, outline)) {
    TTF_SetFontWrappedAlign(f, h == 0 ? TTF_WRAPPED_ALIGN_LEFT : h == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                                                         : TTF_WRAPPED_ALIGN_RIGHT);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                    static_cast<Uint32>(std::max(wrapWidth, 0)));
    if (s) {
      out.tex = SDL_CreateTextureFromSurface(r_, s);
      out.w = s->w;
      out.h = s->h;
      SDL_FreeSurface(s);
      if (out.tex) SDL_SetTextureBlendMode(out.tex, SDL_BLENDMODE_BLEND);
    }
  }
  entries_[key] = {out, frame_};
  return out;
}

void TextCache::EndFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      if (it->second.r.tex) SDL_DestroyTexture(it->second.r.tex);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- the frame ------------------------------------------------------------------------

WorldRenderer::WorldRenderer(SDL_Renderer* r, const std::string& fontDir)
    : r_(r), sprites_(r), texts_(r, FindFont(false, fontDir), FindFont(true, fontDir)) {
  if (!texts_.ready()) Log::Warning("No TTF font found; text is not drawn (set CARROM_FONT_DIR)");
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
}

WorldRenderer::~WorldRenderer() = default;

SDL_FRect WorldRenderer::ToOut(const Rect& ref) const {
  return {vp_.x + ref.x * vp_.scale, vp_.y + ref.y * vp_.scale, ref.w * vp_.scale, ref.h * vp_.scale};
}

void WorldRenderer::Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle,
                         SDL_RendererFlip flip, SDL_Color mod) {
  if (!tex || mod.a == 0) return;
  if (recording) {
    Op op;
    op.tex = tex;
    if (src) op.src = *src;
    op.dst = dst;
    op.angle = angle;
    op.flip = flip;
    op.mod = mod;
    ops.push_back(std::move(op));
  }
  SDL_SetTextureColorMod(tex, mod.r, mod.g, mod.b);
  SDL_SetTextureAlphaMod(tex, mod.a);
  // Unturned copies take the plain path, which the software renderer blits directly.
  if (angle == 0 && flip == SDL_FLIP_NONE)
    SDL_RenderCopyF(r_, tex, src, &dst);
  else
    SDL_RenderCopyExF(r_, tex, src, &dst, angle, nullptr, flip);
}

void WorldRenderer::Geometry(SDL_Texture* tex, std::vector<SDL_Vertex> verts) {
  if (verts.empty()) return;
  if (tex) {
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  SDL_RenderGeometry(r_, tex, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
  if (recording) {
    Op op;
    op.tex = tex;
    op.verts = std::move(verts);
    ops.push_back(std::move(op));
  }
}

void WorldRenderer::FillRoundedRect(const SDL_FRect& r, float radius, SDL_Color c) {
  if (c.a == 0 || r.w <= 0 || r.h <= 0) return;
  radius = std::min({radius, r.w / 2, r.h / 2});
  if (radius < 0.75f) {
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(r_, &r);
    if (recording) {
      Op op;  // a rectangle replays as two triangles
      SDL_FPoint p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
      for (int i : {0, 1, 2, 0, 2, 3}) op.verts.push_back({p[i], c, {0, 0}});
      ops.push_back(std::move(op));
    }
    return;
  }
  const int seg = std::clamp(static_cast<int>(radius / 3), 4, 16);
  std::vector<SDL_FPoint> ring;
  const SDL_FPoint centres[4] = {{r.x + r.w - radius, r.y + radius},
                                 {r.x + r.w - radius, r.y + r.h - radius},
                                 {r.x + radius, r.y + r.h - radius},
                                 {r.x + radius, r.y + radius}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i <= seg; ++i) {
      const float a = (-90.0f + 90.0f * k + 90.0f * i / seg) * kDeg2Rad;
      ring.push_back({centres[k].x + std::cos(a) * radius, centres[k].y + std::sin(a) * radius});
    }
  const SDL_FPoint mid{r.x + r.w / 2, r.y + r.h / 2};
  std::vector<SDL_Vertex> v;
  v.reserve(ring.size() * 3);
  for (size_t i = 0; i < ring.size(); ++i) {
    v.push_back({mid, c, {0, 0}});
    v.push_back({ring[i], c, {0, 0}});
    v.push_back({ring[(i + 1) % ring.size()], c, {0, 0}});
  }
  Geometry(nullptr, std::move(v));
}

void WorldRenderer::Draw(World& world, float renderAlpha) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r_, &w, &h);
  vp_ = Viewport::Fit(w, h);
  if (recording) ops.clear();
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawColor(r_, kBars.r, kBars.g, kBars.b, kBars.a);
  SDL_RenderClear(r_);
  const SDL_Rect clip{static_cast<int>(std::floor(vp_.x)), static_cast<int>(std::floor(vp_.y)),
                      static_cast<int>(std::ceil(kReferenceWidth * vp_.scale)),
                      static_cast<int>(std::ceil(kReferenceHeight * vp_.scale))};
  SDL_RenderSetClipRect(r_, &clip);
  SDL_SetRenderDrawColor(r_, 24, 18, 14, 255);
  SDL_RenderFillRect(r_, &clip);

  DrawSprites(world, renderAlpha);
  for (Canvas* c : world.ui().CanvasesInDrawOrder()) DrawCanvas(c->entity(), 1);
  for (Dropdown* d : world.FindObjectsOfType<Dropdown>())
    if (d->isOpen()) DrawDropdownList(*d, d->entity().GetComponent<Widget>() ? d->entity().GetComponent<Widget>()->EffectiveAlpha() : 1);
  if (world.debugOverlay) DrawOverlay(world);
  SDL_RenderSetClipRect(r_, nullptr);
  sprites_.EndFrame();
  texts_.EndFrame();
}

void WorldRenderer::DrawSprites(World& world, float alpha) {
  Camera* cam = world.mainCamera();
  if (!cam || !cam->isActiveAndEnabled()) return;
  std::vector<SpriteRenderer*> list = world.FindObjectsOfType<SpriteRenderer>();
  std::stable_sort(list.begin(), list.end(), [](SpriteRenderer* a, SpriteRenderer* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->transform().position().z > b->transform().position().z;
  });
  const float ppu = cam->PixelsPerUnit() * vp_.scale;
  const float camRot = cam->transform().rotationZ();
  for (SpriteRenderer* s : list) {
    if (s->sprite.empty() || s->color.a <= 0) continue;
    Transform& t = s->transform();
    Vec2 pos = t.position().xy();
    float rot = t.rotationZ();
    if (auto* rb = s->entity().GetComponent<Rigidbody2D>(); rb && rb->isActiveAndEnabled()) {
      pos = rb->InterpolatedPosition(alpha);
      rot = rb->InterpolatedRotation(alpha);
    }
    const Vec3 ls = t.lossyScale();
    const float pw = std::fabs(s->size.x * ls.x) * ppu, ph = std::fabs(s->size.y * ls.y) * ppu;
    if (pw < 0.5f || ph < 0.5f) continue;
    const Vec2 c = vp_.ToOutput(cam->WorldToScreen(pos));
    const float reach = std::max(pw, ph);
    if (c.x + reach < 0 || c.y + reach < 0 || c.x - reach > vp_.outW || c.y - reach > vp_.outH) continue;
    const SDL_FRect dst{c.x - pw / 2, c.y - ph / 2, pw, ph};
    int flip = SDL_FLIP_NONE;
    if (s->flipX != (s->size.x * ls.x < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (s->flipY != (s->size.y * ls.y < 0)) flip |= SDL_FLIP_VERTICAL;
    // World angles turn counter-clockwise; the screen's turn clockwise with y down.
    double angle = -(rot - camRot);
    angle = std::fmod(angle, 360.0);
    if (std::fabs(angle) < 0.01) angle = 0;
    Copy(sprites_.Get(s->sprite, pw, ph), nullptr, dst, angle, static_cast<SDL_RendererFlip>(flip), ToSdl(s->color));
  }
}

void WorldRenderer::DrawCanvas(Entity& e, float parentAlpha) {
  if (!e.activeInHierarchy()) return;
  float alpha = parentAlpha;
  auto* w = e.GetComponent<Widget>();
  if (w && w->enabled()) {
    alpha *= w->alpha;
    if (alpha <= 0.002f) return;
    const Rect rect = w->WorldRect();
    Color tint = Color::White();
    if (auto* b = e.GetComponent<Button>(); b && b->enabled())
      tint = !b->interactable ? b->disabledColor : b->pressed() ? b->pressedColor : b->normalColor;
    if (auto* img = e.GetComponent<Image>(); img && img->enabled()) DrawImage(*img, rect, alpha, tint);
    if (auto* txt = e.GetComponent<Text>(); txt && txt->enabled()) DrawText(*txt, rect, alpha);
  }
  for (Entity* ch : e.children()) DrawCanvas(*ch, alpha);
  // The caret of a focused field, after its label.
  if (auto* f = e.GetComponent<InputField>(); f && f->focused() && w) {
    const double t = e.world().time().unscaledTime;
    if (std::fmod(t, 1.0) < 0.6) {
      Rect r = w->WorldRect();
      float x = r.x + 24;
      if (f->textLabel)
        if (auto* lw = f->textLabel->GetComponent<Widget>())
          if (auto* lt = f->textLabel->GetComponent<Text>()) {
            const Rect lr = lw->WorldRect();
            auto rt = texts_.Get(lt->text, static_cast<int>(std::lround(lt->fontSize * vp_.scale)), lt->bold, 0,
                                 static_cast<int>(lr.w * vp_.scale), lt->alignment);
            x = lr.x + (lt->text.empty() ? 0 : rt.w / vp_.scale) + 4;
          }
      FillRoundedRect(ToOut({x, r.y + r.h * 0.2f, 4, r.h * 0.6f}), 0, ToSdl(Color::RGBA8(40, 40, 40), alpha));
    }
  }
}

void WorldRenderer::DrawImage(const Image& img, const Rect& ref, float alpha, Color tint) {
  const Color col = Mul(img.color, tint);
  const SDL_Color c = ToSdl(col, alpha);
  if (c.a == 0 || ref.w <= 0 || ref.h <= 0) return;
  SDL_FRect dst = ToOut(ref);
  const float amount = Clamp01(img.fillAmount);
  const FillMethod fill = img.fillMethod;
  if (fill != FillMethod::None && amount <= 0) return;

  SDL_Texture* tex = nullptr;
  int tw = 1, th = 1;
  if (!img.sprite.empty()) {
    tex = sprites_.Get(img.sprite, dst.w, dst.h);
    if (!tex) return;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    if (img.preserveAspect && tw > 0 && th > 0) {
      const float s = std::min(dst.w / tw, dst.h / th);
      const float nw = tw * s, nh = th * s;
      dst = {dst.x + (dst.w - nw) / 2, dst.y + (dst.h - nh) / 2, nw, nh};
    }
  }

  if (fill == FillMethod::Radial360 && amount < 1) {
    // A fan from the centre, starting at the top, clockwise (counter-clockwise from the end).
    const SDL_FPoint mid{dst.x + dst.w / 2, dst.y + dst.h / 2};
    const float hw = dst.w / 2, hh = dst.h / 2;
    const float sweep = 360.0f * amount * (img.fillFromEnd ? -1.0f : 1.0f);
    std::vector<float> angles;
    const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / 3.0f)));
    for (int i = 0; i <= steps; ++i) angles.push_back(-90.0f + sweep * i / steps);
    for (float corner : {-45.0f, 45.0f, 135.0f, 225.0f, 315.0f, -135.0f}) {
      const float lo = std::min(-90.0f, -90.0f + sweep), hi = std::max(-90.0f, -90.0f + sweep);
      if (corner > lo && corner < hi) angles.push_back(corner);
    }
    std::sort(angles.begin(), angles.end());
    auto edge = [&](float deg) {
      const float dx = std::cos(deg * kDeg2Rad), dy = std::sin(deg * kDeg2Rad);
      const float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e9f,
                               std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e9f);
      return SDL_FPoint{mid.x + dx * t, mid.y + dy * t};
    };
    auto vert = [&](SDL_FPoint p) {
      return SDL_Vertex{p, c, {(p.x - dst.x) / dst.w, (p.y - dst.y) / dst.h}};
    };
    std::vector<SDL_Vertex> v;
    for (size_t i = 1; i < angles.size(); ++i) {
      v.push_back(vert(mid));
      v.push_back(vert(edge(angles[i - 1])));
      v.push_back(vert(edge(angles[i])));
    }
    Geometry(tex, std::move(v));
    return;
  }

  SDL_Rect src{0, 0, tw, th};
  if (fill == FillMethod::Horizontal && amount < 1) {
    const float keep = dst.w * amount;
    if (img.fillFromEnd) dst.x += dst.w - keep;
    dst.w = keep;
    const int sw = std::max(1, static_cast<int>(std::lround(tw * amount)));
    if (img.fillFromEnd) src.x = tw - sw;
    src.w = sw;
  } else if (fill == FillMethod::Vertical && amount < 1) {
    // Grows from the bottom, or from the top when filling from the end.
    const float keep = dst.h * amount;
    if (!img.fillFromEnd) dst.y += dst.h - keep;
    dst.h = keep;
    const int sh = std::max(1, static_cast<int>(std::lround(th * amount)));
    if (!img.fillFromEnd) src.y = th - sh;
    src.h = sh;
  }
  if (tex)
    Copy(tex, &src, dst, 0, SDL_FLIP_NONE, c);
  else
    FillRoundedRect(dst, img.cornerRadius * vp_.scale, c);
}

void WorldRenderer::DrawText(const Text& t, const Rect& ref, float alpha) {
  if (t.text.empty()) return;
  const int px = static_cast<int>(std::lround(t.fontSize * vp_.scale));
  const SDL_FRect box = ToOut(ref);
  const int wrap = std::max(1, static_cast<int>(box.w));
  auto fillTex = texts_.Get(t.text, px, t.bold, 0, wrap, t.alignment);
  if (!fillTex.tex) return;
  const int a = static_cast<int>(t.alignment);
  const int hcol = a % 3, vrow = a / 3;
  const float x = hcol == 0 ? box.x : hcol == 1 ? box.x + (box.w - fillTex.w) / 2 : box.x + box.w - fillTex.w;
  const float y = vrow == 0 ? box.y : vrow == 1 ? box.y + (box.h - fillTex.h) / 2 : box.y + box.h - fillTex.h;
  const SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(fillTex.w), static_cast<float>(fillTex.h)};
  if (t.shadow) {
    SDL_FRect sd = dst;
    sd.x += std::round(t.shadowOffset.x * vp_.scale);
    sd.y += std::round(t.shadowOffset.y * vp_.scale);
    Copy(fillTex.tex, nullptr, sd, 0, SDL_FLIP_NONE, ToSdl(t.shadowColor, alpha));
  }
  if (t.outline) {
    const int o = std::max(1, static_cast<int>(std::lround(t.outlineWidth * vp_.scale)));
    auto ring = texts_.Get(t.text, px, t.bold, o, wrap, t.alignment);
    if (ring.tex) {
      const SDL_FRect od{dst.x - o + (fillTex.w + 2 * o - ring.w) / 2.0f, dst.y - o, static_cast<float>(ring.w),
                         static_cast<float>(ring.h)};
      Copy(ring.tex, nullptr, od, 0, SDL_FLIP_NONE, ToSdl(t.outlineColor, alpha));
    }
  }
  Copy(fillTex.tex, nullptr, dst, 0, SDL_FLIP_NONE, ToSdl(t.color, alpha));
}

void WorldRenderer::DrawDropdownList(const Dropdown& d, float alpha) {
  const int n = static_cast<int>(d.options.size());
  if (n == 0) return;
  const Rect first = d.OptionRect(0);
  const Rect all{first.x, first.y, first.w, d.rowHeight * n};
  SDL_FRect shadow = ToOut({all.x + 6, all.y + 10, all.w, all.h});
  FillRoundedRect(shadow, 18 * vp_.scale, ToSdl({0, 0, 0, 0.35f}, alpha));
  FillRoundedRect(ToOut(all), 18 * vp_.scale, ToSdl(Color::RGBA8(255, 250, 240), alpha));
  for (int i = 0; i < n; ++i) {
    const Rect r = d.OptionRect(i);
    if (i == d.value())
      FillRoundedRect(ToOut({r.x + 8, r.y + 6, r.w - 16, r.h - 12}), 14 * vp_.scale,
                      ToSdl(Color::RGBA8(255, 196, 64), alpha));
    Text label;
    label.text = d.options[i];
    label.fontSize = d.rowHeight * 0.42f;
    label.color = Color::RGBA8(60, 36, 20);
    label.alignment = TextAnchor::MiddleLeft;
    label.bold = i == d.value();
    DrawText(label, {r.x + 32, r.y, r.w - 64, r.h}, alpha);
  }
}

void WorldRenderer::DrawOverlay(World& world) {
  Camera* cam = world.mainCamera();
  auto& shapes = world.debugShapes();
  if (cam) {
    auto out = [&](Vec2 p) {
      Vec2 o = vp_.ToOutput(cam->WorldToScreen(p));
      return SDL_FPoint{o.x, o.y};
    };
    for (const DebugShape& s : shapes) {
      const SDL_Color c = ToSdl(s.color);
      SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
      if (s.kind == DebugShape::Line) {
        SDL_FPoint a = out(s.a), b = out(s.b);
        SDL_RenderDrawLineF(r_, a.x, a.y, b.x, b.y);
      } else {
        SDL_FPoint pts[49];
        for (int i = 0; i <= 48; ++i) {
          const float ang = 2 * kPi * i / 48;
          pts[i] = out(s.a + Vec2{std::cos(ang), std::sin(ang)} * s.b.x);
        }
        SDL_RenderDrawLinesF(r_, pts, 49);
      }
    }
  }
  // Shown once at least; kept while their duration lasts.
  const double now = world.time().time;
  shapes.erase(std::remove_if(shapes.begin(), shapes.end(), [&](const DebugShape& s) { return s.until <= now; }),
               shapes.end());
  char buf[32];
  SDL_snprintf(buf, sizeof buf, "%.0f FPS", static_cast<double>(fps_));
  Text label;
  label.text = buf;
  label.fontSize = 30;
  label.bold = true;
  label.color = Color::RGBA8(120, 255, 120);
  label.alignment = TextAnchor::UpperLeft;
  label.shadow = true;
  FillRoundedRect(ToOut({12, 12, 170, 48}), 10 * vp_.scale, ToSdl({0, 0, 0, 0.55f}));
  DrawText(label, {24, 18, 160, 40}, 1);
}

}  // namespace carrom
