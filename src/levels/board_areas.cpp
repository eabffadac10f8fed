// The computer's search areas on the board template.
//
// The computer glides under its target and shoots straight at the man's centre, so a man
// within the baseline's reach (|x| <= 2.7) is driven straight down the board and seldom drops.
// Pots come from the men beyond the baseline's ends: the striker then waits at x = +-2.7 and
// drives the man diagonally, along the line from that end of the baseline through the man.
// The best areas sit on the two lines that run from each end of the baseline into the holes:
// the short one into the near hole and the long one down the side into the far hole. A region
// catches every man whose disc touches it, so the regions on a line are kept as narrow as the
// line's tolerance (a man's path may miss the hole's centre by 0.43 and still drop).
//
//   Max1     in front of the near holes, and the far holes' ends of the long lines
//   Max2     the lower half of the long lines
//   High1    the middle of the long lines
//   High2    the top of the long lines, and the lips of the far holes
//   Medium1  the side lanes beyond the baseline's ends (a diagonal shot towards the cushion)
//   Medium2  the computer's half within the baseline's reach (a short, straight shot)
//   Low      the whole playing surface, so that any man on the board is found
#include <cmath>

#include "ai/finder_script.h"
#include "levels/level_parts.h"

namespace carrom {
namespace GameLevels {

namespace {

struct Region {
  Vec2 at;
  float radius = 0;  // a circle when > 0
  Vec2 size;         // else a box
};

// A point `t` units along the line from the baseline's right end to the far right hole.
Vec2 OnFarLine(float t) {
  const Vec2 from{AiStriker::kBaselineHalf, kBaseline};
  const Vec2 to{kHoleCentre, -kHoleCentre};
  return from + (to - from).Normalized() * t;
}
// The same towards the near right hole.
Vec2 OnNearLine(float t) {
  const Vec2 from{AiStriker::kBaselineHalf, kBaseline};
  const Vec2 to{kHoleCentre, kHoleCentre};
  return from + (to - from).Normalized() * t;
}

Vec2 Mirrored(Vec2 p) { return {-p.x, p.y}; }

}  // namespace

void BuildBoardAreas(World& w, Entity* board, GameBoard* gb) {
  const float lane = kSurface - AiStriker::kBaselineHalf;  // width of a side lane
  const float laneX = AiStriker::kBaselineHalf + lane / 2;
  // Right-hand regions of each area; each is followed by its mirror image on the left.
  struct Area {
    const char* name;
    std::vector<Region> right;
    std::vector<Region> whole;  // regions with no mirror image
  };
  const std::vector<Area> areas{
      {"Max1", {{OnNearLine(0.7f), 0.2f, {}}, {OnFarLine(6.6f), 0.2f, {}}}, {}},
      {"Max2", {{OnFarLine(5.6f), 0.12f, {}}, {OnFarLine(4.6f), 0.08f, {}}}, {}},
      {"High1", {{OnFarLine(3.6f), 0.05f, {}}, {OnFarLine(2.6f), 0.03f, {}}}, {}},
      {"High2", {{OnFarLine(1.6f), 0.02f, {}}, {{kHoleCentre - 0.45f, -kHoleCentre + 0.45f}, 0.15f, {}}}, {}},
      {"Medium1", {{{laneX, 0}, 0, {lane, 2 * kSurface}}}, {}},
      {"Medium2", {}, {{{0, kSurface / 2}, 0, {2 * AiStriker::kBaselineHalf, kSurface}}}},
      {"Low", {}, {{{0, 0}, 0, {2 * kSurface, 2 * kSurface}}}},
  };
  // The regions only answer overlap queries: contacts with them would cost every physics step
  // for nothing.
  PhysicsWorld& pw = w.physics();
  for (int layer = 0; layer < 32; ++layer) pw.SetLayerCollision(kRegionLayer, layer, false);
  pw.pointerLayerMask &= ~LayerBit(kRegionLayer);
  Entity* root = w.CreateEntity("SearchAreas", board);
  gb->Areas.clear();
  auto group = std::make_shared<OverlapSnapshot>();  // the regions follow one another, so they share it
  for (size_t i = 0; i < areas.size(); ++i) {
    const Area& a = areas[i];
    Entity* areaNode = w.CreateEntity(a.name, root);
    AllAreas out;
    out.Name = a.name;
    out.Priority = static_cast<PriorityFinder>(i);
    std::vector<Region> regions;
    for (const Region& r : a.right) {
      regions.push_back(r);
      Region m = r;
      m.at = Mirrored(r.at);
      regions.push_back(m);
    }
    for (const Region& r : a.whole) regions.push_back(r);
    for (const Region& r : regions) {
      Entity* e = w.CreateEntity(std::to_string(out.Triggerareas.size()), areaNode);
      e->SetLayer(kRegionLayer);
      e->transform().SetLocalPosition({r.at, 0});
      Collider2D* c = nullptr;
      if (r.radius > 0) {
        auto* circle = e->AddComponent<CircleCollider2D>();
        circle->SetRadius(r.radius);
        c = circle;
      } else {
        auto* box = e->AddComponent<BoxCollider2D>();
        box->SetSize(r.size);
        c = box;
      }
      c->SetTrigger(true);
      auto* f = e->AddComponent<FinderScript>();
      f->MyCollider = c;
      f->Group = group;
      f->Filter.useLayerMask = true;
      f->Filter.layerMask = LayerBit(kPieceLayer);  // men and the queen only
      f->Filter.useTriggers = false;
      out.Triggerareas.push_back(f);
    }
    gb->Areas.push_back(std::move(out));
  }
}

}  // namespace GameLevels
}  // namespace carrom
