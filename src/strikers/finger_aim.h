// How a striker played by a finger feels: how near a press must land to take it, how the pull
// turns into power, and the aim guide. The player's striker and the second person's share it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/entity.h"
#include "platform/math.h"

namespace carrom {

class Collider2D;

struct FingerAim {
  // A press within GrabRadius (world units) of the centre takes the striker unless a control's
  // grip lies nearer. The pull is the pointer's distance from where it pressed: under DeadZone
  // a release shoots nothing (and the aim would be too coarse); power rises from 0 there to 1
  // at FullPowerShare of the visible height, along the PowerCurve exponent (above 1: finer
  // soft shots).
  float GrabRadius = 0.6f;
  float DeadZone = 0.9f;
  float FullPowerShare = 0.3f;
  float PowerCurve = 1.6f;
  // The aim guide runs GuideReach (world units) beyond the rim, turning off the first cushion
  // in its way (CushionMask), up to the first man it would meet; from that man a shorter line
  // of StruckLength shows where the hit sends it. GuideScale stretches both (the striker's aim).
  float GuideReach = 3.6f, StruckLength = 1.2f, GuideScale = 1;
  float DotSpacing = 0.22f;
  uint32_t CushionMask = 0;
  // The men: a striker overlapping one may not be shot from where it stands.
  uint32_t PieceMask = 0;
  // A press on the striker turns into a placement or an aim by its first stretch of movement:
  // once the pointer is DecideAfter (world units) from where it pressed, a direction within
  // PlaceAngle degrees of the baseline slides the striker along it; any other direction aims.
  float DecideAfter = 0.25f;
  float PlaceAngle = 20;

  enum class Gesture { Undecided, Place, Aim, Nothing };
  // What a press becomes after the pointer moved by `moved` (world) from where it pressed.
  Gesture Decide(Vec2 moved) const;
  // Whether a striker of radius `rim` at `centre` lies clear of every man.
  bool SpotClear(World& world, Vec2 centre, float rim) const;

  float FullPowerPull(const World& world) const;  // world units
  // 0..1 for a pull of this length; negative inside the dead zone.
  float PowerFor(const World& world, float pull) const;
  // The shortest pull that gives this power (0..1).
  float PullFor(const World& world, float power) const;
  // Whether a press at a screen point takes a striker centred at `centre` (world).
  bool Reaches(World& world, Vec2 centre, Vec2 screen) const;

  struct Guide {
    bool bounces = false;
    Vec2 bounce;  // where the striker's centre turns off the cushion
    Entity* struck = nullptr;  // the first man in the way, if within reach
    Vec2 contact;              // the striker's centre as it meets that man
    Vec2 struckDirection;      // unit: where the hit sends the man
  };
  // What the guide is drawn with: dots along the striker's way, a ghost striker where it meets
  // the first man, and dots along that man's way. Only the path is required.
  struct GuideParts {
    const std::vector<Entity*>* path = nullptr;
    Entity* ghost = nullptr;
    const std::vector<Entity*>* struck = nullptr;
  };
  // Traces the shot opposite to `drag` from the drawn position `at` and lays the parts on it.
  Guide Place(World& world, const GuideParts& parts, Vec2 at, float z, Vec2 drag, float rim) const;
  Guide Place(World& world, const std::vector<Entity*>& dots, Vec2 at, float z, Vec2 drag, float rim) const {
    return Place(world, GuideParts{&dots}, at, z, drag, rim);
  }

 private:
  // Distance along the ray to where a striker of radius `rim` first touches a man, or `limit`.
  float FirstMan(World& world, Vec2 from, Vec2 dir, float limit, float rim, Collider2D** man) const;
  // Distance along the ray to where the striker's edge meets a cushion, or `limit`.
  float FirstCushion(World& world, Vec2 from, Vec2 dir, float limit, float rim, Vec2* normal) const;
  mutable std::vector<Collider2D*> near_;  // scratch for FirstMan, kept to spare the allocation
};

// Routes presses near the striker in play to it: the player's, or in a two-player match the
// second person's. Installing it again changes nothing.
void InstallFingerReach(World& world);

}  // namespace carrom
