// A recorded online match checked against the rules: the turn changes both devices kept (the
// automation state that scripts/online-match --dump writes) are fed shot by shot to a rules
// model of the check's own, and after each one the records must agree with it: who sent it, the
// turn handed on and why, the counts on both devices, the pieces each board has off, the end and
// its winner.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace carrom {

struct OnlineDumpCheck {
  std::string name;                 // of the dump
  std::string result;               // "Win FreeStyle 170 110" as the room's creator saw it
  int changes = 0;                  // turn changes checked
  std::vector<std::string> broken;  // "turn change 12: ...", the first few
  int brokenCount = 0;
  bool ok() const { return changes > 0 && brokenCount == 0; }
  std::string Line() const;  // "online dump a.json: Win FreeStyle 170 110, 44 turn changes"
};

// `dump`: {"devices": [state, state]}, each the automation state of one device at the end.
OnlineDumpCheck CheckOnlineDump(const nlohmann::json& dump, const std::string& name);

}  // namespace carrom
