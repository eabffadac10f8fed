/*
 * Drives the game through a line-based text protocol. Run reads a line, and Execute splits it into
 * words, acts on the world and returns one reply that begins with ok or error. Commands that stand
 * for player input also advance one frame through Frames, so the reply comes after the game has
 * had a chance to react. The state command gathers its answer from providers that other code
 * registers per world, and hooks let the host supply its own frame step and screenshots.
 */
#include "platform/automation.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/camera.h"
#include "platform/frame_trace.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace carrom {

namespace AutomationState {
namespace {
// The type itself selects the slot in the world's local storage, so each world has its own set of
// providers.
struct Providers {
  std::map<std::string, std::function<nlohmann::json(World&)>> byKey;
};
}  // namespace

// A key that is already registered gets the new provider in place of the old one.
void Register(World& world, std::string key, std::function<nlohmann::json(World&)> provider) {
  world.Local<Providers>().byKey[std::move(key)] = std::move(provider);
}
void Unregister(World& world, const std::string& key) { world.Local<Providers>().byKey.erase(key); }

nlohmann::json Collect(World& world) {
  nlohmann::json out = nlohmann::json::object();
  // An empty function is skipped, which leaves its key out of the answer.
  for (auto& [key, fn] : world.Local<Providers>().byKey)
    if (fn) out[key] = fn(world);
  return out;
}
}  // namespace AutomationState

namespace {
constexpr long long kMaxFrames = 1000000;  // a bad number must not hang the session

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// The rest of the line after `n` words (keeps inner spaces).
std::string RestAfter(const std::string& line, int n) {
  // With "type Name  Ann" and n = 2 the scan stops at the first space after Name; one space is
  // dropped and " Ann" is returned with the other. A line that ends at the n-th word gives an
  // empty string.
  size_t i = 0;
  for (int k = 0; k < n; ++k) {
    i = line.find_first_not_of(" \t", i);
    if (i == std::string::npos) return {};
    i = line.find_first_of(" \t", i);
    if (i == std::string::npos) return {};
  }
  if (i < line.size()) ++i;  // one separator; the text keeps any further spaces
  return line.substr(i);
}

// The whole string must be the number: "12x" fails the end check, "+5" is refused by from_chars,
// and an overflow is reported through ec.
bool ParseInt(const std::string& s, long long& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseFloat(const std::string& s, double& v) {
  // Needed because strtod on an empty string stops at its start, which is also its end, and would
  // pass the check below as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // strtod also accepts "nan" and "inf" and turns 1e999 into infinity; none of these may reach the
  // game as a value.
  return end == s.c_str() + s.size() && std::isfinite(v);
}

// A reply takes one line, so a newline inside a text is sent as a backslash and an n, and carriage
// returns are dropped.
std::string OneLine(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// The first match wins, so the order matters: a button that also has an Image is reported as
// Button, and the general Widget is tried after the specific controls.
std::string Kind(const Entity& e) {
  if (e.GetComponent<Canvas>()) return "Canvas";
  if (e.GetComponent<Button>()) return "Button";
  if (e.GetComponent<Slider>()) return "Slider";
  if (e.GetComponent<Scrollbar>()) return "Scrollbar";
  if (e.GetComponent<InputField>()) return "InputField";
  if (e.GetComponent<Dropdown>()) return "Dropdown";
  if (e.GetComponent<Text>()) return "Text";
  if (e.GetComponent<Image>()) return "Image";
  if (e.GetComponent<Widget>()) return "Widget";
  if (e.GetComponent<Camera>()) return "Camera";
  if (e.GetComponent<SpriteRenderer>()) return "SpriteRenderer";
  return "Entity";
}

// Lists a parent before its children. A destroyed entity is left out together with everything
// below it.
void Tree(const Entity& e, nlohmann::json& out) {
  if (e.destroyed()) return;
  out.push_back({{"path", e.Path()}, {"active", e.activeInHierarchy()}, {"kind", Kind(e)}});
  for (Entity* c : e.children()) Tree(*c, out);
}

std::string Usage(const std::string& cmd) {
  static const std::map<std::string, std::string> usage = {
      {"step", "step N"},
      {"run", "run SECONDS"},
      {"click", "click PATH"},
      {"slider", "slider PATH VALUE"},
      {"type", "type PATH TEXT"},
      {"select", "select PATH INDEX"},
      {"press", "press X Y"},
      {"drag", "drag X Y"},
      {"release", "release"},
      {"key", "key back|blur"},
      {"text", "text PATH"},
      {"active", "active PATH"},
      {"state", "state"},
      {"move", "move NAME X Y"},
      {"tree", "tree [PATH]"},
      {"prefs", "prefs get KEY | prefs set KEY VALUE"},
      {"log", "log"},
      {"screenshot", "screenshot FILE"},
      {"mark", "mark"},
      {"quit", "quit"},
  };
  auto it = usage.find(cmd);
  return "error usage: " + (it != usage.end() ? it->second : cmd);
}
}  // namespace

Automation::Automation(World& world, AutomationHooks hooks) : world_(world), hooks_(std::move(hooks)) {}

void Automation::Frames(long long n) {
  for (long long i = 0; i < n; ++i) {
    // A frame hook replaces the world's own step entirely, so the host decides what one frame
    // includes.
    if (hooks_.frame)
      hooks_.frame();
    else
      world_.Frame(kFrame);
  }
}

std::string Automation::Execute(const std::string& rawLine) {
  std::string line = rawLine;
  // Input with CRLF endings leaves a carriage return here. Splitting into words would drop it, but
  // RestAfter would keep it at the end of a text or file name.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::vector<std::string> w = Words(line);
  if (w.empty()) return "error empty command";
  const std::string& cmd = w[0];
  const size_t n = w.size();
  // Called for each command that is not empty, including one that then fails or is unknown.
  if (hooks_.commandStart) hooks_.commandStart();

  // Finds a widget or entity by path, active or not.
  auto find = [&](const std::string& path, std::string& err) -> Entity* {
    Entity* e = world_.FindIncludingInactive(path);
    // An entity that is found but already destroyed is reported as missing.
    if (!e || e->destroyed()) err = "error no such path: " + path;
    return e && !e->destroyed() ? e : nullptr;
  };
  auto needActive = [&](Entity* e, std::string& err) {
    if (!e->activeInHierarchy()) err = "error not active: " + e->Path();
    return e->activeInHierarchy();
  };

  if (cmd == "step") {
    long long k = 0;
    // Zero is allowed and answers ok without running a frame.
    if (n != 2 || !ParseInt(w[1], k) || k < 0 || k > kMaxFrames) return Usage(cmd);
    Frames(k);
    return "ok";
  }
  if (cmd == "run") {
    double s = 0;
    if (n != 2 || !ParseFloat(w[1], s) || s < 0 || s * 60 > kMaxFrames) return Usage(cmd);
    // Rounds up to whole frames. The small subtraction absorbs division error: a quotient of
    // 30.0000000001 gives 30 frames, not 31, and 0 s gives none.
    Frames(static_cast<long long>(std::ceil(s / kFrame - 1e-9)));
    return "ok";
  }
  if (cmd == "click") {
    if (n != 2) return Usage(cmd);
    std::string err;
    Entity* e = find(w[1], err);
    if (!e) return err;
    auto* b = e->GetComponent<Button>();
    if (!b) return "error not a button: " + w[1];
    if (!needActive(e, err)) return err;
    if (!b->interactable || !b->enabled()) return "error not interactable";
    // Presses the button directly, not through the pointer, so its position on the screen plays no
    // part.
    b->Click();
    Frames(1);
    return "ok";
  }
  if (cmd == "slider") {
    double v = 0;
    if (n != 3 || !ParseFloat(w[2], v)) return Usage(cmd);
    std::string err;
    Entity* e = find(w[1], err);
    if (!e) return err;
    auto* s = e->GetComponent<Slider>();
    if (!s) return "error not a slider: " + w[1];
    if (!needActive(e, err)) return err;
    if (!s->interactable) return "error not interactable";
    s->SetValue(static_cast<float>(v));
    Frames(1);
    std::ostringstream o;
    // Read back after the frame, so the reply shows the value the slider holds, which need not be
    // the one asked for.
    o << "ok " << s->value();
    return o.str();
  }
  if (cmd == "type") {
    if (n < 2) return Usage(cmd);
    std::string err;
    Entity* e = find(w[1], err);
    if (!e) return err;
    auto* f = e->GetComponent<InputField>();
    if (!f) return "error not an input field: " + w[1];
    if (!needActive(e, err)) return err;
    if (!f->interactable) return "error not interactable";
    // Taken from the raw line to keep spaces inside the text. With a path alone the text is empty,
    // which is why two words are enough above.
    f->SetText(RestAfter(line, 2));
    f->Submit();
    Frames(1);
    return "ok " + OneLine(f->text);
  }
  if (cmd == "select") {
    long long idx = 0;
    if (n != 3 || !ParseInt(w[2], idx)) return Usage(cmd);
    std::string err;
    Entity* e = find(w[1], err);
    if (!e) return err;
    auto* d = e->GetComponent<Dropdown>();
    if (!d) return "error not a drop-down: " + w[1];
    if (!needActive(e, err)) return err;
    if (!d->interactable) return "error not interactable";
    // Checked before the index is used, both here and in the reply. Three options allow 0 to 2;
    // with no options each index is refused.
    if (idx < 0 || idx >= static_cast<long long>(d->options.size()))
      return "error usage: select PATH INDEX (0.." + std::to_string(static_cast<long long>(d->options.size()) - 1) +
             ")";
    d->SetValue(static_cast<int>(idx));
    d->Hide();
    Frames(1);
    return "ok " + OneLine(d->options[d->value()]);
  }
  if (cmd == "press" || cmd == "drag") {
    double x = 0, y = 0;
    if (n != 3 || !ParseFloat(w[1], x) || !ParseFloat(w[2], y)) return Usage(cmd);
    // The pointer calls below take world positions, so a world without a camera is refused first.
    if (!world_.mainCamera()) return "error no camera";
    const Vec2 p{static_cast<float>(x), static_cast<float>(y)};
    if (cmd == "press")
      world_.input().PointerDownWorld(p);
    else
      world_.input().PointerMoveWorld(p);
    Frames(1);
    return "ok";
  }
  if (cmd == "release") {
    if (n != 1) return Usage(cmd);
    // Lets go where the pointer already is, so a gesture ends at the position of its last press or
    // drag.
    world_.input().PointerUp(world_.input().pointerScreen());
    Frames(1);
    return "ok";
  }
  if (cmd == "key") {
    if (n != 2 || (w[1] != "back" && w[1] != "blur")) return Usage(cmd);
    if (w[1] == "back") world_.input().Back();
    else world_.input().FocusLost();
    Frames(1);
    return "ok";
  }
  if (cmd == "text") {
    if (n != 2) return Usage(cmd);
    std::string err;
    Entity* e = find(w[1], err);
    if (!e) return err;
    // Tries the entity's own text, then an input field's content, then a text among its children.
    // This is how the path of a button can answer with its label.
    if (auto* t = e->GetComponent<Text>()) return "ok " + OneLine(t->text);
    if (auto* f = e->GetComponent<InputField>()) return "ok " + OneLine(f->text);
    if (auto* t = e->GetComponentInChildren<Text>(true)) return "ok " + OneLine(t->text);
    return "error no text: " + w[1];
  }
  if (cmd == "active") {
    if (n != 2) return Usage(cmd);
    std::string err;
    Entity* e = find(w[1], err);
    if (!e) return err;
    return e->activeInHierarchy() ? "ok true" : "ok false";
  }
  if (cmd == "state") {
    if (n != 1) return Usage(cmd);
    return "ok " + AutomationState::Collect(world_).dump();
  }
  if (cmd == "move") {
    double x = 0, y = 0;
    if (n != 4 || !ParseFloat(w[2], x) || !ParseFloat(w[3], y)) return Usage(cmd);
    std::string err;
    Entity* e = find(w[1], err);
    if (!e) return err;
    Transform& t = e->transform();
    // Keeps z, so the entity stays at its depth. No frame is run, so several pieces can be placed
    // before the next step moves anything.
    t.SetPosition({static_cast<float>(x), static_cast<float>(y), t.position().z});
    if (auto* rb = e->GetComponent<Rigidbody2D>()) {
      // Without this a body that was moving would carry its old speed and spin away from the new
      // place.
      rb->SetVelocity({0, 0});
      rb->SetAngularVelocity(0);
    }
    return "ok";
  }
  if (cmd == "tree") {
    if (n > 2) return Usage(cmd);
    nlohmann::json out = nlohmann::json::array();
    if (n == 2) {
      std::string err;
      Entity* e = find(w[1], err);
      if (!e) return err;
      // With a path the list starts at the entity's children and leaves out the entity itself.
      for (Entity* c : e->children()) Tree(*c, out);
    } else {
      for (Entity* r : world_.roots()) Tree(*r, out);
    }
    return "ok " + out.dump();
  }
  if (cmd == "prefs") {
    Store* store = world_.store();
    if (n >= 3 && w[1] == "get" && n == 3) {
      if (!store) return "error no store";
      if (!store->HasKey(w[2])) return "ok null";
      // A key holds one type: a string reads "" as an integer and the reverse.
      const std::string s = store->GetString(w[2]);
      const int32_t i = store->GetInt(w[2]);
      if (s.empty() && i != 0) return "ok " + std::to_string(i);
      // An empty string and a stored 0 read the same through both getters, and both answer 0.
      if (s.empty()) return "ok 0";
      return "ok " + nlohmann::json(s).dump();
    }
    if (n >= 4 && w[1] == "set") {
      if (!store) return "error no store";
      const std::string value = RestAfter(line, 3);
      long long iv = 0;
      bool stored = false;
      // A value that is wholly a number in the 32-bit range is stored as an integer, so 007
      // becomes 7. 3000000000 parses but does not fit, and is stored as a string further down.
      if (ParseInt(value, iv) && iv >= INT32_MIN && iv <= INT32_MAX) {
        stored = store->SetInt(w[2], static_cast<int32_t>(iv));
      } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        // Quoted: a string even when it looks like a number.
        try {
          // Parsed as JSON so that escapes work: "12" in quotes stores the string 12. A broken
          // escape throws and is answered with the usage.
          stored = store->SetString(w[2], nlohmann::json::parse(value).get<std::string>());
        } catch (const std::exception&) {
          return Usage(cmd);
        }
      } else {
        stored = store->SetString(w[2], value);
      }
      // The reason falls back to a fixed word, so the reply is never left without one.
      if (!stored) return "error not stored: " + (store->LastError().empty() ? std::string("refused") : store->LastError());
      return "ok";
    }
    return Usage(cmd);
  }
  if (cmd == "log") {
    if (n != 1) return Usage(cmd);
    nlohmann::json out = nlohmann::json::array();
    for (const LogLine& l : Log::Drain()) out.push_back(l.text);
    // Log text may hold bytes that are not valid UTF-8, on which dump throws by default; the
    // replace handler puts a substitute character there.
    return "ok " + out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (cmd == "screenshot") {
    if (n < 2) return Usage(cmd);
    if (!hooks_.screenshot) return "error screenshots unavailable";
    // The rest of the line, so the file name may contain spaces.
    const std::string file = RestAfter(line, 1);
    std::string err = hooks_.screenshot(file);
    // An empty string from the hook means success; anything else is the error text.
    return err.empty() ? "ok " + file : "error " + OneLine(err);
  }
  if (cmd == "mark") {
    if (n != 1) return Usage(cmd);
    world_.Local<FrameTrace>().Mark();
    return "ok";
  }
  if (cmd == "quit") {
    // Sets the flag and still answers; Run sees it before reading another line.
    quit_ = true;
    return "ok";
  }
  return "error unknown command: " + cmd;
}

int Automation::Run(std::istream& in, std::ostream& out) {
  int count = 0;
  // Quit and closed are tested before getline, which could otherwise block waiting for input after
  // the session is over.
  for (std::string line; !quit_ && !(hooks_.closed && hooks_.closed()) && std::getline(in, line);) {
    // Flushed after each reply, because a program at the other end of a pipe may wait for the
    // answer before it sends its next command.
    out << Execute(line) << '\n' << std::flush;
    ++count;
  }
  // Counts each line read, including empty ones and those answered with an error.
  return count;
}

}  // namespace carrom
