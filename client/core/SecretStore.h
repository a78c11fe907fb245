// A store of secrets kept outside the client's files: the desktop's Secret Service
// (SecretService.h) or, in tests, a map. Items are found by their attributes; every item of the
// client carries app = "vantor", a kind ("device", "login") and the data folder ("home"), so
// two data folders of one user never see each other's secrets.
//
// Thread: the user-interface thread; every call may wait for the store (a few milliseconds for
// a running service, bounded by the service's D-Bus time-out).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::client {

class SecretStore {
  public:
    using Attributes = std::map<std::string, std::string>;
    enum class Found { kYes, kNo, kError };

    virtual ~SecretStore() = default;

    // Creates or replaces the item with exactly these attributes.
    virtual bool Store(const Attributes& attributes, const std::string& label,
                       std::string_view secret) = 0;
    virtual Found Lookup(const Attributes& attributes, std::string* secret) = 0;
    // Removes every item that has these attributes (and maybe more); true also when none did.
    virtual bool Clear(const Attributes& attributes) = 0;
    // The attributes of every item that has these (and maybe more).
    virtual bool Search(const Attributes& attributes, std::vector<Attributes>* found) = 0;
};

}  // namespace vantor::client
