// The payout form on the game level: the drop-down's fields, the checks, and the request that
// reaches a fake payout endpoint on loopback; and the web view's events.
#include "services/withdraw_money_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fake_services.h"
#include "match/game_fixture.h"
#include "platform/automation.h"
#include "services/google_login_panel.h"
#include "services/payout_rules.h"
#include "services/secret_store.h"

namespace carrom::testing {
namespace {
using nlohmann::json;

// Shown() walks this array in order, so the expected strings in the tests must name fields in the
// same order, as in "BankNameField AccountNumberField IfscCodeField". The amount and full name
// fields are left out because they stay visible even with no method chosen.
const char* const kFields[6] = {"PaypalEmailField", "GpayNumberField", "PhonepeNumberField",
                                "BankNameField",    "AccountNumberField", "IfscCodeField"};

class PayoutTest : public ::testing::Test {
 protected:
  // Opens the form as a player would, then runs a frame before looking it up. A constructor cannot
  // use a fatal assertion, so form may be left null, and the first test checks for that.
  PayoutTest() {
    automation.Execute("click Home/PayoutBtn");
    g.app().Step();
    form = g.world().FindObjectOfType<WithdrawMoneyScript>();
  }
  ~PayoutTest() override {
    // These two are static and would carry over into the next test. Secrets points at a member of
    // this fixture, so it has to be reset here, before the members are destroyed.
    GoogleLoginPanel::Reachable = [] { return false; };
    GoogleLoginPanel::Secrets = nullptr;
  }
  // Joins the names of the visible method fields with single spaces and no leading space, so the
  // result compares directly with a literal. It is empty when none of the six is shown.
  std::string Shown() {
    std::string out;
    for (const char* f : kFields)
      if (automation.Execute(std::string("active Payout/") + f) == "ok true") out += std::string(out.empty() ? "" : " ") + f;
    return out;
  }
  // Passes on a reply that starts with "ok", whatever follows. The assertion is fatal to this
  // helper alone: the calling test is marked failed but carries on with its next line.
  void Type(const std::string& field, const std::string& text) {
    ASSERT_EQ(automation.Execute("type Payout/" + field + " " + text).rfind("ok", 0), 0u) << field;
  }
  // Drops the three characters "ok " from the reply, so "ok Enter your full name." becomes the
  // bare message. An empty status gives "".
  std::string Status() { return automation.Execute("text Payout/StatusTxt").substr(3); }
  // Signed in to the fake backend, so the form has the backend's token to send.
  void SignIn() {
    GoogleLoginPanel::Reachable = [] { return true; };
    // Set before the panel is created, so that the panel works with a store that keeps nothing and
    // the tests leave the machine's own keyring alone.
    GoogleLoginPanel::Secrets = &noSecrets;
    g.world().CreateEntity("GoogleLoginPanel")->AddComponent<GoogleLoginPanel>();
    g.world().settings.sign_in_backend_url = backend.Url("/signin");
    g.world().settings.allow_loopback_http = true;
    // The answer arrives through a callback, so the flag is polled while frames run. The wait
    // fails the helper if no callback comes, and the expectation inside the callback catches a
    // refused sign-in.
    bool done = false;
    GoogleLoginPanel::Instance->backendAuth->SignInWithCredential({"id", ""}, [&](const BackendSignInResult& r) {
      done = true;
      EXPECT_TRUE(r.ok);
    });
    ASSERT_TRUE(RunWall([&] { return done; }));
  }
  // Steps the game against real time, because the replies come over a real socket. The condition
  // is first asked after one frame, then about every millisecond, and false means ten seconds
  // passed without it. The steady clock keeps the limit unaffected by changes to the system time.
  bool RunWall(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      g.app().Step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  struct NoSecrets : SecretStore {
    std::string Load() override { return {}; }
    bool Save(const std::string&) override { return false; }
    void Clear() override {}
  } noSecrets;
  GameFixture g;
  Automation automation{g.world()};
  WithdrawMoneyScript* form = nullptr;
  // Random for each fixture, so finding it in a request header or a log line can only mean that
  // this test's sign-in token got there.
  std::string session = "SESSION-" + RandomToken(8);
  // Routes by path: sign-in hands out session as the token, a payout is accepted as queued, and
  // anything else gets 404. The tests count requests by these same paths.
  FakeHttpServer backend{[this](const FakeRequest& r) -> FakeReply {
    if (r.path() == "/signin") return {200, json{{"user", {{"uid", "u1"}}}, {"token", session}}.dump(), {}};
    if (r.path() == "/payout") return {200, R"({"status":"queued"})", {}};
    return {404, "", {}};
  }};
};

TEST_F(PayoutTest, EachMethodShowsExactlyItsFieldsAndIsRemembered) {
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Shown(), "") << "no method chosen when the form opens";
  EXPECT_TRUE(automation.Execute("active Payout/AmountField") == "ok true");
  EXPECT_TRUE(automation.Execute("active Payout/FullNameField") == "ok true");
  EXPECT_TRUE(automation.Execute("active Payout/SaveBtn") == "ok true");
  // The stored number is the drop-down index plus one: index 4 is kept as 5, and index 0, no
  // method, as 1. Index 0 comes last so that it has to hide a field which the case before it
  // showed.
  struct Case {
    int val;
    const char* shown;
    int stored;
    const char* line;
  } cases[] = {
      {4, "BankNameField AccountNumberField IfscCodeField", 5, "Payment Method Selected : 4"},
      {1, "PaypalEmailField", 2, "Payment Method Selected : 1"},
      {2, "GpayNumberField", 3, "Payment Method Selected : 2"},
      {3, "PhonepeNumberField", 4, "Payment Method Selected : 3"},
      {0, "", 1, "Payment Method Not Selected : 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.val);
    // A new capture for each value, so a line logged for an earlier one cannot satisfy this check.
    LogCapture log;
    form->HandleDropdownInputData(c.val);
    g.app().Step();
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(g.store().GetInt("payment_method"), c.stored);
    EXPECT_TRUE(log.Contains(c.line));
  }
  // With the method list open, the back key closes only the list.
  Dropdown* list = g.world().Find("Payout/MethodDropdown")->GetComponent<Dropdown>();
  list->Show();
  ASSERT_TRUE(list->isOpen());
  automation.Execute("key back");
  g.app().Step();
  EXPECT_FALSE(list->isOpen());
  EXPECT_EQ(automation.Execute("active Payout"), "ok true");
  // Then it returns to the home screen; the home button reopens the form.
  automation.Execute("key back");
  g.app().Step();
  EXPECT_EQ(automation.Execute("active Payout"), "ok false");
  EXPECT_EQ(automation.Execute("active Home"), "ok true");
  EXPECT_EQ(automation.Execute("active ExitPrompt"), "ok false") << "the same key press does not also ask to leave";
  automation.Execute("click Home/PayoutBtn");
  g.app().Step();
  // Through the drop-down itself, as the player picks.
  EXPECT_EQ(automation.Execute("select Payout/MethodDropdown 2"), "ok Google Pay");
  g.app().Step();
  EXPECT_EQ(Shown(), "GpayNumberField");
  // -1 and 5 sit just outside the valid range 0 to 4. A refused index must leave everything as the
  // Google Pay choice above set it: the same field shown, 3 still stored (index 2 plus one), and
  // nothing logged.
  for (int bad : {-1, 5, 99}) {
    LogCapture log;
    form->HandleDropdownInputData(bad);
    g.app().Step();
    EXPECT_EQ(Shown(), "GpayNumberField") << bad;
    EXPECT_EQ(g.store().GetInt("payment_method"), 3) << bad;
    EXPECT_TRUE(log.Lines().empty()) << bad;
  }
}

TEST(PayoutRules, EachRuleTakesTheGoodAndRefusesTheBad) {
  using Rule = std::string (*)(std::string_view);
  // A rule returns an empty string to accept and a message to refuse. The samples sit on the
  // limits: 2147483647, the largest 32-bit signed value, passes and one more fails; phone numbers
  // of 9 and 11 digits fail around 10; account numbers pass at 9 and 18 digits and fail at 8 and
  // 19.
  struct Case {
    const char* rule;
    Rule check;
    std::vector<const char*> good, bad;
  } cases[] = {
      {"amount", Payout::CheckAmount, {"1", "5000", " 250 ", "2147483647"}, {"", "0", "000", "-5", "12.5", "1e3", "2147483648", "five"}},
      {"full name", Payout::CheckFullName, {"Asha Rao", "X"}, {"", "   "}},
      {"e-mail", Payout::CheckEmail, {"a@b.co", "asha.rao+pay@mail.example.com"},
       {"", "asha", "@b.co", "a@b", "a@.co", "a@b.", "a b@c.co", "a@b@c.co", "a@b..co"}},
      {"phone", Payout::CheckPhone, {"9876543210", "0000000000"}, {"", "987654321", "98765432101", "98765-4321", "+919876543"}},
      {"bank name", Payout::CheckBankName, {"State Bank"}, {"", "  "}},
      {"account number", Payout::CheckAccountNumber, {"123456789", "123456789012345678"},
       {"", "12345678", "1234567890123456789", "12345678a"}},
      {"branch code", Payout::CheckBranchCode, {"SBIN0001234", "hdfc0ABC12z"},
       {"", "SBIN1001234", "SBI00001234", "SBIN000123", "SBIN00012345", "1BIN0001234", "SBIN0-01234"}},
  };
  for (const Case& c : cases) {
    for (const char* v : c.good) EXPECT_EQ(c.check(v), "") << c.rule << ": '" << v << "'";
    for (const char* v : c.bad) {
      const std::string why = c.check(v);
      EXPECT_FALSE(why.empty()) << c.rule << ": '" << v << "'";
      // Very short values are skipped because they can turn up in a message by chance: an empty
      // string is found in any text, and "0" is part of "more than 0".
      if (std::string_view(v).size() > 2) {
        EXPECT_EQ(why.find(v), std::string::npos) << "the message repeats the value";
      }
    }
  }
}

TEST_F(PayoutTest, SaveNamesTheFirstBadShownFieldAndSendsNothing) {
  SignIn();
  g.world().settings.payout_url = backend.Url("/payout");
  // The rows build on each other, since a field keeps its text until a later row types over it.
  // The second row has three bad fields and expects the amount to be named, which fixes the order:
  // method, amount, full name, then the method's own fields. Later rows type just what changes, so
  // "asha@" is judged with the amount 1000 left from the row before.
  struct Case {
    int method;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* message;
  } cases[] = {
      {0, {{"AmountField", "1000"}, {"FullNameField", "Asha"}}, "Choose a payment method."},
      {1, {{"AmountField", ""}, {"FullNameField", ""}, {"PaypalEmailField", "bad"}}, "Enter the amount as a whole number."},
      {1, {{"AmountField", "0"}}, "The amount must be more than 0."},
      // The balance is 7000 and the smallest payout 1000.
      {1, {{"AmountField", "99999999"}}, "You have 7000 coins: ask for that or less."},
      {1, {{"AmountField", "7001"}}, "You have 7000 coins: ask for that or less."},
      {1, {{"AmountField", "999"}}, "The smallest payout is 1000 coins."},
      {1, {{"AmountField", "7000"}, {"FullNameField", " "}}, "Enter your full name."},
      {1, {{"AmountField", "1000"}, {"FullNameField", " "}}, "Enter your full name."},
      {1, {{"FullNameField", "Asha"}, {"PaypalEmailField", "asha@"}}, "Enter a valid e-mail address."},
      {2, {{"GpayNumberField", "12345"}}, "Enter a 10-digit phone number."},
      {3, {{"PhonepeNumberField", "98765432"}}, "Enter a 10-digit phone number."},
      {4, {{"BankNameField", ""}, {"AccountNumberField", "1"}}, "Enter the bank's name."},
      {4, {{"BankNameField", "State Bank"}}, "Enter an account number of 9 to 18 digits."},
      {4, {{"AccountNumberField", "123456789"}, {"IfscCodeField", "SBIN1234567"}},
       "Enter the branch code: 4 letters, a 0, then 6 letters or digits."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    automation.Execute("select Payout/MethodDropdown " + std::to_string(c.method));
    g.app().Step();
    for (auto [field, text] : c.typed) automation.Execute(std::string("type Payout/") + field + " " + text);
    ASSERT_EQ(automation.Execute("click Payout/SaveBtn"), "ok");
    EXPECT_EQ(Status(), c.message);
  }
  // Too poor for the smallest payout: the message says so rather than asking for less.
  g.ui().Coins = 300;
  // 300 is the whole balance, so it is not too much to ask for, yet it is still below the minimum
  // of 1000.
  Type("AmountField", "300");
  ASSERT_EQ(automation.Execute("click Payout/SaveBtn"), "ok");
  EXPECT_EQ(Status(), "A payout needs at least 1000 coins; you have 300.");
  g.ui().Coins = 7000;
  Type("AmountField", "1000");
  // A hidden field's bad value does not count: PayPal with a bank account number left in.
  automation.Execute("select Payout/MethodDropdown 1");
  g.app().Step();
  // Replaces the "asha@" left by the table. The hidden branch code still holds SBIN1234567, which
  // the bank method refused above.
  Type("PaypalEmailField", "asha@example.com");
  automation.Execute("click Payout/SaveBtn");
  // The click runs a frame, in which a loopback answer may already have come back.
  const std::string now = Status();
  EXPECT_TRUE(now == "Sending your request..." || now == "Your payout request was sent.") << now;
  // The count must be exactly 1. Sign-in and endpoint were in place from the start, so a request
  // sent by one of the refused clicks would have raised it.
  EXPECT_TRUE(RunWall([&] { return backend.Count("/payout") == 1 && Status() == "Your payout request was sent."; }));
}

TEST_F(PayoutTest, TheRequestCarriesTheShownDetailsAndTheSignInTokenAndNothingIsKept) {
  SignIn();
  g.world().settings.payout_url = backend.Url("/payout");
  automation.Execute("select Payout/MethodDropdown 4");
  g.app().Step();
  Type("AmountField", "5000");
  Type("FullNameField", "Asha Rao");
  Type("BankNameField", "Canara Grameena");
  Type("AccountNumberField", "987654321012");
  // Typed in lower case on purpose: the request below is expected to carry it as CNRB0AB1234.
  Type("IfscCodeField", "cnrb0ab1234");
  // Capturing starts after sign-in and typing, so the log checks at the end cover the click, the
  // request and its answer.
  LogCapture log;
  ASSERT_EQ(automation.Execute("click Payout/SaveBtn"), "ok");
  ASSERT_TRUE(RunWall([&] { return Status() == "Your payout request was sent."; }));

  std::vector<FakeRequest> sent;
  // The server has also recorded the sign-in request, so the payout is picked out by path.
  for (const FakeRequest& r : backend.Requests())
    if (r.path() == "/payout") sent.push_back(r);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].headers["authorization"], "Bearer " + session);
  EXPECT_EQ(sent[0].headers["content-type"], "application/json");
  // Whole objects are compared, so an extra key, such as one for a hidden PayPal or phone field,
  // would fail too. The amount must be a JSON number, while the account number stays a string.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"method", "bank"},
                                             {"amount", 5000},
                                             {"fullName", "Asha Rao"},
                                             {"bankName", "Canara Grameena"},
                                             {"accountNumber", "987654321012"},
                                             {"ifscCode", "CNRB0AB1234"}}));
  EXPECT_EQ(automation.Execute("text Payout/AccountNumberField/Text"), "ok ") << "the form is cleared once sent";

  // Neither the log nor the saved game holds a detail (the store's files are read as bytes).
  const std::string saved = SavedGameBytes(g.store().File());
  // Guards the searches below: an empty or wrong file would contain none of the details and let
  // them pass for no reason.
  ASSERT_NE(saved.find("payment_method"), std::string::npos) << "the file holds what was stored";
  // The branch code is searched for both as typed and in the upper-case form that was sent.
  for (const char* detail : {"Asha Rao", "Canara Grameena", "987654321012", "CNRB0AB1234", "cnrb0ab1234"}) {
    EXPECT_EQ(saved.find(detail), std::string::npos) << detail;
    EXPECT_FALSE(log.ContainsSubstring(detail)) << detail;
  }
  EXPECT_FALSE(log.ContainsSubstring(session));
  EXPECT_TRUE(log.Contains("Payout request sent"));
}

TEST_F(PayoutTest, WithoutAnEndpointOrSignedOutTheFormSaysSoAndSendsNothing) {
  struct Case {
    bool endpoint, signedIn;
    const char* message;
  };
  // The signed-in case runs first and creates the panel; the signed-out case then has one to
  // destroy. An empty payout_url stands for a build with no endpoint.
  for (Case c : {Case{false, true, "Payout requests are not set up on this build."},
                 Case{true, false, "Sign in with Google to request a payout."}}) {
    SCOPED_TRACE(c.message);
    if (c.signedIn && !GoogleLoginPanel::Instance) SignIn();
    if (!c.signedIn && GoogleLoginPanel::Instance) {
      g.world().Destroy(&GoogleLoginPanel::Instance->entity());
      // Runs a frame after the destroy request, before the form is reopened and looks at the
      // sign-in state.
      g.app().Step();
    }
    g.world().settings.payout_url = c.endpoint ? backend.Url("/payout") : "";
    // Reopened: it says so at once.
    automation.Execute("click Payout/BackBtn");
    g.app().Step();
    automation.Execute("click Home/PayoutBtn");
    g.app().Step();
    EXPECT_EQ(Status(), c.message);
    automation.Execute("select Payout/MethodDropdown 1");
    g.app().Step();
    // The details are valid, so the message after Save can come only from the missing endpoint or
    // sign-in, not from a field check.
    Type("AmountField", "1000");
    Type("FullNameField", "Asha");
    Type("PaypalEmailField", "asha@example.com");
    automation.Execute("click Payout/SaveBtn");
    EXPECT_EQ(Status(), c.message);
    // Lets further frames run before counting, so that a request wrongly started by the click has
    // a chance to show up.
    g.app().Step(5);
    EXPECT_EQ(backend.Count("/payout"), 0);
  }
}

TEST(WebView, TheDesktopFormReportsShowCloseAndErrorsAndTheReceiverLogsThem) {
  WithdrawMoneyScript::WebviewCallbackReceiver receiver;
  // Declared after the receiver it points to, so the view is destroyed first.
  SystemBrowserWebView view;
  view.SetCallback(&receiver);
  std::vector<std::string> opened;
  bool opens = true;
  // Takes the place of launching a browser: it records the address and reports whatever opens
  // holds at that moment. Because opens is captured by reference, changing it below makes the
  // second Show fail.
  view.opener = [&](const std::string& url) {
    opened.push_back(url);
    return opens;
  };
  LogCapture log;
  view.Show("https://pay.example/terms");
  EXPECT_TRUE(view.IsShowing());
  view.Close();
  view.Close();  // already closed: no second event
  opens = false;
  view.Show("https://pay.example/terms");
  EXPECT_FALSE(view.IsShowing());
  // Page events are passed straight to the receiver here, to check how it words them.
  receiver.onPageStarted("https://pay.example/a");
  receiver.onPageFinished("https://pay.example/a");
  std::vector<std::string> lines;
  for (const LogLine& l : log.Lines()) lines.push_back(l.text);
  // The whole log is compared in order, so a second onClose from the repeated Close, or an onShow
  // for the failed Show, would break the match.
  EXPECT_EQ(lines, (std::vector<std::string>{"WebView: onShow", "WebView: onClose",
                                             "WebView: onReceivedError [the browser could not be opened]",
                                             "WebView: onPageStarted [https://pay.example/a]",
                                             "WebView: onPageFinished [https://pay.example/a]"}));
  // Both calls to Show reached the opener, including the one that failed.
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace carrom::testing
