// The desktop's secret store, with no secret service and with a private one.
#include "services/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/log.h"

namespace carrom {
namespace {

TEST(SecretStore, WithoutASecretServiceNothingIsKeptAndNothingBreaks) {
  if (std::getenv("CARROM_TEST_KEYRING")) GTEST_SKIP() << "a secret service is running in this session";
  // A bus that is not there, and no display to start one from.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/carrom-test-bus", 1);
  unsetenv("DISPLAY");
  LogCapture log;
  LibsecretStore store;
  EXPECT_FALSE(store.Save("1//refresh-secret"));
  EXPECT_EQ(store.Load(), "");
  store.Clear();
  EXPECT_FALSE(log.ContainsSubstring("refresh-secret"));
}

TEST(SecretStore, APrivateKeyringKeepsReplacesAndClearsTheSignIn) {
  if (!std::getenv("CARROM_TEST_KEYRING"))
    GTEST_SKIP() << "needs a private D-Bus session with gnome-keyring; the SecretStoreInAPrivateKeyring test runs it";
  LibsecretStore store;
  store.Clear();
  EXPECT_EQ(store.Load(), "");
  ASSERT_TRUE(store.Save("first-token"));
  ASSERT_TRUE(store.Save("second-token"));
  EXPECT_EQ(LibsecretStore().Load(), "second-token");
  store.Clear();
  EXPECT_EQ(store.Load(), "");
}

}  // namespace
}  // namespace carrom
