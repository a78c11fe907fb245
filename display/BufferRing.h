// The bookkeeping of a small ring of pixel buffers shared with a compositor: which buffer may be
// written now, and whether it must first be made for a new size. A buffer handed to the
// compositor stays its own until it says so (wl_buffer.release); a picture finding every
// buffer held is dropped rather than waited for, and no buffer is made per picture: one of the
// right size is reused, a free one of another size is remade.
// Thread: the owner's lock.
#pragma once

#include <array>

namespace lumeno {

class BufferRing {
  public:
    static constexpr int kSlots = 3;

    struct Slot {
        int width = 0;
        int height = 0;
        bool made = false;  // the buffer exists (at width x height)
        bool held = false;  // attached and not yet released by the compositor
    };

    // The slot to write a width x height picture into, -1 when the compositor holds them all.
    // *remake is set when the slot's buffer must be (re)made at that size first.
    int acquire(int width, int height, bool* remake);
    // The slot's buffer was made at the size acquire() asked for.
    void made(int slot, int width, int height);
    // The slot's buffer went to the compositor / came back.
    void attached(int slot);
    void released(int slot);
    // Every buffer was destroyed (the surface is gone): all slots are empty and free.
    void clear();

    const Slot& slot(int i) const { return slots_[i]; }
    int heldCount() const;

  private:
    std::array<Slot, kSlots> slots_{};
    int last_ = -1;  // the slot attached most recently
};

}  // namespace lumeno
