/*
 * Builds the snapshot notice as a child widget of the given window, found again by its object
 * name. Show first deletes the notice still standing, then lays out the text and button, places
 * the box and starts the timer that removes it. The button's handler and the timer are both bound
 * to the box, so they end with it.
 */
#include "SnapshotNotice.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "client/core/AppContext.h"
#include "client/core/NewUserTexts.h"

namespace vantor::client {

namespace {
// The style sheet in Show spells this name again in its selector, so the two must change together.
constexpr char kName[] = "snapshotNotice";
}  // namespace

void SnapshotNotice::Show(AppContext& app, QWidget* window, const QString& path) {
    if (window == nullptr || path.isEmpty()) {
        return;
    }
    delete window->findChild<QWidget*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
    auto* box = new QWidget(window);
    box->setObjectName(QLatin1String(kName));
    // A window of its own: the panes under it are native windows the player draws into.
    box->setAttribute(Qt::WA_NativeWindow);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral(
        "QWidget#snapshotNotice { background-color: rgb(30, 36, 44); border: 1px solid "
        "rgb(80, 92, 106); } QLabel { color: rgb(230, 234, 240); font-size: 13px; }"));
    const QFileInfo file(path);
    const QString text =
        app.Text(LangTag::DevNewUserText, kTextSnapshotSaved).arg(file.absoluteFilePath());
    box->setAccessibleName(text);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 8, 8);
    auto* label = new QLabel(text, box);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* open = new QPushButton(app.Text(LangTag::DevNewUserText, kTextOpenFolder), box);
    open->setAccessibleName(open->text());
    const QString folder = file.absolutePath();
    QObject::connect(open, &QPushButton::clicked, box,
                     [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    layout->addWidget(label, 1);
    layout->addWidget(open);
    box->adjustSize();
    // With a window 800 wide and a hint of 900 the box becomes 776 wide and starts at x = 12.
    const int w = std::min(window->width() - 24, box->sizeHint().width());
    box->setGeometry((window->width() - w) / 2, window->height() - box->sizeHint().height() - 40, w,
                     box->sizeHint().height());
    box->show();
    box->raise();
    // The box is the timer's context object: when a newer notice has already deleted it, the call
    // is dropped.
    QTimer::singleShot(kShowMs, box, [box] { box->deleteLater(); });
}

}  // namespace vantor::client
