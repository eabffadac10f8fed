// The sign-in level against a fake identity provider and a fake backend on loopback. The
// browser is simulated by following the authorisation page's redirect to the game's listener.
#include "services/google_login_panel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "fake_services.h"
#include "flow/uim.h"
#include "levels/game_levels.h"
#include "platform/audio.h"
#include "platform/automation.h"
#include "platform/headless_app.h"
#include "platform/http.h"
#include "services/secret_store.h"

namespace carrom::testing {
namespace {
using nlohmann::json;

// Keeps the secret in a string the tests can reach: they seed `value` to stand for a sign-in kept
// from an earlier run, and read it to see what the panel saved. Save reports success whatever it
// is given.
class MemorySecrets : public SecretStore {
 public:
  std::string Load() override { return value; }
  bool Save(const std::string& s) override {
    value = s;
    return true;
  }
  void Clear() override { value.clear(); }
  std::string value;
};

// The settings carry this id, the fake provider demands it at both of its endpoints, and good ID
// tokens name it as their audience.
constexpr const char* kClient = "client-123.apps.example";
// The sign-in code's clock is pinned to this, so expiry does not depend on the machine's time: a
// good token runs to kNow + 3600, an expired one ended at kNow - 10.
constexpr int64_t kNow = 1'900'000'000;

// The identity provider: authorisation page, token endpoint and published keys.
class FakeProvider {
 public:
  // Each value but Good spoils one thing about the ID token and leaves the rest valid, so a
  // refusal can be put down to that one check.
  enum class Token { Good, OtherKey, WrongAudience, Expired };
  Token token = Token::Good;
  bool forgeState = false;
  // Both are made with the same "k1", but /certs publishes only `key`. A token signed by
  // `stranger` therefore has to be caught by its signature.
  TestSigningKey key{"k1"}, stranger{"k1"};

  FakeHttpServer server{[this](const FakeRequest& r) { return Handle(r); }};
  std::string Url(const std::string& p) { return server.Url(p); }
  // Returns a copy taken under the lock that Handle holds while it appends. One browser sign-in
  // leaves state, code, ID token, access token and refresh token, in that order, so index 2 is the
  // ID token.
  std::vector<std::string> Issued() {
    std::lock_guard lock(m_);
    return issued_;
  }
  std::string refreshToken = "1//REFRESH-" + RandomToken(12);

 private:
  // Builds claims that pass, then overwrites the one that `token` selects. A refresh passes an
  // empty nonce, and the claim is then left out altogether.
  std::string IdToken(const std::string& nonce) {
    json c{{"iss", "https://accounts.google.com"}, {"aud", kClient}, {"sub", "1001"}, {"name", "Asha Rao"},
           {"email", "asha@example.com"}, {"picture", "https://img.example/asha.png"}, {"exp", kNow + 3600}, {"iat", kNow}};
    if (!nonce.empty()) c["nonce"] = nonce;
    if (token == Token::WrongAudience) c["aud"] = "someone-else";
    if (token == Token::Expired) c["exp"] = kNow - 10;
    return (token == Token::OtherKey ? stranger : key).Sign(c);
  }
  // Called from Handle with m_ already held. It must not lock again, since std::mutex is not
  // recursive.
  std::string Remember(std::string s) {
    issued_.push_back(s);
    return s;
  }
  // Holds the lock for the whole request, because /auth leaves the challenge, nonce and code that
  // a later /token request is judged by.
  FakeReply Handle(const FakeRequest& r) {
    std::lock_guard lock(m_);
    if (r.path() == "/auth") {
      auto q = ParseQuery(r.target);
      challenge_ = q["code_challenge"];
      nonce_ = q["nonce"];
      // The state is recorded as well, so TearDown also looks for it in the log and the saved
      // game.
      issued_.push_back(q["state"]);
      if (q["client_id"] != kClient || q["code_challenge_method"] != "S256") return {400, "bad request", {}};
      code_ = Remember("4/CODE-" + RandomToken(12));
      // The code contains a slash and is percent-encoded to survive as a query value. With
      // forgeState the redirect is otherwise normal, so only the state comparison can turn it
      // down.
      return {302, "", q["redirect_uri"] + "?code=" + PercentEncode(code_) + "&state=" + (forgeState ? "forged" : q["state"])};
    }
    if (r.path() == "/token") {
      // A form body has no leading question mark. One is added so that the parser used for request
      // targets can read it.
      auto q = ParseQuery("?" + r.body);
      // The code alone is not enough: the challenge computed from the verifier must equal the one
      // /auth was given, which ties the exchange to whoever opened the page.
      const bool byCode = q["grant_type"] == "authorization_code" && q["code"] == code_ &&
                          PkceChallenge(q["code_verifier"]) == challenge_;
      const bool byRefresh = q["grant_type"] == "refresh_token" && q["refresh_token"] == refreshToken;
      if (q["client_id"] != kClient || (!byCode && !byRefresh)) return {400, R"({"error":"invalid_grant"})", {}};
      // Braced initialisers are evaluated left to right, so the ID token is remembered before the
      // access token. The first sign-in test relies on that order.
      json out{{"id_token", Remember(IdToken(byCode ? nonce_ : ""))}, {"access_token", Remember("ya29.ACCESS-" + RandomToken(12))}};
      // Only a code exchange hands out the refresh token. A silent sign-in gets new ID and access
      // tokens and goes on with the refresh token it had.
      if (byCode) out["refresh_token"] = Remember(refreshToken);
      return {200, out.dump(), {}};
    }
    if (r.path() == "/certs") return {200, key.Jwks(), {}};
    return {404, "", {}};
  }
  std::mutex m_;
  std::string code_, challenge_, nonce_;
  std::vector<std::string> issued_;
};

class FakeBackend {
 public:
  enum class Mode { Accept, ErrorWithCode, ErrorWithoutCode };
  // A plain field that the handler reads, so set it before the request is sent.
  Mode mode = Mode::Accept;
  // Atomic because the test clears it while the handler is polling it on another thread.
  std::atomic<bool> hold{false};  // the answer waits until this is cleared (at most 10 s)
  std::string session = "SESSION-" + RandomToken(12);
  FakeHttpServer server{[this](const FakeRequest& r) -> FakeReply {
    // The limit lets the handler finish even when a test stops at a failed assertion with `hold`
    // still set. The mode is looked at only after the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hold && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    switch (mode) {
      case Mode::Accept:
        return {200, json{{"user", {{"uid", "u1"}, {"displayName", "Asha Rao"}, {"email", "asha@example.com"}}}, {"token", session}}.dump(), {}};
      case Mode::ErrorWithCode:
        // The number in this body is what the sign-in screen repeats to the player: "refused the
        // sign-in (17011)".
        return {400, R"({"error":{"code":17011,"message":"user disabled"}})", {}};
      case Mode::ErrorWithoutCode:
        break;
    }
    (void)r;
    // The body is not JSON and carries no code, so the client has to manage without one.
    return {503, "upstream down", {}};
  }};
};

// Runs the real sign-in level in a headless app, with the panel's and the sign-in's static hooks
// pointed at the fakes below. The hooks outlive a test, so TearDown must put back each one SetUp
// replaces.
class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GoogleLoginPanel::Secrets = &secrets;
    GoogleLoginPanel::Reachable = [this] { return reachable; };
    DesktopGoogleSignIn::Now = [] { return kNow; };
    // Records every address, so an empty `opened` proves that no browser was asked for.
    // browserReturns is read at the time of the call, so a test may change it after SetUp.
    DesktopGoogleSignIn::OpenBrowser = [this](const std::string& url) {
      opened.push_back(url);
      // The player signs in: the provider's page redirects to the game's listener.
      if (browserReturns) app.world().http().Get(url, 10, [](const HttpResult&) {});
      return true;
    };
    app.world().SetAudioBackend(std::make_unique<SilentAudioBackend>());
    Settings& s = app.world().settings;
    s.sign_in_web_client_id = kClient;
    s.sign_in_auth_url = provider.Url("/auth");
    s.sign_in_token_url = provider.Url("/token");
    s.sign_in_keys_url = provider.Url("/certs");
    s.sign_in_backend_url = backend.server.Url("/signin");
    s.allow_loopback_http = true;
    // Long enough not to cut in while Run steps through many frames. The test of cancelled
    // sign-ins lowers it to 3.
    s.sign_in_timeout_seconds = 600;
    RegisterGameLevels(app.world());
  }
  // Runs after each test, which makes every one of them a check for leaked credentials too,
  // whatever else it is about.
  void TearDown() override {
    // No credential the fakes handed out, and not the backend's session, in any line.
    std::vector<std::string> secretsSeen = provider.Issued();
    secretsSeen.push_back(backend.session);
    // Nor in the saved game, read as the bytes of its file.
    const std::string saved = SavedGameBytes(app.store().File());
    // Without this, a missing or empty file would pass all the searches below. "First" is written
    // by Open, so a test that never calls Open has to store it itself.
    EXPECT_NE(saved.find("First"), std::string::npos) << "the file holds what was stored";
    for (const std::string& s : secretsSeen) {
      // Searching for an empty string succeeds at position 0, which would be reported as a leak.
      if (s.empty()) continue;
      EXPECT_EQ(saved.find(s), std::string::npos) << "stored: " << s;
    }
    for (const LogLine& l : app.log().Lines())
      for (const std::string& s : secretsSeen) {
        if (s.empty()) continue;
        EXPECT_EQ(l.text.find(s), std::string::npos) << "logged: " << l.text;
      }
    // This pointer and several of the hooks refer to the fixture's own members, so they are
    // replaced before those are destroyed.
    GoogleLoginPanel::Secrets = nullptr;
    GoogleLoginPanel::Reachable = [] { return NetworkReachable(); };
    DesktopGoogleSignIn::OpenBrowser = [](const std::string& url) { return OpenLink(url); };
    DesktopGoogleSignIn::Now = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
  }
  // `first` is 0 for a player new to the game and 1 for a returning one. It is stored before the
  // level loads because the level's start-up depends on it.
  void Open(int first = 0) {
    app.store().SetInt("First", first);
    app.world().LoadLevelNow(GameLevels::kSignInLevel);
    app.Step();
  }
  // Frames with a little real time each, so the loopback servers keep pace.
  bool Run(const std::function<bool()>& done, double realSeconds = 10) {
    // The limit is in real time, not game time. The condition is tested after each frame, so at
    // least one frame runs, and false means that time ran out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < end) {
      app.Step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Both are needed: the level can be current before its flow controller has set the instance.
  bool InGame() { return app.world().currentLevelName() == "Game" && UIM::Instance; }
  // Any answer but "ok true" counts as not active, so a false result does not tell a hidden object
  // from one that does not exist.
  bool Active(const std::string& path) { return automation.Execute("active " + path) == "ok true"; }
  bool Click(const std::string& path) { return automation.Execute("click " + path) == "ok"; }
  // The screen is back to the button, with the wait overlay down.
  bool Offered() { return Active("SignIn/LoginBtn") && !Active("SignIn/WaitScreen"); }

  bool reachable = true;
  bool browserReturns = true;
  std::vector<std::string> opened;
  MemorySecrets secrets;
  FakeProvider provider;
  FakeBackend backend;
  // Declared after the fakes and the secrets so that it is destroyed before them, and ahead of
  // `automation`, which is built from its world.
  HeadlessApp app;
  Automation automation{app.world()};
};

TEST_F(SignInTest, FirstSignInGoesThroughTheBrowserTheBackendAndIntoTheGame) {
  Open();
  EXPECT_TRUE(opened.empty()) << "a first-time player presses the button";
  ASSERT_TRUE(Click("SignIn/LoginBtn"));
  EXPECT_TRUE(Active("SignIn/WaitScreen"));
  ASSERT_TRUE(Run([&] { return InGame(); }));
  app.Step();  // the game flow controller's start-up

  ASSERT_EQ(opened.size(), 1u);
  const auto q = ParseQuery(opened[0]);
  EXPECT_EQ(q.at("code_challenge_method"), "S256");
  EXPECT_FALSE(q.at("state").empty());
  EXPECT_FALSE(q.at("nonce").empty());
  // rfind with position 0 can match only at the start, so this is a prefix test. The port that
  // follows differs from run to run.
  EXPECT_EQ(q.at("redirect_uri").rfind("http://127.0.0.1:", 0), 0u);

  // The backend got the verified ID token, and nothing else.
  auto calls = backend.server.Requests();
  ASSERT_EQ(calls.size(), 1u);
  const json sent = json::parse(calls[0].body);
  // Index 2 follows the state and the code in the order of issue. The backend must get that very
  // token.
  EXPECT_EQ(sent.at("idToken"), provider.Issued()[2]);
  EXPECT_FALSE(sent.contains("accessToken"));

  EXPECT_EQ(app.store().GetString("userEmail"), "asha@example.com");
  EXPECT_EQ(app.store().GetString("UserName"), "Asha Rao");  // the first-run profile took the name
  ASSERT_NE(GoogleLoginPanel::Instance, nullptr);
  EXPECT_EQ(GoogleLoginPanel::Instance->PlayerEmail, "asha@example.com");
  // The refresh token belongs in the secret store alone. TearDown checks that it is in neither the
  // saved game nor the log.
  EXPECT_EQ(secrets.value, provider.refreshToken);
  EXPECT_TRUE(app.log().Contains("Welcome: Asha Rao!"));
  EXPECT_TRUE(app.log().Contains("Sign In Successful."));
  EXPECT_TRUE(app.log().Contains("name : Asha Rao email asha@example.com imageurl https://img.example/asha.png"));
}

TEST_F(SignInTest, SpareConnectionsThatNeverSpeakDoNotHoldUpTheAnswer) {
  // Browsers open spare connections ahead of the request; some never send a byte.
  std::vector<int> spare;
  // Replaces the fixture's browser for this test. It refers to the local `spare`, so it must not
  // be called once the test has returned; TearDown swaps it out.
  DesktopGoogleSignIn::OpenBrowser = [&](const std::string& url) {
    opened.push_back(url);
    // The listener has to be up before the browser is opened, or these connections would be
    // refused.
    const int port = GoogleLoginPanel::Instance->signIn()->listenerPort();
    for (int i = 0; i < 3; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(port));
      EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      spare.push_back(fd);
    }
    // The real request is sent last, so it queues behind three silent connections. A listener that
    // waited on each in turn would never reach it.
    app.world().http().Get(url, 10, [](const HttpResult&) {});
    return true;
  };
  Open();
  ASSERT_TRUE(Click("SignIn/LoginBtn"));
  app.Step(3);  // the spare ones are taken first
  EXPECT_TRUE(Run([&] { return InGame(); }));
  // Closed only now, because a closed connection would show the listener an end of stream instead
  // of silence.
  for (int fd : spare) close(fd);
}

TEST_F(SignInTest, CancelledSignInsOfferTheButtonAgainAndNeverReachTheBackend) {
  struct Case {
    const char* name;
    bool browserReturns, forgeState;
  };
  for (Case c : {Case{"browser never returns", false, false}, Case{"state does not match", true, true}}) {
    SCOPED_TRACE(c.name);
    browserReturns = c.browserReturns;
    provider.forgeState = c.forgeState;
    // Ends the case in which the browser never returns. The forged state is turned down when the
    // redirect arrives.
    app.world().settings.sign_in_timeout_seconds = 3;
    // A new capture for each case, so the "Canceled" of the first cannot satisfy the wait in the
    // second.
    LogCapture log;
    Open();
    ASSERT_TRUE(Click("SignIn/LoginBtn"));
    ASSERT_TRUE(Run([&] { return log.Contains("Canceled"); }));
    EXPECT_TRUE(Offered());
    EXPECT_FALSE(InGame());
    // Even with a code in hand, a wrong state must stop the sign-in before the code is exchanged.
    EXPECT_EQ(provider.server.Count("/token"), 0);
    EXPECT_EQ(backend.server.Requests().size(), 0u);
    EXPECT_EQ(app.store().GetString("userEmail"), "");
  }
}

TEST_F(SignInTest, AnIdTokenThatFailsItsChecksIsNotBelieved) {
  struct Case {
    FakeProvider::Token token;
    const char* reason;
  };
  for (Case c : {Case{FakeProvider::Token::OtherKey, "the ID token's signature does not verify"},
                 Case{FakeProvider::Token::WrongAudience, "the ID token was issued for another client"},
                 Case{FakeProvider::Token::Expired, "the ID token has expired"}}) {
    SCOPED_TRACE(c.reason);
    provider.token = c.token;
    LogCapture log;
    Open();
    ASSERT_TRUE(Click("SignIn/LoginBtn"));
    // Waits for any error at all and compares the reason afterwards, so a wrong reason fails at
    // once with its own message instead of as a timeout.
    ASSERT_TRUE(Run([&] { return log.ContainsSubstring("Got Error: "); }));
    EXPECT_TRUE(log.Contains(std::string("Got Error: InvalidToken ") + c.reason));
    EXPECT_TRUE(Offered());
    EXPECT_EQ(backend.server.Requests().size(), 0u);
    EXPECT_EQ(app.store().GetString("userEmail"), "");
    EXPECT_FALSE(log.ContainsSubstring("Welcome"));
  }
}

TEST_F(SignInTest, ABackendFailureTakesTheOverlayDownWithOrWithoutACode) {
  struct Case {
    FakeBackend::Mode mode;
    const char* shown;
  };
  for (Case c : {Case{FakeBackend::Mode::ErrorWithCode, "The game server refused the sign-in (17011)."},
                 Case{FakeBackend::Mode::ErrorWithoutCode, "The game server could not be reached."}}) {
    SCOPED_TRACE(c.shown);
    backend.mode = c.mode;
    LogCapture log;
    Open();
    ASSERT_TRUE(Click("SignIn/LoginBtn"));
    ASSERT_TRUE(Run([&] { return log.ContainsSubstring("Backend sign-in failed"); }));
    EXPECT_TRUE(Offered());
    EXPECT_EQ(automation.Execute("text SignIn/StatusTxt"), std::string("ok ") + c.shown);
    EXPECT_FALSE(log.Contains("Sign In Successful."));
    // A few more frames, to catch a move into the game that comes late.
    app.Step(3);
    EXPECT_FALSE(InGame());
  }
}

TEST_F(SignInTest, AReturningPlayerWithAKeptSignInIsSignedInSilently) {
  // The provider takes this as a refresh grant, so no page, code or nonce is involved.
  secrets.value = provider.refreshToken;
  Open(/*first=*/1);
  ASSERT_TRUE(Run([&] { return InGame(); }));
  EXPECT_TRUE(opened.empty()) << "no browser for a kept sign-in";
  EXPECT_TRUE(app.log().Contains("Calling SignIn Silently"));
  EXPECT_EQ(app.store().GetString("userEmail"), "asha@example.com");
}

// Nothing the player did not ask for: no browser and no failure before a tap, whether the
// client is set up or not, and a kept sign-in that no longer works fails without a word.
TEST_F(SignInTest, AReturningPlayerIsNeverSignedInUnaskedNorToldOfAFailure) {
  struct Case {
    const char* name;
    const char* clientId;
    const char* kept;
  } cases[] = {
      {"client set up, nothing kept", kClient, ""},
      {"no client set up", "<your client id here>", ""},
      {"a kept sign-in the provider no longer takes", kClient, "1//REVOKED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel survives a level change, and a second one removes itself. Without this the panel
    // of the previous case would carry on instead of starting afresh.
    if (GoogleLoginPanel::Instance) app.world().Destroy(&GoogleLoginPanel::Instance->entity());
    app.Step();
    app.world().settings.sign_in_web_client_id = c.clientId;
    secrets.value = c.kept;
    Open(/*first=*/1);
    // The result is ignored on purpose: this only gives the screen up to three seconds to settle,
    // and the checks below decide.
    Run([&] { return Offered(); }, 3);
    app.Step(10);
    EXPECT_TRUE(opened.empty()) << "no browser unasked";
    EXPECT_TRUE(Offered());
    // The answer is "ok " followed by the label's text, so this means an empty label.
    EXPECT_EQ(automation.Execute("text SignIn/StatusTxt"), "ok ");
    EXPECT_FALSE(InGame());
  }
}

// PLAY AS GUEST is remembered: the next start goes straight in, with no sign-in at all, until
// the player taps SIGN IN again.
TEST_F(SignInTest, AGuestsChoiceIsRememberedUntilTheyAskToSignIn) {
  Open(/*first=*/1);
  ASSERT_TRUE(Click("SignIn/GuestBtn"));
  app.Step(3);
  ASSERT_TRUE(InGame());
  EXPECT_EQ(app.store().GetInt("SignInGuest"), 1);
  // The next start of the app, even with a kept sign-in at hand.
  secrets.value = provider.refreshToken;
  // Stands for a restart of the app: with the old panel gone, the next level load starts a new one
  // that knows only what was stored.
  app.world().Destroy(&GoogleLoginPanel::Instance->entity());
  app.Step();
  // Taken after the first part, so the later comparison counts only requests made by the restarted
  // game.
  const size_t asked = provider.server.Requests().size();
  LogCapture log;
  app.world().LoadLevelNow(GameLevels::kSignInLevel);
  app.Step(3);
  EXPECT_TRUE(InGame());
  EXPECT_FALSE(log.Contains("Calling SignIn Silently"));
  EXPECT_EQ(provider.server.Requests().size(), asked);
  EXPECT_TRUE(opened.empty());
  // Asked for on the sign-in screen: the choice is over.
  app.world().LoadLevelNow(GameLevels::kSignInLevel);
  // The panel was not destroyed before this load, unlike the last time, and the screen stays up
  // for the tap.
  app.Step();
  ASSERT_TRUE(Click("SignIn/LoginBtn"));
  // Checked before the sign-in has finished: the tap itself ends the guest choice, not the
  // success.
  EXPECT_EQ(app.store().GetInt("SignInGuest"), 0);
  ASSERT_TRUE(Run([&] { return InGame(); }));
}

// The back key: the screen asks to leave; the token panel and the question close.
TEST_F(SignInTest, TheBackKeyAsksToLeaveAndClosesTheTokenPanel) {
  int quits = 0;
  // Counts the request to quit in place of carrying it out, so the test can go on.
  UIM::HooksOf(app.world()).QuitApp = [&] { ++quits; };
  Open();
  ASSERT_TRUE(Click("SignIn/TokenLoginBtn"));
  app.Back();
  app.Step();
  EXPECT_FALSE(Active("SignIn/TokenLogin"));
  EXPECT_FALSE(Active("SignIn/ExitPrompt")) << "only the panel closed";
  app.Back();
  app.Step();
  ASSERT_TRUE(Active("SignIn/ExitPrompt"));
  app.Back();
  app.Step();
  EXPECT_FALSE(Active("SignIn/ExitPrompt"));
  EXPECT_TRUE(Offered());
  // The question was closed by the last back key, so this one opens it again. It takes a fresh
  // press for No and another for Yes, and only Yes may reach the quit hook.
  app.Back();
  app.Step();
  ASSERT_TRUE(Click("SignIn/ExitPrompt/NoBtn"));
  EXPECT_EQ(quits, 0);
  app.Back();
  app.Step();
  ASSERT_TRUE(Click("SignIn/ExitPrompt/YesBtn"));
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(opened.empty());
}

TEST_F(SignInTest, ASecondPanelRemovesItselfAndChangesNothing) {
  Open();
  GoogleLoginPanel* first = GoogleLoginPanel::Instance;
  ASSERT_NE(first, nullptr);
  // A mark that would be lost if the second panel replaced or reset the first.
  first->PlayerName = "Kept";
  Entity* e = app.world().CreateEntity("Second");
  e->AddComponent<GoogleLoginPanel>();
  app.Step();
  EXPECT_EQ(GoogleLoginPanel::Instance, first);
  EXPECT_EQ(first->PlayerName, "Kept");
  // The whole entity must be gone, not just switched off, hence the search that includes inactive
  // ones.
  EXPECT_EQ(app.world().FindIncludingInactive("Second"), nullptr);
  // The first one also survives the game level.
  ASSERT_TRUE(Click("SignIn/GuestBtn"));
  app.Step(2);
  EXPECT_EQ(GoogleLoginPanel::Instance, first);
}

TEST_F(SignInTest, GuestAndNoNetworkBothStartTheGameSignedOut) {
  for (bool guest : {true, false}) {
    SCOPED_TRACE(guest ? "guest" : "no network");
    reachable = guest;
    // The guest round leaves its remembered choice and a player name in the store. Either would
    // spoil the second round, which must enter the game for lack of a network alone.
    app.store().DeleteAll();
    Open();
    if (guest) {
      ASSERT_TRUE(Click("SignIn/GuestBtn"));
    }
    app.Step(3);
    ASSERT_TRUE(InGame());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(app.store().GetString("userEmail"), "");
    EXPECT_EQ(app.store().GetString("UserName").rfind("Player", 0), 0u);
    EXPECT_EQ(provider.server.Requests().size(), 0u);
  }
}

TEST_F(SignInTest, AnUnconfiguredClientFailsAtOnceAndLeavesTheGuestWay) {
  app.world().settings.sign_in_web_client_id = "<your client id here>";
  LogCapture log;
  Open();
  ASSERT_TRUE(Click("SignIn/LoginBtn"));
  // One frame is enough, since the failure comes before any browser or request and has no timeout
  // to wait for.
  app.Step();
  EXPECT_TRUE(log.ContainsSubstring("Got Error: DeveloperError"));
  EXPECT_TRUE(Offered());
  EXPECT_TRUE(Active("SignIn/GuestBtn"));
  EXPECT_TRUE(opened.empty());
}

TEST_F(SignInTest, TokenLoginSendsBothTokensAndReportsTheResult) {
  Open();
  ASSERT_TRUE(Click("SignIn/TokenLoginBtn"));
  automation.Execute("type SignIn/TokenLogin/IdTokenField id-typed");
  automation.Execute("type SignIn/TokenLogin/AccessTokenField access-typed");
  for (FakeBackend::Mode mode : {FakeBackend::Mode::Accept, FakeBackend::Mode::ErrorWithCode}) {
    backend.mode = mode;
    // The number of requests so far is also the index of the next one: 0 in the first round, 1 in
    // the second.
    const size_t before = backend.server.Requests().size();
    ASSERT_TRUE(Click("SignIn/TokenLogin/LoginBtn"));
    ASSERT_TRUE(Run([&] { return automation.Execute("text SignIn/TokenLogin/MessageTxt") != "ok "; }));
    const json sent = json::parse(backend.server.Requests().at(before).body);
    EXPECT_EQ(sent.at("idToken"), "id-typed");
    EXPECT_EQ(sent.at("accessToken"), "access-typed");
    EXPECT_EQ(automation.Execute("text SignIn/TokenLogin/MessageTxt"),
              mode == FakeBackend::Mode::Accept ? "ok Sign is successfully !" : "ok Sign is faulted");
    // The wait above ends on any text, so the old message must go or the second round would stop
    // at once on the first one's result.
    GoogleLoginPanel::Instance->messageText.Get()->text.clear();
  }
  // The typed tokens did not come from the provider, so TearDown does not know of them and they
  // are looked for here.
  EXPECT_FALSE(app.log().ContainsSubstring("id-typed"));
  EXPECT_FALSE(app.log().ContainsSubstring("access-typed"));
}

// The panel outlives the sign-in screen: an answer that comes once the game level stands has
// no label left to write to, and must not write to the freed one.
TEST_F(SignInTest, ATokenAnswerAfterTheGuestWayLeavesTheGoneScreenAlone) {
  for (FakeBackend::Mode mode : {FakeBackend::Mode::Accept, FakeBackend::Mode::ErrorWithCode}) {
    SCOPED_TRACE(mode == FakeBackend::Mode::Accept ? "accepted" : "refused");
    app.store().DeleteAll();
    backend.mode = mode;
    // Set before the click, so the answer cannot come while the sign-in screen still stands.
    backend.hold = true;
    Open();
    const size_t before = backend.server.Requests().size();
    ASSERT_TRUE(Click("SignIn/TokenLoginBtn"));
    ASSERT_TRUE(Click("SignIn/TokenLogin/LoginBtn"));
    // The guest button may be pressed only once the request has reached the backend. Otherwise
    // there might be no answer pending when the screen goes.
    ASSERT_TRUE(Run([&] { return backend.server.Requests().size() > before; }));
    ASSERT_TRUE(Click("SignIn/GuestBtn"));
    app.Step(3);
    ASSERT_TRUE(InGame());
    // Begun after the level change, so only the late answer can supply the line waited for below.
    LogCapture log;
    backend.hold = false;
    const char* said = mode == FakeBackend::Mode::Accept ? "Sign is successfully" : "Sign is faulted";
    ASSERT_TRUE(Run([&] { return log.ContainsSubstring(said); }));
    app.Step(3);
    EXPECT_TRUE(InGame());
    // The reference must read as empty once its label is destroyed, which is how the panel can
    // tell that there is nothing to write to.
    EXPECT_FALSE(GoogleLoginPanel::Instance->messageText) << "the screen's label went with it";
  }
}

}  // namespace
}  // namespace carrom::testing
