// What a striker's store ratings (0 to 100; the plain striker has 50 of each) change in a match
// against the computer, each within a band small enough to keep the match fair: power scales
// the full-power impulse, aim stretches the aim guide, and time adds whole seconds to the
// player's turn.
#pragma once
#include <string>

namespace carrom {

namespace StrikerRatings {
float PowerScale(float rating);  // 0.94 to 1.06
float AimScale(float rating);    // 0.6 to 1.4
int ExtraSeconds(float rating);  // 0 to 5: one for every full 10 above 50
// What the store shows beside each bar: "+5%", "+28%", "+3 s", or "-" for the plain striker's.
std::string PowerText(float rating);
std::string AimText(float rating);
std::string TimeText(float rating);
}  // namespace StrikerRatings

}  // namespace carrom
