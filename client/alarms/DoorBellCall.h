// The call of a door-bell that was pressed: a small window over the main window with the
// caller's name, "Answer" (turns on the door-bell's sound and talk in the pane that shows it),
// "Decline" and "Snapshot". The door-bell's live picture comes up full size when it rings. It
// rings (the ring tone every kRingToneMs) for at most kRingMs and then shows a missed call; a
// press while it rings does not open a second window.
// Keyboard: Enter answers, Escape declines.
//
// Thread: user-interface thread. Ownership: a Qt child of the main window, one per door-bell
// (For finds it again); the device outlives it (the main window closes it before removal).
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;

namespace vantor::client {

class CCDevInfo;
struct AppContext;

class DoorBellCall : public QDialog {
  public:
    static constexpr int kRingMs = 30000;
    static constexpr int kRingToneMs = 3000;
    // What sounds the ring tone (the alarm chimes); process-wide, set once by the main window.
    static void SetRingTone(std::function<void()> tone);

    // Opens the device's call, or rings on in the one already open. show_device brings the
    // device up full size (the main window's).
    static DoorBellCall* Ring(AppContext& app, CCDevInfo* device, QWidget* main_window,
                              std::function<void(CCDevInfo*)> show_device);
    static DoorBellCall* For(QWidget* main_window, const CCDevInfo* device);

    bool Ringing() const { return ring_timer_.isActive(); }
    bool Answered() const { return answered_; }
    void Answer();
    void Decline();
    void Snapshot();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    DoorBellCall(AppContext& app, CCDevInfo* device, QWidget* main_window,
                 std::function<void(CCDevInfo*)> show_device);
    void StopRinging(bool missed);

    AppContext& app_;
    CCDevInfo* device_;
    std::function<void(CCDevInfo*)> show_device_;
    QLabel* title_;
    QLabel* status_;
    QPushButton* answer_;
    QPushButton* decline_;
    QPushButton* snapshot_;
    QTimer ring_timer_;
    QTimer tone_timer_;
    bool answered_ = false;
};

}  // namespace vantor::client
