// The device list's rows from the keyboard: Space on a row opens its device's settings (the
// gear), the menu key or Shift+F10 (or a right click) opens a menu with the row's actions:
// device settings, protection regions (recorders and alarm cameras: the shield) and edit.
// Right on a row moves the focus onto its buttons (shield, then gear), where Space or Enter
// presses one, Left/Right moves between them and Escape, Left from the first, Up or Down
// return to the row. (Screen readers reach the buttons as the row item's children, see
// DeviceGridAccessible.)
//
// Thread: user-interface thread. The filter is a child of the list.
#pragma once

class QListWidget;
class QObject;

namespace vantor::client {

class LanguageTables;

class DeviceRowMenu {
  public:
    // `layout` receives the same messages the row buttons post (settings, areas).
    static void Install(QListWidget* list, QObject* layout, const LanguageTables& lang);
};

}  // namespace vantor::client
