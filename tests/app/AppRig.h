// The main window on a simulated bus with a simulated controller and a test clock,
// plus a recorder of what the status windows showed.
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Backup.h"
#include "Clock.h"
#include "Controller.h"
#include "Formmain.h"
#include "MessageBoxSink.h"
#include "Scenarios.h"
#include "SimBus.h"

namespace apptest {

class KeptBoxes final : public qs::MessageBoxSink {
public:
    void Show(const std::string& text, const std::string& caption) override {
        std::lock_guard lock(mutex_);
        shown_.emplace_back(text, caption);
    }
    std::vector<std::pair<std::string, std::string>> Shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> shown_;
};

// What the user saw of the status windows, in order: "show", each text as it was
// painted ("Installing Update..."), "close". Texts are taken from the paint events
// of the window's label, so a text that was set but not painted at once is missed.
// Each entry also notes whether "Install Update" was enabled at that moment.
class StatusRecorder final : public QObject {
public:
    explicit StatusRecorder(const Formmain::TMainForm* form);
    ~StatusRecorder() override;

    struct Entry {
        QString what;
        bool buttonEnabled;
    };
    const std::vector<Entry>& Entries() const { return entries_; }
    std::vector<QString> Texts() const;  // the `what` column

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Add(const QString& what);
    const Formmain::TMainForm* form_;
    std::vector<Entry> entries_;
    const QObject* lastWindow_ = nullptr;
    QString lastText_;
};

// Pumps the main thread's events until `done` holds; false after `limit` of real
// time (a hang, not a timing goal).
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Serves device notices that wait for the main window until none waits.
bool ServeNotices(const Formmain::TMainForm& form);

class AppRig {
public:
    explicit AppRig(std::string_view scenario = "both");
    explicit AppRig(sim::ScenarioSetup setup);
    ~AppRig();

    qs::ManualClock& clock() { return clock_; }
    sim::SimBus& bus() { return bus_; }
    sim::Controller& controller() { return *controller_; }
    Formmain::TMainForm& form() { return *form_; }
    KeptBoxes& boxes() { return boxes_; }
    // The run log the window writes, in a folder of its own that goes with the rig.
    std::filesystem::path logPath() const;
    std::string LogText() const;

    // Shows the main window and waits until it is exposed and active.
    void Show();
    // True once the current worker's run has ended (or there is none).
    bool WorkerDone() const;

private:
    QTemporaryDir state_;
    qs::ManualClock clock_;
    sim::SimBus bus_{clock_};
    std::unique_ptr<sim::Controller> controller_;
    KeptBoxes boxes_;
    qs::MemoryBackupStore backups_;
    std::unique_ptr<Formmain::TMainForm> form_;
};

// The status texts of a run with the boot-loader cycle.
std::vector<QString> FullRunTexts();

}  // namespace apptest
