/*
 * Replays a recorded online match through a rules model and reports where the two devices' records
 * disagree with it or with each other. CheckOnlineDump calls Check and turns a JSON error into a
 * message; Check pairs the turn changes of both devices and feeds them to one model in order. The
 * model's state carries over from one turn change to the next, so each is judged by all that went
 * before it.
 */
#include "demo/online_dump_check.h"

#include <map>

#include "match/spawn_manager.h"
#include "rules/match_rules.h"

namespace carrom {

namespace {
constexpr size_t kKeptMessages = 5;

std::string List(const std::vector<int>& v) {
  std::string s = "[";
  for (int n : v) s += (s.size() > 1 ? " " : "") + std::to_string(n);
  return s + "]";
}

// Fields are read with at() and typed get(), which throw when one is missing or has the wrong
// type. CheckOnlineDump catches that, and what was gathered in c up to then is kept.
void Check(const nlohmann::json& dump, OnlineDumpCheck& c) {
  auto report = [&](const std::string& b) {
    ++c.brokenCount;
    if (c.broken.size() < kKeptMessages) c.broken.push_back(b);
  };
  const nlohmann::json& devices = dump.at("devices");
  // This has to come before the indexing below, since operator[] on a const array does not check
  // its bounds.
  if (!devices.is_array() || devices.size() != 2) return report("a dump holds two devices");
  const nlohmann::json &a = devices[0], &b = devices[1];
  const std::string mode = a.at("UIM").at("Mode").get<std::string>();
  if (b.at("UIM").at("Mode").get<std::string>() != mode) report("the devices played different rule sets");
  std::map<int, int> seatOf;  // actor -> seat (0 the room's creator, who plays black and opens)
  for (const nlohmann::json* d : {&a, &b}) seatOf[d->at("Online").at("Actor").get<int>()] = d->at("Online").at("OnlineId").get<int>();
  rules::MatchRules model({.mode = mode == "FreeStyle" ? rules::Mode::FreeStyle : rules::Mode::Carrom,
                           .winPoints = SpawnManager::kFreeStyleOnlineWin,
                           .firstToMove = 0});
  const nlohmann::json &ta = a.at("Online").at("Turns"), &tb = b.at("Online").at("Turns");
  if (ta.size() != tb.size())
    report(std::to_string(ta.size()) + " turn changes on one device, " + std::to_string(tb.size()) + " on the other");
  // Only turn changes that both devices recorded can be paired. With 44 on one and 43 on the
  // other, the difference is reported once and 43 are compared.
  const size_t n = std::min(ta.size(), tb.size());
  for (size_t k = 0; k < n; ++k) {
    const nlohmann::json &x = ta[k], &y = tb[k];
    const std::string when = "turn change " + std::to_string(k + 1) + ": ";
    // Counted before the cases that skip the rest, so resumes count too. A dump without turn
    // changes leaves this at 0, which ok() does not accept.
    ++c.changes;
    const int sender = x.at("sender").get<int>();
    const auto seat = seatOf.find(sender);
    if (seat == seatOf.end()) {
      report(when + "sent by no device of the match");
      continue;
    }
    const nlohmann::json& own = a.at("Online").at("Actor").get<int>() == sender ? x : y;  // names why
    const int index = x.at("index").get<int>();
    if (!x.at("shot").get<bool>() || !y.at("shot").get<bool>()) {
      if (x.at("shot").get<bool>() != y.at("shot").get<bool>()) report(when + "one device heard a shot, the other none");
      model.HandTo(index);  // a resume hands the turn with no shot
      continue;
    }
    const std::vector<int> events = x.at("events").get<std::vector<int>>();
    // The lists are compared in order, so the same drops heard in a different sequence count as
    // different shots.
    if (y.at("events").get<std::vector<int>>() != events) report(when + "the devices heard different shots");
    // Must be asked before TimedOut or Settled below, which move the model on to the next side.
    if (seat->second != model.toMove())
      report(when + "sent by seat " + std::to_string(seat->second) + ", the rules have " + std::to_string(model.toMove()) +
             " to move");
    const std::string why = own.at("why").get<std::string>();
    rules::Decision d;
    if (why == "timeout") {
      d = model.TimedOut();
    } else {
      // The model needs the start, then the events as they were heard, then the settling. A
      // timeout has no shot, so its branch goes straight to the decision.
      model.ShotStarted();
      for (int e : events)
        if (e == SpawnManager::kStrikerFell) model.StrikerFell();
        else model.PieceFell(e);
      d = model.Settled();
    }
    // Described before HandTo can correct the model below, so the messages show what the rules
    // themselves decided.
    const std::string rules = " (rules: " + model.Describe() + ")";
    // An empty reason from the model is compared as "end", the word the record must then carry.
    const std::string want = d.why.empty() ? "end" : d.why;
    if (why != want) report(when + "handed on for \"" + why + "\", the rules say \"" + want + "\"" + rules);
    if (!model.decided() && index != d.toMove) {
      report(when + "the turn went to seat " + std::to_string(index) + rules);
      model.HandTo(index);  // the holder's turn stands, as in the game: the shots after it are checked from there
    }
    // Filled in ascending piece number and compared element by element, so a device's list must
    // have the same order to match.
    std::vector<int> off;
    for (int p = 0; p < rules::kPieces; ++p)
      if (!model.OnBoard(p)) off.push_back(p);
    for (const nlohmann::json* r : {&x, &y}) {
      const char* device = r == &x ? "the creator" : "the joiner";
      if (r->at("black").get<int>() != model.score(0) || r->at("white").get<int>() != model.score(1))
        report(when + device + " shows counts " + std::to_string(r->at("black").get<int>()) + " " +
               std::to_string(r->at("white").get<int>()) + rules);
      if (const std::vector<int> shown = r->at("off").get<std::vector<int>>(); shown != off)
        report(when + device + "'s board has " + List(shown) + " off, the rules " + List(off));
      if (r->at("decided").get<bool>() != model.decided()) report(when + device + " ended otherwise than the rules" + rules);
    }
  }
  // The end: the winner's seat won on its device, the other lost.
  for (const nlohmann::json* d : {&a, &b}) {
    const std::string state = d->at("SpawnManager").at("State").get<std::string>();
    const int seat = d->at("Online").at("OnlineId").get<int>();
    // With seat 1 as the winner, the device of seat 1 must show Win and that of seat 0 Loss; while
    // the model is undecided both must show Play.
    const std::string want = !model.decided() ? "Play" : model.winner() == seat ? "Win" : "Loss";
    if (state != want) report("at the end: seat " + std::to_string(seat) + " shows " + state + ", the rules give " + want);
  }
  const nlohmann::json& sm = a.at("SpawnManager");
  c.result = sm.at("State").get<std::string>() + " " + mode + " " + std::to_string(sm.at("BlackTeamCount").get<int>()) +
             " " + std::to_string(sm.at("WhiteTeamCount").get<int>());
}
}  // namespace

std::string OnlineDumpCheck::Line() const {
  std::string s = "online dump " + name + ": " + result + ", " + std::to_string(changes) + " turn changes";
  if (brokenCount) s += ", " + std::to_string(brokenCount) + " broken";
  for (const std::string& b : broken) s += "\n  " + b;
  return s;
}

OnlineDumpCheck CheckOnlineDump(const nlohmann::json& dump, const std::string& name) {
  OnlineDumpCheck c;
  c.name = name;
  try {
    Check(dump, c);
  } catch (const nlohmann::json::exception& e) {
    // Added without the limit on kept messages, so the reason for stopping is shown even after
    // five others.
    ++c.brokenCount;
    c.broken.push_back(std::string("not a dump of an online match: ") + e.what());
  }
  return c;
}

}  // namespace carrom
