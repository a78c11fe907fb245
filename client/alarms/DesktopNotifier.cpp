/*
 * Sends notifications to the desktop's notification server as asynchronous D-Bus calls and relays
 * the server's signals to the owner's callbacks. The constructor subscribes to both signals if the
 * session bus is there. Notify reports the id the server assigned through done; that id is what
 * Close and the replaces_id of a later Notify take, and what the signals carry.
 */
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    connected_ = bus.isConnected();
    if (!connected_) {
        DebugOut("notifications: no session bus, alarms are not shown on the desktop\n");
        return;
    }
    // The subscription selects by service, path and signal name, not by notification, so on_action
    // and on_closed must compare the id with their own.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnNotificationClosed(uint, uint)));
}

bool DesktopNotifier::BusConnected() const {
    return connected_;
}

void DesktopNotifier::Notify(uint32_t replaces_id, const QString& summary, const QString& body,
                             const QString& image_path, const QString& show_text,
                             const QString& dismiss_text, std::function<void(uint32_t)> done) {
    if (!connected_) {
        // Here done runs before Notify returns, while for a call that is sent it runs later from
        // the event loop; callers must cope with both orders.
        if (done) {
            done(0);
        }
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("device"));
    // The notification specification wants a byte here, which uchar gives; 2 is critical, the
    // highest level.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vantor"));
    if (!image_path.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(image_path).toString());
    }
    // Flat pairs of key and label: the key comes back in ActionInvoked, the label is what the user
    // reads.
    const QStringList actions{QString::fromLatin1(kActionShow), show_text,
                              QString::fromLatin1(kActionDismiss), dismiss_text};
    // The order and types of these arguments form the method's D-Bus signature, hence the casts.
    // The empty string is the icon name, and -1 leaves the expiry to the server.
    call << QStringLiteral("Vantor") << static_cast<uint>(replaces_id) << QString() << summary
         << body << actions << hints << static_cast<int>(-1);
    ++sent_;
    // The watcher is a child of this object, so if the notifier is destroyed first, the reply is
    // dropped and done is not called.
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, done = std::move(done)] {
                watcher->deleteLater();
                QDBusPendingReply<uint> reply = *watcher;
                uint32_t id = 0;
                if (reply.isError()) {
                    ++failed_;
                    if (!failure_told_) {
                        failure_told_ = true;
                        DebugOut("notifications: the server did not take one (%s)\n",
                                 reply.error().name().toUtf8().constData());
                    }
                } else {
                    id = reply.value();
                }
                if (done) {
                    done(id);
                }
            });
}

void DesktopNotifier::Close(uint32_t id) {
    if (!connected_ || id == 0) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << static_cast<uint>(id);
    // NoBlock sends without waiting for a reply, so a failure is not counted in failed_.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    if (on_action) {
        on_action(id, action);
    }
}

void DesktopNotifier::OnNotificationClosed(uint id, uint /*reason*/) {
    if (on_closed) {
        on_closed(id);
    }
}

}  // namespace vantor::client
