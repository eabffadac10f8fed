// Draws a world with an SDL_Renderer: the board's sprites through the main camera, then the
// canvases, then the development overlay. The reference frame is fitted into the output (and
// the world's screen made its size) with bars where the aspect is beyond it; everything is drawn at the output's own pixel
// size, so sprites and text are rasterised sharp at any window size.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <future>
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

// Where the reference frame lands in the output: output = offset + reference * scale. The frame
// is as tall as the output's aspect asks (ReferenceHeightFor), bars only beyond 9:21 or wider
// than 9:16.
struct Viewport {
  float x = 0, y = 0, scale = 1;
  int outW = kReferenceWidth, outH = kReferenceHeight;
  float refH = kReferenceHeight;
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

// A sprite's pixels: a rectangle of a texture (a page of an atlas, or a texture of its own).
struct SpriteRegion {
  SDL_Texture* tex = nullptr;
  SDL_Rect src{};
  bool opaque = false;  // no transparent pixel: drawn without blending when fully opaque
};

// Sprites from the atlases made at build time (Assets::AtlasDir()), at the scale that suits
// the output; a sprite the atlases lack is rasterised from its SVG per pixel-size bucket, and
// unused rasters are dropped after a while.
class SpriteCache {
 public:
  explicit SpriteCache(SDL_Renderer* r);
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;
  // Output pixels per reference pixel: picks the atlas scale. Only that scale's pages are read,
  // each on a worker thread when a sprite on it is first drawn (the first screen's pages ahead,
  // see ReadAhead); until a page arrives a look of the sprite already held stands in, else the
  // sprite is left out. The first frame waits for its pages.
  void SetScale(float outputPerReference);
  // The pixels for a sprite drawn at about w x h output pixels; a magenta placeholder (one
  // warning per name) when the sprite is unknown or unreadable. A size rasterised from SVG and
  // asked for in a few frames running is rasterised exactly, so it blits unscaled; a size that
  // keeps changing (an animation) shares the nearest bucket.
  SpriteRegion Get(const std::string& name, float w, float h);
  // The "_pressed" sibling of a sprite when it exists, else null; worked out once per name.
  const std::string* PressedLook(const std::string& name);
  static int Bucket(float px);  // the raster size used for a wanted size
  // Starts reading the pages the first screen (sign-in and home) draws, at the scale an output
  // of this size uses, before any renderer exists; the first cache made adopts them.
  static void ReadAhead(int outW, int outH);
  void EndFrame();              // ages rasters; drops those unused for a while
  // Waits for every page being read (a screenshot shows no stand-in).
  void FinishReading();
  bool reading() const;  // a page is still being read
  int keepFrames = 180;         // a raster unused this many frames is freed
  int keepPageFrames = 120;     // and an atlas page
  size_t size() const { return entries_.size(); }
  int rasterisations() const { return rasterisations_; }  // SVG rasterisations so far
  int rescales() const { return rescales_; }              // atlas sprites resized into a texture of their own
  // A size drawn in a few frames running gets a texture of exactly that size, resized once from
  // the atlas: a software renderer then blits it unscaled, several times faster.
  bool rescale = false;
  int atlasLevel() const { return level_; }  // 1, 2 or 3 (thirds of the reference frame); 0: no atlas
  // Bytes of pixels held in textures (atlas pages and rasters).
  size_t textureBytes() const;
  const std::set<std::string>& missing() const { return missing_; }
  // Whether the sprite exists (in the atlases, or as a readable file).
  bool Exists(const std::string& name);
  // The sprite's own size (its file's width and height, else the view box); 0x0 if unknown.
  Vec2 NaturalSize(const std::string& name);

 private:
  struct Entry {
    SDL_Texture* tex = nullptr;
    bool opaque = false;
    int lastUsed = 0;
  };
  struct AtlasSprite {
    int level = 0, page = 0;
    SDL_Rect rect{};
    bool opaque = false;
  };
  struct Page {
    std::string file;
    SDL_Texture* tex = nullptr;
    int lastUsed = 0;
    bool failed = false;  // unreadable: its sprites are rasterised instead
    std::shared_future<SDL_Surface*> pixels;  // being read, until the texture is made
  };
  void LoadAtlas(const std::string& dir);
  static const AtlasSprite* Pick(const std::vector<AtlasSprite>& variants, int level, float w, float h);
  static int LevelFor(const std::set<int>& levels, float scale);
  SDL_Texture* PageTexture(Page& p, bool wait);
  SpriteRegion HeldLook(const std::string& name, const std::vector<AtlasSprite>& variants);
  SpriteRegion Placeholder();
  bool Steady(uint32_t id, int w, int h);  // asked for at this size in the last few frames running
  SpriteRegion Rescaled(const std::string& name, const SpriteRegion& from, float w, float h);
  SDL_Surface* Rasterise(const std::string& name, int w, int h);
  const std::string* Source(const std::string& name);
  SDL_Renderer* r_;
  std::map<std::string, std::vector<AtlasSprite>> atlas_;  // every scale's variants of a sprite
  std::map<std::pair<int, int>, Page> pages_;              // by level and number
  std::set<int> levels_;                                   // the scales the atlases hold
  int level_ = 0;
  std::map<std::string, std::string> svg_;  // file text by sprite name
  std::set<std::string> absent_;            // names with no readable file
  std::map<std::string, Vec2> natural_;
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
  int rescales_ = 0;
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
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> verts;      // for Geometry
    bool operator==(const Op& o) const;
  };
  bool recording = false;
  std::vector<Op> ops;
  // The frame's first operations, when they stay the same from frame to frame, are drawn once
  // into a texture and copied from it after (on by default for a software renderer).
  bool cacheLayers = false;

  SpriteCache& sprites() { return sprites_; }
  TextCache& texts() { return texts_; }

 private:
  void DrawSprites(World& world, float alpha);
  void DrawCanvas(Entity& e, float parentAlpha);
  void DrawImage(const class Image& img, const Rect& ref, float alpha, Color tint, const std::string* sprite = nullptr);
  void DrawText(const class Text& t, const Rect& ref, float alpha);
  void DrawDropdownList(const class Dropdown& d, float alpha);
  void DrawOverlay(World& world);
  // `opaque`: the source has no transparent pixel, so a copy at full alpha needs no blending.
  void Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle, SDL_RendererFlip flip,
            SDL_Color mod, bool opaque = false);
  // Clears the frame if it still waits for it, unless `opaqueCover` (about to be drawn opaque) covers it.
  void ClearUnless(const SDL_FRect* opaqueCover);
  void Geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& verts);
  Op& Emit(Op::Kind kind, SDL_Texture* tex);  // the frame's next operation
  void Flush();                               // draws it now, unless the frame is deferred
  void Execute(const Op& op);
  void ExecuteFrame();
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
  // The frame's operations (count_ of them), the last frame's, and those drawn into cacheTex_.
  std::vector<Op> frameOps_, prevOps_, cachedOps_;
  size_t count_ = 0, prevCount_ = 0, cached_ = 0;
  size_t steadyLength_ = 0;
  int steadyFrames_ = 0, cacheUsedAt_ = 0;
  bool deferring_ = false;
  SDL_Texture* cacheTex_ = nullptr;
};

// SDL_Color from a model colour with an extra alpha factor.
SDL_Color ToSdl(Color c, float alpha = 1);

}  // namespace carrom
