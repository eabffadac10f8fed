// The browser has no secret service the page could trust with a refresh token, and a token in
// localStorage or in the profile could be read by any script on the origin: nothing is kept.
#include "services/secret_store.h"

namespace carrom {

std::string LibsecretStore::Load() { return {}; }
bool LibsecretStore::Save(const std::string&) { return false; }
void LibsecretStore::Clear() {}

}  // namespace carrom
