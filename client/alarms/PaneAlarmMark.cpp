/*
 * Draws a flashing frame of four edge widgets and a caption over a pane, with at most one mark per
 * pane made by Show. Show finds or creates the mark, colours and places it, then starts one timer
 * that toggles the edges and another that ends in Hide. The mark and its widgets are children of
 * the pane and go with it, and a hidden mark is kept for the next Show.
 */
#include "PaneAlarmMark.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace vantor::client {

namespace {

const char* const kObjectName = "alarmMark";

}  // namespace

PaneAlarmMark::PaneAlarmMark(QWidget* pane) : QObject(pane), pane_(pane) {
    setObjectName(QString::fromLatin1(kObjectName));
    for (auto*& edge : edges_) {
        edge = new QWidget(pane);
        edge->setAttribute(Qt::WA_NativeWindow);
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);
        edge->setAutoFillBackground(true);
        edge->hide();
    }
    label_ = new QLabel(pane);
    label_->setObjectName(QStringLiteral("alarmMarkText"));
    label_->setAttribute(Qt::WA_NativeWindow);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setMargin(4);
    label_->hide();
    hide_timer_ = new QTimer(this);
    hide_timer_->setSingleShot(true);
    connect(hide_timer_, &QTimer::timeout, this, [this] { Hide(); });
    flash_timer_ = new QTimer(this);
    flash_timer_->setInterval(kFlashMs);
    connect(flash_timer_, &QTimer::timeout, this, [this] { Flash(); });
    // Lets the frame follow the pane's size without the pane knowing about the mark.
    pane->installEventFilter(this);
}

PaneAlarmMark* PaneAlarmMark::Of(QWidget* pane) {
    // Searches direct children only, so the mark of a pane nested inside this one is not mistaken
    // for its own.
    return pane == nullptr ? nullptr
                           : pane->findChild<PaneAlarmMark*>(QString::fromLatin1(kObjectName),
                                                             Qt::FindDirectChildrenOnly);
}

PaneAlarmMark* PaneAlarmMark::Show(QWidget* pane, const QString& text, uint32_t colour) {
    if (pane == nullptr) {
        return nullptr;
    }
    PaneAlarmMark* mark = Of(pane);
    if (mark == nullptr) {
        mark = new PaneAlarmMark(pane);
    }
    const QColor c(static_cast<QRgb>(colour));
    for (QWidget* edge : mark->edges_) {
        QPalette p = edge->palette();
        p.setColor(QPalette::Window, c);
        edge->setPalette(p);
    }
    mark->label_->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 13px; "
                                               "font-weight: 600;")
                                    .arg(c.name()));
    mark->label_->setText(text);
    mark->label_->setAccessibleName(text);
    mark->label_->adjustSize();
    mark->visible_ = true;
    // Flash inverts this, so starting from false makes the call below light the edges at once,
    // also when the previous mark was still flashing.
    mark->lit_ = false;
    // Needed at each Show because the event filter ignores resizes while the mark is hidden.
    mark->Place();
    mark->label_->show();
    mark->label_->raise();
    mark->Flash();
    mark->flash_timer_->start();
    // Starting a running timer restarts it, so a repeated alarm gets the full kShowMs again.
    mark->hide_timer_->start(kShowMs);
    return mark;
}

QString PaneAlarmMark::Text() const {
    return visible_ ? label_->text() : QString();
}

void PaneAlarmMark::Hide() {
    visible_ = false;
    // Left running, this timer would light the edges again after they were hidden.
    flash_timer_->stop();
    hide_timer_->stop();
    for (QWidget* edge : edges_) {
        edge->hide();
    }
    label_->hide();
}

void PaneAlarmMark::Flash() {
    lit_ = !lit_;
    for (QWidget* edge : edges_) {
        edge->setVisible(lit_);
        if (lit_) {
            edge->raise();
        }
    }
}

void PaneAlarmMark::Place() {
    const int w = pane_->width();
    const int h = pane_->height();
    const int b = kFrameWidth;
    edges_[0]->setGeometry(0, 0, w, b);
    edges_[1]->setGeometry(0, h - b, w, b);
    edges_[2]->setGeometry(0, 0, b, h);
    edges_[3]->setGeometry(w - b, 0, b, h);
    label_->move(b + 4, b + 4);
}

bool PaneAlarmMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pane_ && event->type() == QEvent::Resize && visible_) {
        Place();
    }
    // The resize is only observed; passing it on lets the pane handle it as well.
    return QObject::eventFilter(watched, event);
}

}  // namespace vantor::client
