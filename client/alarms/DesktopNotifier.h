// Desktop notifications over the session bus (the freedesktop Desktop Notifications
// interface, org.freedesktop.Notifications): Notify with a summary, a body, an image file and
// the actions "show" and "dismiss"; the server's ActionInvoked and NotificationClosed signals
// come back through on_action and on_closed. Without a session bus or a notification server
// the calls fail quietly: one trace line, and the client goes on as before.
//
// Thread: user-interface thread (the replies and signals are delivered there).
// Ownership: a Qt child of its parent; callbacks are called while it lives.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace vantor::client {

class DesktopNotifier : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kActionShow = "show";
    static constexpr const char* kActionDismiss = "dismiss";

    explicit DesktopNotifier(QObject* parent = nullptr);

    // Whether the session bus is there at all (a server may still be missing).
    bool BusConnected() const;
    // Shows (replaces_id 0) or replaces a notification. done gets the server's id, or 0 when
    // the server did not take it.
    void Notify(uint32_t replaces_id, const QString& summary, const QString& body,
                const QString& image_path, const QString& show_text, const QString& dismiss_text,
                std::function<void(uint32_t)> done);
    void Close(uint32_t id);

    std::function<void(uint32_t id, const QString& action)> on_action;
    std::function<void(uint32_t id)> on_closed;

    uint64_t sent() const { return sent_; }
    uint64_t failed() const { return failed_; }

  private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

  private:
    bool connected_ = false;
    bool failure_told_ = false;
    uint64_t sent_ = 0;
    uint64_t failed_ = 0;
};

}  // namespace vantor::client
