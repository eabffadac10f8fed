#include "levels/level_parts.h"
#include "match/piece.h"


namespace carrom {
namespace GameLevels {

inline constexpr float kAiCircleMin = 0.5f;
inline constexpr float kAiCircleMax = 12.0f;
inline constexpr float kAiMinForce = 1.6f;
inline constexpr float kAiStrikerMass = 2.0f;  // both strikers weigh the same

void ConfigurePlanner(AiStriker* s) {
  s->PlannerTable = {[](World& w, Entity* e) { TableBodies(w, e); }, PieceBody,
                     [](Entity* e) { StrikerBody(e, AiStriker::kScale).rb->SetMass(kAiStrikerMass); }};
  TableGeometry& g = s->PlannerGeometry;
  g.pockets = {{-kHoleCentre, kHoleCentre}, {kHoleCentre, kHoleCentre}, {-kHoleCentre, -kHoleCentre}, {kHoleCentre, -kHoleCentre}};
  g.holeRadius = kHoleRadius;
  g.surface = kSurface;
  g.pieceRadius = Piece::kScale * kSpriteUnits / 2;
  g.strikerRadius = AiStriker::kScale * kSpriteUnits / 2;
  g.baselineY = kBaseline;
  g.baselineHalf = AiStriker::kBaselineHalf;
  // Easy takes only the plainest pot, often misses it, and without one shoots as the area
  // search says; Medium sees more and misses less; Hard sees banks and kisses, weighs what it
  // leaves, plays safe without a pot and rarely misses.
  s->Skills = {AiSkill{.aimSigma = 8, .powerError = 0.3f, .budget = 1, .maxCut = 15, .cushions = false, .kisses = false, .safety = false, .breaks = false},
               AiSkill{.aimSigma = 2, .powerError = 0.08f, .budget = 8, .maxCut = 50, .cushions = false, .kisses = false, .safety = false, .breaks = true},
               AiSkill{.aimSigma = 0.2f, .powerError = 0.02f, .budget = 36, .maxCut = 75, .cushions = true, .kisses = true, .safety = true, .breaks = true}};
}

Entity* BuildAiStriker(World& w) {
  Entity* e = w.CreateEntity(kAiStriker);
  e->transform().SetLocalPosition({0, kBaseline, 1});
  auto* s = e->AddComponent<AiStriker>();
  Entity* trajectParent = nullptr;
  StrikerParts(w, e, s, s->PowerCircle, trajectParent);
  // The computer's power display and aiming dots are always shown: at rest they lie under the
  // striker, and its states grow and spread them while it aims.
  s->PowerCircle->SetActive(true);
  trajectParent->SetActive(true);
  // Ten times the 30-unit walk is far above the maximum, so every difficulty shoots at full
  // power and shows its skill only in the sprite's turn. Full power is about three quarters
  // of the player's: enough to run a man the length of the board into a far hole.
  s->circleScaleMin = kAiCircleMin;
  s->circleScaleMax = kAiCircleMax;
  s->Scale = kAiCircleMin;
  s->MinForce = kAiMinForce;
  s->Rigid->SetMass(kAiStrikerMass);
  ConfigurePlanner(s);
  // The circle's rim follows the walking power point: radius = 10 x distance x 0.039 x size / 2.
  if (auto* r = s->PowerCircle->GetComponent<SpriteRenderer>()) {
    const float size = 2.0f / (10 * AiStriker::kScale);
    r->size = {size, size};
    r->color = Color{1, 1, 1, 0.85f};
  }
  // The second person's guide, as the player's: nothing of it shows on the computer's turns.
  AimDots(w, trajectParent, s->GuideDots, 30, "GuideDot", 4.6f, kGuideColour.WithAlpha(0));
  AimDots(w, trajectParent, s->StruckDots, 8, "StruckDot", 4.0f, kStruckColour);
  s->GhostStriker = StrikerOverlay(w, trajectParent, "GhostStriker", "aim_ghost", 1);
  s->BlockedMark = StrikerOverlay(w, e, "BlockedMark", "aim_blocked", 1.6f);
  return e;
}

}  // namespace GameLevels
}  // namespace carrom
