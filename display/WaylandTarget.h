// The Wayland output backend of one channel: pictures drawn into a registered pane (see
// WaylandPane). The pane follows the application's geometry itself; the target only asks it.
// Thread: the owning display's lock is held for every call.
#pragma once

#include <memory>

#include "OutputTarget.h"
#include "WaylandPane.h"

namespace lumeno {

class WaylandTarget : public OutputTarget {
  public:
    explicit WaylandTarget(std::shared_ptr<WaylandPane> pane) : pane_(std::move(pane)) {}

    bool gone() const override { return pane_->retired(); }
    bool stale() const override { return false; }
    int x() const override { return 0; }
    int y() const override { return 0; }
    int width() const override { return pane_->width(); }
    int height() const override { return pane_->height(); }
    bool put(const PlaneSet& picture, int x, int y, int width, int height) override {
        return pane_->draw(picture, x, y, width, height);
    }
    bool seen() override { return pane_->seen(); }
    int scale() const override { return pane_->scale(); }
    void deviceSize(int* width, int* height) const override { pane_->deviceSize(width, height); }

  private:
    std::shared_ptr<WaylandPane> pane_;
};

}  // namespace lumeno
