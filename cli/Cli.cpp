#include "Cli.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cctype>
#include <iostream>
#include <istream>
#include <ostream>

#include "Advice.h"
#include "BackupFile.h"
#include "BootReturn.h"
#include "Backups.h"
#include "Console.h"
#include "Controllers.h"
#include "InterruptShield.h"
#include "ExitCode.h"
#include "Inspect.h"
#include "Messages.h"
#include "Restore.h"
#include "RunLog.h"
#include "Scenarios.h"
#include "SleepBlock.h"
#include "StateFolder.h"
#include "StatusSink.h"
#include "Timeout.h"
#include "Updatethread.h"

#ifndef QS_PROJECT_VERSION
#define QS_PROJECT_VERSION "unknown"
#endif

namespace qs::cli {

namespace {

using Motodevice::TRediDevice;
using Motodevice::TransactionRecord;

constexpr std::chrono::milliseconds ProgressPeriod{100};

// System failures of the device link (the window program's message boxes): one line.
class StderrBoxes final : public qs::MessageBoxSink {
public:
    explicit StderrBoxes(std::ostream& err) : err_(err) {}
    void Show(const std::string& text, const std::string& caption) override {
        err_ << EnumerationFailedMessage(caption, text) << std::flush;
    }

private:
    std::ostream& err_;
};

// The status window, as lines on the console.
class ConsoleStatus final : public qs::StatusSink {
public:
    explicit ConsoleStatus(Console& console) : console_(console) {}
    void ShowStatusWindow(const std::string& text) override {
        open_ = true;
        console_.Status(text);
    }
    void UpdateStatusWindow(const std::string& text) override {
        if (open_) console_.Status(text);
    }
    void CloseStatusWindow() override {
        open_ = false;
        console_.Finish();
    }

private:
    Console& console_;
    bool open_ = false;  // only touched on the worker thread
};

// Feeds transactions to the console: the trace when asked for, the progress always;
// and to the run log while a run is logged.
class ConsoleObserver final : public Motodevice::TransactionObserver {
public:
    ConsoleObserver(Console& console, bool trace) : console_(console), trace_(trace) {}
    void OnTransaction(const TransactionRecord& record) override {
        // The page is written and the controller asked back into normal operation:
        // ending the process no longer leaves it in its boot loader.
        if (record.command == Motodevice::CmdRequestMainDevice) ControllerAtRisk::Process().End();
        console_.Transaction(record, trace_);
        if (runlog::RunLog* log = log_.load(std::memory_order_acquire)) log->OnTransaction(record);
    }
    void LogTo(runlog::RunLog* log) { log_.store(log, std::memory_order_release); }

private:
    Console& console_;
    bool trace_;
    std::atomic<runlog::RunLog*> log_{nullptr};
};

// The worker and the restore store their backup just before their first write:
// from then on the controller is at risk until it is asked back (ConsoleObserver)
// or the run ends (RiskEnds).
class RiskMarkingStore final : public qs::BackupStore {
public:
    explicit RiskMarkingStore(std::unique_ptr<qs::BackupStore> inner) : inner_(std::move(inner)) {}
    qs::StoreResult Store(const qs::Backup& backup) override {
        qs::StoreResult result = inner_->Store(backup);
        if (result.ok) ControllerAtRisk::Process().Begin();
        return result;
    }

private:
    std::unique_ptr<qs::BackupStore> inner_;
};

struct RiskEnds {
    ~RiskEnds() { ControllerAtRisk::Process().End(); }
};

std::vector<std::string> ScenarioNameList() {
    std::vector<std::string> names;
    for (const auto& s : sim::Scenarios()) names.emplace_back(s.name);
    return names;
}

std::string ScenarioHelp() {
    std::string text = "\nScenarios for --simulate:\n";
    for (const auto& s : sim::Scenarios()) {
        std::string name(s.name);
        name.resize(std::max<size_t>(name.size(), 20), ' ');
        text += "  " + name + " " + std::string(s.summary) + "\n";
    }
    return text;
}

class Session {
public:
    Session(const Options& options, Environment& env)
        : options_(options), env_(env), boxes_(env.err),
          console_(env.out, env.err, env.stdoutIsTerminal), observer_(console_, options.trace) {}

    int Execute() {
        // Neither needs a controller: the file is judged before one is looked for.
        if (options_.command == Command::Backups) return ListBackupsCommand();
        if (options_.command == Command::Restore && !ReadRestoreFile()) return ExitBadBackup;
        if (options_.simulate) {
            // recover is for a controller an interrupted update left in its boot
            // loader: that is where its simulated controller starts.
            backend_ = MakeSimulatedBackend(*options_.simulate, env_.manualSimulationClock,
                                            options_.command == Command::Recover);
        } else {
            backend_ = env_.makeHardware(boxes_);
        }
        if (!backend_) {
            console_.Err(EnumerationFailedMessage("HID access is not available on this system", ""));
            return ExitNoController;
        }
        int code = ExitUsage;
        switch (options_.command) {
            case Command::List: code = List(); break;
            case Command::Inspect: code = InspectCommand(); break;
            case Command::Update: code = Update(); break;
            case Command::Recover: code = Recover(); break;
            case Command::Restore: code = RestoreCommand(); break;
            default: break;
        }
        console_.Finish();
        return code;
    }

    ~Session() {
        // The device reports to the console: detach before either goes.
        if (deviceUsed_) backend_->Device().SetTransactionObserver(nullptr);
    }

private:
    TRediDevice& Device() {
        TRediDevice& device = backend_->Device();
        if (!deviceUsed_) {
            device.SetTransactionObserver(&observer_);
            deviceUsed_ = true;
        }
        return device;
    }

    Survey Look() {
        Survey survey = SurveyControllers(*backend_);
        if (!survey.enumerationError.empty()) {
            console_.Err(EnumerationFailedMessage("listing the HID interfaces failed", survey.enumerationError));
        }
        return survey;
    }

    int List() {
        Survey survey = Look();
        for (const auto& c : survey.controllers) console_.Out(ListLine(c));
        Verdict verdict = cli::Judge(survey, Want::MainDevice);
        if (verdict.exitCode != ExitSuccess) console_.Err(verdict.message);
        return verdict.exitCode;
    }

    // Connects to the one usable MainDevice; else reports why not.
    int ConnectMain(std::string& path) {
        Verdict verdict = cli::Judge(Look(), Want::MainDevice);
        if (verdict.exitCode != ExitSuccess) {
            console_.Err(verdict.message);
            return verdict.exitCode;
        }
        path = verdict.controller->node;
        return CheckConnected(Device());
    }

    int CheckConnected(TRediDevice& device) {
        if (device.MainPresent.load()) return ExitSuccess;
        if (device.BootPresent.load()) {
            console_.Err(BootLoaderMessage());
            return ExitNotUsable;
        }
        console_.Err(NoControllerMessage());
        return ExitNoController;
    }

    int InspectCommand() {
        std::string path;
        if (int code = ConnectMain(path)) return code;
        Inspection inspection = Inspect(Device(), &observer_);
        if (options_.json) {
            console_.Out(ToJson(inspection, path).Dump() + "\n");
        } else {
            console_.Out(FormatText(inspection, path));
        }
        return inspection.ok() ? ExitSuccess : ExitFailure;
    }

    bool Confirm(const std::string& path) {
        if (options_.yes) return true;
        console_.Err("Install the update on the controller at " + path + "? [y/N] ");
        return ReadYes();
    }

    // One answer line; only "y" or "yes" (any case) agree. A line may end in "\r\n"
    // (Windows consoles and files): the "\r" is not part of the answer.
    bool ReadYes() {
        std::string answer;
        if (!std::getline(env_.in, answer)) {
            answer.clear();
            console_.Err("\n");
            return false;
        }
        if (!answer.empty() && answer.back() == '\r') answer.pop_back();
        if (!env_.stdinIsTerminal) console_.Err(answer + "\n");  // a terminal echoes the answer; a pipe does not
        std::transform(answer.begin(), answer.end(), answer.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return answer == "y" || answer == "yes";
    }

    int Update() {
        std::string path;
        if (int code = ConnectMain(path)) return code;
        if (!Confirm(path)) {
            console_.Err(std::string(ProgramName) + ": update cancelled; nothing was written\n");
            return ExitFailure;
        }
        TRediDevice& device = Device();
        runlog::RunLog log(qs::LogPath(env_.variables), ProgramName, QS_PROJECT_VERSION);
        if (options_.simulate) log.MarkSimulated();  // never taken for the owner's controller
        log.Begin("install", path);
        observer_.LogTo(&log);
        struct Detach {
            ConsoleObserver& observer;
            ~Detach() { observer.LogTo(nullptr); }
        } detach{observer_};
        ConsoleStatus console(console_);
        runlog::LoggedStatus status(console, log);
        console_.StartTicker(ProgressPeriod);
        // The same worker the window program starts. Its status calls are served on
        // its own thread (they only print), so this thread just waits for the end,
        // in real time: under a manual clock only the run itself moves time.
        InterruptShield shield;
        const RiskEnds riskEnds;
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
        const std::unique_ptr<qs::BackupStore> backups = MakeBackupStore();
        Updatethread::TUpdateThread worker(false, &device, status, backend_->Clock(), *backups, [&] {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            cv.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return finished; });
        }
        console_.Finish();
        if (!worker.BackupLocation().empty() && StoresFiles()) {
            console_.Err(BackupKeptMessage(worker.BackupLocation()));
        }
        if (!worker.Detail().empty()) console_.Err(DetailMessage(worker.Detail()));
        if (!worker.Ran()) {
            // The controller left (or changed personality) between the look and the start.
            log.End("not started", "no controller in normal operation at the start");
            const int code = CheckConnected(device);
            return code == ExitSuccess ? ExitFailure : code;
        }
        std::string cause = advice::FailureCause(worker.Result(), device.MainPresent.load(),
                                                 device.BootPresent.load());
        // The worker's own finding says more than a step's code, while the controller runs normally.
        if (!worker.Detail().empty() && device.MainPresent.load()) cause = worker.Detail();
        if (!worker.BackupLocation().empty()) log.Note("backup: " + worker.BackupLocation());
        log.End(worker.Result() == 0 ? Updatethread::TextSuccessful : Updatethread::TextError, cause);
        if (worker.Result() == 0) return ExitSuccess;
        // The status texts said "Error Updating Device"; say what state the
        // controller was left in when that needs the user.
        if (device.BootPresent.load()) {
            console_.Err(LeftInBootLoaderMessage());
        } else if (!device.MainPresent.load()) {
            console_.Err(GoneAfterUpdateMessage());
        }
        return ExitFailure;
    }

    int Recover() {
        Verdict verdict = cli::Judge(Look(), Want::BootDevice);
        if (verdict.exitCode != ExitSuccess) {
            console_.Err(verdict.message);
            return verdict.exitCode;
        }
        TRediDevice& device = Device();
        if (device.MainPresent.load()) {
            console_.Out(NothingToRecoverText());
            return ExitSuccess;
        }
        if (!device.BootPresent.load()) {
            console_.Err(NoControllerMessage());
            return ExitNoController;
        }
        runlog::RunLog log(qs::LogPath(env_.variables), ProgramName, QS_PROJECT_VERSION);
        if (options_.simulate) log.MarkSimulated();  // never taken for the owner's controller
        log.Begin("recover", verdict.controller->node);
        observer_.LogTo(&log);
        struct Detach {
            ConsoleObserver& observer;
            ~Detach() { observer.LogTo(nullptr); }
        } detach{observer_};
        console_.StartTicker(ProgressPeriod);
        InterruptShield shield;
        const qs::SleepBlock awake;
        // The same return as the window's: one request, then the wait for the host's
        // reconnect (on a notice, or by itself when there are none).
        ConsoleStatus console(console_);
        runlog::LoggedStatus status(console, log);
        const Updatethread::BootReturn outcome =
            Updatethread::BringBackFromBootLoader(device, backend_->Clock(), status);
        if (outcome == Updatethread::BootReturn::Refused) {
            log.End("not back", "the boot loader refused to start the controller's application");
            console_.Err(std::string(ProgramName) +
                         ": the boot loader refused to start the controller's application: "
                         "unplug the controller, plug it in again, and run 'quickshifter-cli list'\n");
            return ExitFailure;
        }
        const bool back = outcome == Updatethread::BootReturn::Back;
        log.End(back ? "back in normal operation" : "not back", back ? "" : "it did not come back within 30 s");
        if (!back) {
            console_.Err(std::string(ProgramName) +
                         ": the controller did not come back within 30 s: unplug it, plug it in again, "
                         "and run 'quickshifter-cli list'\n");
            return ExitFailure;
        }
        console_.Out("Controller is back in normal operation\n");
        return ExitSuccess;
    }

    // Where this session keeps backups: --backup-dir, else the state folder; a
    // simulated controller's are kept only when --backup-dir asks for them.
    bool StoresFiles() const { return options_.backupDir.has_value() || !options_.simulate; }
    std::filesystem::path BackupFolderInUse() const {
        return options_.backupDir ? qs::PathFromUtf8(*options_.backupDir) : qs::BackupFolder(env_.variables);
    }
    std::unique_ptr<qs::BackupStore> MakeBackupStore() const {
        if (!StoresFiles()) return std::make_unique<RiskMarkingStore>(std::make_unique<qs::MemoryBackupStore>());
        return std::make_unique<RiskMarkingStore>(std::make_unique<qs::FileBackupStore>(BackupFolderInUse()));
    }

    int ListBackupsCommand() {
        const std::filesystem::path folder = BackupFolderInUse();
        if (folder.empty()) {
            console_.Err(DetailMessage("no backups folder is known: set HOME or XDG_STATE_HOME, or give --backup-dir"));
            return ExitFailure;
        }
        std::string error;
        const std::vector<qs::BackupListing> listing = qs::ListBackups(folder, error);
        if (!error.empty()) {
            console_.Err(DetailMessage(error));
            return ExitFailure;
        }
        console_.Out(FormatBackupListing(folder, listing));
        return ExitSuccess;
    }

    bool ReadRestoreFile() {
        qs::ParsedBackup parsed = qs::ReadBackupFile(qs::PathFromUtf8(options_.restoreFile));
        if (!parsed.backup) {
            console_.Err(UnusableBackupMessage(parsed.error));
            return false;
        }
        restoreFrom_ = std::move(*parsed.backup);
        return true;
    }

    int RestoreCommand() {
        std::string path;
        if (int code = ConnectMain(path)) return code;
        TRediDevice& device = Device();
        ConsoleStatus console(console_);
        runlog::RunLog log(qs::LogPath(env_.variables), ProgramName, QS_PROJECT_VERSION);
        if (options_.simulate) log.MarkSimulated();  // never taken for the owner's controller
        runlog::LoggedStatus status(console, log);
        const std::unique_ptr<qs::BackupStore> backups = MakeBackupStore();
        Updatethread::TRestore restore(device, status, backend_->Clock(), *backups);
        if (restore.Look(restoreFrom_) != 0) {
            console_.Err(DetailMessage(restore.Detail() + "; nothing was written"));
            return ExitFailure;
        }
        if (!restore.SameController()) {
            if (!options_.anyController) {
                console_.Err(OtherControllerMessage());
                return ExitFailure;
            }
            console_.Err(OtherControllerWarning());
        }
        if (!restore.RecordDiffers() && !restore.PageDiffers()) {
            console_.Out(AlreadyRestoredText());
            return ExitSuccess;
        }
        if (!ConfirmRestore(path, restore)) {
            console_.Err(std::string(ProgramName) + ": restore cancelled; nothing was written\n");
            return ExitFailure;
        }
        // Logged from here: the run that writes to the controller.
        log.Begin("restore", path);
        observer_.LogTo(&log);
        struct Detach {
            ConsoleObserver& observer;
            ~Detach() { observer.LogTo(nullptr); }
        } detach{observer_};
        console_.StartTicker(ProgressPeriod);
        int r = 0;
        {
            InterruptShield shield;
            const RiskEnds riskEnds;
            const qs::SleepBlock awake;
            status.ShowStatusWindow(RestoringText());
            r = restore.Apply(restoreFrom_, options_.anyController);
            status.UpdateStatusWindow(r == 0 ? RestoredText() : RestoreFailedText());
            status.CloseStatusWindow();
        }
        console_.Finish();
        if (!restore.BackupLocation().empty() && StoresFiles()) {
            console_.Err(BackupKeptMessage(restore.BackupLocation()));
        }
        if (!restore.BackupLocation().empty()) log.Note("backup: " + restore.BackupLocation());
        log.End(r != 0 ? RestoreFailedText() : restore.Wrote() ? RestoredText() : "already held; nothing written",
                r == 0 ? std::string() : restore.Detail());
        if (r == 0) {
            // Read again after the question, the controller already held the backup.
            if (!restore.Wrote()) console_.Out(AlreadyRestoredText());
            return ExitSuccess;
        }
        console_.Err(DetailMessage(restore.Detail()));
        if (device.BootPresent.load()) {
            console_.Err(LeftInBootLoaderMessage());
        } else if (!device.MainPresent.load()) {
            console_.Err(GoneAfterUpdateMessage());
        }
        return ExitFailure;
    }

    bool ConfirmRestore(const std::string& path, const Updatethread::TRestore& restore) {
        if (options_.yes) return true;
        console_.Err(RestoreQuestion(path, restoreFrom_, restore.RecordDiffers(), restore.PageDiffers()));
        return ReadYes();
    }

    const Options& options_;
    Environment& env_;
    qs::Backup restoreFrom_;
    StderrBoxes boxes_;
    Console console_;
    ConsoleObserver observer_;
    std::unique_ptr<Backend> backend_;
    bool deviceUsed_ = false;
};

}  // namespace

std::string VersionText() { return std::string(ProgramName) + " " + QS_PROJECT_VERSION + "\n"; }

int Run(const std::vector<std::string>& args, Environment& env) {
    ParseResult parsed = ParseArguments(args, ScenarioNameList());
    if (!parsed.ok()) {
        env.err << UsageErrorMessage(parsed.error) << std::flush;
        return ExitUsage;
    }
    const Options& options = parsed.options;
    if (options.command == Command::Help) {
        env.out << UsageText() << ScenarioHelp() << std::flush;
        return ExitSuccess;
    }
    if (options.command == Command::Version) {
        env.out << VersionText() << std::flush;
        return ExitSuccess;
    }
    Session session(options, env);
    return session.Execute();
}

}  // namespace qs::cli
