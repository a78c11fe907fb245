// A SecretStore in memory, for tests of what the client files keep out of themselves. It can be
// told to refuse every write, as a locked or failing service does.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/core/SecretStore.h"

namespace vantor::client::test {

class MemorySecretStore : public SecretStore {
  public:
    bool refuse = false;
    std::map<Attributes, std::string> items;

    bool Store(const Attributes& a, const std::string&, std::string_view secret) override {
        if (refuse) {
            return false;
        }
        items[a] = std::string(secret);
        return true;
    }
    Found Lookup(const Attributes& a, std::string* secret) override {
        const auto it = items.find(a);
        if (it == items.end()) {
            return Found::kNo;
        }
        *secret = it->second;
        return Found::kYes;
    }
    bool Clear(const Attributes& a) override {
        std::erase_if(items, [&](const auto& item) { return Has(item.first, a); });
        return true;
    }
    bool Search(const Attributes& a, std::vector<Attributes>* found) override {
        found->clear();
        for (const auto& [attributes, secret] : items) {
            if (Has(attributes, a)) {
                found->push_back(attributes);
            }
        }
        return true;
    }

  private:
    static bool Has(const Attributes& item, const Attributes& wanted) {
        return std::all_of(wanted.begin(), wanted.end(), [&](const auto& kv) {
            const auto it = item.find(kv.first);
            return it != item.end() && it->second == kv.second;
        });
    }
};

}  // namespace vantor::client::test
