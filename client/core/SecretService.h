// The desktop's Secret Service (org.freedesktop.secrets: GNOME Keyring, KWallet, KeePassXC)
// through libsecret, as the client's SecretStore.
//
// Thread: user-interface thread. Connect never waits long for a desktop without a service: it
// asks the session bus whether the name has an owner and the owner whether it answers (a ping),
// each with a short time-out, and gives up at once when there is no session bus. The item calls
// are libsecret's synchronous ones; they wait for the running service (25 s at most per D-Bus
// call, should it stop answering later) and for its unlock prompt, if the keyring is locked.
#pragma once

#include <memory>

#include "SecretStore.h"

namespace vantor::client {

class SecretService : public SecretStore {
  public:
    static constexpr int kProbeTimeoutMs = 500;

    // null when no Secret Service is running on the session bus (or there is no session bus).
    static std::unique_ptr<SecretService> Connect(int timeout_ms = kProbeTimeoutMs);

    bool Store(const Attributes& attributes, const std::string& label,
               std::string_view secret) override;
    Found Lookup(const Attributes& attributes, std::string* secret) override;
    bool Clear(const Attributes& attributes) override;
    bool Search(const Attributes& attributes, std::vector<Attributes>* found) override;

  private:
    SecretService() = default;
};

}  // namespace vantor::client
