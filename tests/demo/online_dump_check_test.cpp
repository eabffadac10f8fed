// A recorded online match replayed through the rules: records that keep them pass, and each kind
// of record the rules did not give is reported.
#include "demo/online_dump_check.h"

#include <gtest/gtest.h>

#include <functional>

namespace carrom::testing {
namespace {

// A Carrom room: the creator (actor 1, seat 0, black) pockets a man and shoots again, misses,
// then the joiner (actor 2, seat 1) drops its striker with nothing to give back.
nlohmann::json Dump() {
  // One turn change as both devices hear it: sender is an actor number, one more than its seat,
  // while index is the seat that moves next.
  struct Change {
    int sender, index;
    const char* why;
    std::vector<int> events;
  };
  // Traced: the pocket keeps the turn at seat 0, the pass gives it to seat 1, and that seat's foul
  // hands it back to seat 0.
  const Change changes[] = {{1, 0, "pocket", {1}}, {1, 1, "pass", {}}, {2, 0, "foul", {-1}}};
  nlohmann::json devices = nlohmann::json::array();
  for (int actor : {1, 2}) {
    nlohmann::json turns = nlohmann::json::array();
    // Each device numbers its own list from 1 to 3, and only the sender's copy carries a reason.
    // The counts stay 1 and 0 in all three rows, since the later shots pocket nothing.
    int seq = 0;
    for (const Change& c : changes)
      turns.push_back({{"seq", ++seq}, {"index", c.index}, {"sender", c.sender}, {"why", c.sender == actor ? c.why : ""},
                       {"shot", true}, {"events", c.events}, {"black", 1}, {"white", 0}, {"off", {1}}, {"decided", false}});
    devices.push_back({{"UIM", {{"Mode", "Carrom"}}},
                       {"Online", {{"Actor", actor}, {"OnlineId", actor - 1}, {"Turns", turns}}},
                       {"SpawnManager", {{"State", "Play"}, {"BlackTeamCount", 1}, {"WhiteTeamCount", 0}}}});
  }
  return {{"devices", devices}};
}

TEST(OnlineDumpCheck, RecordsThatKeepTheRulesPassAndEachOtherOneIsReported) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    const char* report;  // a part of the first message; empty: none
  };
  // The reference return type matters: without it the lambda would hand back a copy and the edits
  // would never reach the dump.
  auto turn = [](nlohmann::json& d, int device, int change) -> nlohmann::json& {
    return d["devices"][device]["Online"]["Turns"][change];
  };
  // A value spoiled on one device makes the two lists disagree; spoiled alike on both, as in the
  // kept foul, it leaves them agreeing, so only a replay of the rules can catch it.
  const Case cases[] = {
      {"as played", [](nlohmann::json&) {}, ""},
      {"the joiner shows another count", [&](nlohmann::json& d) { turn(d, 1, 0)["black"] = 2; }, "the joiner shows counts 2 0"},
      {"a foul kept the turn", [&](nlohmann::json& d) { turn(d, 0, 2)["index"] = turn(d, 1, 2)["index"] = 1; },
       "the turn went to seat 1"},
      {"a man off the board that the rules put back",
       [&](nlohmann::json& d) { turn(d, 0, 1)["off"] = {1, 2}; }, "the creator's board has [1 2] off, the rules [1]"},
      {"handed on for another reason", [&](nlohmann::json& d) { turn(d, 0, 0)["why"] = "pass"; }, "the rules say \"pocket\""},
      {"the devices heard different shots", [&](nlohmann::json& d) { turn(d, 1, 1)["events"] = {3}; }, "different shots"},
      {"sent by the side not to move", [&](nlohmann::json& d) { turn(d, 0, 1)["sender"] = turn(d, 1, 1)["sender"] = 2; },
       "sent by seat 1, the rules have 0 to move"},
      {"an end the rules did not give", [](nlohmann::json& d) { d["devices"][0]["SpawnManager"]["State"] = "Win"; },
       "at the end: seat 0 shows Win"},
      {"one turn change missing", [](nlohmann::json& d) { d["devices"][1]["Online"]["Turns"].erase(2); },
       "3 turn changes on one device, 2 on the other"},
      {"three devices", [](nlohmann::json& d) { d["devices"].push_back(d["devices"][0]); }, "two devices"},
      {"a count that is no number", [&](nlohmann::json& d) { turn(d, 0, 0)["black"] = "one"; }, "not a dump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh dump keeps one case's damage out of the next.
    nlohmann::json dump = Dump();
    c.spoil(dump);
    const OnlineDumpCheck check = CheckOnlineDump(dump, "fixture");
    if (*c.report == 0) {
      EXPECT_TRUE(check.ok()) << check.Line();
      EXPECT_EQ(check.changes, 3);
    } else {
      ASSERT_FALSE(check.ok());
      // Calling front on an empty vector is undefined, so the list is checked first. Only the
      // first message is compared, which leaves later ones free to follow from the same damage.
      ASSERT_FALSE(check.broken.empty());
      EXPECT_NE(check.broken.front().find(c.report), std::string::npos) << check.Line();
    }
  }
}

}  // namespace
}  // namespace carrom::testing
