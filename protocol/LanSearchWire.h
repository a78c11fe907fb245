// The LAN search datagrams both device libraries send and read: a 4-byte request (u16 magic,
// u16 request code, little-endian) and replies that start with the magic and the reply code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

inline constexpr uint16_t kLanSearchMagic = 0x4844;
inline constexpr uint16_t kLanSearchRequestCode = 0x0101;
inline constexpr uint16_t kLanSearchReplyCode = 0x0801;
inline constexpr size_t kLanSearchReplyBytes = 1400;  // the most read of one reply datagram

}  // namespace vantor
