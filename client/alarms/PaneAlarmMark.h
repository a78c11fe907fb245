// The alarm mark over a video pane: a coloured frame that flashes and a label with the alarm's
// kind and time, drawn by the client (not the camera's on-screen display), for kShowMs. The
// player draws into the pane's native window, so the frame is four thin native child windows
// along the edges and the label one more: the picture between them stays visible.
//
// Thread: user-interface thread. Ownership: a Qt child of the pane, made on the first alarm
// (Show finds it again by its object name) and destroyed with the pane.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

class QLabel;
class QTimer;
class QWidget;

namespace vantor::client {

class PaneAlarmMark : public QObject {
  public:
    static constexpr int kShowMs = 6000;
    static constexpr int kFlashMs = 400;
    static constexpr int kFrameWidth = 4;

    // Shows text (its accessible name too) in colour 0xRRGGBB over pane, from now for kShowMs.
    static PaneAlarmMark* Show(QWidget* pane, const QString& text, uint32_t colour);
    // The pane's mark, if it has one.
    static PaneAlarmMark* Of(QWidget* pane);

    bool Visible() const { return visible_; }
    QString Text() const;
    void Hide();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit PaneAlarmMark(QWidget* pane);
    void Place();
    void Flash();

    QWidget* pane_;
    std::array<QWidget*, 4> edges_{};
    QLabel* label_ = nullptr;
    QTimer* hide_timer_ = nullptr;
    QTimer* flash_timer_ = nullptr;
    bool visible_ = false;
    bool lit_ = false;
};

}  // namespace vantor::client
