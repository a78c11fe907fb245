#include "HttpDigest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>

namespace vantor::onvif {
namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(d[p[i] >> 4]);
        out.push_back(d[p[i] & 15]);
    }
    return out;
}

// A quoted-string value for the header: the values we send come from the server's own
// challenge or the user; quotes and backslashes are escaped so neither can end the value.
std::string quoted(const std::string& v) {
    std::string out = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        if (c == '\r' || c == '\n') {
            continue;
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

bool ParseAuthParams(const std::string& header, std::string* scheme,
                     std::vector<std::pair<std::string, std::string>>* params) {
    size_t i = 0;
    const size_t n = header.size();
    while (i < n && header[i] == ' ') {
        ++i;
    }
    size_t s = i;
    while (i < n && header[i] != ' ') {
        ++i;
    }
    *scheme = lower(header.substr(s, i - s));
    params->clear();
    while (i < n) {
        while (i < n && (header[i] == ' ' || header[i] == ',' || header[i] == '\t')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        size_t k = i;
        while (i < n && header[i] != '=' && header[i] != ',' && header[i] != ' ') {
            ++i;
        }
        std::string key = lower(header.substr(k, i - k));
        while (i < n && header[i] == ' ') {
            ++i;
        }
        if (i >= n || header[i] != '=') {
            if (key.empty()) {
                return false;
            }
            params->emplace_back(key, "");
            continue;
        }
        ++i;
        while (i < n && header[i] == ' ') {
            ++i;
        }
        std::string value;
        if (i < n && header[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char c = header[i++];
                if (c == '\\' && i < n) {
                    value.push_back(header[i++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value.push_back(c);
                }
            }
            if (!closed) {
                return false;
            }
        } else {
            size_t v = i;
            while (i < n && header[i] != ',' && header[i] != ' ') {
                ++i;
            }
            value = header.substr(v, i - v);
        }
        if (params->size() >= 32) {
            return false;
        }
        params->emplace_back(key, value);
    }
    return !scheme->empty();
}

bool HttpDigest::parse(const std::string& wwwAuthenticate) {
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> params;
    if (!ParseAuthParams(wwwAuthenticate, &scheme, &params) || scheme != "digest") {
        return false;
    }
    realm_.clear();
    nonce_.clear();
    opaque_.clear();
    qopAuth_ = false;
    nc_ = 0;
    for (const auto& [k, v] : params) {
        if (k == "realm") {
            realm_ = v;
        } else if (k == "nonce") {
            nonce_ = v;
        } else if (k == "opaque") {
            opaque_ = v;
        } else if (k == "algorithm") {
            std::string a = lower(v);
            if (a != "md5") {
                return false;
            }
        } else if (k == "qop") {
            // A list such as "auth,auth-int": "auth" is the one answered.
            std::string q = lower(v);
            size_t p = 0;
            while (p <= q.size()) {
                size_t c = q.find(',', p);
                std::string item = q.substr(p, c == std::string::npos ? std::string::npos : c - p);
                while (!item.empty() && item.front() == ' ') {
                    item.erase(item.begin());
                }
                while (!item.empty() && item.back() == ' ') {
                    item.pop_back();
                }
                if (item == "auth") {
                    qopAuth_ = true;
                }
                if (c == std::string::npos) {
                    break;
                }
                p = c + 1;
            }
        }
    }
    return !nonce_.empty();
}

std::string HttpDigest::Md5Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
    return hex(md, len);
}

std::string HttpDigest::Response(const std::string& ha1, const std::string& nonce,
                                 const std::string& nc, const std::string& cnonce,
                                 const std::string& qop, const std::string& ha2) {
    if (qop.empty()) {
        return Md5Hex(ha1 + ":" + nonce + ":" + ha2);
    }
    return Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
}

std::string HttpDigest::authorization(const std::string& method, const std::string& uri,
                                      const std::string& user, const std::string& password,
                                      const std::string& cnonceIn) {
    std::string cnonce = cnonceIn;
    if (cnonce.empty()) {
        unsigned char r[8];
        if (RAND_bytes(r, sizeof r) != 1) {
            return "";
        }
        cnonce = hex(r, sizeof r);
    }
    ++nc_;
    char nc[9];
    std::snprintf(nc, sizeof nc, "%08x", nc_);
    const std::string ha1 = Md5Hex(user + ":" + realm_ + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    const std::string qop = qopAuth_ ? "auth" : "";
    std::string out = "Digest username=" + quoted(user) + ", realm=" + quoted(realm_) +
                      ", nonce=" + quoted(nonce_) + ", uri=" + quoted(uri) + ", response=\"" +
                      Response(ha1, nonce_, nc, cnonce, qop, ha2) + "\"";
    if (qopAuth_) {
        out += ", qop=auth, nc=" + std::string(nc) + ", cnonce=\"" + cnonce + "\"";
    }
    if (!opaque_.empty()) {
        out += ", opaque=" + quoted(opaque_);
    }
    out += ", algorithm=MD5";
    return out;
}

}  // namespace vantor::onvif
