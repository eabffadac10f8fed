// Room codes: six characters a player can read aloud and type without mixing up I, L, O and 0.
#pragma once
#include <string>

namespace carrom {

namespace RoomCode {
inline constexpr const char* kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ123456789";
inline constexpr int kAlphabetSize = 32;
inline constexpr int kLength = 6;

// A fresh code from the operating system's secure random source: two players pressing create
// in the same instant draw independent codes, and no code can be foretold from the clock.
std::string Random(int length = kLength);
bool IsCodeChar(char c);
// What a join field keeps of typed text: letters turned to capitals, anything outside the
// alphabet dropped, at most `length` characters.
std::string Normalise(const std::string& typed, int length = kLength);
}  // namespace RoomCode

}  // namespace carrom
