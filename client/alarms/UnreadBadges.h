// Unread alarm counts per device, for the rows' badges and the tray: every alarm adds one
// until the user looks at the device (selects its row, opens it in a pane, answers its call,
// shows it from a notification). Counts stop at kMaxCount, so a flood shows "999+" rather
// than wrapping.
//
// Thread: one thread (the user-interface thread); no locking.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vantor::client {

class UnreadBadges {
  public:
    static constexpr int kMaxCount = 999;

    void Add(const std::string& device_id, int count = 1);
    void Clear(const std::string& device_id);
    void ClearAll() { counts_.clear(); }
    int Count(const std::string& device_id) const;
    // Sum over every device, also capped at kMaxCount.
    int Total() const;
    // "5", or "999+" at the cap; "" for 0.
    static std::string BadgeText(int count);

  private:
    std::map<std::string, int> counts_;
};

}  // namespace vantor::client
