// Texts a user may type that are request syntax when sent as they stand: each must reach the
// device as the one value it is, byte for byte. Every entry fits a 32-byte field (31 bytes
// and the terminator), the narrowest text field these tests put them in.
#pragma once

#include <string>
#include <vector>

namespace vantor::test {

inline const std::vector<std::string>& HostileTexts() {
    static const std::vector<std::string> kTexts = {
        "Front & back;x=1",
        "ftp&pass word",
        "My&Home=Wifi 2024",
        "a&user3=mallory&pwd3=owned",
        "100% + 50%",
        "%26%3D already encoded",
        "+plus+ and space",
        "say \"hi\" it's",
        "#frag?q=/a\\b",
        "line1\nline2\r\nend",
        "tab\there; semi",
        "Caf\xc3\xa9 \xe9\x96\x80 \xf0\x9f\x8e\xa5",  // UTF-8: two, three and four bytes
        " lead and trail ",
        "&&==%%++",
    };
    return kTexts;
}

// A text of `bytes` bytes, every one of them a character that must be encoded.
inline std::string HostileFill(size_t bytes) {
    static const char kChars[] = "&=;%+ \"'#?/\\";
    std::string s;
    for (size_t i = 0; i < bytes; ++i) {
        s.push_back(kChars[i % (sizeof kChars - 1)]);
    }
    return s;
}

}  // namespace vantor::test
