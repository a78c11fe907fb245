// What locking puts away and unlocking brings back: every window of the program that is open
// besides the main window (popups, dialogs, the floating control panel and its own popups),
// so that nothing behind the lock view shows or takes input while it is locked.
//
// Thread: user-interface thread. Ownership: holds guarded pointers only; a window closed
// while locked is simply not brought back.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace vantor::client {

class LockCover {
  public:
    // Hides every visible top-level window but main, and each of extra (children of main
    // that float over its views) that is visible; remembers them. A second Hide before Show
    // adds to what is remembered.
    void Hide(QWidget* main, const std::vector<QWidget*>& extra);
    // Shows what Hide put away, in the order it was hidden, and forgets it.
    void Show();
    size_t hidden() const { return hidden_.size(); }

  private:
    std::vector<QPointer<QWidget>> hidden_;
};

}  // namespace vantor::client
