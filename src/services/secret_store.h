// Where a returning player's refresh token is kept: the desktop's secret store, never a file.
#pragma once
#include <string>

namespace carrom {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::string Load() = 0;                    // empty when nothing is kept or no store answers
  virtual bool Save(const std::string& secret) = 0;  // false when no store took it: nothing is kept then
  virtual void Clear() = 0;
};

// The freedesktop secret service through libsecret (GNOME Keyring, KWallet). Without a
// session bus or a secret service every call fails quietly and nothing is kept.
class LibsecretStore : public SecretStore {
 public:
  std::string Load() override;
  bool Save(const std::string& secret) override;
  void Clear() override;
};

}  // namespace carrom
