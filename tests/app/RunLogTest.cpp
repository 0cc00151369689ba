// Every install and every return from the boot loader started from the window is
// appended to the run log; a failed install leaves its cause and the log's path in
// the button's tooltip; a log that cannot be written changes nothing of the run.
#include <gtest/gtest.h>

#include <QTest>

#include <fstream>

#include "AppRig.h"
#include "Updatethread.h"

namespace {

using apptest::AppRig;
using apptest::PumpUntil;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void RunInstall(AppRig& rig) {
    QTest::mouseClick(rig.form().ButtonInstall, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return rig.WorkerDone(); }));
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    QCoreApplication::processEvents();
}

TEST(RunLog, KeepsEveryInstallWithItsTransactionsStatusesAndResult) {
    AppRig good("both");
    good.Show();
    RunInstall(good);
    AppRig refused("page-refused");
    refused.form().SetLogPath(good.logPath());  // the same user's log
    refused.Show();
    RunInstall(refused);

    const std::string log = good.LogText();
    EXPECT_EQ(Count(log, "quickshifter-update: ---- install by quickshifter-update " QS_PROJECT_VERSION
                         " on the controller at sim:0"),
              2u)
        << log;
    // Each run's statuses and transactions, as --trace prints them.
    for (const char* text : {Updatethread::TextRequestingBoot, Updatethread::TextFoundBoot,
                             Updatethread::TextRequestingMain})
        EXPECT_EQ(Count(log, std::string("status: ") + text + "\n"), 2u) << text;
    EXPECT_EQ(Count(log, std::string("status: ") + Updatethread::TextInstalling + "\n"), 4u);
    const size_t second = log.find("---- install", log.find("---- install") + 1);
    ASSERT_NE(second, std::string::npos);
    for (const std::string& run : {log.substr(0, second), log.substr(second)})
        EXPECT_GE(Count(run, "trace: GetDeviceInfo     address -          count -     status 0    result 0\n"), 1u);
    EXPECT_EQ(Count(log, "trace: WritePage         address 0x00008000 count 4096  status 0    result 0\n"), 1u);
    // The refused write, and again as the failure's last failed transaction.
    EXPECT_EQ(Count(log, "trace: WritePage         address 0x00008000 count 4096  status 127  result -2\n"), 2u);
    EXPECT_EQ(Count(log, "status: Update Successful\n"), 1u);
    EXPECT_EQ(Count(log, "result: Update Successful\n"), 1u);
    EXPECT_EQ(Count(log, "status: Error Updating Device\n"), 1u);
    EXPECT_EQ(Count(log, "result: Error Updating Device (a step failed (result -2)"), 1u) << log;
    EXPECT_EQ(Count(log, "last failed transaction: trace: WritePage"), 1u) << log;
    // Runs follow one another, each line stamped.
    EXPECT_LT(log.find("result: Update Successful"), log.find("result: Error Updating Device"));
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.size() > 26 && line[4] == '-' && line[23] == 'Z', true) << line;
}

TEST(RunLog, AFailedInstallLeavesItsCauseAndTheLogInTheTooltip) {
    AppRig rig("page-refused");
    rig.Show();
    RunInstall(rig);
    ASSERT_TRUE(rig.form().ButtonInstall->isEnabled()) << "the controller is back";
    const QString tip = rig.form().ButtonInstall->toolTip();
    EXPECT_TRUE(tip.startsWith("The last update failed: a step failed (result -2)")) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::fromStdString(rig.logPath().string()))) << tip.toStdString();
    EXPECT_EQ(rig.form().PanelMain->toolTip(), tip);

    // Unplugged now: the cause of the grey button comes first, the failure stays.
    rig.controller().Unplug();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_TRUE(rig.form().ButtonInstall->toolTip().startsWith("No controller found"));
    EXPECT_TRUE(rig.form().ButtonInstall->toolTip().contains("The last update failed"));
}

TEST(RunLog, ASuccessfulInstallClearsTheFailure) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.faults.push_back(sim::Fault::OnCommand(sim::FaultKind::Refuse, Motodevice::CmdWritePage, 1));
    AppRig rig(std::move(setup));
    rig.Show();
    RunInstall(rig);
    ASSERT_FALSE(rig.form().LastFailure().isEmpty());
    RunInstall(rig);  // the fault was for the first page only
    EXPECT_TRUE(rig.form().LastFailure().isEmpty()) << rig.form().LastFailure().toStdString();
    EXPECT_EQ(rig.form().ButtonInstall->toolTip(), "");
}

TEST(RunLog, ALogThatCannotBeWrittenFailsNothing) {
    AppRig rig("both");
    // The log's folder would have to be made inside a plain file.
    const std::filesystem::path blocker = rig.logPath().parent_path().parent_path() / "blocker";
    std::ofstream(blocker) << "not a folder";
    rig.form().SetLogPath(blocker / "quickshifter" / "quickshifter.log");
    rig.Show();
    apptest::StatusRecorder recorder(&rig.form());
    RunInstall(rig);
    EXPECT_EQ(recorder.Texts(), apptest::FullRunTexts());
    EXPECT_EQ(rig.form().CurrentWorker()->Result(), 0);
    EXPECT_TRUE(rig.form().LastFailure().isEmpty());
}

TEST(RunLog, AReturnFromTheBootLoaderIsLoggedToo) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.start = sim::Personality::BootDevice;
    AppRig rig(std::move(setup));
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    ASSERT_NE(rig.form().BootReturnQuestion(), nullptr);
    rig.form().StartBootReturn();
    ASSERT_TRUE(PumpUntil([&] { return rig.form().BootReturnResult() != nullptr; }));
    const std::string log = rig.LogText();
    EXPECT_EQ(Count(log, "---- recover by quickshifter-update"), 1u) << log;
    EXPECT_EQ(Count(log, "status: Requesting Main Device...\n"), 1u);
    EXPECT_EQ(Count(log, "trace: RequestMainDevice"), 1u);
    EXPECT_EQ(Count(log, "result: back in normal operation\n"), 1u) << log;
}

}  // namespace
