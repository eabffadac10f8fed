// Which addresses may carry a token, and how the browser's answer is read.
#include "services/service_requests.h"

#include <gtest/gtest.h>

#include "platform/settings.h"

namespace carrom {
namespace {

TEST(SecureAddress, OnlyHttpsOrLoopbackHttpWhenATestRigAllowsIt) {
  struct Case {
    const char* url;
    bool plain, rig;  // without and with allow_loopback_http
  } cases[] = {
      {"https://oauth2.googleapis.com/token", true, true},
      {"HTTPS://pay.example/x", true, true},
      {"https://", false, false},
      {"http://pay.example/x", false, false},
      {"http://127.0.0.1:8080/token", false, true},
      {"http://127.0.0.1/token", false, true},
      {"http://127.0.0.1.pay.example/token", false, false},
      {"http://127.0.0.10:80/", false, false},
      {"ftp://127.0.0.1/", false, false},
      {"", false, false},
  };
  Settings s;
  for (const Case& c : cases) {
    s.allow_loopback_http = false;
    EXPECT_EQ(SecureAddress(c.url, s), c.plain) << c.url;
    s.allow_loopback_http = true;
    EXPECT_EQ(SecureAddress(c.url, s), c.rig) << c.url;
  }
}

TEST(ParseQuery, DecodesTheAnswerAndEncodingRoundTrips) {
  auto q = ParseQuery("/?code=4%2F0Ab-x_y&state=a%2Bb+c&empty=&flag#frag=1");
  EXPECT_EQ(q["code"], "4/0Ab-x_y");
  EXPECT_EQ(q["state"], "a+b c");
  EXPECT_EQ(q["empty"], "");
  EXPECT_TRUE(q.count("flag"));
  EXPECT_FALSE(q.count("frag"));
  EXPECT_TRUE(ParseQuery("/no-query").empty());
  // A percent sign without two hex digits after it stays as it was: zz are not hex digits, and %4
  // ends one digit short.
  EXPECT_EQ(ParseQuery("/?bad=%zz%4")["bad"], "%zz%4");
  const std::string odd = "a b&c=d/é%";
  EXPECT_EQ(ParseQuery("/?" + FormEncode({{"v", odd}}))["v"], odd);
}

}  // namespace
}  // namespace carrom
