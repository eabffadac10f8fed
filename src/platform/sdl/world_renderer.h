// Draws a world with an SDL_Renderer: the board's sprites through the main camera, then the
// canvases, then the development overlay. The 1080x1920 reference frame is fitted into the
// output with bars where the aspect differs; everything is drawn at the output's own pixel
// size, so sprites and text are rasterised sharp at any window size.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/math.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace carrom {

class World;

// Where the reference frame lands in the output: output = offset + reference * scale.
struct Viewport {
  float x = 0, y = 0, scale = 1;
  int outW = kReferenceWidth, outH = kReferenceHeight;
  static Viewport Fit(int outW, int outH);
  Vec2 ToOutput(Vec2 ref) const { return {x + ref.x * scale, y + ref.y * scale}; }
  Vec2 ToReference(Vec2 out) const { return {(out.x - x) / scale, (out.y - y) / scale}; }
};

// Strings by small number: a cache keyed by the number looks up without copying the string.
// A name may be dropped once nothing holds it (Release as often as Retain).
class InternTable {
 public:
  static constexpr uint32_t kNone = 0;
  uint32_t Find(const std::string& s) const;  // kNone when not interned; never allocates
  uint32_t Intern(const std::string& s);      // allocates only for a string not seen before
  const std::string& Name(uint32_t id) const { return *slots_[id].name; }
  void Retain(uint32_t id) { ++slots_[id].refs; }
  void Release(uint32_t id);
  size_t size() const { return ids_.size(); }

 private:
  struct Slot {
    const std::string* name = nullptr;  // the map's own key
    int refs = 0;
  };
  std::map<std::string, uint32_t, std::less<>> ids_;
  std::vector<Slot> slots_{Slot{}};  // slot 0 is kNone
  std::vector<uint32_t> free_;
};

// SVG sprites rasterised per pixel-size bucket; unused entries are dropped after a while.
class SpriteCache {
 public:
  explicit SpriteCache(SDL_Renderer* r) : r_(r) {}
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;
  // The texture for a sprite drawn at about w x h output pixels; a magenta placeholder
  // (one warning per name) when the file is missing or unreadable. A size asked for in a few
  // frames running is rasterised exactly, so it blits unscaled; a size that keeps changing
  // (an animation) shares the nearest bucket instead of rasterising every frame.
  SDL_Texture* Get(const std::string& name, float w, float h);
  // The "_pressed" sibling of a sprite when its file exists, else null; worked out once per name.
  const std::string* PressedLook(const std::string& name);
  static int Bucket(float px);  // the raster size used for a wanted size
  void EndFrame();              // ages entries; drops those unused for a while
  int keepFrames = 180;         // a texture unused this many frames is freed
  size_t size() const { return entries_.size(); }
  int rasterisations() const { return rasterisations_; }  // SVG rasterisations so far
  const std::set<std::string>& missing() const { return missing_; }
  // Whether the sprite's file exists (and was read).
  bool Exists(const std::string& name) { return Source(name) != nullptr; }
  // The sprite's own size from its file (width and height, else the view box); 0x0 if unknown.
  Vec2 NaturalSize(const std::string& name);
  // Rasterised without any transparent pixel: drawn without blending when fully opaque.
  bool Opaque(SDL_Texture* t) const { return opaque_.count(t) > 0; }

 private:
  struct Entry {
    SDL_Texture* tex = nullptr;
    int lastUsed = 0;
  };
  SDL_Texture* Placeholder();
  SDL_Surface* Rasterise(const std::string& name, int w, int h);
  const std::string* Source(const std::string& name);
  SDL_Renderer* r_;
  std::map<std::string, std::string> svg_;  // file text by sprite name
  std::set<std::string> absent_;            // names with no readable file
  std::map<std::string, Vec2> natural_;
  std::set<SDL_Texture*> opaque_;
  InternTable names_;  // sprite names; kept, as the sprites are a fixed set
  std::map<uint32_t, uint32_t> pressed_;  // name -> its "_pressed" sibling's (kNone: there is none)
  std::map<std::tuple<uint32_t, int, int>, Entry> entries_;
  struct Seen {
    int lastFrame = 0, frames = 0;
  };
  std::map<std::tuple<uint32_t, int, int>, Seen> seen_;
  std::set<std::string> missing_;
  SDL_Texture* placeholder_ = nullptr;
  int frame_ = 0;
  int rasterisations_ = 0;
};

// Rendered text, white on transparent (colour comes from the texture's colour mod), keyed by
// content and style; entries unused for a while are freed.
class TextCache {
 public:
  TextCache(SDL_Renderer* r, std::string regularFont, std::string boldFont);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;
  struct Rendered {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
  };
  // `outline` > 0 renders the outline ring only (drawn beneath the fill).
  Rendered Get(const std::string& text, int px, bool bold, int outline, int wrapWidth, TextAnchor align);
  void EndFrame();
  int keepFrames = 180;  // a text unused this many frames is freed
  bool ready() const { return !regular_.empty(); }

 private:
  TTF_Font* Font(int px, bool bold, int outline);
  struct Entry {
    Rendered r;
    int lastUsed = 0;
  };
  SDL_Renderer* r_;
  std::string regular_, bold_;
  std::map<std::tuple<int, bool, int>, TTF_Font*> fonts_;
  InternTable texts_;  // contents; a content goes with its last entry
  // Content, pixel size, bold, outline, wrap width, horizontal alignment.
  using Key = std::tuple<uint32_t, int, bool, int, int, int>;
  std::map<Key, Entry> entries_;
  int frame_ = 0;
};

class WorldRenderer {
 public:
  // `fontDir` overrides where the font is looked up (settings or environment).
  explicit WorldRenderer(SDL_Renderer* r, const std::string& fontDir = {});
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  // Draws the whole frame over a clear output (does not present).
  void Draw(World& world, float renderAlpha);
  const Viewport& viewport() const { return vp_; }
  void SetFps(float fps) { fps_ = fps; }

  // Every clear, texture copy, fill and triangle batch of the last Draw, when recording is on, so a
  // benchmark can replay the same work with bare SDL calls.
  struct Op {
    enum Kind { Copy, Geometry, Fill, Clear } kind = Copy;
    SDL_Texture* tex = nullptr;
    SDL_Rect src{};
    SDL_FRect dst{};
    double angle = 0;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_Color mod{255, 255, 255, 255};  // for Fill and Clear: the colour (of the rectangle `dst`)
    std::vector<SDL_Vertex> verts;      // for Geometry
  };
  bool recording = false;
  std::vector<Op> ops;

  SpriteCache& sprites() { return sprites_; }
  TextCache& texts() { return texts_; }

 private:
  void DrawSprites(World& world, float alpha);
  void DrawCanvas(Entity& e, float parentAlpha);
  void DrawImage(const class Image& img, const Rect& ref, float alpha, Color tint, const std::string* sprite = nullptr);
  void DrawText(const class Text& t, const Rect& ref, float alpha);
  void DrawDropdownList(const class Dropdown& d, float alpha);
  void DrawOverlay(World& world);
  void Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle, SDL_RendererFlip flip,
            SDL_Color mod);
  // Clears the frame if it still waits for it, unless `opaqueCover` (about to be drawn opaque) covers it.
  void ClearUnless(const SDL_FRect* opaqueCover);
  void Geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& verts);
  void FillRoundedRect(const SDL_FRect& r, float radius, SDL_Color c);
  void FillRect(const SDL_FRect& r, SDL_Color c);
  SDL_Texture* Shape(int w, int h, int radius, SDL_Color c);  // a baked, smooth-cornered rectangle
  SDL_FRect ToOut(const Rect& ref) const;

  SDL_Renderer* r_;
  Viewport vp_;
  SDL_Rect clip_{};            // the reference frame in the output
  bool clearPending_ = false;  // the frame is not cleared yet
  SpriteCache sprites_;
  TextCache texts_;
  struct ShapeEntry {
    SDL_Texture* tex = nullptr;
    int lastUsed = 0;
  };
  std::map<std::tuple<int, int, int, uint32_t>, ShapeEntry> shapes_;
  int frame_ = 0;
  float fps_ = 0;
  // Kept between frames so drawing allocates nothing once warm.
  std::vector<Canvas*> canvases_;
  std::vector<Dropdown*> dropdowns_;
  struct SpriteKey {
    int order;
    float z;
    int index;
    SpriteRenderer* s;
  };
  std::vector<SpriteRenderer*> spriteList_;
  std::vector<SpriteKey> spriteKeys_;
  std::vector<float> fanAngles_;
  std::vector<SDL_Vertex> fanVerts_;
};

// SDL_Color from a model colour with an extra alpha factor.
SDL_Color ToSdl(Color c, float alpha = 1);

}  // namespace carrom
