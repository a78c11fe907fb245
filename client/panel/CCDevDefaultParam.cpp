#include "CCDevDefaultParam.h"

#include <QLabel>
#include <QPushButton>

#include "client/core/AppContext.h"
#include "client/devices/CCDevInfo.h"

namespace vantor::client {

namespace {
constexpr int kCtrlDefaults = 8;  // DevCtrolName: default settings
constexpr int kOtherOk = 3;       // DevOther
constexpr int kOtherCancel = 4;
}  // namespace

CCDevDefaultParam::CCDevDefaultParam(const AppContext& app, DeviceSource device, QWidget* panel)
    : PanelPopup(app.Text(LangTag::DevCtrolName, kCtrlDefaults), QSize(288, 150), std::move(device),
                 panel),
      app_(app) {
    setObjectName(QStringLiteral("175"));
    const QRect body = Body();
    text_ = new QLabel(app.Text(LangTag::DevDefaultContent, 0), this);
    text_->setObjectName(QStringLiteral("1202"));
    text_->setWordWrap(true);
    text_->setGeometry(body.left(), body.top(), body.width(), 60);
    auto* ok = new QPushButton(app.Text(LangTag::DevOther, kOtherOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(width() - 188, height() - 36, 84, 26);
    auto* cancel = new QPushButton(app.Text(LangTag::DevOther, kOtherCancel), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(width() - 96, height() - 36, 84, 26);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Looked up on the click rather than stored at construction; with no device or a negative
        // handle no command goes out.
        if (CCDevInfo* dev = Device(); dev != nullptr && dev->handle >= 0) {
            dev->SendCameraControl(kControlDefaults, 0);
        }
        // app_ is a reference used long after construction, so the context must outlive the popup.
        // This text stays until ShowImage chooses again.
        text_->setText(app_.Text(LangTag::DevDefaultContent, 1));
        hide();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
}

void CCDevDefaultParam::ShowImage(const CameraImage& image) {
    // A flip field of 0, neither flipped nor mirrored, selects entry 1; values such as 1, 2 or 3
    // select entry 0.
    text_->setText(app_.Text(LangTag::DevDefaultContent, image.flip_field() != 0 ? 0 : 1));
}

}  // namespace vantor::client
