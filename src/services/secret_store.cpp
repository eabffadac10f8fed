/*
 * Keeps one sign-in secret in the desktop's secret service through libsecret's blocking calls.
 * Loading, saving and clearing use the same schema and the same "kind" value, so they all address
 * the same item and a new save replaces the old one. Failures are logged and reach the caller as
 * an empty string or false.
 */
#include "services/secret_store.h"

#include <libsecret/secret.h>

#include "platform/log.h"

namespace carrom {
namespace {

// Static because libsecret is handed a pointer to it. Changing the name or the attribute would
// leave items already stored unfindable.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.carrom.SignIn", SECRET_SCHEMA_NONE, {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kKind = "refresh-token";

// The error's text names the bus or the service, never the secret.
void Report(const char* what, GError* error) {
  // Takes ownership of the error and frees it; null means the call succeeded.
  if (!error) return;
  Log::Warning(std::string("Secret store: ") + what + ": " + error->message);
  g_error_free(error);
}

}  // namespace

std::string LibsecretStore::Load() {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "kind", kKind, nullptr);
  Report("nothing could be read", error);
  // Null without an error simply means nothing is stored, so that case is not logged.
  if (!secret) return {};
  std::string out(secret);
  secret_password_free(secret);
  return out;
}

bool LibsecretStore::Save(const std::string& secret) {
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Carrom sign-in", secret.c_str(), nullptr,
                                           &error, "kind", kKind, nullptr);
  Report("the sign-in was not kept", error);
  return ok;
}

void LibsecretStore::Clear() {
  GError* error = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &error, "kind", kKind, nullptr);
  Report("the kept sign-in could not be removed", error);
}

}  // namespace carrom
