// TMainForm: the program's one main window, in Qt. It hosts the main window's
// behaviour (MainFormLogic, which owns the controller link and decides the
// button, its tooltip, the installs and the offer about the boot loader) and
// does what a toolkit must: the window, its painting and input, message boxes,
// the status window and the event loop.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "HidBus.h"
#include "MainFormHost.h"
#include "MainFormLogic.h"
#include "SleepInhibitor.h"
#include "ui_Formmain.h"

namespace Motodevice {
class TRediDevice;
}
namespace Updatethread {
class TUpdateThread;
}
namespace qs {
class BackupStore;
class Clock;
class MessageBoxSink;
}  // namespace qs

namespace Formmain {

inline constexpr const char* ApplicationTitle = "Torvix - Quick Shifter Update";

class TMainForm : public QWidget, public Ui::MainForm, private MainFormHost {
    Q_OBJECT

public:
    // The bus, clock, message-box sink and backup store must outlive the window.
    TMainForm(hid::Bus& bus, qs::Clock& clock, qs::MessageBoxSink& boxes, qs::BackupStore& backups,
              QWidget* parent = nullptr);
    // Ends the runs and releases the device if the window was never closed.
    ~TMainForm() override;

    // Shown: the button rule and the offer about the boot loader.
    void FormShow() { logic_->FormShow(); }
    // Closing: ends the worker (waiting for a running one), then releases the
    // device. Safe to call again.
    void FormClose() { logic_->FormClose(); }

    MainFormLogic& Logic() const { return *logic_; }
    // Null once FormClose has released it.
    Motodevice::TRediDevice* CurrentDevice() const { return logic_->Device(); }
    // The last worker started; it stays after its run until the next click or FormClose.
    Updatethread::TUpdateThread* CurrentWorker() const { return logic_->Worker(); }

    // The open question whether to bring the controller back from its boot loader,
    // else null; and the open box with the outcome of the last attempt, else null.
    QMessageBox* BootReturnQuestion() const { return bootQuestion_; }
    QMessageBox* BootReturnResult() const { return bootResult_; }
    // True while an update or a return from the boot loader runs.
    bool Busy() const { return logic_->Busy(); }

    // The run log that installs and returns from the boot loader append to (by
    // default the one in the user's state folder); empty: none.
    void SetLogPath(const std::filesystem::path& path) { logic_->SetLogPath(path); }
    const std::filesystem::path& LogPath() const { return logic_->LogPath(); }
    // What the last install's failure was and where its log is; empty after a success.
    QString LastFailure() const { return QString::fromStdString(logic_->LastFailure()); }
    // The lock on sleep and shutdown that a run holds.
    SleepInhibitor& Inhibitor() { return inhibitor_; }

public slots:
    void ButtonInstallClick() { logic_->ButtonInstallClick(); }
    // Yes to the question, as if answered.
    void StartBootReturn() { logic_->StartBootReturn(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // MainFormHost
    void EnableButton(bool enabled) override;
    void SetTip(const std::string& text) override;
    std::unique_ptr<qs::StatusSink> MakeStatusDisplay() override;
    void Ask(const std::string& text) override;
    void WithdrawQuestion() override;
    void Tell(const std::string& text, bool warning) override;
    void Post(std::function<void()> fn) override;
    void ServeUntil(const std::function<bool()>& done) override;
    void Close() override;
    void RunningChanged(bool running) override;

    SleepInhibitor inhibitor_;
    QPointer<QMessageBox> bootQuestion_;
    QPointer<QMessageBox> bootResult_;
    std::unique_ptr<MainFormLogic> logic_;
};

}  // namespace Formmain
