// The rules of one match as a value: fed what happened in a shot, it says what follows.
// No world, no entities, no screens: the match manager applies its decisions, and a replay of
// the same events on another device or in a check gives the same decisions.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace carrom::rules {

enum class Mode : uint8_t { Carrom, FreeStyle };
enum class Colour : uint8_t { Black, White, Queen };
enum class Queen : uint8_t { OnBoard, Pending, Covered };

// Pieces by number: 0 the queen, 1..9 the black men, 10..18 the white men.
// Sides: 0 plays black (and owns BlackTeamCount), 1 plays white.
inline constexpr int kQueen = 0;
inline constexpr int kPieces = 19;
inline constexpr int kMen = 9;  // of each colour
inline constexpr int kQueenPoints = 50;

Colour ColourOf(int piece);
int PointsOf(Colour c);  // FreeStyle: black 10, white 20, the queen nothing until covered
int SideOf(Colour c);    // the side a colour belongs to in Carrom (the queen: -1)
inline int Other(int side) { return 1 - side; }

struct Config {
  Mode mode = Mode::Carrom;
  int winPoints = 161;  // FreeStyle: points that win on the side's own shot
  int firstToMove = 0;
};

struct OffBoard {
  int piece = 0;
  int by = 0;       // the side whose shot pocketed it
  int shot = 0;     // the match's shot it dropped in
  // Earlier shots first; within a shot by number, so that the order in which pieces dropping
  // together are told does not change a decision.
  bool operator<(const OffBoard& o) const { return shot != o.shot ? shot < o.shot : piece < o.piece; }
  bool operator==(const OffBoard&) const = default;
};

// What the match manager does after an event.
struct Decision {
  std::vector<int> back;       // pieces that go back on the board, in this order
  int shooter = 0;             // the side whose shot (or turn) this was
  bool foul = false;           // the shooter's striker fell
  bool queenCovered = false;   // covered by this shot
  bool queenReturned = false;  // its cover failed, or the covering shot fouled
  bool turnKept = false;
  int toMove = 0;              // the side that shoots next
  bool decided = false;        // the match ended with this decision
  int winner = -1;
  std::string why;             // "pocket", "pass", "foul" or "timeout"
  bool operator==(const Decision&) const = default;
};

// Everything the rules hold between shots: what one device hands another to take as its own.
struct Standing {
  int toMove = 0;
  Queen queen = Queen::OnBoard;
  int queenSide = -1;
  std::array<int, 2> owed{};
  bool decided = false;
  int winner = -1;
  int shots = 0;
  std::vector<OffBoard> off;  // in the order they dropped
  bool operator==(const Standing&) const = default;
};

class MatchRules {
 public:
  MatchRules() : MatchRules(Config{}) {}
  explicit MatchRules(Config config);

  // --- events ---
  // A shot is released by the side to move.
  void ShotStarted();
  // A piece dropped into a hole. Counts and points move at once; the rest waits for Settled.
  // False when it cannot have (already off the board, a bad number, the match decided).
  bool PieceFell(int piece);
  // The shooter's striker dropped into a hole: one foul per shot, however often it is told.
  bool StrikerFell();
  // Everything is at rest: penalties, the queen's cover, the end and the next turn.
  Decision Settled();
  // The side to move let its time run out.
  Decision TimedOut();
  // Another device's rules handed the turn to this side: theirs stands. Ignored mid-shot.
  void HandTo(int side);
  // Another device's rules decided otherwise: their whole state stands, the scores following
  // from it. False, and nothing changed, for a state no match can be in (a side other than 0
  // or 1, a piece out of range or off twice, the queen's state against the pieces off, a due
  // out of range, a winner without an end).
  bool Adopt(const Standing& s);
  Standing standing() const;

  // --- state ---
  Mode mode() const { return config_.mode; }
  int toMove() const { return toMove_; }
  bool inShot() const { return inShot_; }
  // Carrom: men of side's colour off the board; FreeStyle: the side's points.
  int score(int side) const { return score_[side]; }
  Queen queen() const { return queen_; }
  int queenSide() const { return queenSide_; }  // pending or covered by; -1 on the board
  const std::vector<OffBoard>& off() const { return off_; }
  bool OnBoard(int piece) const;
  int owed(int side) const { return owed_[side]; }
  bool decided() const { return decided_; }
  int winner() const { return winner_; }
  int menOff(Colour c) const;
  // Pieces that dropped while no shot was running.
  int fellBetweenShots() const { return fellBetweenShots_; }
  std::string Describe() const;  // one line, for logs and checks

 private:
  void Return(int piece, Decision& d);
  int LatestOff(int side, bool ownColourOnly, int except = -1) const;
  void Penalty(int side, Decision& d);
  void PayDues(int side, std::vector<int>& men, Decision& d);
  void ApplyEnds(int shooter, Decision& d);
  void Decide(int winner, Decision& d);
  bool MayPocket(int side, int piece) const;
  void Rescore();

  Config config_;
  int toMove_ = 0;
  bool inShot_ = false;
  std::array<int, 2> score_{};
  Queen queen_ = Queen::OnBoard;
  int queenSide_ = -1;
  std::vector<OffBoard> off_;
  std::array<int, 2> owed_{};
  bool decided_ = false;
  int winner_ = -1;
  int fellBetweenShots_ = 0;
  int shots_ = 0;
  // The running shot.
  std::vector<int> shotPockets_;
  bool strikerFell_ = false;
};

}  // namespace carrom::rules
