// Holding off the system's sleep and shutdown while a run goes on, through
// logind's inhibitor locks: logind hands out a file descriptor, and the lock
// holds until it is closed (also when the program dies). Where logind cannot be
// reached, nothing is held and the run goes on as before.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <optional>

namespace Formmain {

class SleepInhibitor {
public:
    // Asks logind on the system bus.
    SleepInhibitor() = default;
    // Asks the logind that answers on `bus` instead.
    void SetBus(const QDBusConnection& bus) { bus_ = bus; }

    // Takes a lock that blocks sleep and shutdown, naming `why`; false when none
    // was granted. Taking it again while held keeps the one lock.
    bool Hold(const QString& why);
    void Release() { lock_ = QDBusUnixFileDescriptor(); }
    bool Held() const { return lock_.isValid(); }

private:
    std::optional<QDBusConnection> bus_;
    QDBusUnixFileDescriptor lock_;
};

}  // namespace Formmain
