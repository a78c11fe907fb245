#include "CCDevBrightParamDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/devices/CCDevInfo.h"

namespace vantor::client {

namespace {
// Slider identifiers and their label identifiers, in CameraImage::Slider order.
constexpr int kSliderIds[CameraImage::kSliderCount] = {1201, 1202, 1207, 1208};
constexpr int kLabelIds[CameraImage::kSliderCount] = {1203, 1204, 1205, 1206};
constexpr int kCtrlImage = 4;  // DevCtrolName: image sliders
}  // namespace

CCDevBrightParamDlg::CCDevBrightParamDlg(const AppContext& app, DeviceSource device, QWidget* panel)
    : PanelPopup(app.Text(LangTag::DevCtrolName, kCtrlImage), QSize(288, 236), std::move(device),
                 panel) {
    setObjectName(QStringLiteral("177"));
    const QRect body = Body();
    for (int s = 0; s < CameraImage::kSliderCount; ++s) {
        const QString text = app.Text(LangTag::DevBrightContent, s);
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::number(kLabelIds[s]));
        label->setGeometry(body.left(), body.top() + s * 40, body.width(), 16);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::number(kSliderIds[s]));
        slider->setRange(0, CameraImage::kSliderMax);
        slider->setValue(128);
        slider->setAccessibleName(text);
        slider->setGeometry(body.left(), body.top() + s * 40 + 16, body.width(), 22);
        label->setBuddy(slider);
        sliders_[s] = slider;
        labels_[s] = label;
        const auto which = static_cast<CameraImage::Slider>(s);
        settle_[s].setSingleShot(true);
        settle_[s].setInterval(kSettleMs);
        connect(&settle_[s], &QTimer::timeout, this, [this, which] { Send(which); });
        connect(slider, &QSlider::sliderReleased, this, [this, which] {
            settle_[which].stop();
            Send(which);
        });
        connect(slider, &QSlider::valueChanged, this, [this, which](int) {
            if (!sliders_[which]->isSliderDown()) {
                settle_[which].start();
            }
        });
    }
    auto* close = new QPushButton(app.Text(LangTag::DevClientText, kTextClose), this);
    close->setGeometry(width() - 96, height() - 34, 84, 26);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void CCDevBrightParamDlg::ShowImage(const CameraImage& image) {
    for (int s = 0; s < CameraImage::kSliderCount; ++s) {
        // Unblocked, a changed value would start the timer and send the camera its own setting.
        const QSignalBlocker quiet(sliders_[s]);
        // A user change still waiting is dropped in favour of the camera's record.
        settle_[s].stop();
        sliders_[s]->setValue(image.value(static_cast<CameraImage::Slider>(s)));
    }
}

void CCDevBrightParamDlg::ShowSliders(int n) {
    for (int s = 0; s < CameraImage::kSliderCount; ++s) {
        sliders_[s]->setVisible(s < n);
        if (labels_[s] != nullptr) {
            labels_[s]->setVisible(s < n);
        }
    }
}

void CCDevBrightParamDlg::Send(CameraImage::Slider s) {
    // Device and slider are both read at send time, since either may have changed while the timer
    // ran. No device or a negative handle means nothing is sent.
    if (CCDevInfo* dev = Device(); dev != nullptr && dev->handle >= 0) {
        dev->SendCameraControl(CameraImage::ControlOf(s), sliders_[s]->value());
    }
}

}  // namespace vantor::client
