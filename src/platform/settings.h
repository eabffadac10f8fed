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
  // Where the room service this game hosts takes browsers (its WebSocket door): every address
  // by default, so a phone on the same network joins; "127.0.0.1" keeps it to this machine.
  std::string embedded_ws_bind_address = "0.0.0.0";
  // A public page kept up to answer every client at once (204, no body); tests set their own.
  std::string internet_check_url = "https://connectivitycheck.gstatic.com/generate_204";
  double internet_check_timeout_seconds = 10;                            // > 0
  std::string game_url;                                                  // opened by the game-link button
  // Sign-in: the standard flow for installed apps against the provider's public endpoints.
  std::string sign_in_web_client_id = "<your client id here>";  // the panel's webClientId
  std::string sign_in_client_secret;  // only for providers that want one from installed apps
  std::string sign_in_auth_url = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string sign_in_token_url = "https://oauth2.googleapis.com/token";
  std::string sign_in_keys_url = "https://www.googleapis.com/oauth2/v3/certs";  // the ID tokens' public keys
  std::string sign_in_issuer = "https://accounts.google.com";
  double sign_in_timeout_seconds = 180;  // how long the browser may take to come back; > 0
  std::string sign_in_backend_url;       // the backend's sign-in address; empty: not configured
  std::string payout_url;                // where payout requests go; empty: not configured
  // Test rigs only: lets the sign-in and payout requests use plain http, and only to 127.0.0.1.
  bool allow_loopback_http = false;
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
  // The text of a settings file: false (and why) for anything but a regular file of at most
  // kMaxFileBytes, so a device or a pipe given as the file neither fills memory nor blocks.
  static constexpr size_t kMaxFileBytes = 1 << 20;
  static bool ReadFile(const std::filesystem::path& file, std::string* text, std::string* why);
  // The same rules on the text of a file; `origin` names it in warnings.
  static Settings Parse(const std::string& json, const std::string& origin = "settings");
  // $XDG_CONFIG_HOME/carrom/settings.json, else ~/.config/carrom/settings.json.
  static std::filesystem::path DefaultFile();
};

}  // namespace carrom
