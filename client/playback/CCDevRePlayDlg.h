// The playback dialog: one recording, either stored on a device (streamed through a library
// instance of its own, the camera library's or for a recorder the recorder library's, into a
// player instance) or a local AVI file (the player's file playback). Play, pause/stop, a position
// slider that seeks when released, full screen.
//
// Device mode: play waits (bounded, kConnectTimeout_ms) for the playback instance to come
// online and tells the user when it does not; the playback ends on the device's
// end-of-recording frame or when every listed byte arrived (PlaybackProgress).
// Local mode: the position timer shows time; the end comes from the player's end notice.
// The video area zooms as a live pane does (PaneZoomInput): the wheel over it, + and - and 0
// anywhere in the dialog, dragging a zoomed picture pans it instead of moving the dialog.
// Mark in and Mark out take the time played (to the second); Export clip hands the marked
// stretch of a device recording to the download program's queue (RequestClipExport).
//
// Thread: user-interface thread. The library's data and event callbacks only feed the player
// and post messages to the dialog; a dialog closed mid-wait is not touched (its timers and
// the posted messages go with it). Ownership: the dialog owns its library instance and its
// player instance and destroys both (joining their threads) when it is destroyed.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <string>

#include "PlaybackClock.h"
#include "PlaybackProgress.h"
#include "client/live/PaneZoomInput.h"

class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace vantor::client {

class CCDevInfo;
class CSkinButton;
class WaylandVideoSurface;
struct AppContext;

class CCDevRePlayDlg : public QDialog {
  public:
    static constexpr unsigned kMsgReplayData = 1024 + 20008;     // wParam bytes, lParam frame kind
    static constexpr unsigned kMsgReplayEvent = 1024 + 20009;    // wParam library event
    static constexpr unsigned kMsgReplayFileEnd = 1024 + 20010;  // local file played out
    static constexpr int kConnectTimeout_ms = 10000;
    static constexpr int kPositionTimer_ms = 100;
    static constexpr int kLocalSliderRange = 1000;

    CCDevRePlayDlg(AppContext& app, QWidget* parent);
    ~CCDevRePlayDlg() override;

    // Device mode. file_name, size and time as the device listed them. false when no
    // library or player instance could be made.
    bool PrepareDevice(const CCDevInfo& device, const std::string& file_name, uint32_t size_bytes,
                       uint32_t time_s);
    // Device mode for a recording on a recorder's disk: the recorder's library, the file on
    // that partition. device is the recorder or the recording's channel.
    bool PrepareRecorder(const CCDevInfo& device, int partition, const std::string& file_name,
                         uint32_t size_bytes, uint32_t time_s);
    // Local mode.
    void SetLocalFile(const QString& path);

    bool device_mode() const { return device_mode_; }
    bool recorder() const { return recorder_; }
    bool playing() const { return playing_; }
    const PlaybackProgress& progress() const { return progress_; }

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The video area's wheel and drags (the zoom).
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    static void OnData(const char* frame, int length, void* user);
    static void OnEvent(int event, void* user);
    static void OnFileEnd(uint32_t play, void* user);

    void BuildControls();
    void Play();
    void Stop();
    void Seek();
    void FullScreen();
    void ShowPlaying(bool playing);
    void ClearPosition();
    // The position and length texts of a device recording at `bytes` received.
    void ShowDevicePosition(uint32_t bytes);
    // The dialog's title and accessible name, and the placeholder, for this recording.
    void Name(const QString& recording);
    void Tell(int entry);
    // The clip's marks: the time played now, in whole seconds (-1 none yet).
    int64_t PlayedSeconds() const;
    void Mark(bool in);
    void ExportClip();
    void ShowMarks();

    // Device mode.
    void StartTransfer(uint32_t offset);
    void SendControl(uint32_t offset, int stream_id);
    void EndDevicePlayback();
    void ClearDataCallback();
    void OnDeviceFrame(uint8_t kind, uint32_t bytes, uint64_t media_ms);
    void OnDeviceEvent(int event);
    void OnConnectTimeout();

    // Local mode.
    void PlayLocal();
    void OnPositionTimer();
    void EndLocalPlayback();

    AppContext& app_;
    bool device_mode_ = false;
    bool recorder_ = false;  // device mode through the recorder library
    int partition_ = 0;      // recorder mode
    std::string file_name_;  // device mode
    uint32_t size_bytes_ = 0;
    QString local_path_;  // local mode
    int handle_ = -1;     // playback library instance
    uint32_t play_ = 0;   // player instance; read by the data callback
    bool online_ = false;
    bool waiting_to_play_ = false;
    bool playing_ = false;
    bool paused_ = false;
    bool file_open_ = false;
    bool file_ended_ = false;
    int64_t duration_ms_ = 0;
    PlaybackProgress progress_;
    QPoint drag_from_;
    PaneZoomInput zoom_;
    // Device mode: what a clip request needs of the recording.
    const CCDevInfo* device_ = nullptr;
    uint32_t time_s_ = 0;
    int64_t mark_in_s_ = -1;
    int64_t mark_out_s_ = -1;
    QPushButton* mark_in_ = nullptr;
    QPushButton* mark_out_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* marks_text_ = nullptr;

    QWidget* video_ = nullptr;
    WaylandVideoSurface* video_surface_ = nullptr;  // child of video_, only on Wayland
    // What the player draws into: video_'s X window, or its Wayland pane.
    unsigned long VideoWindow();
    CSkinButton* close_ = nullptr;
    CSkinButton* play_button_ = nullptr;
    CSkinButton* pause_button_ = nullptr;
    CSkinButton* full_button_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* placeholder_ = nullptr;  // over the video until the first Play
    PlaybackClock clock_;            // device mode: the time played, from the frames' stamps
    QLabel* position_text_ = nullptr;
    QLabel* length_text_ = nullptr;
    QTimer connect_timer_;
    QTimer position_timer_;
};

}  // namespace vantor::client
