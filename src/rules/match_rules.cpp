/*
 * Keeps the record of one match and turns the events of a shot into a decision. ShotStarted,
 * PieceFell and StrikerFell gather what happened, then Settled judges it in a fixed order: the
 * queen, men owed, the end of the match, the turn. The list of pieces off the board is the base
 * record, and scores are recomputed from it after each change, never adjusted in place. Once the
 * match is decided, later events leave the state alone; only Adopt can replace it.
 */
#include "rules/match_rules.h"

#include <algorithm>

namespace carrom::rules {

// The queen is tested first because her number, 0, would otherwise pass as black. Numbers are not
// range-checked here; PieceFell and Adopt do that.
Colour ColourOf(int piece) {
  if (piece == kQueen) return Colour::Queen;
  return piece <= kMen ? Colour::Black : Colour::White;
}

int PointsOf(Colour c) { return c == Colour::Black ? 10 : c == Colour::White ? 20 : 0; }

int SideOf(Colour c) { return c == Colour::Black ? 0 : c == Colour::White ? 1 : -1; }

// Anything but 1 becomes side 0, since toMove_ is used as an index into the two-element arrays.
MatchRules::MatchRules(Config config) : config_(config), toMove_(config.firstToMove == 1 ? 1 : 0) {}

bool MatchRules::OnBoard(int piece) const {
  return std::none_of(off_.begin(), off_.end(), [piece](const OffBoard& o) { return o.piece == piece; });
}

int MatchRules::menOff(Colour c) const {
  return static_cast<int>(std::count_if(off_.begin(), off_.end(), [c](const OffBoard& o) { return ColourOf(o.piece) == c; }));
}

bool MatchRules::MayPocket(int side, int piece) const {
  return config_.mode == Mode::FreeStyle || piece == kQueen || SideOf(ColourOf(piece)) == side;
}

// In FreeStyle, one black and two white men by side 0 plus a queen it covered give 10 + 40 + 50 =
// 100.
void MatchRules::Rescore() {
  if (config_.mode == Mode::Carrom) {
    score_ = {menOff(Colour::Black), menOff(Colour::White)};
    return;
  }
  score_ = {0, 0};
  for (const OffBoard& o : off_)
    if (o.piece != kQueen) score_[o.by] += PointsOf(ColourOf(o.piece));
  if (queen_ == Queen::Covered) score_[queenSide_] += kQueenPoints;
}

void MatchRules::ShotStarted() {
  if (decided_ || inShot_) return;  // told twice, it is still the one shot
  inShot_ = true;
  ++shots_;
  shotPockets_.clear();
  strikerFell_ = false;
}

bool MatchRules::PieceFell(int piece) {
  if (decided_ || piece < 0 || piece >= kPieces || !OnBoard(piece)) return false;
  if (!inShot_) ++fellBetweenShots_;
  // Credited to the side to move, whatever the piece's colour; FreeStyle scoring and LatestOff
  // read this.
  off_.push_back({piece, toMove_, shots_});
  shotPockets_.push_back(piece);
  if (piece == kQueen) {
    queen_ = Queen::Pending;
    queenSide_ = toMove_;
  }
  Rescore();
  return true;
}

bool MatchRules::StrikerFell() {
  if (decided_ || strikerFell_) return false;
  strikerFell_ = true;
  return true;
}

void MatchRules::Return(int piece, Decision& d) {
  auto it = std::find_if(off_.begin(), off_.end(), [piece](const OffBoard& o) { return o.piece == piece; });
  // A piece not in the list, including the -1 LatestOff gives for none, changes nothing and is not
  // reported in back.
  if (it == off_.end()) return;
  off_.erase(it);
  if (piece == kQueen) {
    queen_ = Queen::OnBoard;
    queenSide_ = -1;
  }
  d.back.push_back(piece);
  Rescore();
}

// Carrom: the side's own colour, whoever pocketed it. FreeStyle: what the side pocketed itself.
int MatchRules::LatestOff(int side, bool carrom, int except) const {
  const OffBoard* best = nullptr;
  for (const OffBoard& o : off_) {
    if (o.piece == kQueen || o.piece == except) continue;
    if (carrom ? SideOf(ColourOf(o.piece)) != side : o.by != side) continue;
    // Within one shot the higher number counts as later: of men 4 and 7 dropped together, 7 is
    // chosen.
    if (!best || *best < o) best = &o;
  }
  return best ? best->piece : -1;
}

// One man back for a foul; with none off the board it is owed and paid from the next pocket.
void MatchRules::Penalty(int side, Decision& d) {
  const int p = LatestOff(side, config_.mode == Mode::Carrom);
  if (p >= 0) Return(p, d);
  else ++owed_[side];
}

void MatchRules::PayDues(int side, std::vector<int>& men, Decision& d) {
  // Highest numbers go back first: with two owed and men 4, 7 and 8 down, 8 and 7 return and 4
  // stays. Whatever these men cannot pay remains owed.
  while (owed_[side] > 0 && !men.empty()) {
    Return(men.back(), d);
    men.pop_back();
    --owed_[side];
  }
}

void MatchRules::Decide(int winner, Decision& d) {
  decided_ = true;
  winner_ = winner;
  d.decided = true;
  d.winner = winner;
}

void MatchRules::ApplyEnds(int shooter, Decision& d) {
  if (config_.mode == Mode::Carrom) {
    // A colour's last man wins for its side once the queen is covered, by either side; before
    // that the man cannot stay down.
    for (int side : {shooter, Other(shooter)}) {
      // The shooter's colour is looked at first, so if both colours are cleared with the queen
      // covered, the shooter wins.
      const Colour c = side == 0 ? Colour::Black : Colour::White;
      if (menOff(c) < kMen) continue;
      if (queen_ == Queen::Covered) return Decide(side, d);
      Return(LatestOff(side, true), d);
    }
    return;
  }
  if (menOff(Colour::Black) + menOff(Colour::White) == 2 * kMen) {
    // No man is left to cover with, so a pending queen is covered at once; an empty board ends
    // the match on points, equal points going to the side that cleared it.
    if (queen_ == Queen::Pending) {
      queen_ = Queen::Covered;
      d.queenCovered = true;
      Rescore();
    }
    if (queen_ == Queen::Covered) {
      const int other = Other(shooter);
      return Decide(score_[other] > score_[shooter] ? other : shooter, d);
    }
  }
  // The shooter is tested first and wins even if both totals have reached the limit.
  if (score_[shooter] >= config_.winPoints) return Decide(shooter, d);
  if (score_[Other(shooter)] >= config_.winPoints) return Decide(Other(shooter), d);
}

Decision MatchRules::Settled() {
  Decision d;
  // Asked again after the end, it repeats the result and changes nothing.
  if (decided_) {
    d.toMove = d.shooter = toMove_;
    d.decided = true;
    d.winner = winner_;
    return d;
  }
  const int s = toMove_;
  d.shooter = s;
  const bool carrom = config_.mode == Mode::Carrom;
  const bool queenThisShot = std::find(shotPockets_.begin(), shotPockets_.end(), kQueen) != shotPockets_.end();
  std::vector<OffBoard> down;  // men of this shot that can cover the queen or pay a due, in order
  bool legal = false;
  for (const OffBoard& o : off_) {
    if (std::find(shotPockets_.begin(), shotPockets_.end(), o.piece) == shotPockets_.end()) continue;
    // Judged before anything goes back, so a pocketed man returned as a due still keeps the turn.
    // In Carrom, an opponent's man alone does not.
    legal = legal || MayPocket(s, o.piece);
    if (o.piece != kQueen && (!carrom || SideOf(ColourOf(o.piece)) == s)) down.push_back(o);
  }
  std::sort(down.begin(), down.end());
  std::vector<int> men;
  for (const OffBoard& o : down) men.push_back(o.piece);
  if (strikerFell_) {
    d.foul = true;
    d.why = "foul";
    // A foul in the covering stroke: the queen and the man that would have covered it go back.
    if (queen_ == Queen::Pending) {
      Return(kQueen, d);
      d.queenReturned = true;
      if (!men.empty()) Return(men.front(), d);
    }
    // Runs after the cover man has gone back, so it takes a further one: a foul with the queen, 3
    // and 5 down returns 0, 3, then 5.
    Penalty(s, d);
    ApplyEnds(s, d);
    if (!decided_) toMove_ = Other(s);
  } else {
    if (queen_ == Queen::Pending) {
      if (!men.empty()) {
        queen_ = Queen::Covered;
        d.queenCovered = true;
        // The covering man is used up and cannot also pay a due: with one owed and the queen, 3
        // and 5 down, 3 covers and 5 goes back.
        men.erase(men.begin());
        Rescore();
      } else if (!queenThisShot) {
        // A queen pocketed in this very shot stays pending instead, giving the side one more shot
        // to cover her.
        Return(kQueen, d);
        d.queenReturned = true;
      }
    }
    // Dues come before the end check, so a man that goes back cannot count towards clearing a
    // colour or reaching the points.
    PayDues(s, men, d);
    ApplyEnds(s, d);
    if (!decided_) {
      d.why = legal ? "pocket" : "pass";
      if (!legal) toMove_ = Other(s);
    }
  }
  shotPockets_.clear();
  strikerFell_ = false;
  inShot_ = false;
  d.toMove = toMove_;
  d.turnKept = !decided_ && toMove_ == s;
  return d;
}

Decision MatchRules::TimedOut() {
  Decision d;
  d.toMove = d.shooter = toMove_;
  if (decided_) {
    d.decided = true;
    d.winner = winner_;
    return d;
  }
  // A timeout costs the pending queen and the turn, but no man; men already down stay down.
  if (queen_ == Queen::Pending) {
    Return(kQueen, d);
    d.queenReturned = true;
  }
  shotPockets_.clear();
  strikerFell_ = false;
  inShot_ = false;
  toMove_ = Other(toMove_);
  d.toMove = toMove_;
  d.why = "timeout";
  return d;
}

std::string MatchRules::Describe() const {
  // Indexed by the value of Queen, so the order must match the enum.
  static const char* kQueenNames[] = {"on the board", "pending", "covered"};
  std::string s = "to move " + std::to_string(toMove_) + ", score " + std::to_string(score_[0]) + " " +
                  std::to_string(score_[1]) + ", queen " + kQueenNames[static_cast<int>(queen_)];
  if (queenSide_ >= 0) s += " by " + std::to_string(queenSide_);
  s += ", owed " + std::to_string(owed_[0]) + " " + std::to_string(owed_[1]) + ", off";
  std::vector<OffBoard> off = off_;
  // A sorted copy gives the same line for the same pieces, in whatever order they were told.
  std::sort(off.begin(), off.end());
  for (const OffBoard& o : off) s += " " + std::to_string(o.piece) + "/" + std::to_string(o.by);
  if (decided_) s += ", won by " + std::to_string(winner_);
  return s;
}

Standing MatchRules::standing() const {
  // Filled by position, so the order must follow the fields of Standing. Scores are left out
  // because Adopt derives them.
  return {toMove_, queen_, queenSide_, owed_, decided_, winner_, shots_, off_};
}

// Every check comes before the first assignment, which is what leaves the state whole on refusal.
// The mode is not part of Standing, so scores follow this object's own config.
bool MatchRules::Adopt(const Standing& s) {
  auto isSide = [](int side) { return side == 0 || side == 1; };
  if (!isSide(s.toMove) || s.shots < 0) return false;
  if (s.decided ? !isSide(s.winner) : s.winner != -1) return false;
  for (int owed : s.owed)
    if (owed < 0 || owed > kMen) return false;
  std::array<bool, kPieces> off{};
  for (const OffBoard& o : s.off) {
    // The range test must precede the lookup in the array, which catches a piece listed twice.
    if (o.piece < 0 || o.piece >= kPieces || off[static_cast<size_t>(o.piece)] || !isSide(o.by) || o.shot < 0 ||
        o.shot > s.shots)
      return false;
    off[static_cast<size_t>(o.piece)] = true;
  }
  switch (s.queen) {
    case Queen::OnBoard:
      if (off[kQueen] || s.queenSide != -1) return false;
      break;
    case Queen::Pending:
    case Queen::Covered:
      if (!off[kQueen] || !isSide(s.queenSide)) return false;
      break;
    // Reached by a value outside the enum, such as one cast from a raw number.
    default:
      return false;
  }
  toMove_ = s.toMove;
  queen_ = s.queen;
  queenSide_ = s.queenSide;
  owed_ = s.owed;
  decided_ = s.decided;
  winner_ = s.winner;
  shots_ = s.shots;
  off_ = s.off;
  inShot_ = false;
  shotPockets_.clear();
  strikerFell_ = false;
  // Needs the adopted pieces, queen and queen's side in place first.
  Rescore();
  return true;
}

void MatchRules::HandTo(int side) {
  // Moves only the turn: a pending queen and men owed stay as they are.
  if (!inShot_ && !decided_ && (side == 0 || side == 1)) toMove_ = side;
}

}  // namespace carrom::rules
