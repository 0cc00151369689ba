/*
 * Takes a logind inhibitor lock over D-Bus. Hold calls the manager's Inhibit method and keeps the
 * file descriptor it returns. Held reports whether that descriptor is valid.
 */
#include "SleepInhibitor.h"

#include <QDBusMessage>
#include <QVariant>

namespace Formmain {

namespace {
// A run's start must not wait long for a bus that does not answer.
constexpr int CallTimeoutMs = 2000;
}  // namespace

bool SleepInhibitor::Hold(const QString& why) {
    if (Held()) return true;
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Inhibit's arguments in order: what to block, who holds the lock, why, and the mode; "block"
    // holds the events off rather than delaying them.
    call << QStringLiteral("sleep:shutdown") << QStringLiteral("quickshifter-update") << why
         << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    // An error reply, a timeout or a reply of another shape all end with no lock taken.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    const QVariant fd = reply.arguments().at(0);
    if (!fd.canConvert<QDBusUnixFileDescriptor>()) return false;
    lock_ = qvariant_cast<QDBusUnixFileDescriptor>(fd);
    // A descriptor that came back invalid leaves Held false.
    return lock_.isValid();
}

}  // namespace Formmain
