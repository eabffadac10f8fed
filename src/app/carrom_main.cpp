// The game: a window by default, or headless; --automation answers commands on stdin.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <SDL.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "demo/auto_player.h"
#include "demo/match_check.h"
#include "demo/online_dump_check.h"
#include "demo/online_match_check.h"
#include "demo/passive_opponent.h"
#include "demo/quick_match.h"
#include "flow/uim.h"
#include "game/game_store.h"
#include "levels/game_levels.h"
#include "levels/showcase_level.h"
#include "online/lobby_manager.h"
#include "online/online_game_manager.h"
#include "online/online_service.h"
#include "platform/audio.h"
#include "platform/automation.h"
#include "platform/frame_trace.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/sdl/openal_audio_backend.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/software_canvas.h"
#include "platform/sdl/world_renderer.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "screens/persistent_canvas.h"
#include "screens/play_canvas.h"
#include "server/embedded_server.h"
#include "server/stepped_room_server.h"

#ifndef CARROM_SPRITES_DIR
// Each of the three folders can be set by the build; the fallbacks are relative paths, so they
// resolve against the working directory. The CARROM_ASSETS environment variable replaces all three
// at run time, in Main.
#define CARROM_SPRITES_DIR "assets/sprites"
#endif
#ifndef CARROM_ATLAS_DIR
#define CARROM_ATLAS_DIR "assets/atlas"
#endif
#ifndef CARROM_SOUNDS_DIR
#define CARROM_SOUNDS_DIR "assets/sounds"
#endif

namespace carrom {
namespace {

// Goes to stdout for --help and to stderr after the message of a refused option. The pieces join
// into one literal, so each line needs its own newline inside the quotes.
constexpr const char* kUsage =
    "usage: carrom [--headless] [--automation] [--seed N] [--data DIR] [--settings FILE]\n"
    "              [--size WxH] [--font FILE] [--quick-match [--passive]] [--demo [--freestyle] [--two-players]]\n"
    "              [--auto-player [--sit-out N]] [--showcase] [--frame-trace FILE]\n"
    "       carrom --headless --demo --check [--seeds A-B] [--difficulty D | --two-players | --online] [--jobs N] [--freestyle]\n"
    "       carrom --check --online-dump FILE [--online-dump FILE ...]\n"
    "  --headless     no window and no sound device (fixed 1/60 s frames)\n"
    "  --automation   read commands on standard input, one answer line each on standard output\n"
    "  --seed N       random seed (default: a fresh one; headless: 1)\n"
    "  --data DIR     folder of the saved game (default: the user's data folder); one running game each\n"
    "  --settings FILE  deployment settings (default: the user's config folder)\n"
    "  --size WxH     window size, or the headless screenshot size (default 540x960 / 1080x1920)\n"
    "  --font FILE    the TTF font to draw text with (else $CARROM_FONT_DIR, then the system's)\n"
    "  --quick-match  open the game straight on a Carrom match against the computer (first city)\n"
    "  --passive      with --quick-match: the computer never moves, its turns simply run out\n"
    "  --demo         the automatic player plays a whole match against the computer, then prints\n"
    "                 the result, the rules, both scores and the number of turns (on a fresh\n"
    "                 profile in memory: the saved game is neither read nor changed)\n"
    "  --freestyle    with --demo: under the FreeStyle rules (default Carrom)\n"
    "  --two-players  with --demo: a match of two people on one device, both played by the\n"
    "                 automatic player (with --check: one such match for each seed)\n"
    "  --check        with --demo: whole matches for each seed at each difficulty, the rules checked\n"
    "                 after every shot; prints the matches that broke a rule or never ended, then a\n"
    "                 summary (exit 0 when every match ended and nothing broke)\n"
    "  --seeds A-B    with --check: the seeds A to B (default: the --seed)\n"
    "  --online-dump FILE  with --check: an online match as scripts/online-match --dump wrote it,\n"
    "                 each of its shots replayed through the rules and compared with both devices\n"
    "  --difficulty D with --check: only the computer's difficulty D (0 to 2; default all three);\n"
    "                 with --demo: the computer's difficulty (default 0)\n"
    "  --online       with --check: one online match for each seed, two devices in this process\n"
    "                 meeting through a room server of its own, their rules compared every turn\n"
    "  --jobs N       with --check: N matches at a time, in child processes (default 1)\n"
    "  --auto-player  the automatic player plays the player's side of every match (automation)\n"
    "  --sit-out N    with --auto-player: its turn for shot N runs out instead (once)\n"
    "  --showcase     the board showcase instead of the game\n"
    "  --frame-trace FILE  the window writes a line per frame: end (ns), CPU ms, interval ms, sprites rasterised\n";

// What Parse collected, before any rule about combinations: Main checks which options go together.
// Zero width and height, an empty string and a difficulty of -1 all stand for an option that was
// not given.
struct Options {
  bool headless = false;
  bool automation = false;
  bool seedGiven = false;
  // Stays 1 for a headless run without --seed, so such runs repeat; a windowed run without one
  // gets a random seed in Main.
  uint64_t seed = 1;
  std::string dataDir, settingsFile, font, frameTrace;
  // Set together by ParseSize, so testing the width alone tells whether --size was given.
  int width = 0, height = 0;
  bool quickMatch = false;  // the game level with a match already running, instead of the showcase
  bool passive = false;
  bool demo = false, freestyle = false;
  bool check = false;
  bool twoPlayers = false;
  std::vector<std::string> onlineDumps;
  bool online = false;  // --check: online matches of two devices in this process
  uint64_t firstSeed = 0, lastSeed = 0;  // --seeds; 0: the --seed alone
  int difficulty = -1;                   // -1: all three
  int jobs = 1;
  bool autoPlayer = false, showcase = false;
  int sitOut = 0;
  bool glProbe = false;  // prints the OpenGL renderer's name for the window's choice of renderer
};

// Reads "540x960" as 540 and 960. Each number must fill its whole side of the x, so "540x960px"
// and "x960" fail, and the limits are 90 to 8192 wide and 160 to 8192 high. On failure w and h may
// already have been written, so the caller must not use them.
bool ParseSize(const std::string& s, int& w, int& h) {
  const size_t x = s.find('x');
  if (x == std::string::npos) return false;
  auto a = std::from_chars(s.data(), s.data() + x, w);
  auto b = std::from_chars(s.data() + x + 1, s.data() + s.size(), h);
  return a.ec == std::errc() && a.ptr == s.data() + x && b.ec == std::errc() && b.ptr == s.data() + s.size() &&
         w >= 90 && h >= 160 && w <= 8192 && h <= 8192;
}

// Accepts a whole decimal number from lo to hi, both included. out is written before the range
// test: "3" for a range of 0 to 2 leaves 3 in it and returns false, which is harmless as long as
// the caller stops there.
bool ParseInt(const std::string& s, int& out, int lo, int hi) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= lo && out <= hi;
}

// Reads "1-1000" as the seeds 1 to 1000, both included. The order is tested before the subtraction
// because the numbers are unsigned and "1000-1" would wrap to a huge difference. The limit lets
// through at most 1,000,000 seeds, a difference of 999,999.
bool ParseRange(const std::string& s, uint64_t& first, uint64_t& last) {
  const size_t dash = s.find('-');
  if (dash == std::string::npos) return false;
  auto a = std::from_chars(s.data(), s.data() + dash, first);
  auto b = std::from_chars(s.data() + dash + 1, s.data() + s.size(), last);
  return a.ec == std::errc() && a.ptr == s.data() + dash && b.ec == std::errc() && b.ptr == s.data() + s.size() &&
         first <= last && last - first < 1000000;
}

// --check: every (seed, difficulty) match, shared round-robin among `jobs` child processes that
// send one record per match back through a pipe: "ok|fail <W|L|U> <line>" with the line's
// newlines escaped.
struct CheckTotals {
  // Wins, losses and unfinished matches split the total between them; broken is counted apart, so
  // a match that was won can also be broken.
  int matches = 0, wins = 0, losses = 0, unfinished = 0, broken = 0;
  // The matches worth printing, broken or unfinished, with their newlines restored.
  std::vector<std::string> reports;
  std::vector<std::string> lines;  // every match's line
};

// Plays one online match and returns its record. The room server lives for this one match and runs
// in the same process: the check drives it through the callback, which pumps it. A server that
// does not start is recorded as a broken match, so it fails the run instead of dropping out of the
// count.
std::string RunOnline(uint64_t seed, GameMode mode) {
  SteppedRoomServer server;
  OnlineMatchCheck c;
  c.seed = seed;
  c.mode = mode;
  if (server.Start()) c = CheckOnlineMatch(seed, mode, {"127.0.0.1", server.Port(), [&](int64_t us) { server.Pump(us); }});
  else c.broken.push_back("the room server did not start"), c.brokenCount = 1;
  std::string line = c.Line();
  // The newline ends a record in the pipe, so those inside the text become tabs here and Tally
  // turns them back for the reports.
  for (char& ch : line)
    if (ch == '\n') ch = '\t';
  // The result is read only from a finished match; any other counts as still in play and gets the
  // letter U.
  const GameState s = c.finished() ? c.result[0].state : GameState::Play;  // as the room's creator sees it
  const char r = s == GameState::Win ? 'W' : s == GameState::Loss ? 'L' : 'U';
  return std::string(c.brokenCount ? "broken " : "clean ") + r + " " + line + "\n";
}

// Plays one match on this device and returns the same kind of record as RunOnline, for example
// "clean W " or "broken U " followed by the match's line and a newline. Tally depends on this
// exact layout.
std::string RunOne(uint64_t seed, GameMode mode, int difficulty, bool twoPlayers) {
  const MatchCheck c = CheckMatch(seed, mode, difficulty, twoPlayers);
  std::string line = c.Line();
  for (char& ch : line)
    if (ch == '\n') ch = '\t';
  const char r = c.result.state == GameState::Win ? 'W' : c.result.state == GameState::Loss ? 'L' : 'U';
  return std::string(c.brokenCount ? "broken " : "clean ") + r + " " + line + "\n";
}

// Takes a record apart by its first space. In "clean W text" the space is at 5, the result letter
// at 6 and the text starts at 8, which is at + 3. Changing the prefix in RunOne or RunOnline means
// changing the offsets here.
void Tally(CheckTotals& t, const std::string& record) {
  ++t.matches;
  const bool broken = record.rfind("broken ", 0) == 0;
  const size_t at = record.find(' ');
  const char r = at + 1 < record.size() ? record[at + 1] : 'U';
  t.wins += r == 'W';
  t.losses += r == 'L';
  t.unfinished += r == 'U';
  t.broken += broken;
  // The start is clamped to the record's length because substr throws when it begins past the end,
  // as it would for a record cut short.
  t.lines.push_back(record.substr(std::min(record.size(), at + 3)));
  if (broken || r == 'U') {
    std::string line = record.substr(std::min(record.size(), at + 3));
    for (char& ch : line)
      if (ch == '\t') ch = '\n';
    t.reports.push_back(line);
  }
}

// Builds the list of matches, plays them here or in child processes, and prints the bad ones
// followed by a summary. Records go through Tally either way, so the totals do not depend on the
// number of jobs; with several jobs the reports come in order of arrival.
int RunCheck(const Options& o) {
  const GameMode mode = o.freestyle ? GameMode::FreeStyle : GameMode::Carrom;
  const uint64_t first = o.firstSeed ? o.firstSeed : o.seed, last = o.firstSeed ? o.lastSeed : o.seed;
  struct Job { uint64_t seed; int difficulty; };
  std::vector<Job> work;
  // One entry for each seed and difficulty: seeds 1-3 give 9 matches, or 3 with a single
  // --difficulty. Two-player and online matches have no computer to vary, so they get one entry
  // for each seed, with a difficulty of 0.
  for (uint64_t s = first; s <= last; ++s)
    for (int d = 0; d < (o.twoPlayers || o.online ? 1 : 3); ++d)
      if (o.twoPlayers || o.online || o.difficulty < 0 || o.difficulty == d) work.push_back({s, d});
  auto run = [&](const Job& j) { return o.online ? RunOnline(j.seed, mode) : RunOne(j.seed, mode, j.difficulty, o.twoPlayers); };
  CheckTotals t;
  // No more children than matches, so each child has at least one to play. With one job there is
  // no fork at all and the matches run in this process.
  const int jobs = std::min<int>(o.jobs, static_cast<int>(work.size()));
  if (jobs <= 1) {
    for (const Job& j : work) Tally(t, run(j));
  } else {
    // Output still waiting in the buffer would otherwise be copied into each child by fork.
    std::fflush(stdout);
    std::vector<pollfd> fds;
    std::vector<pid_t> children;
    // Bytes received from each child that do not yet make a whole record, at the same index as its
    // entry in fds.
    std::vector<std::string> pending(static_cast<size_t>(jobs));
    for (int k = 0; k < jobs; ++k) {
      int p[2];
      if (pipe(p) != 0) return std::perror("carrom: pipe"), 1;
      const pid_t pid = fork();
      if (pid < 0) return std::perror("carrom: fork"), 1;
      if (pid == 0) {
        close(p[0]);
        // Child k plays every jobs-th match from k on: with 9 matches and 4 children, child 0
        // plays 0, 4 and 8 and child 3 plays 3 and 7. The split needs no talk between the
        // processes, since each has its own copy of the list.
        for (size_t i = static_cast<size_t>(k); i < work.size(); i += static_cast<size_t>(jobs)) {
          const std::string rec = run(work[i]);
          // A write to a pipe may take part of the data, so it repeats from where the last one
          // stopped. When it fails the child gives up; its remaining matches are then missing from
          // the count and the run returns 1.
          for (size_t off = 0; off < rec.size();) {
            const ssize_t n = write(p[1], rec.data() + off, rec.size() - off);
            if (n <= 0) _exit(1);
            off += static_cast<size_t>(n);
          }
        }
        // Leaves at once, without the exit handlers, static destructors and stdio flush that
        // belong to the parent.
        _exit(0);
      }
      // The parent must let go of the write end: a pipe reports its end only when no process holds
      // that end open, and the loop below waits for this from each child.
      close(p[1]);
      fds.push_back({p[0], POLLIN, 0});
      children.push_back(pid);
    }
    int open = jobs;
    char buf[4096];
    while (open > 0) {
      // Waits without a time limit, since a match may take long. An interrupted wait is simply
      // tried again.
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      for (size_t k = 0; k < fds.size(); ++k) {
        // A child that has closed its pipe may show up as a hang-up with no data, so that is let
        // through too; the read then returns 0 and the entry is closed.
        if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = read(fds[k].fd, buf, sizeof buf);
        if (n <= 0) {
          close(fds[k].fd);
          // poll skips negative descriptors. The entry stays in place instead of being erased, so
          // that fds and pending keep the same indices.
          fds[k].fd = -1;
          --open;
          continue;
        }
        pending[k].append(buf, static_cast<size_t>(n));
        // One read can bring several records or only part of one. Each whole line is tallied
        // without its newline, and an unfinished tail stays for the next read.
        for (size_t nl; (nl = pending[k].find('\n')) != std::string::npos;) {
          Tally(t, pending[k].substr(0, nl));
          pending[k].erase(0, nl + 1);
        }
      }
    }
    // Collects the ended children so that none stays behind as a zombie. Their exit status is not
    // looked at: a child that stopped early shows as a shortfall in the number of matches.
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
  }
  for (const std::string& r : t.reports) std::printf("%s\n", r.c_str());
  // A single clean match has no report, so its line is printed here; otherwise a run of one seed
  // would show nothing but the summary.
  if (work.size() == 1 && t.reports.empty()) std::printf("%s\n", t.lines.empty() ? "" : t.lines[0].c_str());
  const std::string diffs = o.online ? "online" : o.twoPlayers ? "two players" : "difficulties " + (o.difficulty < 0 ? "0-2" : std::to_string(o.difficulty));
  std::printf("%s seeds %llu-%llu %s: %d matches, %d won, %d lost, %d unfinished, %d with broken rules\n",
              o.freestyle ? "FreeStyle" : "Carrom", static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(last), diffs.c_str(), t.matches, t.wins, t.losses, t.unfinished,
              t.broken);
  std::fflush(stdout);
  // Comparing the tally with the list catches matches whose records never arrived, which neither
  // of the other two counts would show.
  return t.matches == static_cast<int>(work.size()) && t.unfinished == 0 && t.broken == 0 ? 0 : 1;
}

// --check --online-dump: each recorded online match replayed through the rules.
int RunDumpCheck(const Options& o) {
  int broken = 0;
  for (const std::string& file : o.onlineDumps) {
    std::ifstream in(file);
    // Parsed with exceptions off: text that is not JSON gives a discarded value, tested below
    // together with the stream itself.
    const nlohmann::json dump = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    if (!in || dump.is_discarded()) {
      std::printf("online dump %s: %s\n", file.c_str(), in ? "not JSON" : "cannot be read");
      ++broken;
      continue;
    }
    const OnlineDumpCheck c = CheckOnlineDump(dump, file);
    broken += !c.ok();
    // With several files only the failing ones are listed; a lone file gets its line in either
    // case.
    if (!c.ok() || o.onlineDumps.size() == 1) std::printf("%s\n", c.Line().c_str());
  }
  std::printf("online dumps: %zu matches, %d with broken rules\n", o.onlineDumps.size(), broken);
  return broken == 0 ? 0 : 1;
}

// Returns 0 to go on, or the exit code.
int Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it as an option. Returns false when the command line ends here.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--automation") {
      o.automation = true;
    } else if (a == "--seed") {
      if (!value(v)) return std::fprintf(stderr, "carrom: --seed needs a number\n%s", kUsage), 2;
      // from_chars skips no spaces and accepts no sign for an unsigned number, and the pointer
      // test refuses leftovers: "12a" and "-1" are both bad seeds.
      auto r = std::from_chars(v.data(), v.data() + v.size(), o.seed);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        return std::fprintf(stderr, "carrom: bad seed: %s\n%s", v.c_str(), kUsage), 2;
      o.seedGiven = true;
    } else if (a == "--data") {
      if (!value(o.dataDir) || o.dataDir.empty()) return std::fprintf(stderr, "carrom: --data needs a folder\n%s", kUsage), 2;
    } else if (a == "--settings") {
      if (!value(o.settingsFile)) return std::fprintf(stderr, "carrom: --settings needs a file\n%s", kUsage), 2;
    } else if (a == "--font") {
      if (!value(o.font)) return std::fprintf(stderr, "carrom: --font needs a file\n%s", kUsage), 2;
    } else if (a == "--size") {
      if (!value(v) || !ParseSize(v, o.width, o.height))
        return std::fprintf(stderr, "carrom: --size needs WIDTHxHEIGHT\n%s", kUsage), 2;
    } else if (a == "--quick-match") {
      o.quickMatch = true;
    } else if (a == "--passive") {
      o.passive = true;
    } else if (a == "--auto-player") {
      o.autoPlayer = true;
    } else if (a == "--sit-out") {
      // A missing value is turned into a parse error, so one test below covers a missing,
      // malformed or too small number. Shots count from 1; 0 stays free as the default for an
      // option not given.
      auto r = value(v) ? std::from_chars(v.data(), v.data() + v.size(), o.sitOut) : std::from_chars_result{v.data(), std::errc::invalid_argument};
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || o.sitOut < 1)
        return std::fprintf(stderr, "carrom: --sit-out needs a shot number from 1\n%s", kUsage), 2;
    } else if (a == "--showcase") {
      o.showcase = true;
    } else if (a == "--demo") {
      o.demo = true;
    } else if (a == "--freestyle") {
      o.freestyle = true;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--two-players") {
      o.twoPlayers = true;
    } else if (a == "--online-dump") {
      std::string file;
      if (!value(file)) return std::fprintf(stderr, "carrom: --online-dump needs a file\n%s", kUsage), 2;
      o.onlineDumps.push_back(file);
    } else if (a == "--online") {
      o.online = true;
    } else if (a == "--seeds") {
      if (!value(v) || !ParseRange(v, o.firstSeed, o.lastSeed))
        return std::fprintf(stderr, "carrom: --seeds needs FIRST-LAST, for example 1-1000\n%s", kUsage), 2;
    } else if (a == "--difficulty") {
      if (!value(v) || !ParseInt(v, o.difficulty, 0, 2))
        return std::fprintf(stderr, "carrom: --difficulty needs 0, 1 or 2\n%s", kUsage), 2;
    } else if (a == "--jobs") {
      if (!value(v) || !ParseInt(v, o.jobs, 1, 64))
        return std::fprintf(stderr, "carrom: --jobs needs a number from 1 to 64\n%s", kUsage), 2;
    } else if (a == "--frame-trace") {
      if (!value(o.frameTrace)) return std::fprintf(stderr, "carrom: --frame-trace needs a file\n%s", kUsage), 2;
    } else if (a == "--gl-probe") {
      o.glProbe = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    } else {
      return std::fprintf(stderr, "carrom: unknown option: %s\n%s", a.c_str(), kUsage), 2;
    }
  }
  return 0;
}

// The font and the window's renderer may also come from the settings file ("font", "renderer").
std::string StringFromSettings(const std::filesystem::path& file, const char* key) {
  std::string text, why;
  if (!Settings::ReadFile(file, &text, &why)) return {};
  try {
    // The last two arguments turn on exceptions, caught below, and let the file contain comments.
    auto j = nlohmann::json::parse(text, nullptr, true, true);
    if (j.is_object() && j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
  } catch (const std::exception&) {
  }
  return {};
}

// The window's size, font and renderer, from the command line and the settings file.
WindowOptions WindowOptionsFor(const Options& o, const std::filesystem::path& settingsFile) {
  WindowOptions wo;
  if (o.width) {
    wo.width = o.width;
    wo.height = o.height;
  }
  wo.fontDir = o.font;
  wo.renderer = StringFromSettings(settingsFile, "renderer");
  return wo;
}

// The system's message box; when it cannot be shown (no helper, no desktop), the same words in
// a window of the game's own, answered by its OK button.
void ShowRefusal(const Options& o, const std::filesystem::path& settingsFile, const std::string& text) {
  if (!o.automation && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Carrom", text.c_str(), nullptr) == 0) return;
  if (!o.automation)
    std::fprintf(stderr, "carrom: the message box could not be shown (%s); the game's window shows it\n", SDL_GetError());
  // A small world of its own with the one refusal level. It is given no store, so showing the
  // message does not touch the profile that the other game holds.
  World world(WorldOptions{1});
  RegisterRefusalLevel(world, "ALREADY RUNNING", text);
  world.LoadLevelNow(GameLevels::kRefusalLevel);
  WindowOptions wo = WindowOptionsFor(o, settingsFile);
  std::string err;
  auto window = SdlWindow::Open(world, wo, &err);
  if (!window) {
    std::fprintf(stderr, "carrom: no window to show it in either (%s)\n", err.c_str());
    return;
  }
  SdlWindow* w = window.get();
  UIM::HooksOf(world).QuitApp = [w] { w->RequestClose(); };
  if (!o.automation) {
    window->Run();
    return;
  }
  // Scripted, as the game's own window is: fixed frames, each one drawn.
  AutomationHooks hooks;
  // An empty answer stands for success, so a failure that came without words gets some; otherwise
  // it would pass for a saved screenshot.
  hooks.screenshot = [w](const std::string& file) -> std::string {
    std::string e;
    return w->Screenshot(file, &e) ? std::string{} : (e.empty() ? "screenshot failed" : e);
  };
  bool closed = false;
  hooks.frame = [&] {
    if (!w->PumpEvents()) closed = true;
    if (!closed) world.Frame(Automation::kFrame);
  };
  hooks.closed = [&] { return closed || w->closing(); };
  Automation automation(world, hooks);
  automation.Run(std::cin, std::cout);
}

// Runs in a fixed order: options, asset folders, the checks that need no profile, then lock,
// store, world and level, and last one of the ways to run the frames. Exit codes: 0 for success, 1
// for a failed check, an unfinished demo or no window, 2 for bad options or a frame trace that
// cannot be written, 3 for a profile in use. Locals are destroyed in reverse, so the order of
// their declarations matters.
int Main(int argc, char** argv) {
  Options o;
  if (int rc = Parse(argc, argv, o); rc != 0) return rc < 0 ? 0 : rc;
  if (o.automation) Log::SetEcho(false);  // stdout carries only answers
  // Answers before anything else is set up. The game runs itself with this option, through the
  // probe command given to its window below.
  if (o.glProbe) return std::printf("%s\n", ProbeGlRenderer().c_str()) < 0;
  if (!o.onlineDumps.empty() && (!o.check || o.demo))
    return std::fprintf(stderr, "carrom: --online-dump goes with --check alone\n%s", kUsage), 2;
  // Must come before the next test, which refuses --check without --demo; replaying dumps is the
  // one check that runs without it.
  if (o.check && !o.onlineDumps.empty()) return RunDumpCheck(o);
  if (o.check && !o.demo) return std::fprintf(stderr, "carrom: --check goes with --demo\n%s", kUsage), 2;
  if (o.twoPlayers && !o.demo) return std::fprintf(stderr, "carrom: --two-players goes with --demo\n%s", kUsage), 2;
  if (o.online && (!o.check || o.twoPlayers || o.difficulty >= 0))
    return std::fprintf(stderr, "carrom: --online goes with --check, without --two-players or --difficulty\n%s", kUsage), 2;
  if (o.twoPlayers && o.difficulty >= 0)
    return std::fprintf(stderr, "carrom: --two-players has no computer to set a --difficulty for\n%s", kUsage), 2;

  // An empty CARROM_ASSETS counts as unset. The folders are set before the check and the
  // read-ahead below.
  if (const char* root = std::getenv("CARROM_ASSETS"); root && *root) {
    Assets::SetRoots(std::string(root) + "/sprites", std::string(root) + "/sounds");
    Assets::SetAtlasDir(std::string(root) + "/atlas");
  } else {
    Assets::SetRoots(CARROM_SPRITES_DIR, CARROM_SOUNDS_DIR);
    Assets::SetAtlasDir(CARROM_ATLAS_DIR);
  }

  if (o.check) {
    Log::SetEcho(false);  // the summary alone on stdout
    return RunCheck(o);
  }
  // The sign-in screen's sprites are read from here on, while the rest of the game starts.
  if (!o.headless && !o.demo && !o.quickMatch && !o.showcase) {
    // Made just for its default size, which is the one the window will have without --size.
    const WindowOptions size;
    SpriteCache::ReadAhead(o.width ? o.width : size.width, o.width ? o.height : size.height);
  }

  const std::filesystem::path settingsFile =
      o.settingsFile.empty() ? Settings::DefaultFile() : std::filesystem::path(o.settingsFile);
  // A font on the command line wins over the one in the settings file.
  if (o.font.empty()) o.font = StringFromSettings(settingsFile, "font");
  // One running game per profile: a second one would overwrite the first one's coins. A demo
  // replays its seed on a fresh profile of its own in memory and leaves the saved game alone.
  const std::filesystem::path dataDir = o.dataDir.empty() ? Store::DefaultDirectory() : std::filesystem::path(o.dataDir);
  // Held until Main returns. Declared before the store, so it is released after the store is gone
  // and no other game can take the profile while this one may still write it.
  std::unique_ptr<ProfileLock> profileLock;
  std::string lockWhy;
  if (!o.demo) {
    bool busy = false;
    profileLock = ProfileLock::Acquire(dataDir, &busy, &lockWhy);
    // Two failures are kept apart. A profile in use ends the program with 3; a lock that could not
    // be made for another reason gives a warning, and the game goes on without saving.
    if (busy) {
      const std::string text = "The profile in " + dataDir.string() +
                               " is in use by another running game.\nClose that game first, or start this one with "
                               "another profile folder: carrom --data DIR";
      std::fprintf(stderr, "carrom: %s\n", text.c_str());
      if (!o.headless) ShowRefusal(o, settingsFile, text);
      return 3;
    }
    if (!profileLock) Log::Warning("No lock on the data folder: " + lockWhy);
  }
  // The sound device opens on a thread of its own while the rest starts. The video subsystem
  // comes up first: it may fork a D-Bus helper, and a child forked while another thread holds
  // an allocator lock can hang before its exec.
  struct VideoUp {
    bool up = false;
    ~VideoUp() {
      if (up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  } video;
  // Declared after video, so it is destroyed first: a future from std::async waits for its thread,
  // and an early return therefore does not shut the video down while the sound device is still
  // opening.
  std::future<std::unique_ptr<AudioBackend>> sound;
  if (!o.headless) {
    video.up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;  // a failure is told when the window opens
    sound = std::async(std::launch::async, [] { return OpenAlAudioBackend::Create(); });
  }
  // A demo gets a store with no file behind it. Otherwise the saved game is read from the data
  // folder.
  Store store = o.demo ? Store() : Store(Store::FileIn(dataDir));
  // Without the lock a second game could write the same profile: this one only reads it.
  if (!o.demo && !profileLock && store.WhyUnwritable().empty())
    store.RefuseChanges("another game running on the same profile cannot be ruled out");
  // Headless runs keep the seed of 1. This must come before the world is made, which takes its
  // seed from here.
  if (!o.seedGiven && !o.headless) o.seed = std::random_device{}();
  // Made before the world, so the world's teardown still reaches the service it hosts: a
  // closing game gives its seat up and the other player wins at once.
  EmbeddedServer embedded;
  World world(WorldOptions{o.seed});
  // Laid out for the window's (or the screenshots') aspect from the start.
  if (o.width) world.screen().height = static_cast<int>(std::round(ReferenceHeightFor(o.width, o.height)));
  // A demo plays as the check plays its seed: on the built-in settings.
  if (!o.demo) world.settings = Settings::Load(settingsFile);
  // The store and the levels are in place before the first level is loaded below.
  world.SetStore(&store);
  RegisterShowcaseLevel(world);
  RegisterGameLevels(world);
  // Stays null unless this is a demo; the ways to run further down test it to choose theirs.
  AutoPlayer* demo = nullptr;
  if (o.demo) {
    // The difficulty is -1 when not given, and max makes that 0, the lowest.
    demo = BeginDemoMatch(world, o.freestyle ? GameMode::FreeStyle : GameMode::Carrom, std::max(o.difficulty, 0), o.twoPlayers);
  } else if (o.quickMatch) {
    world.LoadLevelNow(GameLevels::kGameLevel);
    // Made after the level, so they start after the game flow controller; before the match,
    // so the passive opponent acts ahead of the computer's first step.
    if (o.passive) world.CreateEntity("PassiveOpponent")->AddComponent<PassiveOpponent>();
    world.CreateEntity("QuickMatch")->AddComponent<QuickMatch>();
  } else if (o.showcase) {
    world.LoadLevelNow(kShowcaseLevelIndex);
  } else {
    world.LoadLevelNow(GameLevels::kSignInLevel);
  }
  // Two windows on one machine meet without starting anything: the first hosts the room
  // service when nothing answers at a loopback address.
  OnlineService::Connector = [&embedded, &world](NetClient& c, const std::string& host, uint16_t port,
                                                 const std::string& nick) {
    // Read from the settings at each connection, before a server may be started. The function
    // holds references to embedded and world, both locals of Main, so it must not be called once
    // they are gone.
    embedded.SetWsBindAddress(world.settings.embedded_ws_bind_address);
    return ConnectOrHostEmbedded(c, embedded, host, port, nick, OnlineService::kVersion);
  };
  if (o.autoPlayer) {
    Entity* keeper = world.CreateEntity("KeepAutoPlayer");
    // Keeps the entity through level changes, so the automatic player can be supplied to each
    // match and not just the first.
    world.DontDestroyOnLoad(keeper);
    keeper->AddComponent<KeepAutoPlayer>()->sitOut = o.sitOut;
  }

  // The demo: frames until the match ends, then one line with the result.
  auto demoOver = [&] {
    const DemoResult r = Demo::Read(world, demo);
    return r.finished() || r.simulated > Demo::kMaxSeconds;
  };
  // Returns the exit code too: 1 when the time ran out or the window was closed before the match
  // ended.
  auto demoReport = [&] {
    const DemoResult r = Demo::Read(world, demo);
    std::printf("%s\n", r.Line().c_str());
    std::fflush(stdout);
    return r.finished() ? 0 : 1;
  };
  if (o.headless && demo && !o.automation) {
    while (!demoOver()) world.Frame(Automation::kFrame);
    return demoReport();
  }

  if (o.headless) {
    if (!o.automation) {
      // A smoke run: one second of frames.
      for (int i = 0; i < 60; ++i) world.Frame(Automation::kFrame);
      return 0;
    }
    // Made at the first screenshot, so a headless session that takes none does not pay for a
    // canvas; later screenshots use it again.
    std::unique_ptr<SoftwareCanvas> canvas;
    bool closed = false;
    UIM::HooksOf(world).QuitApp = [&closed] { closed = true; };
    AutomationHooks hooks;
    hooks.closed = [&closed] { return closed; };
    hooks.screenshot = [&](const std::string& file) -> std::string {
      if (!canvas) canvas = std::make_unique<SoftwareCanvas>(o.width ? o.width : 1080, o.height ? o.height : 1920, o.font);
      std::string err;
      return canvas->Screenshot(world, file, &err) ? std::string{} : (err.empty() ? "screenshot failed" : err);
    };
    Automation automation(world, hooks);
    automation.Run(std::cin, std::cout);
    return 0;
  }

  WindowOptions wo = WindowOptionsFor(o, settingsFile);
  // On Linux this path leads to the running program itself, wherever it was started from, so the
  // probe is the same binary in a process of its own.
  wo.glProbeCommand = {"/proc/self/exe", "--gl-probe"};
  std::string err;
  // Declared after the world it shows, so it is destroyed before it.
  auto window = SdlWindow::Open(world, wo, &err);
  if (!window) {
    std::fprintf(stderr, "carrom: cannot open a window (%s); use --headless\n", err.c_str());
    return 1;
  }
  if (!o.frameTrace.empty() && !world.Local<FrameTrace>().WriteTo(o.frameTrace)) {
    std::fprintf(stderr, "carrom: cannot write the frame trace to %s\n", o.frameTrace.c_str());
    return 2;
  }
  // Waits here if the sound device is still opening. A future gives its value once, so get must
  // not be called again.
  world.SetAudioBackend(sound.get());
  // Leaving from the home screen's prompt closes the window; main then returns 0.
  SdlWindow* w = window.get();
  UIM::HooksOf(world).QuitApp = [w] { w->RequestClose(); };
  // The lobby's copy button puts the room code on the window's clipboard.
  LobbyManager::CopyToClipboard = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };
  // A paused device is marked inactive in its room, and a paused master hands its role on.
  window->onPause = [](bool paused) {
    if (OnlineGameManager::instance) OnlineGameManager::instance->OnApplicationPause(paused);
  };
  if (demo && !o.automation) {
    while (window->PumpEvents() && !demoOver()) window->Frame(Automation::kFrame);
    return demoReport();
  }
  if (!o.automation) {
    window->Run();
    return 0;
  }
  // Automation with the real window: fixed frames, each one drawn and shown.
  AutomationHooks hooks;
  hooks.screenshot = [&](const std::string& file) -> std::string {
    std::string e;
    return window->Screenshot(file, &e) ? std::string{} : (e.empty() ? "screenshot failed" : e);
  };
  bool closed = false;
  // After the window has asked to close no further frame is run, and the closed hook below reports
  // it to the automation.
  hooks.frame = [&] {
    if (!window->PumpEvents()) closed = true;
    if (!closed) window->Frame(Automation::kFrame);
  };
  hooks.commandStart = [&] { window->ForgetInterval(); };
  hooks.closed = [&] { return closed || window->closing(); };
  Automation automation(world, hooks);
  automation.Run(std::cin, std::cout);
  return 0;
}

}  // namespace
}  // namespace carrom

int main(int argc, char** argv) { return carrom::Main(argc, argv); }
