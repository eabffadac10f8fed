/*
 * Checks how Settings::Load turns a JSON file into a Settings value and which warnings it logs on
 * the way. The fixture gives each test its own temporary folder, Write puts a document there, Load
 * reads it, and the result is compared with Settings::Defaults() or with expected fields. A
 * LogCapture is created before the Load it observes, so its line count belongs to that load. A
 * missing file yields defaults without a warning, an unusable document yields defaults with one,
 * and a bad value loses just its own field.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/log.h"

namespace carrom {
namespace {
namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer; the finished name goes into dir_ after the call has succeeded.
    std::string tmpl = (fs::temp_directory_path() / "carrom-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ / "settings.json";
    Log::SetEcho(false);
  }
  void TearDown() override {
    Log::SetEcho(true);
    fs::remove_all(dir_);
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a following Load opens it. Truncation lets loops reuse one path without leftovers
  // from a longer earlier document.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::trunc) << text; }
  fs::path dir_, file_;
};

// Field-by-field comparison, so a failure names the field.
void ExpectSame(const Settings& a, const Settings& b) {
  EXPECT_EQ(a.room_server_host, b.room_server_host);
  EXPECT_EQ(a.room_server_port, b.room_server_port);
  EXPECT_EQ(a.internet_check_url, b.internet_check_url);
  EXPECT_EQ(a.internet_check_timeout_seconds, b.internet_check_timeout_seconds);
  EXPECT_EQ(a.game_url, b.game_url);
  EXPECT_EQ(a.sign_in_web_client_id, b.sign_in_web_client_id);
  EXPECT_EQ(a.sign_in_backend_url, b.sign_in_backend_url);
  EXPECT_EQ(a.ad_interstitial_id, b.ad_interstitial_id);
  EXPECT_EQ(a.ad_rewarded_id, b.ad_rewarded_id);
  EXPECT_EQ(a.ad_video_game_id, b.ad_video_game_id);
  EXPECT_EQ(a.ad_testing, b.ad_testing);
}

TEST_F(SettingsTest, MissingFileGivesTheLoopbackDefaultsSilently) {
  LogCapture log;
  Settings s = Settings::Load(dir_ / "absent.json");
  ExpectSame(s, Settings::Defaults());
  EXPECT_EQ(s.room_server_host, "127.0.0.1");
  EXPECT_EQ(s.room_server_port, 5055);
  // A backward search from position 0 can match only at the very start, so 0 means the prefix is
  // present and a miss gives npos.
  EXPECT_EQ(s.internet_check_url.rfind("https://", 0), 0u);  // a public address, never a page of its own
  EXPECT_EQ(s.internet_check_timeout_seconds, 10);
  EXPECT_EQ(s.sign_in_web_client_id, "<your client id here>");
  EXPECT_EQ(s.sign_in_auth_url, "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_FALSE(s.allow_loopback_http);
  EXPECT_TRUE(s.ad_testing);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SettingsTest, EveryFieldIsReadAndUnknownKeysAreIgnored) {
  // Values differ from the defaults where those are known, such as port 6000 against 5055, 2.5
  // seconds against 10 and ad_testing false against true, so a key that was not read shows up as
  // its default.
  Write(R"({
    "room_server_host": "rooms.example.test", "room_server_port": 6000,
    "internet_check_url": "https://check.example.test/", "internet_check_timeout_seconds": 2.5,
    "game_url": "https://example.test/game", "sign_in_web_client_id": "client-1",
    "sign_in_backend_url": "https://auth.example.test", "ad_interstitial_id": "inter-1",
    "ad_rewarded_id": "reward-1", "ad_video_game_id": "game-1", "ad_testing": false,
    "sign_in_client_secret": "s-1", "sign_in_auth_url": "https://id.example.test/auth",
    "sign_in_token_url": "https://id.example.test/token", "sign_in_keys_url": "https://id.example.test/keys",
    "sign_in_issuer": "https://id.example.test", "sign_in_timeout_seconds": 30,
    "payout_url": "https://pay.example.test/requests", "allow_loopback_http": true,
    "some_future_key": {"nested": [1, 2]}
  })");
  LogCapture log;
  Settings s = Settings::Load(file_);
  EXPECT_EQ(s.room_server_host, "rooms.example.test");
  EXPECT_EQ(s.room_server_port, 6000);
  EXPECT_EQ(s.internet_check_url, "https://check.example.test/");
  EXPECT_EQ(s.internet_check_timeout_seconds, 2.5);
  EXPECT_EQ(s.game_url, "https://example.test/game");
  EXPECT_EQ(s.sign_in_web_client_id, "client-1");
  EXPECT_EQ(s.sign_in_backend_url, "https://auth.example.test");
  EXPECT_EQ(s.ad_interstitial_id, "inter-1");
  EXPECT_EQ(s.ad_rewarded_id, "reward-1");
  EXPECT_EQ(s.ad_video_game_id, "game-1");
  EXPECT_FALSE(s.ad_testing);
  EXPECT_EQ(s.sign_in_client_secret, "s-1");
  EXPECT_EQ(s.sign_in_auth_url, "https://id.example.test/auth");
  EXPECT_EQ(s.sign_in_token_url, "https://id.example.test/token");
  EXPECT_EQ(s.sign_in_keys_url, "https://id.example.test/keys");
  EXPECT_EQ(s.sign_in_issuer, "https://id.example.test");
  EXPECT_EQ(s.sign_in_timeout_seconds, 30);
  EXPECT_EQ(s.payout_url, "https://pay.example.test/requests");
  EXPECT_TRUE(s.allow_loopback_http);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SettingsTest, UnreadableDocumentsGiveDefaultsWithAWarning) {
  // The third text holds a good port before its stray comma, yet the port must stay at its
  // default: a document that fails to parse contributes nothing. The array, the string and null
  // are valid JSON but not objects, and an empty file warns although a missing one does not.
  for (const char* text : {"", "{", "{\"room_server_port\": 6000,}", "[1, 2]", "\"just a string\"", "null",
                           "\xff\xfe{}", "{\"a\": 1} trailing"}) {
    SCOPED_TRACE(text);
    Write(text);
    LogCapture log;
    ExpectSame(Settings::Load(file_), Settings::Defaults());
    // Fatal on purpose, because the next line indexes the first entry and must not run on an empty
    // list.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
  }
  fs::create_directories(dir_ / "folder.json");
  LogCapture log;
  ExpectSame(Settings::Load(dir_ / "folder.json"), Settings::Defaults());
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Given something that is not a file of settings, the start neither blocks nor fills memory.
TEST_F(SettingsTest, OnlyARegularFileOfBoundedSizeIsRead) {
  const fs::path fifo = dir_ / "pipe.json", big = dir_ / "big.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream out(big);
    // The padding alone reaches kMaxFileBytes, so the braces and keys push the file over the
    // limit. The JSON is otherwise valid, so a port of 6000 in the result would mean the size had
    // not been checked.
    out << "{\"room_server_port\": 6000, \"pad\": \"" << std::string(Settings::kMaxFileBytes, 'x') << "\"}";
  }
  for (const fs::path& f : {fifo, fs::path("/dev/zero"), big}) {
    SCOPED_TRACE(f.string());
    LogCapture log;
    ExpectSame(Settings::Load(f), Settings::Defaults());  // a pipe with no writer would block here
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("cannot be read"), std::string::npos) << log.Lines()[0].text;
  }
}

// A bad value costs only its own field; the good one beside it is still read.
TEST_F(SettingsTest, BadValueKeepsItsDefaultAndTheRestIsRead) {
  struct Case {
    const char* key;
    const char* value;
  };
  // Ports 0 and 65536 lie just outside the accepted range. 18446744073709551615 is 2^64 - 1, whose
  // low 16 bits are 65535, so narrowing it before the range check would make it look like a valid
  // port.
  const Case cases[] = {
      {"room_server_port", "\"5055\""},  {"room_server_port", "0"},        {"room_server_port", "65536"},
      {"room_server_port", "-1"},        {"room_server_port", "6000.5"},   {"room_server_port", "18446744073709551615"},
      {"room_server_host", "5"},         {"room_server_host", "null"},     {"internet_check_url", "[]"},
      {"internet_check_timeout_seconds", "0"}, {"internet_check_timeout_seconds", "-3"},
      {"internet_check_timeout_seconds", "\"10\""}, {"ad_testing", "\"yes\""}, {"ad_testing", "1"},
      {"sign_in_web_client_id", "987654321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    std::string other = std::string(c.key) == "game_url" ? "ad_rewarded_id" : "game_url";
    // The value is pasted in as raw JSON, so string cases carry their own quotes. The first case
    // writes {"room_server_port": "5055", "game_url": "kept"}, where the port is text and not a
    // number.
    Write("{\"" + std::string(c.key) + "\": " + c.value + ", \"" + other + "\": \"kept\"}");
    LogCapture log;
    Settings s = Settings::Load(file_);
    Settings expected;
    expected.game_url = "kept";
    ExpectSame(s, expected);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(log.ContainsSubstring(c.key));
    // The rejected value is not repeated into the log: it may be a misplaced secret.
    if (std::string(c.value) == "987654321") {
      EXPECT_FALSE(log.ContainsSubstring(c.value));
    }
  }
}

TEST_F(SettingsTest, PortAtTheEndsOfItsRangeIsAccepted) {
  // These are the accepted neighbours of 0 and 65536, which the bad-value cases refuse.
  for (int port : {1, 65535}) {
    Write("{\"room_server_port\": " + std::to_string(port) + "}");
    EXPECT_EQ(Settings::Load(file_).room_server_port, port);
  }
}

}  // namespace
}  // namespace carrom
