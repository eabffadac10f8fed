// Vectors and scalar helpers in world units. Angles are in degrees unless named otherwise.
#pragma once
#include <algorithm>
#include <cmath>

namespace carrom {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Exact comparison without tolerance: two results that differ in the last bit are unequal.
  constexpr bool operator==(const Vec2&) const = default;
  float Magnitude() const { return std::sqrt(x * x + y * y); }
  // Skips the square root, which is enough for comparing lengths: (3, 4) gives 25, where Magnitude
  // gives 5.
  constexpr float SqrMagnitude() const { return x * x + y * y; }
  // A zero (or denormal) vector normalises to zero, never NaN.
  Vec2 Normalized() const {
    float m = Magnitude();
    return m > 1e-12f ? Vec2{x / m, y / m} : Vec2{};
  }
  static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }
  // t is not clamped here, unlike in the scalar Lerp below: t = 1.5 between (0, 0) and (2, 0)
  // gives (3, 0).
  static constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
  // Mirror of `v` about the surface with unit normal `n`.
  static constexpr Vec2 Reflect(Vec2 v, Vec2 n) { return v - n * (2.0f * Dot(v, n)); }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed where a Vec3 is expected and gets z = 0.
  constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
  constexpr Vec2 xy() const { return {x, y}; }
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  // A length of 1e-12 or less gives the zero vector, as in Vec2, so nothing is divided by zero.
  Vec3 Normalized() const {
    float m = Magnitude();
    return m > 1e-12f ? Vec3{x / m, y / m, z / m} : Vec3{};
  }
  static constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
  static constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  static constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  // Moves `current` towards `target` by at most `maxDelta`, never overshooting.
  static Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float m = d.Magnitude();
    // The second test covers a zero distance with a negative maxDelta, where d / m would divide by
    // zero. From the origin to (3, 4, 0) with maxDelta 2, m is 5 and the result is (1.2, 1.6, 0).
    if (m <= maxDelta || m < 1e-12f) return target;
    return current + d / m * maxDelta;
  }
};

// If lo is above hi, the upper bound wins because min runs last: Clamp(5, 10, 0) is 0.
inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// Unclamped would extrapolate; the game only ever wants the clamped form.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
// Equal ends give 0 instead of dividing by zero. Reversed ends work too: a = 10, b = 0, v = 4
// gives -6 / -10 = 0.6.
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
inline float MoveTowards(float current, float target, float maxDelta) {
  // Returns target itself rather than a sum, so the value lands on it exactly and callers can test
  // arrival with ==.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
inline Vec2 MoveTowards(Vec2 current, Vec2 target, float maxDelta) {
  Vec2 d = target - current;
  float m = d.Magnitude();
  if (m <= maxDelta || m < 1e-12f) return target;
  return current + d / m * maxDelta;
}
inline float Distance(Vec2 a, Vec2 b) { return Vec2::Distance(a, b); }
inline float Distance(Vec3 a, Vec3 b) { return Vec3::Distance(a, b); }

// Rotation about z built from Euler angles (degrees); x and y tilt is ignored on a flat board.
struct Rot2 {
  // Cosine and sine of the angle; the defaults are the identity rotation.
  float c = 1, s = 0;
  static Rot2 FromEuler(Vec3 eulerDeg) { return FromDegrees(eulerDeg.z); }
  static Rot2 FromDegrees(float deg) { return {std::cos(deg * kDeg2Rad), std::sin(deg * kDeg2Rad)}; }
  // Counterclockwise with y up: at 90 degrees c is about 0 and s is 1, so (1, 0) turns to (0, 1).
  Vec2 Apply(Vec2 v) const { return {c * v.x - s * v.y, s * v.x + c * v.y}; }
  // Multiplies by the transposed matrix, which undoes Apply as long as c * c + s * s is 1.
  Vec2 ApplyInverse(Vec2 v) const { return {c * v.x + s * v.y, -s * v.x + c * v.y}; }
  // The result lies between -180 and 180, so a rotation built from 270 degrees reads back as about
  // -90.
  float Degrees() const { return std::atan2(s, c) * kRad2Deg; }
};

}  // namespace carrom
