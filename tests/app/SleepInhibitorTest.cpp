// While a run goes on, the window holds a logind inhibitor lock on sleep and
// shutdown, and lets it go when the run ends. Here logind is a stand-in on a
// private bus of its own; the lock is the read end of a pipe it keeps.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <poll.h>
#include <unistd.h>

#include <mutex>

#include "AppRig.h"

namespace {

using apptest::AppRig;
using apptest::PumpUntil;

class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override {
        if (readEnd_ >= 0) ::close(readEnd_);
    }

    struct Asked {
        QString what, who, why, mode;
    };
    std::vector<Asked> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // True once every copy of the lock handed out is closed.
    bool Released() const {
        std::lock_guard lock(mutex_);
        if (readEnd_ < 0) return false;
        pollfd p{readEnd_, POLLIN, 0};
        char byte;
        return ::poll(&p, 1, 0) == 1 && ::read(readEnd_, &byte, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int ends[2];
        if (::pipe(ends) != 0) return {};
        std::lock_guard guard(mutex_);
        calls_.push_back({what, who, why, mode});
        if (readEnd_ >= 0) ::close(readEnd_);
        readEnd_ = ends[0];
        QDBusUnixFileDescriptor handedOut(ends[1]);  // keeps a copy of its own
        ::close(ends[1]);
        return handedOut;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Asked> calls_;
    int readEnd_ = -1;
};

// A private bus with the stand-in logind answering on it from a thread of its own.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForReadyRead(10000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        QDBusConnection service = QDBusConnection::connectToBus(address_, QStringLiteral("qs-fake-logind"));
        thread_.start();
        logind_.moveToThread(&thread_);
        ok_ = service.isConnected() && service.registerService(QStringLiteral("org.freedesktop.login1")) &&
              service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                                     QDBusConnection::ExportAllSlots);
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("qs-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("qs-fake-logind"));
        thread_.quit();
        thread_.wait();
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool Ok() const { return ok_; }
    QDBusConnection Client() const { return QDBusConnection::connectToBus(address_, QStringLiteral("qs-client")); }
    FakeLogind& Logind() { return logind_; }

private:
    QProcess daemon_;
    QString address_;
    QThread thread_;
    FakeLogind logind_;
    bool ok_ = false;
};

TEST(SleepInhibitor, ARunHoldsOffSleepAndShutdownUntilItEnds) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "dbus-daemon could not be started";
    AppRig rig("both");
    rig.form().Inhibitor().SetBus(bus.Client());
    rig.Show();
    EXPECT_TRUE(bus.Logind().Calls().empty()) << "nothing held while nothing runs";

    apptest::StatusRecorder recorder(&rig.form());
    rig.form().ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Texts().size() >= 2; }));
    EXPECT_TRUE(rig.form().Inhibitor().Held());
    const auto calls = bus.Logind().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "sleep:shutdown");
    EXPECT_EQ(calls[0].who, "quickshifter-update");
    EXPECT_EQ(calls[0].mode, "block");
    EXPECT_TRUE(calls[0].why.contains("being updated")) << calls[0].why.toStdString();
    EXPECT_FALSE(bus.Logind().Released());

    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone() && !rig.form().Busy(); }));
    ASSERT_TRUE(PumpUntil([&] { return !rig.form().Inhibitor().Held(); }));
    EXPECT_TRUE(bus.Logind().Released());
    EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
}

TEST(SleepInhibitor, WithoutLogindTheRunGoesOnUnheld) {
    AppRig rig("both");  // the rig's window reaches no bus
    rig.Show();
    apptest::StatusRecorder recorder(&rig.form());
    rig.form().ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Texts().size() >= 2; }));
    EXPECT_FALSE(rig.form().Inhibitor().Held());
    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
    EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
}

}  // namespace

#include "SleepInhibitorTest.moc"
