#include "MailPresets.h"

#include <strings.h>

namespace vantor::client {

const std::vector<MailPreset>& MailPresets::All() {
    static const std::vector<MailPreset> kAll = {
        {"gmail.com", "smtp.gmail.com", 1, 465},
        {"outlook.com", "smtp-mail.outlook.com", 2, 587},
        {"hotmail.com", "smtp-mail.outlook.com", 2, 587},
        {"yahoo.com", "smtp.mail.yahoo.com", 1, 465},
        {"icloud.com", "smtp.mail.me.com", 2, 587},
        {"aol.com", "smtp.aol.com", 1, 465},
        {"gmx.com", "mail.gmx.com", 1, 465},
        {"163.com", "smtp.163.com", 1, 465},
        {"qq.com", "smtp.qq.com", 1, 465},
    };
    return kAll;
}

const MailPreset* MailPresets::ForAddress(const std::string& address) {
    const size_t at = address.rfind('@');
    if (at == std::string::npos) {
        return nullptr;
    }
    const std::string domain = address.substr(at + 1);
    for (const MailPreset& p : All()) {
        if (strcasecmp(domain.c_str(), p.suffix) == 0) {
            return &p;
        }
    }
    return nullptr;
}

std::vector<std::string> MailPresets::Offers(const std::string& typed) {
    const std::string local = typed.substr(0, typed.find('@'));
    std::vector<std::string> out;
    if (local.empty()) {
        return out;
    }
    for (const MailPreset& p : All()) {
        out.push_back(local + "@" + p.suffix);
    }
    return out;
}

}  // namespace vantor::client
