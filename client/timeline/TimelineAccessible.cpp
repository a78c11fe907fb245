/*
 * Answers accessibility queries about the timeline by reading the view at the moment of each
 * question. A child holds just the view and an index, and looks up its name, rectangle and state
 * when asked. Children are made on first request and kept in index order, so an index keeps giving
 * the same interface while the items behind it change. Actions flow back into the view through
 * Activate and SetCurrent, and changes flow out as events from NotifyChildrenChanged and
 * NotifyFocus. Install has to run before Qt is asked for the view's interface, or the factory
 * isn't consulted.
 */
#include "TimelineAccessible.h"

#include <QPointer>
#include <algorithm>

#include "TimelineView.h"

namespace vantor::client {

namespace {

// One bar or mark: the index-th visible item of its view, whatever it is at the time asked.
class TimelineItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    TimelineItemAccessible(TimelineView* view, int index) : view_(view), index_(index) {}

    // An interface can outlast its item: with index 7 and five items left this is false, and text,
    // rect and doAction give nothing. It turns true again once the view shows eight or more.
    bool isValid() const override {
        return view_ != nullptr && index_ < static_cast<int>(view_->visible().size());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ != nullptr ? view_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) {
            return {};
        }
        return t == QAccessible::Name ? view_->ItemName(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // ItemRect is in the view's coordinates while accessibility wants screen coordinates, so
        // the corner is mapped and the size kept.
        const QRect r = view_->ItemRect(index_);
        return {view_->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.invisible = !isValid();
        s.focused = isValid() && view_->current() == index_ && view_->hasFocus();
        s.selected = isValid() && view_->current() == index_;
        return s;
    }
    // The class has two bases, and the action part sits at another address than the first one. The
    // cast to that base before the conversion to void* is what makes the pointer usable to the
    // caller.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!isValid()) {
            return;
        }
        if (name == pressAction()) {
            // Later, from the event loop: opening may run a modal dialog, and the caller
            // (a screen reader, over the bus) waits for this call to return.
            QMetaObject::invokeMethod(
                view_.data(),
                [view = view_, index = index_] {
                    // The items may have changed since the press was queued; Activate checks the
                    // index again and ignores one past the end.
                    if (view != nullptr) {
                        view->Activate(index);
                    }
                },
                Qt::QueuedConnection);
        } else if (name == setFocusAction()) {
            // Focus comes first: SetCurrent announces the item through NotifyFocus, which stays
            // silent while the view has no focus.
            view_->setFocus(Qt::OtherFocusReason);
            view_->SetCurrent(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<TimelineView> view_;
    int index_;
};

}  // namespace

TimelineAccessible::TimelineAccessible(TimelineView* view)
    : QAccessibleWidget(view, QAccessible::Client) {}

TimelineAccessible::~TimelineAccessible() {
    for (QAccessibleInterface* c : children_) {
        // Deleting through the cache removes its entry together with the object; a plain delete
        // would leave the id pointing at freed memory.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(c));
    }
}

TimelineView* TimelineAccessible::view() const {
    return static_cast<TimelineView*>(widget());
}

int TimelineAccessible::childCount() const {
    const TimelineView* v = view();
    return v == nullptr
               ? 0
               : static_cast<int>(std::min(v->visible().size(), TimelineView::kMaxAccessibleItems));
}

QAccessibleInterface* TimelineAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    // Fills every gap up to the index, so a child's position in the list equals the index it
    // holds: asking first for child 4 creates 0 to 4.
    while (children_.size() <= static_cast<size_t>(index)) {
        auto* c = new TimelineItemAccessible(view(), static_cast<int>(children_.size()));
        QAccessible::registerAccessibleInterface(c);
        children_.push_back(c);
    }
    return children_[static_cast<size_t>(index)];
}

int TimelineAccessible::indexOfChild(const QAccessibleInterface* c) const {
    const auto it = std::find(children_.begin(), children_.end(), c);
    if (it == children_.end()) {
        return -1;
    }
    const int index = static_cast<int>(it - children_.begin());
    // The list doesn't shrink with the view, so a child that is found but lies past the current
    // count is reported as no child.
    return index < childCount() ? index : -1;
}

QAccessibleInterface* TimelineAccessible::focusChild() const {
    const TimelineView* v = view();
    if (v == nullptr || !v->hasFocus() || v->current() < 0) {
        return nullptr;
    }
    return child(v->current());
}

// Takes screen coordinates, as the children's rect gives them. The first hit in index order wins,
// and the search creates the children it passes.
QAccessibleInterface* TimelineAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i) {
        if (child(i)->rect().contains(x, y)) {
            return child(i);
        }
    }
    return nullptr;
}

void TimelineAccessible::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(&TimelineAccessible::Create);
        return true;
    }();
    (void)installed;
}

void TimelineAccessible::NotifyChildrenChanged(TimelineView* view) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent event(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void TimelineAccessible::NotifyFocus(TimelineView* view, int index) {
    if (!QAccessible::isActive() || !view->hasFocus()) {
        return;
    }
    QAccessibleEvent event(view, QAccessible::Focus);
    // The event names the view and a child index; Qt resolves the pair through child(index).
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface* TimelineAccessible::Create(const QString&, QObject* object) {
    auto* view =
        object != nullptr && object->isWidgetType() ? dynamic_cast<TimelineView*>(object) : nullptr;
    // Null for any other object lets Qt go on to its other factories.
    return view != nullptr ? new TimelineAccessible(view) : nullptr;
}

}  // namespace vantor::client
