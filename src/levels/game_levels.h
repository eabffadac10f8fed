// The game's levels and templates, built in code: every configured value lives here.
#pragma once
#include <string>
#include <vector>

#include "game/room_protocol.h"
#include "match/records.h"
#include "platform/math.h"

namespace carrom {

class World;

// Level 0 "SignIn" (the sign-in screen) and level 1 "Game", and every template.
void RegisterGameLevels(World& world);
// Level "Refusal": why the game cannot start, with a button that closes it (the QuitApp hook).
void RegisterRefusalLevel(World& world, const std::string& title, const std::string& text);

namespace GameLevels {
constexpr int kSignInLevel = 0;
constexpr int kGameLevel = 1;
constexpr int kRefusalLevel = 2;
constexpr int kPieceLayer = 8;
constexpr int kStrikerLayer = 9;
constexpr int kWallLayer = 10;
constexpr int kHoleLayer = 11;  // its own layer, so the shot tracer can see holes and not the board areas
constexpr int kRegionLayer = 12;  // the computer's search regions: no contacts, no pointer presses
// Template names.
inline const char* kBoard = "Board";
inline const char* kPlayerStriker = room::kPlayerStrikerTemplate;
inline const char* kAiStriker = "AiStriker";
inline const char* kPuckParentOnline = room::kPuckSetTemplate;
// The offline puck-set layouts, one drawn at random per match.
const std::vector<std::string>& PuckSetTemplates();
// Where each of the 19 pieces of a layout starts, relative to the set's centre:
// [0] the queen, [1..9] the black men, [10..18] the white men.
std::vector<Vec2> PuckLayout(const std::string& templateName);

// The running world's catalogue; its records live as long as the world, so the store flags
// survive reloads.
std::vector<StrikerProperties>& StrikerCatalogue();
std::vector<PuckBuyProperties>& PuckCatalogue();
}  // namespace GameLevels

}  // namespace carrom
