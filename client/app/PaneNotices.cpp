/*
 * Refreshes two labels on each pane of the grid: a centred notice and a device name at the lower
 * left. Update finds the pane's device, lets PaneNoticeRule choose the text and passes the result
 * to ShowNotice and ShowName, where an empty text hides the label. No state is kept here; the
 * labels are found again by object name among the pane's direct children.
 */
#include "PaneNotices.h"

#include <QLabel>

#include "client/core/LanguageTables.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PaneNoticeRule.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"

namespace vantor::client {

namespace {

constexpr char kNoticeName[] = "paneNotice";
constexpr char kNameName[] = "paneName";

QString Utf8(std::string_view t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// Creates the label hidden on first use; the style is applied only then, so a different style
// passed later has no effect.
QLabel* Label(CPlayerBase& pane, const char* name, const char* style) {
    auto* label = pane.findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (label == nullptr) {
        label = new QLabel(&pane);
        label->setObjectName(QLatin1String(name));
        // A window of its own: only that stays above what the player draws.
        label->setAttribute(Qt::WA_NativeWindow);
        label->setStyleSheet(QLatin1String(style));
        label->hide();
    }
    return label;
}

}  // namespace

// A device bound to the pane wins; otherwise the registry is searched for one assigned to this
// pane that has not started there.
CCDevInfo* PaneNotices::DeviceFor(const CPlayerBase& pane, const DeviceRegistry* registry) {
    if (CCDevInfo* bound = pane.BoundDevice()) {
        return bound;
    }
    if (registry == nullptr) {
        return nullptr;
    }
    const CVideoPane* me = &pane;
    for (CCDevInfo* dev : registry->AllDevices()) {
        if (dev->pane == me) {
            return dev;
        }
    }
    return nullptr;
}

QString PaneNotices::NoticeOf(const CPlayerBase& pane) {
    auto* label = pane.findChild<QLabel*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly);
    // A hidden label keeps its last text, so the hidden flag decides whether there is a notice.
    // isHidden ignores whether the pane itself is on screen.
    return label != nullptr && !label->isHidden() ? label->text() : QString();
}

void PaneNotices::Update(CPlayerContainer& grid, const DeviceRegistry* registry,
                         const LanguageTables& lang) {
    for (int k = 0; k < grid.pane_count(); ++k) {
        CPlayerBase* pane = grid.Pane(k);
        if (pane == nullptr) {
            continue;
        }
        const CCDevInfo* dev = DeviceFor(*pane, registry);
        const bool playing = pane->BoundDevice() != nullptr && pane->IsPlaying();
        const int entry = PaneNoticeRule::Entry(
            playing, dev != nullptr ? dev->state() : PaneNoticeRule::kNoDevice);
        // "No signal since" of a stalled stream says more than the device's state.
        ShowNotice(*pane, entry >= 0 && !pane->ShowsNoSignal()
                              ? Utf8(lang.Text(LangTag::DevNewUserText, entry))
                              : QString());
        QString name;
        if (playing && dev != nullptr) {
            name = QString::fromStdString(FieldText(dev->identity.name));
            if (dev->local_recording.load() != 0) {
                name += QStringLiteral("  \u25CF ") +
                        Utf8(lang.Text(LangTag::DevNewUserText, kTextPaneRecording));
            }
        }
        ShowName(*pane, name);
    }
}

void PaneNotices::ShowNotice(CPlayerBase& pane, const QString& text) {
    QLabel* label = Label(pane, kNoticeName,
                          "QLabel { background-color: rgb(24, 28, 34); color: rgb(215, 222, 230); "
                          "font-size: 14px; padding: 6px; border: 1px solid rgb(70, 80, 92); }");
    if (text.isEmpty()) {
        label->hide();
        return;
    }
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // Skips unchanged text, so repeated updates do not set the label and its accessible name anew.
    if (label->text() != text) {
        label->setText(text);
        label->setAccessibleName(text);
    }
    // A pane 400 wide gives min(384, 360) = 360 and a left edge of 20; one 200 wide gives 184 and
    // 8. The lower bound of 1 keeps the size positive in tiny panes.
    const int w = std::max(1, std::min(pane.width() - 16, 360));
    const int h = std::max(1, std::min(pane.height() - 8, label->heightForWidth(w)));
    label->setGeometry((pane.width() - w) / 2, (pane.height() - h) / 2, w, h);
    // Raised only when it appears, so a routine update leaves the stacking order alone.
    if (label->isHidden()) {
        label->show();
        label->raise();
    }
}

void PaneNotices::ShowName(CPlayerBase& pane, const QString& text) {
    QLabel* label = Label(pane, kNameName,
                          "QLabel { background-color: rgb(16, 18, 22); color: rgb(240, 240, 240); "
                          "font-size: 13px; padding: 2px 6px; }");
    // In a pane under 120 by 80 the name would cover too much of the picture.
    if (text.isEmpty() || pane.height() < 80 || pane.width() < 120) {
        label->hide();
        return;
    }
    if (label->text() != text) {
        label->setText(text);
        label->setAccessibleName(text);
    }
    const QSize hint = label->sizeHint();
    const int w = std::min(pane.width() - 8, hint.width());
    // Keeps 4 pixels to the left and below: with a pane 200 high and a hint of 20, the top is at
    // 176. A name wider than the pane less 8 is cut off.
    label->setGeometry(4, pane.height() - hint.height() - 4, std::max(w, 1), hint.height());
    if (label->isHidden()) {
        label->show();
        label->raise();
    }
}

}  // namespace vantor::client
