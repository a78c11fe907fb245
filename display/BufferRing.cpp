/*
 * Chooses a buffer by going round the slots from the one attached last. acquire() changes no
 * state; the caller reports back through made(), attached() and released(), and the next choice
 * reads the flags they set.
 */
#include "BufferRing.h"

namespace lumeno {

int BufferRing::acquire(int width, int height, bool* remake) {
    int free = -1;
    // Start after the slot shown last, so equal candidates take turns.
    for (int n = 1; n <= kSlots; ++n) {
        // With three slots and last_ 0 the order is 1, 2, 0; with last_ -1 it is 0, 1, 2.
        const int i = (last_ + n + kSlots) % kSlots;
        const Slot& s = slots_[i];
        if (s.held) {
            continue;
        }
        if (s.made && s.width == width && s.height == height) {
            *remake = false;
            return i;
        }
        // Only a fallback: a later slot may already have the right size.
        if (free < 0) {
            free = i;
        }
    }
    *remake = free >= 0;
    return free;
}

void BufferRing::made(int slot, int width, int height) {
    slots_[slot] = Slot{width, height, true, false};
}

void BufferRing::attached(int slot) {
    slots_[slot].held = true;
    last_ = slot;
}

void BufferRing::released(int slot) {
    slots_[slot].held = false;
}

void BufferRing::clear() {
    slots_ = {};
    last_ = -1;
}

int BufferRing::heldCount() const {
    int n = 0;
    for (const Slot& s : slots_) {
        n += s.held ? 1 : 0;
    }
    return n;
}

}  // namespace lumeno
