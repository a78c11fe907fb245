// What assistive technology and GUI tests read of the timeline: the view, with one child per
// visible bar or mark (up to TimelineView::kMaxAccessibleItems), each named as the view names
// it ("device, start, length" or "device, kind, time"), placed where it is drawn, and opened
// by its press action as a double-click opens it.
//
// Thread: user-interface thread (Qt creates and queries accessible interfaces there).
// Ownership: Qt's accessibility cache owns the view's interface; that interface owns its
// children's (registered with the cache, removed when it goes).
#pragma once

#include <QAccessibleWidget>
#include <vector>

namespace vantor::client {

class TimelineView;

class TimelineAccessible : public QAccessibleWidget {
  public:
    explicit TimelineAccessible(TimelineView* view);
    ~TimelineAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    TimelineView* view() const;

    // Registers the factory once; later calls do nothing.
    static void Install();
    // The visible items changed / the chosen item did.
    static void NotifyChildrenChanged(TimelineView* view);
    static void NotifyFocus(TimelineView* view, int index);

  private:
    static QAccessibleInterface* Create(const QString& class_name, QObject* object);

    mutable std::vector<QAccessibleInterface*> children_;  // by index; grown on demand
};

}  // namespace vantor::client
