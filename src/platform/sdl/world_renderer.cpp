/*
 * Draws one frame of a world: the canvases behind it, its sprites, the other canvases, then open
 * drop-down lists and the debug overlay. SpriteCache turns a name and a size into a texture
 * region, from an atlas page or a rasterised SVG, and TextCache does the like for strings. Copy,
 * Geometry and FillRect turn these into operations, which run at once or, when layers are cached,
 * wait for ExecuteFrame. Waiting operations hold plain texture pointers, so the caches' EndFrame,
 * which destroys textures long unused, must come after they have run.
 */
#include "platform/sdl/world_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/sdl/font_locator.h"
#include "platform/sdl/svg_raster.h"
#include "platform/world.h"
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#include "platform/web/web_image.h"
#endif

namespace carrom {

namespace {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// The page decodes atlas pages and hands them over between frames: waiting for one here would
// never end.
constexpr bool kReadsCanBeAwaited = false;
#else
constexpr bool kReadsCanBeAwaited = true;
#endif
// A wait of zero seconds only asks for the state, so a frame can poll a page without stalling.
bool Arrived(const std::shared_future<SDL_Surface*>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
constexpr int kSteadyFrames = 3;  // frames running at one size before it gets its own raster
constexpr SDL_Color kBars{14, 10, 8, 255};
constexpr SDL_Color kBackground{24, 18, 14, 255};

// Clamps before scaling, so a colour part beyond 0..1 cannot wrap around in the byte: 1.2 gives
// 255, and 0.5 gives 127.5, rounded to 128.
Uint8 To8(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f)); }

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

SDL_Color ToSdl(Color c, float alpha) { return {To8(c.r), To8(c.g), To8(c.b), To8(c.a * alpha)}; }

// Fits the reference frame whole into the output and centres it; x and y are then the widths of
// the bars on each side. The output is taken as at least 1x1, so a window of no size cannot lead
// to a division by zero.
Viewport Viewport::Fit(int outW, int outH) {
  Viewport v;
  v.outW = std::max(outW, 1);
  v.outH = std::max(outH, 1);
  v.refH = std::round(ReferenceHeightFor(v.outW, v.outH));
  v.scale = std::min(v.outW / kReferenceWidth, v.outH / v.refH);
  v.x = (v.outW - kReferenceWidth * v.scale) / 2;
  v.y = (v.outH - v.refH * v.scale) / 2;
  return v;
}

// ---- interned strings -------------------------------------------------------------------

uint32_t InternTable::Find(const std::string& s) const {
  auto it = ids_.find(s);
  return it == ids_.end() ? kNone : it->second;
}

uint32_t InternTable::Intern(const std::string& s) {
  // Any id but zero counts as found here, which relies on kNone being zero. A new string takes a
  // released slot first, so the table grows only when none is free.
  if (uint32_t id = Find(s)) return id;
  uint32_t id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  auto it = ids_.emplace(s, id).first;
  // The slot points at the map's own key, so the text is stored once. The count starts at zero: a
  // user that wants the id to be given back later calls Retain, then Release.
  slots_[id] = {&it->first, 0};
  return id;
}

void InternTable::Release(uint32_t id) {
  if (--slots_[id].refs > 0) return;
  ids_.erase(*slots_[id].name);
  slots_[id] = {};
  // From here the id may be handed to another string, so nobody may keep it after the last
  // Release.
  free_.push_back(id);
}

// ---- sprites --------------------------------------------------------------------------

namespace {
// Pages read ahead before the first cache exists, by file.
std::map<std::string, std::shared_future<SDL_Surface*>>& EarlyReads() {
  // ReadAhead fills this map and the SpriteCache constructor empties it. The loading threads never
  // touch the map, only their own promises, so it has no lock as long as both are called from one
  // thread.
  static std::map<std::string, std::shared_future<SDL_Surface*>> reads;
  return reads;
}

std::shared_future<SDL_Surface*> ReadPage(const std::string& file) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return ReadImageInPage(file);
#else
  // The async policy is needed: a deferred read would never report itself ready to Arrived. A file
  // that cannot be read gives a null surface, which PageTexture handles.
  return std::async(std::launch::async, [file] { return IMG_Load(file.c_str()); }).share();
#endif
}
}  // namespace

// Starts decoding the pages marked "start" before any renderer exists, so the first frame waits
// less for them. It reads the atlas index by itself, picks the level this output size will use,
// and leaves the futures in EarlyReads for the cache to take over.
void SpriteCache::ReadAhead(int outW, int outH) {
  if (Assets::AtlasDir().empty()) return;
  std::ifstream in(Assets::AtlasDir() + "/atlas.txt");
  struct Start {
    int level;
    long area;
    std::string file;
  };
  std::vector<Start> start;
  std::set<int> levels;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string kind, file, flag;
    int level = 0, page = 0, w = 0, h = 0;
    if (ls >> kind >> level >> page >> file >> w >> h && kind == "page") {
      // Levels are gathered from each page line, marked or not, so that LevelFor chooses among the
      // same levels as LoadAtlas will.
      levels.insert(level);
      if (ls >> flag && flag == "start") start.push_back({level, long{w} * h, Assets::AtlasDir() + "/" + file});
    }
  }
  const int level = LevelFor(levels, Viewport::Fit(outW, outH).scale);
  // Pages of other levels would be decoded for nothing, and one already being read must not have
  // its future replaced.
  std::erase_if(start, [&](const Start& s) { return s.level != level || EarlyReads().count(s.file); });
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  for (const Start& s : start) EarlyReads()[s.file] = ReadPage(s.file);
#else
  // A few threads, the largest pages first, so the rest of the start is not starved of cores.
  std::sort(start.begin(), start.end(), [](const Start& a, const Start& b) { return a.area > b.area; });
  constexpr int kLanes = 3;
  struct Lane {
    long area = 0;
    std::vector<std::pair<std::string, std::promise<SDL_Surface*>>> pages;
  };
  std::vector<Lane> lanes(kLanes);
  for (Start& s : start) {
    // Each page goes to the lane with the least area so far. Areas 9, 7, 6 and 5 give lanes of 9,
    // 7 and 6 first; the 5 then joins the 6, for 11.
    Lane& lane = *std::min_element(lanes.begin(), lanes.end(), [](const Lane& a, const Lane& b) { return a.area < b.area; });
    lane.area += s.area;
    lane.pages.emplace_back(s.file, std::promise<SDL_Surface*>{});
    // The future is taken while the promise is still here; moving the promise into its thread
    // afterwards keeps the two connected.
    EarlyReads()[s.file] = lane.pages.back().second.get_future().share();
  }
  for (Lane& lane : lanes)
    if (!lane.pages.empty())
      std::thread([pages = std::move(lane.pages)]() mutable {
        // The result is set even when it is null, since a waiting reader would otherwise never
        // wake with an answer.
        for (auto& [file, done] : pages) done.set_value(IMG_Load(file.c_str()));
      }).detach();
#endif
}

SpriteCache::SpriteCache(SDL_Renderer* r) : r_(r) {
  // The index comes first, as pages_ must know its files before reads started by ReadAhead can be
  // matched to them by name.
  if (!Assets::AtlasDir().empty()) LoadAtlas(Assets::AtlasDir());
  for (auto& [key, page] : pages_)
    if (auto it = EarlyReads().find(page.file); it != EarlyReads().end()) {
      // The cache takes the read over, whether it has finished or not; PageTexture later makes the
      // texture on this side, where the renderer is.
      page.pixels = it->second;
      EarlyReads().erase(it);
    }
  for (auto& [file, read] : EarlyReads())  // read for another output than this one
    if (kReadsCanBeAwaited || Arrived(read))
      if (SDL_Surface* s = read.get()) SDL_FreeSurface(s);
  EarlyReads().clear();
}

// Reads the index line by line: "page" gives a level, a page number and a file, "sprite" a
// rectangle on such a page, and "natural" a size. Lines that do not parse are passed over, and
// fields after the file name of a page are left unread here. No picture is loaded yet.
void SpriteCache::LoadAtlas(const std::string& dir) {
  std::ifstream in(dir + "/atlas.txt");
  if (!in) {
    Log::Warning("No sprite atlas in " + dir + ": sprites are rasterised as they are drawn");
    return;
  }
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string kind, name, file;
    int level = 0, page = 0, x = 0, y = 0, w = 0, h = 0, opaque = 0;
    ls >> kind;
    if (kind == "page" && ls >> level >> page >> file) {
      pages_[{level, page}].file = dir + "/" + file;
      levels_.insert(level);
    } else if (kind == "sprite" && ls >> name >> level >> page >> x >> y >> w >> h >> opaque) {
      atlas_[name].push_back({level, page, {x, y, w, h}, opaque != 0});
    } else if (float nw = 0, nh = 0; kind == "natural" && ls >> name >> nw >> nh) {
      natural_[name] = {nw, nh};
    }
  }
}

// The smallest atlas at least as large as the output, else the largest (a build may carry only
// some of the scales).
int SpriteCache::LevelFor(const std::set<int>& levels, float scale) {
  // Level l is drawn at l/3 of reference size. With levels 3 and 6, a scale of 1 takes 3, while
  // 1.2 takes 6 because 3/3 is too small; 2.5 also takes 6, the largest. The factor 0.999 keeps a
  // rounding error in the scale from jumping to the next level.
  for (int l : levels)
    if (l / 3.0f >= scale * 0.999f) return l;
  return levels.empty() ? 3 : *levels.rbegin();
}

void SpriteCache::SetScale(float scale) {
  if (!atlas_.empty()) level_ = LevelFor(levels_, scale);
}

// Moves a page along from unread to being read to texture, as far as it can get now. Null means
// either that it is still on its way or that it failed, and callers tell the two apart by
// `failed`. With `wait` it blocks for the decoder, except where reads cannot be awaited.
SDL_Texture* SpriteCache::PageTexture(Page& p, bool wait) {
  if (p.tex || p.failed) return p.tex;
  if (!p.pixels.valid()) p.pixels = ReadPage(p.file);
  if ((!wait || !kReadsCanBeAwaited) && !Arrived(p.pixels)) return nullptr;
  SDL_Surface* s = p.pixels.get();
  // Emptying the future marks the surface as taken, so EndFrame and the destructor do not touch it
  // again after it is freed below.
  p.pixels = {};
  if (!s) {
    // A page that could not be decoded is not tried again; Get then falls back to the sprite's
    // SVG.
    p.failed = true;
    Log::Warning("Unreadable sprite atlas " + p.file + ": " + SDL_GetError());
    return nullptr;
  }
  p.tex = SDL_CreateTextureFromSurface(r_, s);
  SDL_FreeSurface(s);
  if (p.tex) SDL_SetTextureScaleMode(p.tex, SDL_ScaleModeLinear);
  p.lastUsed = frame_;  // arrived: kept a while even if not drawn yet
  return p.tex;
}

// Loads the SVG text of a sprite once and keeps it. Names without a file are remembered too, so
// asking again does not go back to the disk. The result is null for those.
const std::string* SpriteCache::Source(const std::string& name) {
  auto it = svg_.find(name);
  if (it == svg_.end()) {
    if (absent_.count(name)) return nullptr;
    std::ifstream in(Assets::SpritesDir() + "/" + name + ".svg", std::ios::binary);
    if (!in) {
      absent_.insert(name);
      return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    it = svg_.emplace(name, ss.str()).first;
  }
  return &it->second;
}

bool SpriteCache::Exists(const std::string& name) { return atlas_.count(name) || Source(name) != nullptr; }

Vec2 SpriteCache::NaturalSize(const std::string& name) {
  if (auto it = natural_.find(name); it != natural_.end()) return it->second;
  const std::string* src = Source(name);
  // An unknown size is stored as 0x0, which DrawImage takes as having no aspect to keep.
  return natural_[name] = src ? SvgNaturalSize(*src) : Vec2{};
}

SDL_Surface* SpriteCache::Rasterise(const std::string& name, int w, int h) {
  const std::string* src = Source(name);
  if (!src) return nullptr;
  ++rasterisations_;
  return RasteriseSvg(*src, w, h);
}

SpriteCache::~SpriteCache() {
  for (auto& [k, e] : entries_) SDL_DestroyTexture(e.tex);
  for (auto& [k, p] : pages_) {
    // A decoded surface that never became a texture is owned by nobody but the future, so it is
    // fetched here to be freed.
    if (p.pixels.valid() && (kReadsCanBeAwaited || Arrived(p.pixels)))
      if (SDL_Surface* s = p.pixels.get()) SDL_FreeSurface(s);
    if (p.tex) SDL_DestroyTexture(p.tex);
  }
  if (placeholder_) SDL_DestroyTexture(placeholder_);
}

size_t SpriteCache::textureBytes() const {
  size_t bytes = 0;
  auto add = [&](SDL_Texture* t) {
    int w = 0, h = 0;
    // Counts four bytes a pixel, whatever format the renderer really chose, so this is an
    // estimate.
    if (t && SDL_QueryTexture(t, nullptr, nullptr, &w, &h) == 0) bytes += static_cast<size_t>(w) * h * 4;
  };
  for (auto& [k, e] : entries_) add(e.tex);
  for (auto& [k, p] : pages_) add(p.tex);
  return bytes;
}

int SpriteCache::Bucket(float px) {
  // Written as a negation so that a NaN lands here as well as small sizes.
  if (!(px > 4)) return 4;
  // Quarter-octave steps: at most 19% larger than wanted, so a resize reuses few sizes.
  const float q = std::ceil(std::log2(px) * 4.0f - 1e-4f) / 4.0f;
  return std::min(4096, static_cast<int>(std::ceil(std::exp2(q))));
}

SpriteRegion SpriteCache::Placeholder() {
  // Made on first need: a loud checkerboard that shows where a sprite is missing.
  if (!placeholder_) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return {};
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        px[y * (s->pitch / 4) + x] = ((x / 4 + y / 4) % 2) ? SDL_MapRGBA(s->format, 255, 0, 255, 255)
                                                          : SDL_MapRGBA(s->format, 40, 0, 40, 255);
    placeholder_ = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
  }
  return {placeholder_, {0, 0, 8, 8}, false};
}

// Of one scale's variants, the smallest that is not smaller than wanted, else the largest.
const SpriteCache::AtlasSprite* SpriteCache::Pick(const std::vector<AtlasSprite>& variants, int level, float w,
                                                  float h) {
  const AtlasSprite* best = nullptr;
  // Two percent short still counts as fitting, so rounding in the layout does not force a far
  // larger copy. For a wanted 100x100 among squares of 60, 99 and 200, the 99 is taken; for
  // 300x300 none fits and the 200 is. No variant at this level gives null.
  auto fits = [&](const AtlasSprite* a) { return a && a->rect.w >= w * 0.98f && a->rect.h >= h * 0.98f; };
  auto area = [](const AtlasSprite* a) { return a ? static_cast<long>(a->rect.w) * a->rect.h : 0L; };
  for (const AtlasSprite& a : variants) {
    if (a.level != level) continue;
    if (!best || (fits(&a) && (!fits(best) || area(&a) < area(best))) || (!fits(&a) && !fits(best) && area(&a) > area(best)))
      best = &a;
  }
  return best;
}

// Finds a look for a sprite to be drawn at w x h output pixels. It tries an exact copy already
// made, then the atlas page, then a texture rasterised from the SVG, and last the placeholder.
// While a page is being read the region may have no texture, which callers must accept. The region
// can be larger than asked, since the copy scales it.
SpriteRegion SpriteCache::Get(const std::string& name, float w, float h) {
  if (missing_.count(name)) return Placeholder();
  if (level_ == 0 && !atlas_.empty()) SetScale(1);
  if (auto it = atlas_.find(name); it != atlas_.end()) {
    // An exact copy already made needs no page (which may have been let go).
    if (rescale) {
      const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
      const uint32_t id = names_.Find(name);
      if (auto e = entries_.find(std::make_tuple(id, iw, ih)); id != InternTable::kNone && e != entries_.end()) {
        // Keeps the run of frames at this size unbroken, although Rescaled, which usually counts
        // it, is not reached.
        Steady(id, iw, ih);
        e->second.lastUsed = frame_;
        return {e->second.tex, {0, 0, iw, ih}, e->second.opaque};
      }
    }
    if (const AtlasSprite* best = Pick(it->second, level_, w, h)) {
      Page& page = pages_[{best->level, best->page}];
      // The first frame waits for its pages; later a page still being read is stood in for.
      SDL_Texture* t = PageTexture(page, frame_ == 0);
      if (!t && !page.failed) return HeldLook(name, it->second);
      if (t) {
        const SpriteRegion region{t, best->rect, best->opaque};
        const SpriteRegion drawn = rescale ? Rescaled(name, region, w, h) : region;
        if (drawn.tex == t) page.lastUsed = frame_;  // a page only drawn through exact copies is let go
        return drawn;
      }
    }
  }
  // Reached when the atlas has no such sprite at this level, or its page could not be decoded.
  const int iw = std::clamp(static_cast<int>(std::lround(w)), 1, 4096);
  const int ih = std::clamp(static_cast<int>(std::lround(h)), 1, 4096);
  const uint32_t id = names_.Intern(name);
  // A size that keeps changing shares a few bucketed rasters; one that holds still gets its own.
  // At 100x50 the first two frames use a 108x54 raster, scaled down when drawn, and the third
  // makes one of 100x50.
  const bool exact = Steady(id, iw, ih);
  const int bw = exact ? iw : Bucket(w), bh = exact ? ih : Bucket(h);
  const auto key = std::make_tuple(id, bw, bh);
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastUsed = frame_;
    return {it->second.tex, {0, 0, bw, bh}, it->second.opaque};
  }
  SDL_Surface* surf = Rasterise(name, bw, bh);
  // Opaque pictures (backdrops) copy straight, without a blend per pixel.
  const bool opaque = SurfaceOpaque(surf);
  SDL_Texture* tex = surf ? SDL_CreateTextureFromSurface(r_, surf) : nullptr;
  if (surf) SDL_FreeSurface(surf);
  if (!tex) {
    // Remembered for good, so the warning appears once and later calls go straight to the
    // placeholder.
    missing_.insert(name);
    Log::Warning("Missing sprite \"" + name + "\" (" + Assets::SpritesDir() + "/" + name + ".svg)");
    return Placeholder();
  }
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  entries_[key] = {tex, opaque, frame_};
  return {tex, {0, 0, bw, bh}, opaque};
}

// Any look of the sprite already held (another size on a page in memory, or an exact copy), to
// stand in while the page asked for is read; none: the sprite is left out meanwhile.
SpriteRegion SpriteCache::HeldLook(const std::string& name, const std::vector<AtlasSprite>& variants) {
  // The largest look wins, as scaling down blurs less than scaling up. Pages are searched first
  // and only at the current level; exact copies are looked at only when no page has one. Using a
  // look refreshes its age, so that it is not dropped while it stands in.
  SpriteRegion best;
  long bestArea = 0;
  for (const AtlasSprite& a : variants) {
    auto p = pages_.find({a.level, a.page});
    if (a.level != level_ || p == pages_.end() || !p->second.tex || long{a.rect.w} * a.rect.h <= bestArea) continue;
    p->second.lastUsed = frame_;
    best = {p->second.tex, a.rect, a.opaque};
    bestArea = long{a.rect.w} * a.rect.h;
  }
  if (best.tex) return best;
  // The map is ordered by id first, so all sizes of one sprite lie next to each other from this
  // bound on.
  if (const uint32_t id = names_.Find(name))
    for (auto e = entries_.lower_bound({id, 0, 0}); e != entries_.end() && std::get<0>(e->first) == id; ++e) {
      const int w = std::get<1>(e->first), h = std::get<2>(e->first);
      if (long{w} * h <= bestArea) continue;
      e->second.lastUsed = frame_;
      best = {e->second.tex, {0, 0, w, h}, e->second.opaque};
      bestArea = long{w} * h;
    }
  return best;
}

// Counts how many frames in a row a sprite was asked for at one size, and says whether that is
// enough for a texture of its own. Frames 5, 6 and 7 count 1, 2 and 3, so 7 is steady; after
// missing 8, frame 9 starts again at 1. Several calls within one frame count once.
bool SpriteCache::Steady(uint32_t id, int w, int h) {
  Seen& seen = seen_[std::make_tuple(id, w, h)];
  if (seen.frames == 0 || seen.lastFrame < frame_ - 1) seen.frames = 1;
  else if (seen.lastFrame == frame_ - 1) ++seen.frames;
  seen.lastFrame = frame_;
  return seen.frames >= kSteadyFrames;
}

SpriteRegion SpriteCache::Rescaled(const std::string& name, const SpriteRegion& from, float w, float h) {
  const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
  // The page already has this size, or the size is out of range for a texture.
  if ((iw == from.src.w && ih == from.src.h) || iw < 1 || ih < 1 || iw > 4096 || ih > 4096) return from;
  const uint32_t id = names_.Intern(name);
  // A sprite that is growing or shrinking is scaled from its page each time, as a copy for each
  // passing size would be thrown away at once.
  if (!Steady(id, iw, ih)) return from;
  const auto key = std::make_tuple(id, iw, ih);
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastUsed = frame_;
    return {it->second.tex, {0, 0, iw, ih}, it->second.opaque};
  }
  // Scaled once from the atlas into a texture of its own (the renderer saves and restores its
  // target's viewport and clip).
  SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, iw, ih);
  if (!t) return from;
  // This runs in the middle of a frame, so the target and the draw blend mode are saved here and
  // put back below.
  SDL_Texture* target = SDL_GetRenderTarget(r_);
  SDL_BlendMode drawBlend = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(r_, &drawBlend);
  if (SDL_SetRenderTarget(r_, t) != 0) {
    SDL_DestroyTexture(t);
    return from;
  }
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 0);
  SDL_RenderClear(r_);
  // Without blending, the alpha is carried over as it is instead of being mixed with the cleared
  // texture. Tints left by an earlier draw would be baked in, hence the resets. They need no
  // undoing, as Execute sets all of these before it draws a texture.
  SDL_SetTextureBlendMode(from.tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(from.tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(from.tex, 255);
  SDL_RenderCopy(r_, from.tex, &from.src, nullptr);
  SDL_SetRenderTarget(r_, target);
  SDL_SetRenderDrawBlendMode(r_, drawBlend);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  entries_[key] = {t, from.opaque, frame_};
  ++rescales_;
  return {t, {0, 0, iw, ih}, from.opaque};
}

// Looks for a sibling named with "_pressed" and remembers the answer by id, found or not, so a
// held button does not build and look up the name in each frame. Null means there is no sibling.
const std::string* SpriteCache::PressedLook(const std::string& name) {
  const uint32_t id = names_.Intern(name);
  auto it = pressed_.find(id);
  if (it == pressed_.end()) {
    const std::string pressed = name + "_pressed";
    it = pressed_.emplace(id, Exists(pressed) ? names_.Intern(pressed) : InternTable::kNone).first;
  }
  return it->second == InternTable::kNone ? nullptr : &names_.Name(it->second);
}

void SpriteCache::FinishReading() {
  for (auto& [key, page] : pages_)
    if (page.pixels.valid() && (kReadsCanBeAwaited || Arrived(page.pixels))) PageTexture(page, true);
}

bool SpriteCache::reading() const {
  for (const auto& [key, page] : pages_)
    if (page.pixels.valid() && !Arrived(page.pixels)) return true;
  return false;
}

void SpriteCache::EndFrame() {
  // The count moves first, so what was drawn in the frame just ended has an age of one below.
  ++frame_;
  // Pages read ahead become textures as they arrive, one a frame; a page unused for a while is
  // let go (it is read again when needed).
  bool made = false;
  for (auto& [key, page] : pages_) {
    // Uploading a large page takes time, so the work is spread out at one page a frame.
    if (!made && page.pixels.valid()) made = PageTexture(page, false) != nullptr;
    if (page.tex && frame_ - page.lastUsed > keepPageFrames) {
      SDL_DestroyTexture(page.tex);
      page.tex = nullptr;
    }
  }
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (frame_ - it->second.lastFrame > keepFrames) it = seen_.erase(it);  // a run restarts on its own
    else ++it;
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > keepFrames) {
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
  // SDL_ttf may already have been started elsewhere; it is started here only if not.
  if (!TTF_WasInit()) TTF_Init();
}

TextCache::~TextCache() {
  for (auto& [k, e] : entries_) SDL_DestroyTexture(e.r.tex);
  for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

// Opens a font once for each size, weight and outline. The outline is a setting of the font object
// itself, so plain and outlined text need separate ones. Bold falls back to the regular file when
// there is no bold one.
TTF_Font* TextCache::Font(int px, bool bold, int outline) {
  auto key = std::make_tuple(px, bold, outline);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::string& file = bold && !bold_.empty() ? bold_ : regular_;
  TTF_Font* f = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), px);
  if (f && outline > 0) TTF_SetFontOutline(f, outline);
  if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  // A null result is kept too, so a font that does not open is not tried again for each string.
  fonts_[key] = f;
  return f;
}

// Gives the texture of a string, rendered on first use and kept while it is in use. The anchor's
// row plays no part in the key, as it only moves the finished texture, but its column does, since
// it shifts the lines of wrapped text against each other.
TextCache::Rendered TextCache::Get(const std::string& text, int px, bool bold, int outline, int wrapWidth,
                                   TextAnchor align) {
  if (text.empty() || px < 1 || !ready()) return {};
  px = std::min(px, 512);
  const int h = static_cast<int>(align) % 3;  // 0 left, 1 centre, 2 right
  // Looks without interning first, so the usual case of a known text changes nothing in the table.
  if (const uint32_t known = texts_.Find(text)) {
    if (auto it = entries_.find(Key{known, px, bold, outline, wrapWidth, h}); it != entries_.end()) {
      it->second.lastUsed = frame_;
      return it->second.r;
    }
  }
  const uint32_t id = texts_.Intern(text);
  // Each cached entry holds one reference to its text, which EndFrame releases with the entry. Two
  // sizes of one string thus keep its id alive until both are gone.
  texts_.Retain(id);
  const Key key{id, px, bold, outline, wrapWidth, h};
  Rendered out;
  if (TTF_Font* f = Font(px, bold, outline)) {
    TTF_SetFontWrappedAlign(f, h == 0 ? TTF_WRAPPED_ALIGN_LEFT : h == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                                                         : TTF_WRAPPED_ALIGN_RIGHT);
    // One line that fits renders tight; the wrapped form is as wide as its wrap width.
    int tw = 0, th = 0;
    const bool oneLine = text.find('\n') == std::string::npos && TTF_SizeUTF8(f, text.c_str(), &tw, &th) == 0 &&
                         (wrapWidth <= 0 || tw <= wrapWidth);
    // Rendered in white, so that the colour given to a copy becomes the text's colour: one texture
    // serves the fill and its shadow, and a change of colour needs no new one.
    SDL_Surface* s = oneLine ? TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})
                             : TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                              static_cast<Uint32>(std::max(wrapWidth, 0)));
    if (s) {
      out.tex = SDL_CreateTextureFromSurface(r_, s);
      out.w = s->w;
      out.h = s->h;
      SDL_FreeSurface(s);
      if (out.tex) SDL_SetTextureBlendMode(out.tex, SDL_BLENDMODE_BLEND);
    }
  }
  // Stored even when rendering failed, so the same text is not attempted again in each frame that
  // asks for it.
  entries_[key] = {out, frame_};
  return out;
}

void TextCache::EndFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > keepFrames) {
      if (it->second.r.tex) SDL_DestroyTexture(it->second.r.tex);
      texts_.Release(std::get<0>(it->first));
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
  SDL_RendererInfo info{};
  // Exact copies and the cached layer are switched on only for SDL's software renderer, where
  // scaling and blending are done by the CPU.
  sprites_.rescale = cacheLayers =
      SDL_GetRendererInfo(r_, &info) == 0 && info.name && std::string(info.name) == "software";
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
}

WorldRenderer::~WorldRenderer() {
  if (cacheTex_) SDL_DestroyTexture(cacheTex_);
  for (auto& [k, e] : shapes_)
    if (e.tex) SDL_DestroyTexture(e.tex);
}

SDL_FRect WorldRenderer::ToOut(const Rect& ref) const {
  // With a scale of 0.5 and a left bar of 20 pixels, a reference x of 100 and width of 60 become
  // 70 and 30.
  return {vp_.x + ref.x * vp_.scale, vp_.y + ref.y * vp_.scale, ref.w * vp_.scale, ref.h * vp_.scale};
}

// The frame's clear waits for its first drawing: an opaque copy that covers the whole frame
// (a backdrop) makes it needless, and on a software renderer it costs a full-frame fill.
void WorldRenderer::ClearUnless(const SDL_FRect* opaqueCover) {
  if (!clearPending_) return;
  clearPending_ = false;
  if (opaqueCover && opaqueCover->x <= clip_.x && opaqueCover->y <= clip_.y &&
      opaqueCover->x + opaqueCover->w >= clip_.x + clip_.w && opaqueCover->y + opaqueCover->h >= clip_.y + clip_.h)
    return;
  // A filled rectangle rather than SDL_RenderClear, which ignores the clip and would wipe the
  // bars. Being an operation, it also takes its place at the start of the kept list.
  Op& op = Emit(Op::Clear, nullptr);
  op.dst = {static_cast<float>(clip_.x), static_cast<float>(clip_.y), static_cast<float>(clip_.w),
            static_cast<float>(clip_.h)};
  op.mod = {kBackground.r, kBackground.g, kBackground.b, 255};
  op.blend = SDL_BLENDMODE_NONE;
  Flush();
}

// Hands out the next operation with its fields reset. The slots are reused from frame to frame,
// vertex storage included, so count_ and not the vector's size tells how many are live. The
// reference is good only until the next Emit, which may move the vector; callers therefore clear
// first, fill in the operation, then call Flush.
WorldRenderer::Op& WorldRenderer::Emit(Op::Kind kind, SDL_Texture* tex) {
  if (count_ == frameOps_.size()) frameOps_.emplace_back();
  Op& op = frameOps_[count_++];
  op.kind = kind;
  op.tex = tex;
  op.src = {};
  op.dst = {};
  op.angle = 0;
  op.flip = SDL_FLIP_NONE;
  op.mod = {255, 255, 255, 255};
  op.blend = SDL_BLENDMODE_BLEND;
  op.verts.clear();
  return op;
}

// Drawn at once unless the frame's operations are kept for the end of the frame.
void WorldRenderer::Flush() {
  if (!deferring_) {
    Execute(frameOps_[count_ - 1]);
    if (recording) ops.push_back(frameOps_[count_ - 1]);
    count_ = 0;
  }
}

void WorldRenderer::Execute(const Op& op) {
  switch (op.kind) {
    case Op::Clear:
    case Op::Fill:
      SDL_SetRenderDrawBlendMode(r_, op.blend);
      SDL_SetRenderDrawColor(r_, op.mod.r, op.mod.g, op.mod.b, op.mod.a);
      SDL_RenderFillRectF(r_, &op.dst);
      // Blending is the renderer's resting state, set in the constructor; the overlay's lines,
      // drawn without an operation, count on it.
      SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
      return;
    case Op::Geometry:
      // The vertices carry the colour, so tints left on the texture by an earlier copy must not be
      // applied on top.
      if (op.tex) {
        SDL_SetTextureColorMod(op.tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(op.tex, 255);
        SDL_SetTextureBlendMode(op.tex, SDL_BLENDMODE_BLEND);
      }
      SDL_RenderGeometry(r_, op.tex, op.verts.data(), static_cast<int>(op.verts.size()), nullptr, 0);
      return;
    case Op::Copy:
      break;
  }
  SDL_SetTextureColorMod(op.tex, op.mod.r, op.mod.g, op.mod.b);
  SDL_SetTextureAlphaMod(op.tex, op.mod.a);
  SDL_SetTextureBlendMode(op.tex, op.blend);
  // A source without width stands for the whole texture.
  const SDL_Rect* src = op.src.w > 0 ? &op.src : nullptr;
  // Unturned copies take the plain path, which the software renderer blits directly.
  if (op.angle == 0 && op.flip == SDL_FLIP_NONE)
    SDL_RenderCopyF(r_, op.tex, src, &op.dst);
  else
    SDL_RenderCopyExF(r_, op.tex, src, &op.dst, op.angle, nullptr, op.flip);
}

// Exact equality, with no tolerance: a cached layer may replace operations only if they would draw
// the same thing.
bool WorldRenderer::Op::operator==(const Op& o) const {
  return kind == o.kind && tex == o.tex && src.x == o.src.x && src.y == o.src.y && src.w == o.src.w &&
         src.h == o.src.h && dst.x == o.dst.x && dst.y == o.dst.y && dst.w == o.dst.w && dst.h == o.dst.h &&
         angle == o.angle && flip == o.flip && mod.r == o.mod.r && mod.g == o.mod.g && mod.b == o.mod.b &&
         mod.a == o.mod.a && blend == o.blend && verts.size() == o.verts.size() &&
         (verts.empty() || std::memcmp(verts.data(), o.verts.data(), verts.size() * sizeof(SDL_Vertex)) == 0);
}

// On a software renderer every blended pixel costs: the operations that begin a frame and stay
// the same frame after frame (a backdrop, the board, a veil and a panel under a result) are
// drawn once into a texture, which later frames copy in one opaque blit.
void WorldRenderer::ExecuteFrame() {
  const size_t n = count_;
  size_t start = 0;
  const float frameArea = static_cast<float>(clip_.w) * static_cast<float>(clip_.h);
  auto same = [&](const std::vector<Op>& a, size_t k) {
    for (size_t i = 0; i < k; ++i)
      if (!(frameOps_[i] == a[i])) return false;
    return true;
  };
  // The cached part must match from the first operation on. Then only what follows it is drawn; a
  // single difference drops the cache and the search for a steady part begins again.
  if (cached_ > 0 && cached_ <= n && cacheTex_ && same(cachedOps_, cached_)) {
    start = cached_;
  } else {
    cached_ = 0;
    size_t k = 0;
    while (k < n && k < prevCount_ && frameOps_[k] == prevOps_[k]) ++k;
    // Counts frames whose unchanged beginning has the same length. From a fresh start with
    // identical frames of five operations, the second finds the five, the third counts 1 and the
    // fourth counts 2, which is when the layer may be made.
    steadyFrames_ = k > 0 && k == steadyLength_ ? steadyFrames_ + 1 : 0;
    steadyLength_ = k;
    float area = 0;
    // Overlapping areas add up: a backdrop of one frame and a board of 0.85 give 1.85 and pass,
    // while a backdrop alone does not. Geometry leaves its destination empty and adds nothing.
    for (size_t i = 0; i < k; ++i) area += frameOps_[i].dst.w * frameOps_[i].dst.h;
    // Worth it when the steady part draws well over one opaque frame's worth of pixels.
    if (steadyFrames_ >= 2 && area >= 1.8f * frameArea) {
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(r_, &w, &h);
      int tw = 0, th = 0;
      if (cacheTex_) SDL_QueryTexture(cacheTex_, nullptr, nullptr, &tw, &th);
      // A layer of another output size would not line up pixel for pixel, so it is made anew.
      if (!cacheTex_ || tw != w || th != h) {
        if (cacheTex_) SDL_DestroyTexture(cacheTex_);
        cacheTex_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      }
      if (cacheTex_ && SDL_SetRenderTarget(r_, cacheTex_) == 0) {
        // The texture has a clip of its own as a target, so the frame's is set there too and again
        // on the way back.
        SDL_RenderSetClipRect(r_, &clip_);
        for (size_t i = 0; i < k; ++i) Execute(frameOps_[i]);
        SDL_SetRenderTarget(r_, nullptr);
        SDL_RenderSetClipRect(r_, &clip_);
        cachedOps_.assign(frameOps_.begin(), frameOps_.begin() + static_cast<std::ptrdiff_t>(k));
        cached_ = k;
        start = k;
      }
    }
  }
  if (start > 0) {
    cacheUsedAt_ = frame_;
    // Blending is not needed: a kept frame begins with the clear or with an opaque copy over the
    // whole clip, so the layer has no holes inside it. It also makes the copy cheap.
    SDL_SetTextureBlendMode(cacheTex_, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(cacheTex_, 255, 255, 255);
    SDL_SetTextureAlphaMod(cacheTex_, 255);
    SDL_RenderCopy(r_, cacheTex_, &clip_, &clip_);
  } else if (cacheTex_ && frame_ - cacheUsedAt_ > 120) {
    SDL_DestroyTexture(cacheTex_);  // not used for a while: its memory back
    cacheTex_ = nullptr;
    cached_ = 0;
  }
  for (size_t i = start; i < n; ++i) Execute(frameOps_[i]);
  // The full list is recorded, including the operations the layer stood in for.
  if (recording) ops.assign(frameOps_.begin(), frameOps_.begin() + static_cast<std::ptrdiff_t>(n));
  // This frame's list becomes the one to compare with, and the old one's storage is used for the
  // next frame. Its vector can be longer than the frame, hence the separate count.
  std::swap(frameOps_, prevOps_);
  prevCount_ = n;
  count_ = 0;
}

// The common way for pictures and text to reach the output. It snaps, settles the pending clear
// and emits one operation. A null texture, as from a page still being read, draws nothing.
void WorldRenderer::Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle,
                         SDL_RendererFlip flip, SDL_Color mod, bool opaque) {
  if (!tex || mod.a == 0) return;
  // An opaque picture still has to blend when its tint makes it see-through.
  const SDL_BlendMode blend = opaque && mod.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  // A texture of the drawn size lands on whole pixels: an unscaled blit, sharp and cheap.
  SDL_FRect d = dst;
  int tw = 0, th = 0;
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  const int sw = src ? src->w : tw, sh = src ? src->h : th;
  // A 100x50 source bound for {10.3, 20.6, 99.7, 50.2} goes to {10, 21, 100, 50}. This comes
  // before the clear is decided, so the coverage test sees the rectangle really drawn.
  if (std::fabs(d.w - sw) < 0.5f && std::fabs(d.h - sh) < 0.5f) {
    d = {std::round(d.x), std::round(d.y), static_cast<float>(sw), static_cast<float>(sh)};
  }
  // The corners of a turned picture leave parts of its rectangle bare, so only a plain copy may
  // replace the clear.
  const bool plain = angle == 0 && flip == SDL_FLIP_NONE;
  ClearUnless(plain && blend == SDL_BLENDMODE_NONE ? &d : nullptr);
  Op& op = Emit(Op::Copy, tex);
  if (src) op.src = *src;
  op.dst = d;
  op.angle = angle;
  op.flip = flip;
  op.mod = mod;
  op.blend = blend;
  Flush();
}

void WorldRenderer::Geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& verts) {
  if (verts.empty()) return;
  ClearUnless(nullptr);
  Op& op = Emit(Op::Geometry, tex);
  op.verts.assign(verts.begin(), verts.end());
  Flush();
}

void WorldRenderer::FillRect(const SDL_FRect& r, SDL_Color c) {
  if (c.a == 0 || r.w <= 0 || r.h <= 0) return;
  ClearUnless(nullptr);
  // Opaque fills (the bars among them) write without blending, several times faster.
  Op& op = Emit(Op::Fill, nullptr);
  op.dst = r;
  op.mod = c;
  op.blend = c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  Flush();
}

// Gives a rounded rectangle as a texture, kept by size, radius and colour. The key has the colour
// as it is baked into the pixels, so a panel that fades makes a new shape for each alpha step.
SDL_Texture* WorldRenderer::Shape(int w, int h, int radius, SDL_Color c) {
  const uint32_t rgba = (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | c.a;
  auto key = std::make_tuple(w, h, radius, rgba);
  if (auto it = shapes_.find(key); it != shapes_.end()) {
    it->second.lastUsed = frame_;
    return it->second.tex;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  // The colour baked in, corners smoothed by their coverage: it then blits without modulation.
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      float cover = 1;
      // Finds the nearest point of the inner rectangle left after taking the radius off each side.
      // Only in a corner do both coordinates move; along the sides one stays, and the pixel is
      // fully covered.
      const float cx = x + 0.5f < radius ? radius : x + 0.5f > w - radius ? w - radius : x + 0.5f;
      const float cy = y + 0.5f < radius ? radius : y + 0.5f > h - radius ? h - radius : y + 0.5f;
      if (cx != x + 0.5f && cy != y + 0.5f) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        // With radius 10, pixel (3, 2) has its centre 9.92 from the corner's centre, so its cover
        // is 10 - 9.92 + 0.5, or about 0.58. Pixel (0, 0) is 13.4 away and gets 0.
        cover = Clamp01(radius - d + 0.5f);
      }
      const Uint8 a = static_cast<Uint8>(std::lround(c.a * cover));
      row[x] = (Uint32{a} << 24) | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
    }
  }
  SDL_Texture* tex = SDL_CreateTextureFromSurface(r_, s);
  SDL_FreeSurface(s);
  if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  shapes_[key] = {tex, frame_};
  return tex;
}

void WorldRenderer::FillRoundedRect(const SDL_FRect& rr, float radius, SDL_Color c) {
  if (c.a == 0 || rr.w <= 0 || rr.h <= 0) return;
  const float x0 = std::round(rr.x), y0 = std::round(rr.y);
  // The edges are rounded, not the size, so that panels sharing an edge stay joined: x 10.4 with
  // width 20.4 runs from 10 to 31 and becomes 21 wide.
  const SDL_FRect r{x0, y0, std::round(rr.x + rr.w) - x0, std::round(rr.y + rr.h) - y0};
  const int rad = static_cast<int>(std::round(std::min({radius, r.w / 2, r.h / 2})));
  // Square rectangles fill fastest (a veil over the whole frame among them); rounded ones are a
  // baked shape.
  if (rad < 1 || r.w * r.h > 4096.0f * 4096.0f || r.w < 1 || r.h < 1) {
    FillRect(r, c);
    return;
  }
  // The colour is already in the texture, so it is copied with a white tint.
  if (SDL_Texture* t = Shape(static_cast<int>(r.w), static_cast<int>(r.h), std::max(rad, 0), c))
    Copy(t, nullptr, r, 0, SDL_FLIP_NONE, SDL_Color{255, 255, 255, 255});
}

// Runs a whole frame in a fixed order, from viewport and bars through the layers to the caches'
// clean-up. What is drawn later lies on top, so this order is also the depth order.
void WorldRenderer::Draw(World& world, float renderAlpha) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r_, &w, &h);
  vp_ = Viewport::Fit(w, h);
  world.screen().height = static_cast<int>(vp_.refH);
  sprites_.SetScale(vp_.scale);
  if (recording) ops.clear();
  // Rounded outwards, so that a frame starting or ending within a pixel still covers it.
  clip_ = {static_cast<int>(std::floor(vp_.x)), static_cast<int>(std::floor(vp_.y)),
           static_cast<int>(std::ceil(kReferenceWidth * vp_.scale)), static_cast<int>(std::ceil(vp_.refH * vp_.scale))};
  const SDL_Rect& clip = clip_;
  // The bars, if any, around the frame; the frame is cleared in the background colour before
  // its first drawing, unless that drawing covers it.
  SDL_RenderSetClipRect(r_, nullptr);
  // The bars are fills too and would set off the frame's clear, so nothing is pending until they
  // are done. They are also kept out of the deferred list and run at once.
  clearPending_ = false;
  const SDL_Rect bars[4] = {{0, 0, clip.x, h},
                            {clip.x + clip.w, 0, w - clip.x - clip.w, h},
                            {0, 0, w, clip.y},
                            {0, clip.y + clip.h, w, h - clip.y - clip.h}};
  deferring_ = false;
  for (const SDL_Rect& b : bars)
    if (b.w > 0 && b.h > 0) FillRect({static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.w), static_cast<float>(b.h)}, kBars);
  clearPending_ = true;
  SDL_RenderSetClipRect(r_, &clip);
  deferring_ = cacheLayers;

  world.ui().CanvasesInDrawOrder(canvases_);
  for (Canvas* c : canvases_)
    if (c->behindWorld) DrawCanvas(c->entity(), 1);
  DrawSprites(world, renderAlpha);
  for (Canvas* c : canvases_)
    if (!c->behindWorld) DrawCanvas(c->entity(), 1);
  // Open lists come after all canvases, so widgets next to the drop-down cannot cover them.
  world.CollectObjectsOfType(dropdowns_);
  for (Dropdown* d : dropdowns_)
    if (d->isOpen()) DrawDropdownList(*d, d->entity().GetComponent<Widget>() ? d->entity().GetComponent<Widget>()->EffectiveAlpha() : 1);
  if (world.debugOverlay) DrawOverlay(world);
  ClearUnless(nullptr);  // nothing was drawn
  // Not reached when the overlay was drawn, as it runs the kept operations itself.
  if (deferring_) ExecuteFrame();
  deferring_ = false;
  SDL_RenderSetClipRect(r_, nullptr);
  // Only now may textures be destroyed, since the operations that point to them have run.
  sprites_.EndFrame();
  texts_.EndFrame();
  ++frame_;
  for (auto it = shapes_.begin(); it != shapes_.end();) {
    if (frame_ - it->second.lastUsed > sprites_.keepFrames) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = shapes_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorldRenderer::DrawSprites(World& world, float alpha) {
  Camera* cam = world.mainCamera();
  if (!cam || !cam->isActiveAndEnabled()) return;
  world.CollectObjectsOfType(spriteList_);
  // Sorted with the creation index as the last key: stable without stable_sort's buffer.
  spriteKeys_.clear();
  for (size_t i = 0; i < spriteList_.size(); ++i) {
    SpriteRenderer* s = spriteList_[i];
    spriteKeys_.push_back({s->sortingOrder, s->transform().position().z, static_cast<int>(i), s});
  }
  std::sort(spriteKeys_.begin(), spriteKeys_.end(), [](const SpriteKey& a, const SpriteKey& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z > b.z;
    return a.index < b.index;
  });
  for (size_t i = 0; i < spriteKeys_.size(); ++i) spriteList_[i] = spriteKeys_[i].s;
  const std::vector<SpriteRenderer*>& list = spriteList_;
  const float ppu = cam->PixelsPerUnit() * vp_.scale;
  const float camRot = cam->transform().rotationZ();
  for (SpriteRenderer* s : list) {
    if (s->sprite.empty() || s->color.a <= 0) continue;
    Transform& t = s->transform();
    Vec2 pos = t.position().xy();
    float rot = t.rotationZ();
    // A body moves in physics steps, so its place between two steps is used, not its transform, or
    // motion would stutter when frames and steps do not match.
    if (auto* rb = s->entity().GetComponent<Rigidbody2D>(); rb && rb->isActiveAndEnabled()) {
      pos = rb->InterpolatedPosition(alpha);
      rot = rb->InterpolatedRotation(alpha);
    }
    const Vec3 ls = t.lossyScale();
    // The size is taken without its sign; a negative one is turned into a mirror image further
    // down.
    float pw = std::fabs(s->size.x * ls.x) * ppu, ph = std::fabs(s->size.y * ls.y) * ppu;
    if (s->coverFrame) {
      pw = std::max(pw, static_cast<float>(clip_.w));
      ph = std::max(ph, static_cast<float>(clip_.h));
    }
    if (pw < 0.5f || ph < 0.5f) continue;
    const Vec2 c = vp_.ToOutput(cam->WorldToScreen(pos));
    // Half the diagonal is at most 0.71 of the longer side, so this reach holds the sprite at
    // whatever angle it is turned and none is dropped while a corner still shows.
    const float reach = std::max(pw, ph);
    if (c.x + reach < 0 || c.y + reach < 0 || c.x - reach > vp_.outW || c.y - reach > vp_.outH) continue;
    const SDL_FRect dst{c.x - pw / 2, c.y - ph / 2, pw, ph};
    int flip = SDL_FLIP_NONE;
    // A mirrored size and flipX cancel each other out, so the picture is flipped only when exactly
    // one of them applies.
    if (s->flipX != (s->size.x * ls.x < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (s->flipY != (s->size.y * ls.y < 0)) flip |= SDL_FLIP_VERTICAL;
    // World angles turn counter-clockwise; the screen's turn clockwise with y down. An upright
    // sprite skips the turn, which would cost a rotated copy on a software renderer.
    double angle = s->upright ? 0.0 : -(rot - camRot);
    // Whole turns are taken off and tiny rests dropped, so that a sprite back at upright takes the
    // plain copy, and may be opaque again.
    angle = std::fmod(angle, 360.0);
    if (std::fabs(angle) < 0.01) angle = 0;
    const SpriteRegion px = sprites_.Get(s->sprite, pw, ph);
    Copy(px.tex, &px.src, dst, angle, static_cast<SDL_RendererFlip>(flip), ToSdl(s->color), px.opaque);
  }
}

// Draws an entity and then its children over it, handing down the product of the alphas: 0.8 above
// 0.5 gives 0.4. A widget that is all but invisible ends the branch with its children, while a
// disabled one is only left out itself and its children still appear.
void WorldRenderer::DrawCanvas(Entity& e, float parentAlpha) {
  if (!e.activeInHierarchy()) return;
  float alpha = parentAlpha;
  auto* w = e.GetComponent<Widget>();
  if (w && w->enabled()) {
    alpha *= w->alpha;
    if (alpha <= 0.002f) return;
    const Rect rect = w->WorldRect();
    Color tint = Color::White();
    const std::string* look = nullptr;
    auto* img = e.GetComponent<Image>();
    if (auto* b = e.GetComponent<Button>(); b && b->enabled()) {
      tint = !b->interactable ? b->disabledColor : b->pressed() ? b->pressedColor : b->normalColor;
      // A button whose sprite has a "_pressed" sibling shows it while held, untinted.
      if (b->pressed() && b->interactable && img && !img->sprite.empty()) {
        if ((look = sprites_.PressedLook(img->sprite))) tint = b->normalColor;
      }
    }
    if (img && img->enabled()) DrawImage(*img, rect, alpha, tint, look);
    if (auto* txt = e.GetComponent<Text>(); txt && txt->enabled()) DrawText(*txt, rect, alpha);
  }
  for (Entity* ch : e.children()) DrawCanvas(*ch, alpha);
  // The caret of a focused field, after its label.
  if (auto* f = e.GetComponent<InputField>(); f && f->focused() && w) {
    const double t = e.world().time().unscaledTime;
    // The caret shows for the first 0.6 of each second, in unscaled time, so it blinks even when
    // the game's time is slowed or stopped.
    if (std::fmod(t, 1.0) < 0.6) {
      Rect r = w->WorldRect();
      float x = r.x + 24;
      if (f->textLabel)
        if (auto* lw = f->textLabel->GetComponent<Widget>())
          if (auto* lt = f->textLabel->GetComponent<Text>()) {
            const Rect lr = lw->WorldRect();
            // Asks with the size and wrap that DrawText uses for the label, so the width normally
            // comes from a texture already made. It is in output pixels and is divided by the
            // scale to get back to reference units.
            auto rt = texts_.Get(lt->text, static_cast<int>(std::lround(lt->fontSize * vp_.scale)), lt->bold, 0,
                                 static_cast<int>(lr.w * vp_.scale), lt->alignment);
            x = lr.x + (lt->text.empty() ? 0 : rt.w / vp_.scale) + 4;
          }
      FillRect(ToOut({x, r.y + r.h * 0.2f, 4, r.h * 0.6f}), ToSdl(Color::RGBA8(40, 40, 40), alpha));
    }
  }
}

void WorldRenderer::DrawImage(const Image& img, const Rect& ref, float alpha, Color tint, const std::string* look) {
  const std::string& sprite = look ? *look : img.sprite;
  const Color col = Mul(img.color, tint);
  const SDL_Color c = ToSdl(col, alpha);
  if (c.a == 0 || ref.w <= 0 || ref.h <= 0) return;
  SDL_FRect dst = ToOut(ref);
  const float amount = Clamp01(img.fillAmount);
  const FillMethod fill = img.fillMethod;
  if (fill != FillMethod::None && amount <= 0) return;

  SpriteRegion px;
  if (!sprite.empty()) {
    if (img.preserveAspect) {
      const Vec2 n = sprites_.NaturalSize(sprite);
      if (n.x > 0 && n.y > 0) {
        // The smaller ratio fits the picture inside: 200x100 in a 300x300 box has ratios 1.5 and
        // 3, giving 300x150, moved down by 75.
        const float s = std::min(dst.w / n.x, dst.h / n.y);
        const float nw = n.x * s, nh = n.y * s;
        dst = {dst.x + (dst.w - nw) / 2, dst.y + (dst.h - nh) / 2, nw, nh};
      }
    }
    px = sprites_.Get(sprite, dst.w, dst.h);
    // A sprite that has a name but no texture yet is left out; going on would draw a plain panel
    // in its place.
    if (!px.tex) return;
  }
  SDL_Texture* tex = px.tex;

  if (fill == FillMethod::Radial360 && amount < 1) {
    // A fan from the centre, starting at the top, clockwise (counter-clockwise from the end).
    const SDL_FPoint mid{dst.x + dst.w / 2, dst.y + dst.h / 2};
    const float hw = dst.w / 2, hh = dst.h / 2;
    // Angles are in degrees with y down, so -90 is the top. An amount of 0.25 sweeps 90 degrees in
    // 30 steps, ending at 0, the right; from the end it goes the other way, to -180.
    const float sweep = 360.0f * amount * (img.fillFromEnd ? -1.0f : 1.0f);
    std::vector<float>& angles = fanAngles_;
    angles.clear();
    const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / 3.0f)));
    for (int i = 0; i <= steps; ++i) angles.push_back(-90.0f + sweep * i / steps);
    for (float corner : {-45.0f, 45.0f, 135.0f, 225.0f, 315.0f, -135.0f}) {
      const float lo = std::min(-90.0f, -90.0f + sweep), hi = std::max(-90.0f, -90.0f + sweep);
      if (corner > lo && corner < hi) angles.push_back(corner);
    }
    // The triangles below join neighbouring angles, so these must be in order, also after the
    // extra ones and for a sweep that ran backwards.
    std::sort(angles.begin(), angles.end());
    auto edge = [&](float deg) {
      const float dx = std::cos(deg * kDeg2Rad), dy = std::sin(deg * kDeg2Rad);
      // The ray stops at whichever side it meets first. With half sizes 50 and 30, angle 0 gives
      // 50, the right edge; the large number takes the place of a division by nearly zero.
      const float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e9f,
                               std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e9f);
      return SDL_FPoint{mid.x + dx * t, mid.y + dy * t};
    };
    // Texture coordinates of the sprite's rectangle within its page.
    int pw = 1, ph = 1;
    if (tex) SDL_QueryTexture(tex, nullptr, nullptr, &pw, &ph);
    const SDL_Rect& r = px.src;
    auto vert = [&](SDL_FPoint p) {
      const float u = (p.x - dst.x) / dst.w, v = (p.y - dst.y) / dst.h;
      return SDL_Vertex{p, c, {(r.x + u * r.w) / pw, (r.y + v * r.h) / ph}};
    };
    std::vector<SDL_Vertex>& v = fanVerts_;
    v.clear();
    for (size_t i = 1; i < angles.size(); ++i) {
      v.push_back(vert(mid));
      v.push_back(vert(edge(angles[i - 1])));
      v.push_back(vert(edge(angles[i])));
    }
    Geometry(tex, v);
    return;
  }

  SDL_Rect src = px.src;
  const int tw = src.w, th = src.h;
  if (fill == FillMethod::Horizontal && amount < 1) {
    // The source is cut by the same share as the target, so the picture is uncovered and not
    // squeezed. At 0.25, a 200 pixel bar from an 80 pixel sprite shows 50 from 20; from the end,
    // these start at 150 and 60.
    const float keep = dst.w * amount;
    if (img.fillFromEnd) dst.x += dst.w - keep;
    dst.w = keep;
    // At least one column, since a source of no width would mean the whole texture.
    const int sw = std::max(1, static_cast<int>(std::lround(tw * amount)));
    if (img.fillFromEnd) src.x += tw - sw;
    src.w = sw;
  } else if (fill == FillMethod::Vertical && amount < 1) {
    // Grows from the bottom, or from the top when filling from the end.
    const float keep = dst.h * amount;
    if (!img.fillFromEnd) dst.y += dst.h - keep;
    dst.h = keep;
    const int sh = std::max(1, static_cast<int>(std::lround(th * amount)));
    if (!img.fillFromEnd) src.y += th - sh;
    src.h = sh;
  }
  // Without a sprite the image is a flat panel in its colour, and the fill cut above applies to it
  // as well.
  if (tex)
    Copy(tex, &src, dst, 0, SDL_FLIP_NONE, c, px.opaque);
  else
    FillRoundedRect(dst, img.cornerRadius * vp_.scale, c);
}

void WorldRenderer::DrawText(const Text& t, const Rect& ref, float alpha) {
  if (t.text.empty()) return;
  const int px = static_cast<int>(std::lround(t.fontSize * vp_.scale));
  const SDL_FRect box = ToOut(ref);
  // Never zero, because TextCache takes that as no wrapping at all.
  const int wrap = std::max(1, static_cast<int>(box.w));
  auto fillTex = texts_.Get(t.text, px, t.bold, 0, wrap, t.alignment);
  if (!fillTex.tex) return;
  const int a = static_cast<int>(t.alignment);
  // The anchor counts through three columns for each row: 5 is column 2 and row 1, so right and
  // middle.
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
      // The outlined texture is larger all round, so it starts further up and left. For a fill of
      // 100 with outline 2, a ring of 104 starts 2 to the left; one of 106 starts 3 to the left,
      // staying centred.
      const SDL_FRect od{dst.x - o + (fillTex.w + 2 * o - ring.w) / 2.0f, dst.y - o, static_cast<float>(ring.w),
                         static_cast<float>(ring.h)};
      Copy(ring.tex, nullptr, od, 0, SDL_FLIP_NONE, ToSdl(t.outlineColor, alpha));
    }
  }
  // Last, so the letters lie over their shadow and outline.
  Copy(fillTex.tex, nullptr, dst, 0, SDL_FLIP_NONE, ToSdl(t.color, alpha));
}

void WorldRenderer::DrawDropdownList(const Dropdown& d, float alpha) {
  const int n = static_cast<int>(d.options.size());
  if (n == 0) return;
  const Rect first = d.OptionRect(0);
  // One panel behind all rows, built from the first row's rectangle, which takes the rows to
  // follow each other at rowHeight.
  const Rect all{first.x, first.y, first.w, d.rowHeight * n};
  SDL_FRect shadow = ToOut({all.x + 6, all.y + 10, all.w, all.h});
  FillRoundedRect(shadow, 18 * vp_.scale, ToSdl({0, 0, 0, 0.35f}, alpha));
  FillRoundedRect(ToOut(all), 18 * vp_.scale, ToSdl(Color::RGBA8(255, 250, 240), alpha));
  for (int i = 0; i < n; ++i) {
    const Rect r = d.OptionRect(i);
    if (i == d.value())
      FillRoundedRect(ToOut({r.x + 8, r.y + 6, r.w - 16, r.h - 12}), 14 * vp_.scale,
                      ToSdl(Color::RGBA8(255, 196, 64), alpha));
    // A passing Text, never part of the world, lets the rows use the same placement and cache as
    // any other label.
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
  ClearUnless(nullptr);
  // Its lines go straight to the renderer, over what the frame has drawn.
  if (deferring_) ExecuteFrame();
  // From here the label's panel and text run as they are emitted, so they land above the shapes.
  deferring_ = false;
  Camera* cam = world.mainCamera();
  auto& shapes = world.debugShapes();
  // The world drops each shape once its time has passed, at the start of a frame.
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
        // A circle keeps its centre in `a` and its radius in b.x. It takes 48 segments and 49
        // points, the last falling on the first to close it.
        SDL_FPoint pts[49];
        for (int i = 0; i <= 48; ++i) {
          const float ang = 2 * kPi * i / 48;
          pts[i] = out(s.a + Vec2{std::cos(ang), std::sin(ang)} * s.b.x);
        }
        SDL_RenderDrawLinesF(r_, pts, 49);
      }
    }
  }
  char buf[32];
  // Uses the rate it was given, else one worked out from the smoothed frame time; with neither it
  // shows 0 and does not divide by zero.
  const float fps = fps_ > 0 ? fps_ : world.time().smoothDeltaTime > 0 ? 1 / world.time().smoothDeltaTime : 0;
  std::snprintf(buf, sizeof buf, "%.0f FPS", static_cast<double>(fps));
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
