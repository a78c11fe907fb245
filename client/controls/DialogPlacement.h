// Where a dialog opens: centred on its parent's window when that shows, else on the screen
// (the first-run and login dialogs come before the main window). Without a window manager
// (or with one that leaves placement to the program) a frameless dialog would otherwise open
// at the screen's corner.
//
// Thread: user-interface thread.
#pragma once

class QWidget;

namespace vantor::client {

class DialogPlacement {
  public:
    // Moves `dialog` (a top-level window) so that its centre is the centre of its parent's
    // window or of the screen it is on, kept inside that screen.
    static void Centre(QWidget* dialog);
};

}  // namespace vantor::client
