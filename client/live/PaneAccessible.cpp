/*
 * Extends Qt's standard widget interface for panes with a live state and two actions. Install
 * registers Create as a factory, Qt calls it when an interface is wanted, and the interface then
 * forwards actions to its pane.
 */
#include "PaneAccessible.h"

#include "CPlayerBase.h"

namespace vantor::client {

PaneAccessible::PaneAccessible(CPlayerBase* pane) : QAccessibleWidget(pane, QAccessible::Client) {}

QAccessible::State PaneAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    // The cast relies on the constructor accepting nothing but panes; the pointer is null once the
    // pane is gone.
    const auto* pane = static_cast<const CPlayerBase*>(widget());
    s.animated = pane != nullptr && pane->ShowsLiveVideo();
    return s;
}

QStringList PaneAccessible::actionNames() const {
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::pressAction()
                                            << QAccessibleActionInterface::toggleAction();
}

void PaneAccessible::doAction(const QString& action_name) {
    auto* pane = static_cast<CPlayerBase*>(widget());
    if (action_name == QAccessibleActionInterface::toggleAction() && pane != nullptr) {
        pane->ToggleMaximise();
        return;
    }
    if (action_name == QAccessibleActionInterface::pressAction() && pane != nullptr) {
        pane->Click(pane->mapToGlobal(pane->rect().center()));
        return;
    }
    QAccessibleWidget::doAction(action_name);
}

void PaneAccessible::Install() {
    // The local static makes the registration run on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(&PaneAccessible::Create);
        return true;
    }();
    (void)installed;
}

void PaneAccessible::NotifyLiveChanged(CPlayerBase* pane) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    // The flag says which state changed, not its new value, so it is set when live video stops
    // too; listeners read the value from state().
    changed.animated = true;
    QAccessibleStateChangeEvent event(pane, changed);
    QAccessible::updateAccessibility(&event);
}

// Returning null lets Qt try its other factories.
QAccessibleInterface* PaneAccessible::Create(const QString& /*class_name*/, QObject* object) {
    // Asked for every object's class chain; only panes get this interface.
    auto* pane =
        object != nullptr && object->isWidgetType() ? dynamic_cast<CPlayerBase*>(object) : nullptr;
    return pane != nullptr ? new PaneAccessible(pane) : nullptr;
}

}  // namespace vantor::client
