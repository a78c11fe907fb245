#include "CFirmwareUpgradeDlg.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "FirmwareTexts.h"
#include "client/controls/CCMessageBox.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "darvel.h"
#include "darvel_records.h"

namespace vantor::client {

namespace {

using Step = FirmwareUpgradeFlow::Step;
using Ending = FirmwareUpgradeFlow::Ending;

constexpr int kStepRange = 100;  // the bar: four steps of 100

int EndingEntry(Ending e) {
    switch (e) {
        case Ending::kDone:
            return kTextFwDone;
        case Ending::kVersionMismatch:
            return kTextFwVersionMismatch;
        case Ending::kMd5:
            return kTextFwMd5;
        case Ending::kCancelled:
            return kTextFwCancelled;
        case Ending::kBusy:
            return kTextFwBusy;
        case Ending::kNoAnswer:
            return kTextFwNoAnswer;
        case Ending::kUnreadable:
            return kTextFwUnreadable;
        case Ending::kConfirmRefused:
            return kTextFwConfirmRefused;
        case Ending::kNoRestart:
            return kTextFwNoRestart;
        case Ending::kTransferError:
        case Ending::kNone:
            break;
    }
    return kTextFwTransferError;
}

}  // namespace

CFirmwareUpgradeDlg::CFirmwareUpgradeDlg(const AppContext& app, CCDevInfo& device, int status_type,
                                         QWidget* parent)
    : QDialog(parent), app_(app), device_(device), status_type_(status_type) {
    setObjectName("FirmwareUpgrade");
    setWindowTitle(T(kTextFwTitle));
    setAccessibleName(T(kTextFwTitle));
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* file_row = new QHBoxLayout;
    path_ = new QLineEdit(this);
    path_->setAccessibleName(T(kTextFwFile));
    choose_ = new QPushButton(T(kTextFwChoose), this);
    choose_->setAccessibleName(T(kTextFwChoose));
    choose_->setAutoDefault(false);
    file_row->addWidget(path_, 1);
    file_row->addWidget(choose_);
    form->addRow(T(kTextFwFile), file_row);
    size_ = new QLabel(this);
    form->addRow(QString(), size_);
    version_ = new QLineEdit(this);
    version_->setAccessibleName(T(kTextFwVersion));
    version_->setMaxLength(static_cast<int>(sizeof(DarvelTransferRecord{}.version)) - 1);
    form->addRow(T(kTextFwVersion), version_);
    outer->addLayout(form);
    bar_ = new QProgressBar(this);
    bar_->setAccessibleName(T(kTextFwProgress));
    bar_->setRange(0, 4 * kStepRange);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    outer->addWidget(bar_);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    start_ = new QPushButton(T(kTextFwStart), this);
    start_->setAccessibleName(T(kTextFwStart));
    start_->setEnabled(false);
    close_ = new QPushButton(app_.Text(LangTag::DevClientText, kTextClose), this);
    close_->setAccessibleName(close_->text());
    close_->setAutoDefault(false);
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    outer->addLayout(buttons);

    connect(choose_, &QPushButton::clicked, this, [this] { Choose(); });
    // A typed or pasted path is looked at once typing pauses, not at every key.
    inspect_timer_.setSingleShot(true);
    inspect_timer_.setInterval(kInspectDelayMs);
    connect(&inspect_timer_, &QTimer::timeout, this, [this] { Inspect(); });
    connect(path_, &QLineEdit::textChanged, this, [this] { inspect_timer_.start(); });
    connect(path_, &QLineEdit::editingFinished, this, [this] { Inspect(); });
    connect(version_, &QLineEdit::textChanged, this, [this] { Show(); });
    connect(start_, &QPushButton::clicked, this, [this] { StartUpgrade(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    // While the device restarts its status is asked for again: a request sent while it is
    // away is never answered.
    poll_.setInterval(kStatusPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { device_.RequestParam(status_type_); });
    restart_timeout_.setSingleShot(true);
    restart_timeout_.setInterval(FirmwareUpgradeFlow::kRestartTimeoutMs);
    connect(&restart_timeout_, &QTimer::timeout, this, [this] {
        flow_.OnRestartTimeout();
        Show();
    });
    Show();
}

QString CFirmwareUpgradeDlg::T(int entry) const {
    return app_.Text(LangTag::DevClientText, entry);
}

void CFirmwareUpgradeDlg::Choose() {
    const QString path = QFileDialog::getOpenFileName(this, T(kTextFwFile), path_->text());
    if (!path.isEmpty()) {
        path_->setText(path);
        Inspect();
    }
}

void CFirmwareUpgradeDlg::Inspect() {
    const std::string path = path_->text().trimmed().toStdString();
    if (path.empty() || path == image_.path) {
        return;
    }
    image_ = FirmwareUpgradeFlow::Inspect(path);
    version_->setText(QString::fromStdString(image_.version));
    Show();
}

void CFirmwareUpgradeDlg::StartUpgrade() {
    const std::string version = version_->text().trimmed().toStdString();
    DarvelTransferRecord record{};
    if (!FirmwareUpgradeFlow::FillRecord(image_, version, &record)) {
        status_->setText(T(kTextFwUnreadable).arg(QString::fromStdString(image_.path)));
        return;
    }
    const QString ask = T(kTextFwAsk)
                            .arg(QString::fromStdString(image_.file_name))
                            .arg(image_.size)
                            .arg(QString::fromStdString(version))
                            .arg(QString::fromUtf8(FieldText(device_.identity.name).c_str()));
    if (!CCMessageBox::Show(this, ask, true)) {
        return;
    }
    flow_.Start(image_.size, version);
    flow_.OnStarted(device_net_work_transmit_file(device_.handle, &record));
    Show();
}

bool CFirmwareUpgradeDlg::Feed(const PostedMessage& m) {
    if (m.msg() != kMsgSetResult || m.source() != &device_) {
        return false;
    }
    const int type = static_cast<int>(m.lparam());
    const int value = static_cast<int>(static_cast<intptr_t>(m.wparam()));
    if (type == DARVEL_TRANSFER_PROGRESS) {
        flow_.OnProgress(value);
    } else if (type == DARVEL_UPGRADE_FIRMWARE) {
        if (flow_.OnOutcome(value)) {
            int32_t confirm[9] = {1};
            if (device_net_work_set_param(device_.handle, DARVEL_UPGRADE_CONFIRM, confirm,
                                          sizeof confirm) != 1) {
                flow_.OnConfirmResult(-1);
            }
        }
    } else if (type == DARVEL_UPGRADE_CONFIRM) {
        flow_.OnConfirmResult(value);
        if (flow_.step() == Step::kRestarting) {
            poll_.start();
            restart_timeout_.start();
        }
    } else {
        return false;
    }
    Show();
    return true;
}

void CFirmwareUpgradeDlg::OnDeviceVersion(const std::string& version) {
    flow_.OnDeviceVersion(version);
    Show();
}

void CFirmwareUpgradeDlg::reject() {
    const Step s = flow_.step();
    // The transfer shares the device's command channel: leaving mid-way would leave its
    // answers to no one. Every step ends within the library's time-outs.
    if (s == Step::kSending || s == Step::kChecking || s == Step::kConfirming) {
        return;
    }
    poll_.stop();
    restart_timeout_.stop();
    QDialog::reject();
}

void CFirmwareUpgradeDlg::Show() {
    const Step s = flow_.step();
    const bool running = s == Step::kSending || s == Step::kChecking || s == Step::kConfirming ||
                         s == Step::kRestarting;
    if (s == Step::kDone || s == Step::kFailed) {
        poll_.stop();
        restart_timeout_.stop();
    }
    path_->setEnabled(!running);
    choose_->setEnabled(!running);
    version_->setEnabled(!running);
    close_->setEnabled(s != Step::kSending && s != Step::kChecking && s != Step::kConfirming);
    if (!image_.path.empty()) {
        size_->setText(image_.error.empty()
                           ? T(kTextFwSize).arg(image_.size)
                           : T(kTextFwUnreadable).arg(QString::fromStdString(image_.error)));
    }
    const bool usable = !image_.path.empty() && image_.error.empty();
    start_->setEnabled(!running && usable && !version_->text().trimmed().isEmpty());

    const int n = FirmwareUpgradeFlow::StepNumber(s);
    int value = n > 0 ? (n - 1) * kStepRange : 0;
    if (s == Step::kSending && flow_.size() > 0) {
        value += static_cast<int>(flow_.acknowledged() * kStepRange / flow_.size());
    }
    if (s == Step::kDone) {
        value = 4 * kStepRange;
    }
    if (s != Step::kFailed) {
        bar_->setValue(value);
    }
    QString text;
    switch (s) {
        case Step::kIdle:
            text =
                usable && version_->text().trimmed().isEmpty() ? T(kTextFwNeedVersion) : QString();
            break;
        case Step::kSending:
            text = T(kTextFwSending).arg(flow_.acknowledged()).arg(flow_.size());
            break;
        case Step::kChecking:
            text = T(kTextFwChecking);
            break;
        case Step::kConfirming:
            text = T(kTextFwConfirming);
            break;
        case Step::kRestarting:
            text = T(kTextFwRestarting);
            break;
        case Step::kDone:
            text = T(kTextFwDone)
                       .arg(QString::fromUtf8(FieldText(device_.identity.name).c_str()))
                       .arg(QString::fromStdString(flow_.reported_version()));
            break;
        case Step::kFailed: {
            const Ending e = flow_.ending();
            text = T(EndingEntry(e));
            if (e == Ending::kNoRestart) {
                text = text.arg(QString::fromStdString(flow_.reported_version()));
            } else if (e == Ending::kUnreadable) {
                text = text.arg(QString::fromStdString(image_.path));
            }
            break;
        }
    }
    status_->setText(text);
    status_->setAccessibleName(text);
    bar_->setAccessibleDescription(text);
}

}  // namespace vantor::client
