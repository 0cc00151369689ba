/*
 * Stands in for the window side in core tests, as a main-thread queue that the logic's worker
 * threads post to. Post appends a function under the mutex and wakes RunOne; RunOne, ServeUntil,
 * PumpUntil and Settle drain that queue on the thread recorded in main_. The status display routes
 * every call through RunOnMain, so AddStatus only ever runs on the main thread. Ask and Answer
 * model one question box at a time, and can be answered at once by a scripted answer.
 */
#include "FakeHost.h"

#include <future>
#include <utility>

#include "Motodevice.h"

namespace coretest {

namespace {

class Display final : public qs::StatusSink {
public:
    explicit Display(FakeHost& host) : host_(host) {}
    // The lambdas capture text by reference; that holds only because RunOnMain returns after the
    // lambda has run.
    void ShowStatusWindow(const std::string& text) override {
        host_.RunOnMain([&] {
            host_.AddStatus("show");
            host_.AddStatus(text);
        });
    }
    void UpdateStatusWindow(const std::string& text) override {
        host_.RunOnMain([&] { host_.AddStatus(text); });
    }
    void CloseStatusWindow() override {
        host_.RunOnMain([&] { host_.AddStatus("close"); });
    }

private:
    FakeHost& host_;
};

}  // namespace

std::unique_ptr<qs::StatusSink> FakeHost::MakeStatusDisplay() { return std::make_unique<Display>(*this); }

// Only "show" opens a window. So close, x, show, a, close records show, a, close; each entry also
// keeps enabled_ as it was then.
void FakeHost::AddStatus(const std::string& what) {
    if (what == "show") statusOpen_ = true;
    if (what == "close") {
        if (!statusOpen_) return;
        statusOpen_ = false;
    } else if (what != "show" && !statusOpen_) {
        return;  // a text without a window shows nothing
    }
    status_.push_back({what, enabled_});
}

std::vector<std::string> FakeHost::StatusTexts() const {
    std::vector<std::string> texts;
    for (const Shown& s : status_) texts.push_back(s.what);
    return texts;
}

// The hook is emptied before it is called, so an Ask from inside it cannot run it again.
void FakeHost::Ask(const std::string& text) {
    questions_.push_back(text);
    questionOpen_ = true;
    if (whileAsked_) std::exchange(whileAsked_, {})();
    // A modal box answers before Ask returns.
    if (answer_ && questionOpen_) Answer(*answer_);
}

void FakeHost::Answer(bool yes) {
    // A second answer, or a withdrawal after an answer, never reaches the logic.
    if (!questionOpen_) return;
    questionOpen_ = false;
    if (logic_) logic_->QuestionAnswered(yes);
}

void FakeHost::WithdrawQuestion() {
    ++withdrawals_;
    Answer(false);  // closing the box is a No
}

void FakeHost::Tell(const std::string& text, bool warning) { told_.emplace_back(text, warning); }

void FakeHost::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    posted_.notify_all();
}

bool FakeHost::RunOne(std::chrono::milliseconds wait) {
    std::function<void()> fn;
    {
        std::unique_lock lock(mutex_);
        // Returns false when nothing is posted within wait; fn runs after the lock is released, so
        // it may Post again.
        if (!posted_.wait_for(lock, wait, [this] { return !queue_.empty(); })) return false;
        fn = std::move(queue_.front());
        queue_.pop_front();
    }
    fn();
    return true;
}

void FakeHost::ServeUntil(const std::function<bool()>& done) {
    ++waits_;
    // Gives up silently after 30 seconds; the caller must check done itself.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) RunOne(std::chrono::milliseconds(20));
}

bool FakeHost::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        RunOne(std::chrono::milliseconds(5));
    }
    return true;
}

bool FakeHost::Settle() {
    auto settled = [this] {
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) return false;
        }
        const Motodevice::TRediDevice* device = logic_ ? logic_->Device() : nullptr;
        // Settled means no queued call and no device notification still pending.
        return !device || !device->NotifyHandle() || !device->NotifyHandle()->Pending();
    };
    return PumpUntil(settled);
}

void FakeHost::RunOnMain(const std::function<void()>& fn) {
    // Off the main thread, the caller blocks until the main thread runs the posted call, so one of
    // the pump loops must be serving.
    if (std::this_thread::get_id() == main_) {
        fn();
        return;
    }
    std::promise<void> ran;
    Post([&] {
        fn();
        ran.set_value();
    });
    ran.get_future().wait();
}

}  // namespace coretest
