// What differs per deployment, read from a JSON file over built-in defaults. Holds no secrets.
#pragma once
#include <filesystem>
#include <string>

namespace carrom {

// Each field is read from the JSON key of the same name. Unknown keys are ignored; a key
// of the wrong type or out of range keeps its default with a warning.
struct Settings {
  std::string room_server_host = "127.0.0.1";
  int room_server_port = 5055;                                            // 1..65535
  std::string internet_check_url = "http://127.0.0.1:5056/health";      // the room service's health page
  double internet_check_timeout_seconds = 10;                            // > 0
  std::string game_url;                                                  // opened by the game-link button
  std::string sign_in_web_client_id;
  std::string sign_in_backend_url;
  std::string ad_interstitial_id;   // the ad network's placement identifiers
  std::string ad_rewarded_id;
  std::string ad_video_game_id;     // the video ad service's game identifier
  bool ad_testing = true;
  // A simulated bad network for the room service's client (0 = off): added round trip,
  // jitter either way, and the percentage of unreliable packets lost each way.
  int net_sim_latency_ms = 0;   // 0..5000
  int net_sim_jitter_ms = 0;    // 0..1000
  int net_sim_loss_percent = 0; // 0..100

  static Settings Defaults() { return {}; }
  // A missing file gives the defaults silently; an unreadable or malformed one with a warning.
  static Settings Load(const std::filesystem::path& file);
  // The same rules on the text of a file; `origin` names it in warnings.
  static Settings Parse(const std::string& json, const std::string& origin = "settings");
  // $XDG_CONFIG_HOME/carrom/settings.json, else ~/.config/carrom/settings.json.
  static std::filesystem::path DefaultFile();
};

}  // namespace carrom
