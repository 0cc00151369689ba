// While a run goes on, the window holds a logind inhibitor lock on sleep and
// shutdown, and lets it go when the run ends. logind here is python3-dbusmock's
// logind template on a private dbus-daemon: it records every call, and it lists
// a lock until every copy of the descriptor it handed out is closed.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <sys/prctl.h>

#include <optional>
#include <string>
#include <vector>

#include "AppRig.h"

#ifndef QS_DBUSMOCK_PYTHON
#define QS_DBUSMOCK_PYTHON "python3"
#endif

namespace {

using apptest::AppRig;
using apptest::PumpUntil;

const QString LogindName = QStringLiteral("org.freedesktop.login1");
const QString ClientName = QStringLiteral("qs-inhibit-client");

// What logind was asked for, or holds: Inhibit's arguments.
struct Lock {
    std::string what, who, why, mode;
};

// A dbus-daemon of the test's own, never the machine's buses. Its children die
// with the test, also when ctest kills it on a time-out.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.setChildProcessModifier(DieWithParent);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForReadyRead(10000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(ClientName);
        for (QProcess* child : {&logind_, &daemon_}) {
            if (child->state() == QProcess::NotRunning) continue;
            child->kill();
            child->waitForFinished();
        }
    }

    QDBusConnection Client() const { return QDBusConnection::connectToBus(address_, ClientName); }

    // Puts dbusmock's logind template on this bus; an empty text once it owns
    // logind's name, else what went wrong.
    std::string StartLogind() {
        if (!Client().isConnected()) return "dbus-daemon could not be started";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        logind_.setProcessEnvironment(env);
        logind_.setChildProcessModifier(DieWithParent);
        logind_.setStandardOutputFile(QProcess::nullDevice());  // its log of calls
        logind_.start(QStringLiteral(QS_DBUSMOCK_PYTHON),
                      {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                       QStringLiteral("--template"), QStringLiteral("logind")});
        const auto up = [&] { return Client().interface()->isServiceRegistered(LogindName).value(); };
        PumpUntil([&] { return logind_.state() == QProcess::NotRunning || up(); });
        if (up()) return {};
        return "python3-dbusmock's logind did not come up (scripts/setup.sh installs it): " +
               logind_.readAllStandardError().toStdString();
    }

    // The locks logind holds now.
    std::vector<Lock> HeldLocks() const {
        const QDBusArgument list = Ask(QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("ListInhibitors"), {});
        std::vector<Lock> locks;
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            locks.push_back({what.toStdString(), who.toStdString(), why.toStdString(), mode.toStdString()});
        }
        list.endArray();
        return locks;
    }

    // Every Inhibit call logind has had.
    std::vector<Lock> InhibitCalls() const {
        const QDBusArgument list =
            Ask(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"), {QStringLiteral("Inhibit")});
        std::vector<Lock> calls;
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong when = 0;
            QVariantList args;
            list.beginStructure();
            list >> when >> args;
            list.endStructure();
            while (args.size() < 4) args.append(QString());
            calls.push_back({args[0].toString().toStdString(), args[1].toString().toStdString(),
                             args[2].toString().toStdString(), args[3].toString().toStdString()});
        }
        list.endArray();
        return calls;
    }

private:
    static void DieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

    QDBusArgument Ask(const QString& interface, const QString& method, const QVariantList& args) const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(LogindName, QStringLiteral("/org/freedesktop/login1"), interface, method);
        call.setArguments(args);
        const QDBusMessage reply = Client().call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().size() != 1) return {};
        return qvariant_cast<QDBusArgument>(reply.arguments().at(0));
    }

    QProcess daemon_, logind_;
    QString address_;
};

void ExpectSleepShutdownBlock(const Lock& lock) {
    EXPECT_EQ(lock.what, "sleep:shutdown");
    EXPECT_EQ(lock.who, "quickshifter-update");
    EXPECT_NE(lock.why.find("being updated"), std::string::npos) << lock.why;
    EXPECT_EQ(lock.mode, "block");
}

TEST(SleepInhibitor, ARunHoldsOffSleepAndShutdownUntilItEnds) {
    PrivateBus bus;
    const std::string failure = bus.StartLogind();
    ASSERT_TRUE(failure.empty()) << failure;
    AppRig rig("both");
    rig.form().Inhibitor().SetBus(bus.Client());
    rig.Show();
    EXPECT_TRUE(bus.InhibitCalls().empty()) << "nothing held while nothing runs";

    apptest::StatusRecorder recorder(&rig.form());
    rig.form().ButtonInstallClick();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Texts().size() >= 2; }));
    EXPECT_TRUE(rig.form().Inhibitor().Held());
    const std::vector<Lock> held = bus.HeldLocks();
    ASSERT_EQ(held.size(), 1u);
    ExpectSleepShutdownBlock(held[0]);

    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone() && !rig.form().Busy(); }));
    ASSERT_TRUE(PumpUntil([&] { return !rig.form().Inhibitor().Held(); }));
    // logind lets the lock go only once the window has closed its descriptor.
    EXPECT_TRUE(PumpUntil([&] { return bus.HeldLocks().empty(); }));
    const std::vector<Lock> calls = bus.InhibitCalls();
    ASSERT_EQ(calls.size(), 1u) << "one lock for the whole run";
    ExpectSleepShutdownBlock(calls[0]);
    EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
}

// Without logind the run goes on as before, holding nothing: no bus to reach,
// or a bus where nothing answers for logind.
TEST(SleepInhibitor, WithoutLogindTheRunGoesOnUnheld) {
    for (const bool withBus : {false, true}) {
        SCOPED_TRACE(withBus ? "a bus without logind" : "no bus");
        std::optional<PrivateBus> bus;
        AppRig rig("both");  // the rig's window reaches no bus
        if (withBus) {
            bus.emplace();
            ASSERT_TRUE(bus->Client().isConnected()) << "dbus-daemon could not be started";
            rig.form().Inhibitor().SetBus(bus->Client());
        }
        rig.Show();
        apptest::StatusRecorder recorder(&rig.form());
        rig.form().ButtonInstallClick();
        ASSERT_TRUE(PumpUntil([&] { return recorder.Texts().size() >= 2; }));
        EXPECT_FALSE(rig.form().Inhibitor().Held());
        ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
        EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
    }
}

}  // namespace
