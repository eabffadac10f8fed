/*
 * Turns a 0 to 100 rating into its match effect and the store's text. Each text function calls the
 * scale or seconds function the match value comes from, so the two cannot drift apart.
 */
#include "strikers/striker_ratings.h"

#include <cmath>
#include <cstdlib>

#include "platform/math.h"

namespace carrom {

namespace {

// Above or below the plain striker, as a share of the whole scale: -0.5 to 0.5.
float FromPlain(float rating) { return (Clamp(rating, 0.0f, 100.0f) - 50) / 100; }

std::string Percent(float scale) {
  const int p = static_cast<int>(std::lround((scale - 1) * 100));
  if (p == 0) return "-";
  return (p > 0 ? "+" : "") + std::to_string(p) + "%";
}

}  // namespace

namespace StrikerRatings {

float PowerScale(float rating) { return 1 + 0.12f * FromPlain(rating); }
float AimScale(float rating) { return 1 + 0.8f * FromPlain(rating); }
// The small addition keeps float error from flooring a full ten one second short. Ratings below 50
// floor to negatives, which become 0: 20 gives -3, then 0.
int ExtraSeconds(float rating) { return std::max(0, static_cast<int>(std::floor(FromPlain(rating) * 10 + 1e-4f))); }

std::string PowerText(float rating) { return Percent(PowerScale(rating)); }
std::string AimText(float rating) { return Percent(AimScale(rating)); }
std::string TimeText(float rating) {
  const int s = ExtraSeconds(rating);
  return s == 0 ? "-" : "+" + std::to_string(s) + " s";
}

}  // namespace StrikerRatings

}  // namespace carrom
