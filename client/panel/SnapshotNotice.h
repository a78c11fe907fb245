// The short confirmation after a snapshot: where the picture went, with "Open folder". One
// notice at a time, near the bottom of the main window; it goes by itself after a few
// seconds (the keyboard can still reach its button while it shows).
//
// Thread: user-interface thread. The notice is a child of the given window, which owns it.
#pragma once

#include <QString>

class QWidget;

namespace vantor::client {

struct AppContext;

class SnapshotNotice {
  public:
    static constexpr int kShowMs = 8000;

    // Shows (or replaces) the notice for the picture at `path` over `window`.
    static void Show(AppContext& app, QWidget* window, const QString& path);
};

}  // namespace vantor::client
