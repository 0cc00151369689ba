#include "AppRig.h"

#include <fstream>
#include <iterator>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QTest>
#include <QThread>


#include "Formmsg.h"
#include "Motodevice.h"
#include "Updatethread.h"

namespace apptest {

StatusRecorder::StatusRecorder(const Formmain::TMainForm* form) : form_(form) {
    qApp->installEventFilter(this);
}

StatusRecorder::~StatusRecorder() { qApp->removeEventFilter(this); }

std::vector<QString> StatusRecorder::Texts() const {
    std::vector<QString> texts;
    for (const Entry& e : entries_) texts.push_back(e.what);
    return texts;
}

void StatusRecorder::Add(const QString& what) { entries_.push_back({what, form_->ButtonInstall->isEnabled()}); }

bool StatusRecorder::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<Formmsg::TMsgForm*>(watched);
    if (window && event->type() == QEvent::Show) {
        Add(QStringLiteral("show"));
        lastWindow_ = window;
        lastText_.clear();
    } else if (window && event->type() == QEvent::Close) {
        Add(QStringLiteral("close"));
    } else if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("LabelText")) {
        auto* owner = qobject_cast<Formmsg::TMsgForm*>(static_cast<QWidget*>(watched)->window());
        if (owner) {
            const QString text = owner->LabelText->text();
            if (owner != lastWindow_ || text != lastText_) {
                lastWindow_ = owner;
                lastText_ = text;
                Add(text);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        // One pass at a time: the events posted meanwhile (the worker's next
        // status call) wait for the next pass, so a test can stop right after
        // the text it waits for, while the run still needs this thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done()) QThread::usleep(200);
    }
    return true;
}

bool ServeNotices(const Formmain::TMainForm& form) {
    auto* device = form.CurrentDevice();
    if (!device || !device->NotifyHandle()) return true;
    hid::NoticeSubscription* notices = device->NotifyHandle();
    if (!PumpUntil([notices] { return !notices->Pending(); })) return false;
    // What the notices' dispatch posted in turn (the question about the boot loader).
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    return true;
}

AppRig::AppRig(std::string_view scenario) : AppRig(sim::MakeScenario(scenario)) {}

AppRig::AppRig(sim::ScenarioSetup setup) {
    controller_ = sim::StartController(bus_, std::move(setup));
    form_ = std::make_unique<Formmain::TMainForm>(bus_, clock_, boxes_, backups_);
    form_->SetLogPath(logPath());
    // Never the machine's logind: a test that wants one gives its own bus.
    form_->Inhibitor().SetBus(QDBusConnection(QStringLiteral("qs-no-bus")));
}

std::filesystem::path AppRig::logPath() const {
    return std::filesystem::path(state_.path().toStdString()) / "quickshifter" / "quickshifter.log";
}

std::string AppRig::LogText() const {
    std::ifstream in(logPath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

AppRig::~AppRig() {
    // The window's device reads from the bus, whose peer the controller is.
    form_.reset();
    controller_.reset();
}

void AppRig::Show() {
    form_->show();
    form_->activateWindow();
    (void)QTest::qWaitForWindowExposed(form_.get());
    (void)QTest::qWaitForWindowActive(form_.get());
}

bool AppRig::WorkerDone() const {
    auto* worker = form_->CurrentWorker();
    return !worker || worker->Finished();
}

std::vector<QString> FullRunTexts() {
    return {"show",
            Updatethread::TextInstalling,
            Updatethread::TextRequestingBoot,
            Updatethread::TextFoundBoot,
            Updatethread::TextInstalling,
            Updatethread::TextRequestingMain,
            Updatethread::TextSuccessful,
            "close"};
}

}  // namespace apptest
