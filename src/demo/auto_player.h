// Plays the player's side by itself, for demos and whole-match tests: it aims with the
// computer's target search mirrored to the bottom baseline and shoots through the real
// PlayerStriker with pointer actions, as a person would (slide the placement slider, press
// on the striker, drag away from the target, release).
#pragma once
#include <string>
#include <vector>

#include "match/game_board.h"
#include "platform/entity.h"
#include "platform/types.h"

namespace carrom {

class FinderScript;
class Piece;
class Slider;

class AutoPlayer : public Component {
 public:
  // The impulse it shoots with; how far it pulls back follows from the striker's power curve.
  float ShotForce = 76.8f;
  // The computer's areas with y mirrored, built on the first frame a board exists.
  std::vector<AllAreas> Areas;

  // Strokes so far: the player's releases that shot and the computer's shots.
  int strokes() const { return strokes_; }
  int playerShots() const { return playerShots_; }
  // When above 0, the player lets its turn with this shot number run out instead (once).
  int SitOutShot = 0;
  // The piece the player's side aims at in this turn, or null.
  Piece* target() const { return target_; }

  void Start() override;
  void Update() override;

  // The target of the side it plays (0 the bottom's, 1 the top's in a match of two on one
  // device): the search over that side's areas, else the nearest piece it may pocket, else none.
  Piece* ChooseTarget(int* areaIndex = nullptr, int seat = 0) const;
  // Online the second seat plays from the top baseline, where the computer's own areas lie.
  bool FromTop() const;
  // Makes an entity with an AutoPlayer in the current level.
  static AutoPlayer* Attach(World& world);
  // When set, the player launches a match against the computer under these rules on its
  // first frame (made right after the game level, so it starts after the flow controller).
  bool launch = false;
  GameMode launchMode = GameMode::Carrom;
  // The match it launches is one of two people on this device, and it plays both of them.
  bool launchTwoPlayers = false;

 private:
  enum class Phase { Idle, Placing, Press, Drag, Release, Wait };
  void BuildAreas(GameBoard& board);
  float FreeSpotNear(float x, float y) const;
  // True when the board is exactly as at the start of this side's previous turn.
  bool SameBoardAsLastTurn(int seat);
  // True when nothing has left the board in this side's last turns: two automatic players can
  // send the same piece to and fro between them with straight shots that never near a hole.
  bool Stalled(int seat);
  static constexpr int kStalledTurns = 40;
  // The striker it plays now, or nothing when neither is its to play.
  struct Seat {
    int side = 0;  // 0 bottom, 1 top
    Entity* striker = nullptr;
    bool shotTaken = false, still = false;
    Slider* slider = nullptr;
    float sliderSign = 1;  // the slider's value times this is the striker's x
    float back = -1;       // y of the first stretch of a pull, away from the board's middle
  };
  Seat SeatInPlay() const;
  Phase phase_ = Phase::Idle;
  int frames_ = 0;  // in the current phase
  Piece* target_ = nullptr;
  Vec2 pull_;
  int strokes_ = 0;
  int playerShots_ = 0;
  bool aiShotSeen_ = false;
  bool sittingOut_ = false;
  bool satOut_ = false;
  Entity* regions_ = nullptr;
  // Both sides can play the same shots from the same board for ever (the computer's hardest
  // level aims without error): on a repeated board the player varies its placement and power.
  std::vector<Vec3> lastBoard_[2];  // x, y and colour of each piece on the board, sorted
  int repeats_[2] = {0, 0};
  int lastOnBoard_[2] = {0, 0};
  int idleTurns_[2] = {0, 0};  // this side's turns in a row that began with as many on the board
  int seat_ = 0;  // the side of the turn under way
  double areasFrom_ = 0;  // physics time from which the mirrored regions have their contents
};

// A whole match against the computer played by the AutoPlayer: the result line and its parts.
struct DemoResult {
  GameState state = GameState::Play;  // Win or Loss when the match ended
  GameMode mode = GameMode::Carrom;
  int player = 0, computer = 0;       // BlackTeamCount, WhiteTeamCount
  int turns = 0;                      // strokes of both sides
  double simulated = 0;               // seconds of game time
  bool finished() const { return state == GameState::Win || state == GameState::Loss; }
  std::string Line() const;           // "Win Carrom 9 4 turns 57" (unfinished: "Unfinished ...")
};

namespace Demo {
// Launches a match against the computer in the loaded game level (as the city screen would,
// without the opponent search), or with `twoPlayers` one of two people on this device, and
// attaches the AutoPlayer. Sets the world's internet probe to answer "connected", so the match
// goes on without network.
AutoPlayer* StartMatch(World& world, GameMode mode, AutoPlayer* player = nullptr, bool twoPlayers = false);
// Reads the result of the running or ended match.
DemoResult Read(World& world, const AutoPlayer* player);
// An AutoPlayer that launches the match itself once the game level has started.
AutoPlayer* Prepare(World& world, GameMode mode, bool twoPlayers = false);
// Matches that run longer than this (game seconds) are given up as unfinished.
inline constexpr double kMaxSeconds = 3 * 3600;
}  // namespace Demo

}  // namespace carrom
