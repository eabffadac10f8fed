/*
 * Checks the rules of a carrom match as pure event handling, with no board or physics. Short event
 * strings are fed to a MatchRules object, which collects what falls during a stroke and settles it
 * into a Decision: the pieces to put back and whether the match is over. A table covers scoring,
 * turns, fouls, dues and the queen in both modes. The tests after it cover refused events,
 * independence from the order of falls, replay, and handing the whole state from one object to
 * another.
 */
#include "rules/match_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace carrom::rules {
namespace {

// A match written as events: "S" a shot starts, a number that piece drops, "F" the shooter's
// striker drops, "." the board settles, "T" the turn runs out. Returns the last decision.
Decision Play(MatchRules& m, const std::string& events) {
  // Events are split on whitespace, so \"1 0\" is piece 1 then the queen, while \"10\" is a single
  // white man.
  std::istringstream in(events);
  std::string t;
  Decision last;
  while (in >> t) {
    if (t == "S") m.ShotStarted();
    else if (t == "F") m.StrikerFell();
    else if (t == ".") last = m.Settled();
    else if (t == "T") last = m.TimedOut();
    else m.PieceFell(std::stoi(t));
  }
  // Still a default Decision if the events hold no \".\" or \"T\".
  return last;
}

// One row of the table. The scores, turn, queen and due describe the match after all the events,
// while back belongs to the last decision alone.
struct Case {
  const char* name;
  Mode mode;
  const char* events;
  // Order counts: the queen first, then men from the stroke, then the penalty. In \"S 1 . S 0 2 F
  // .\" the foul undoes the cover, giving 0, 2, and then 1 for the foul itself.
  std::vector<int> back;  // of the last decision
  int toMove;
  // Men pocketed in Carrom, where a side can have points from the other's stroke. In FreeStyle
  // they are points for the shooter: black 10, white 20, a covered queen 50, so \"S 0 1 .\" gives
  // 60.
  int score0, score1;
  Queen queen;
  // Penalties side 0 could not pay for want of a man to return. In \"S F . S . S 1 3 .\" the foul
  // leaves one due, and the later stroke pays it with 3, keeping 1.
  int owed0 = 0;
  // -1 stands for no winner, and the test derives the expected decided flag from it.
  int winner = -1;
  // Points needed to win in FreeStyle. Men score in tens, so 161 lets 160 play on and 170 win,
  // while a row that sets 160 wins on reaching it exactly.
  int winPoints = 161;
};

// Side 0 plays black (pieces 1..9), side 1 white (10..18); 0 is the queen.
const Case kCases[] = {
    {"OwnManKeepsTurn", Mode::Carrom, "S 1 .", {}, 0, 1, 0, Queen::OnBoard},
    {"OpponentManAlonePasses", Mode::Carrom, "S 10 .", {}, 1, 0, 1, Queen::OnBoard},
    {"OwnThenOpponentManKeeps", Mode::Carrom, "S 1 10 .", {}, 0, 1, 1, Queen::OnBoard},
    {"OpponentThenOwnManKeeps", Mode::Carrom, "S 10 1 .", {}, 0, 1, 1, Queen::OnBoard},
    {"MissPasses", Mode::Carrom, "S .", {}, 1, 0, 0, Queen::OnBoard},
    {"FoulReturnsLatestOwnMan", Mode::Carrom, "S 1 2 . S F .", {2}, 1, 1, 0, Queen::OnBoard},
    {"FoulWithOwnManInStrokeReturnsIt", Mode::Carrom, "S 1 . S 2 F .", {2}, 1, 1, 0, Queen::OnBoard},
    {"OneFallOnePenalty", Mode::Carrom, "S 1 . S 2 . S F F F F F .", {2}, 1, 1, 0, Queen::OnBoard},
    {"FoulWithNothingOffIsOwed", Mode::Carrom, "S F .", {}, 1, 0, 0, Queen::OnBoard, 1},
    {"DueIsPaidFromNextOwnMan", Mode::Carrom, "S F . S . S 1 3 .", {3}, 0, 1, 0, Queen::OnBoard},
    {"DueNotPaidFromOpponentMan", Mode::Carrom, "S F . S . S 10 .", {}, 1, 0, 1, Queen::OnBoard, 1},
    {"QueenAndOwnManCoverTogether", Mode::Carrom, "S 0 1 .", {}, 0, 1, 0, Queen::Covered},
    {"OwnManBeforeQueenCoversToo", Mode::Carrom, "S 1 0 .", {}, 0, 1, 0, Queen::Covered},
    {"QueenAlonePendsAndKeepsTurn", Mode::Carrom, "S 0 .", {}, 0, 0, 0, Queen::Pending},
    {"QueenCoveredNextShot", Mode::Carrom, "S 0 . S 2 .", {}, 0, 1, 0, Queen::Covered},
    {"UncoveredQueenReturnsOnMiss", Mode::Carrom, "S 0 . S .", {0}, 1, 0, 0, Queen::OnBoard},
    {"OpponentManDoesNotCover", Mode::Carrom, "S 0 . S 10 .", {0}, 1, 0, 1, Queen::OnBoard},
    {"FoulInCoveringStrokeReturnsQueenAndCover", Mode::Carrom, "S 1 . S 0 2 F .", {0, 2, 1}, 1, 0, 0, Queen::OnBoard},
    {"FoulAfterPendingQueenReturnsIt", Mode::Carrom, "S 1 . S 0 . S F .", {0, 1}, 1, 0, 0, Queen::OnBoard},
    {"LastManBeforeCoverGoesBack", Mode::Carrom, "S 1 2 3 4 5 6 7 8 9 .", {9}, 0, 8, 0, Queen::OnBoard},
    {"LastManAfterCoverWins", Mode::Carrom, "S 0 1 . S 2 3 4 5 6 7 8 9 .", {}, 0, 9, 0, Queen::Covered, 0, 0},
    {"OpponentsCoverLetsLastManWin", Mode::Carrom, "S . S 0 10 . S . S 1 2 3 4 5 6 7 8 9 .", {}, 0, 9, 1,
     Queen::Covered, 0, 0},
    {"LastOpponentManAfterCoverWinsForOpponent", Mode::Carrom,
     "S 0 1 . S 10 11 12 13 14 15 16 17 18 .", {}, 0, 1, 9, Queen::Covered, 0, 1},
    {"TimeOutPassesAndReturnsPendingQueen", Mode::Carrom, "S 0 . T", {0}, 1, 0, 0, Queen::OnBoard},
    {"FreeStyleAnyPocketKeeps", Mode::FreeStyle, "S 10 .", {}, 0, 20, 0, Queen::OnBoard},
    {"FreeStyleMissPasses", Mode::FreeStyle, "S 1 . S .", {}, 1, 10, 0, Queen::OnBoard},
    {"FreeStyleFoulTakesLatestOwnPocketAndItsValue", Mode::FreeStyle, "S 10 . S 1 . S F .", {1}, 1, 20, 0, Queen::OnBoard},
    {"FreeStyleFoulLeavesOpponentsPockets", Mode::FreeStyle, "S . S 10 . S . S F .", {}, 1, 0, 20, Queen::OnBoard, 1},
    {"FreeStyleQueenCoveredIsFifty", Mode::FreeStyle, "S 0 1 .", {}, 0, 60, 0, Queen::Covered},
    {"FreeStyleManDroppingWhileQueenSinksCovers", Mode::FreeStyle, "S 1 0 .", {}, 0, 60, 0, Queen::Covered},
    {"FreeStyleCoveredQueenSurvivesFouls", Mode::FreeStyle, "S 0 1 . S F . S . S F .", {}, 1, 50, 0, Queen::Covered, 1},
    {"FreeStyleFoulInCoveringStroke", Mode::FreeStyle, "S 0 . S 10 F .", {0, 10}, 1, 0, 0, Queen::OnBoard, 1},
    {"FreeStyleHundredSixtyDoesNotWinOffline", Mode::FreeStyle, "S 10 11 12 13 14 1 2 3 4 5 . S 6 .", {}, 0, 160, 0,
     Queen::OnBoard},
    {"FreeStyleHundredSixtyWinsOnline", Mode::FreeStyle, "S 10 11 12 13 14 1 2 3 4 5 . S 6 .", {}, 0, 160, 0,
     Queen::OnBoard, 0, 0, 160},
    {"FreeStylePastHundredSixtyWins", Mode::FreeStyle, "S 10 11 12 13 14 1 2 3 4 5 . S 15 .", {}, 0, 170, 0,
     Queen::OnBoard, 0, 0},
    {"FreeStyleClearedBoardCoversPendingQueenAndEnds", Mode::FreeStyle,
     "S 1 2 3 4 5 6 7 8 9 . S . S 10 11 12 13 14 15 16 17 18 . S 0 .", {}, 1, 90, 230, Queen::Covered, 0, 1, 400},
};

// Adds nothing of its own; it ties the Case parameter type to the test and to the instantiation
// below.
class MatchRulesTable : public testing::TestWithParam<Case> {};

// Each row starts a new match with side 0 to move. For example \"S 1 2 . S F .\" scores two men
// and keeps the turn, then the foul returns 2, the latest, leaving a score of 1 and side 1 to
// move.
TEST_P(MatchRulesTable, GivesTheDecisionAndState) {
  const Case& c = GetParam();
  MatchRules m({.mode = c.mode, .winPoints = c.winPoints});
  const Decision d = Play(m, c.events);
  // Attaches the final state to any failure below, which otherwise would show only single numbers.
  SCOPED_TRACE(m.Describe());
  EXPECT_EQ(d.back, c.back);
  EXPECT_EQ(m.toMove(), c.toMove);
  EXPECT_EQ(m.score(0), c.score0);
  EXPECT_EQ(m.score(1), c.score1);
  EXPECT_EQ(m.queen(), c.queen);
  EXPECT_EQ(m.owed(0), c.owed0);
  // The match and the last decision must agree on whether it is over, so both are held against the
  // same expectation.
  EXPECT_EQ(m.decided(), c.winner >= 0);
  EXPECT_EQ(m.winner(), c.winner);
  EXPECT_EQ(d.decided, c.winner >= 0);
  // A returned piece must count as on the board again, or it could not be pocketed a second time.
  for (int p : d.back) EXPECT_TRUE(m.OnBoard(p)) << p;
}

// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rules, MatchRulesTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The first foul is paid with man 1, taking side 0 from 10 back to 0. The other three find nothing
// to return, and as each foul passes the turn they are owed by side 1, side 0 and side 1: three
// dues in all.
TEST(MatchRules, PointsNeverGoNegativeWhateverTheFouls) {
  MatchRules m({.mode = Mode::FreeStyle});
  Play(m, "S 1 . S F . S F . S F . S F .");
  EXPECT_GE(m.score(0), 0);
  EXPECT_GE(m.score(1), 0);
  EXPECT_EQ(m.owed(0) + m.owed(1), 3);
}

TEST(MatchRules, RefusesImpossibleEvents) {
  MatchRules m;
  m.ShotStarted();
  EXPECT_TRUE(m.PieceFell(3));
  EXPECT_FALSE(m.PieceFell(3));  // already off the board
  EXPECT_FALSE(m.PieceFell(19));
  EXPECT_FALSE(m.PieceFell(-1));
  EXPECT_TRUE(m.StrikerFell());
  // The striker can fall once per stroke, so a repeated report must not add a second penalty.
  EXPECT_FALSE(m.StrikerFell());
  // The foul sends man 3 back, which is why the score ends at 0 although a man was pocketed.
  m.Settled();
  EXPECT_EQ(m.score(0), 0);
}

// Man 2 falls after the board has settled and before another shot starts, so it is counted apart.
TEST(MatchRules, PieceDroppingBetweenShotsIsCounted) {
  MatchRules m;
  Play(m, "S 1 . 2");
  EXPECT_EQ(m.fellBetweenShots(), 1);
}

// The first stroke covers the queen and the second takes the last black man, which ends the match.
// Later falls are refused, and settling again still reports the match as decided.
TEST(MatchRules, DecidedMatchTakesNoMoreEvents) {
  MatchRules m;
  Play(m, "S 0 1 . S 2 3 4 5 6 7 8 9 .");
  ASSERT_TRUE(m.decided());
  m.ShotStarted();
  EXPECT_FALSE(m.PieceFell(10));
  EXPECT_FALSE(m.StrikerFell());
  EXPECT_TRUE(m.Settled().decided);
  EXPECT_EQ(m.score(1), 0);
}

// Pieces that drop at the same moment are told in any order: the decision is the same.
TEST(MatchRules, PiecesDroppingTogetherGiveOneDecisionWhateverTheirOrder) {
  for (const char* mode : {"Carrom", "FreeStyle"}) {
    SCOPED_TRACE(mode);
    const Config config{.mode = std::string(mode) == "Carrom" ? Mode::Carrom : Mode::FreeStyle};
    MatchRules a(config), b(config);
    for (MatchRules* m : {&a, &b}) {
      // Leaves the queen pending before the stroke under test, so the foul has to deal with the
      // queen, men of both colours and a penalty together.
      m->ShotStarted();
      m->PieceFell(0);
      m->Settled();
      m->ShotStarted();
    }
    // The same three men in opposite orders. Choosing the penalty man by order of arrival within
    // the stroke would give a and b different lists.
    a.PieceFell(3), a.PieceFell(5), a.PieceFell(12);
    b.PieceFell(12), b.PieceFell(5), b.PieceFell(3);
    a.StrikerFell(), b.StrikerFell();
    const Decision da = a.Settled(), db = b.Settled();
    EXPECT_EQ(da.back, db.back);
    EXPECT_EQ(a.Describe(), b.Describe());
  }
}

// Each object starts fresh and sees the same events, so a result that leaned on anything outside
// the object could make the two descriptions differ.
TEST(MatchRules, TwoReplaysOfTheSameEventsAgree) {
  const char* events = "S 0 . S 10 . S 1 2 F . S 11 0 3 . S F . S 4 .";
  MatchRules a({.mode = Mode::FreeStyle, .winPoints = 160}), b({.mode = Mode::FreeStyle, .winPoints = 160});
  Play(a, events);
  Play(b, events);
  EXPECT_EQ(a.Describe(), b.Describe());
}

// One device's rules take another's whole state: afterwards both decide alike, scores
// included. A state no match can be in is refused and changes nothing.
TEST(MatchRules, AdoptsAnotherDevicesStateOrRefusesAnImpossibleOne) {
  for (Mode mode : {Mode::Carrom, Mode::FreeStyle}) {
    SCOPED_TRACE(mode == Mode::Carrom ? "Carrom" : "FreeStyle");
    MatchRules holder({.mode = mode}), here({.mode = mode});
    Play(holder, "S 0 1 . S F . S 10 . S 2 3 . S 11 F .");  // the queen covered, a due, both colours off
    Play(here, "S 4 .");
    // here already has a stroke of its own, so adopting must replace that state rather than merge
    // with it.
    ASSERT_TRUE(here.Adopt(holder.standing()));
    EXPECT_EQ(here.Describe(), holder.Describe());
    EXPECT_EQ(here.standing(), holder.standing());
    // Equal state is not enough: the next stroke, with both colours and a foul, must also lead
    // both objects to the same decision.
    EXPECT_EQ(Play(here, "S 5 12 F ."), Play(holder, "S 5 12 F ."));
    EXPECT_EQ(here.Describe(), holder.Describe());
  }
  MatchRules holder;
  // Ends with the queen covered and first in the list of pieces off the board. The case below that
  // erases the first entry relies on that order to take away the queen.
  Play(holder, "S 0 . S 1 . S 10 F .");
  const Standing good = holder.standing();
  struct Bad {
    const char* name;
    // Breaks the rule given by name in an otherwise valid standing, so a refusal can be traced to
    // that rule.
    std::function<void(Standing&)> spoil;
  } bad[] = {
      {"side to move 2", [](Standing& s) { s.toMove = 2; }},
      {"a piece out of range", [](Standing& s) { s.off.push_back({19, 0, 1}); }},
      {"a piece off twice", [](Standing& s) { s.off.push_back(s.off.back()); }},
      {"pocketed by side 3", [](Standing& s) { s.off.back().by = 3; }},
      {"a shot still to come", [](Standing& s) { s.off.back().shot = s.shots + 1; }},
      {"the queen covered but on the board", [](Standing& s) { s.off.erase(s.off.begin()); }},
      {"the queen on the board but off it", [](Standing& s) { s.queen = Queen::OnBoard, s.queenSide = -1; }},
      {"the queen covered by no side", [](Standing& s) { s.queenSide = -1; }},
      {"a due below nothing", [](Standing& s) { s.owed[1] = -1; }},
      {"a winner with no end", [](Standing& s) { s.winner = 0; }},
      {"an end with no winner", [](Standing& s) { s.decided = true; }},
      {"a queen state out of range", [](Standing& s) { s.queen = static_cast<Queen>(7); }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    // A new copy for each case, so the damage does not add up from one to the next.
    Standing s = good;
    b.spoil(s);
    MatchRules here;
    Play(here, "S 4 .");
    // Taken after a stroke, so a refusal that had already overwritten part of the state, or reset
    // it, would show up as a difference.
    const std::string before = here.Describe();
    EXPECT_FALSE(here.Adopt(s));
    EXPECT_EQ(here.Describe(), before);
  }
}

}  // namespace
}  // namespace carrom::rules
