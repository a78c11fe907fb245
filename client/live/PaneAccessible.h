// What assistive technology and GUI tests read of a video pane beyond its name and the
// no-signal description: the pane reports the "animated" state while live pictures arrive.
// The picture itself is drawn by the player into a native window, so nothing else tells a
// screen reader (or a test) a live pane from a frozen or empty one.
//
// Thread: user-interface thread (Qt creates and queries accessible interfaces there).
// Ownership: Qt's accessibility cache owns each interface and drops it with its pane.
#pragma once

#include <QAccessibleWidget>

namespace vantor::client {

class CPlayerBase;

class PaneAccessible : public QAccessibleWidget {
  public:
    explicit PaneAccessible(CPlayerBase* pane);

    QAccessible::State state() const override;
    // The press action clicks the pane (selects it, what full screen acts on; pressed again,
    // shows or hides its control panel); the toggle action enlarges it in its grid or gives it
    // back, as a double-click does. For assistive tools, and for tests where no pointer can be
    // moved (Wayland).
    QStringList actionNames() const override;
    void doAction(const QString& action_name) override;

    // Registers the factory once; later calls do nothing.
    static void Install();
    // Tells listeners that the pane's live state changed.
    static void NotifyLiveChanged(CPlayerBase* pane);

  private:
    static QAccessibleInterface* Create(const QString& class_name, QObject* object);
};

}  // namespace vantor::client
