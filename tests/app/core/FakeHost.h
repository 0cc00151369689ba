// A window without a toolkit for the main window's behaviour: it keeps what it
// was told to show, answers questions as a test says, and runs the posted calls
// on the test's thread, which plays the main thread. The status windows' calls
// come from the runs' threads and wait for the main thread to serve them, as
// they do in the real windows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MainFormHost.h"
#include "MainFormLogic.h"

namespace coretest {

class FakeHost final : public Formmain::MainFormHost {
public:
    FakeHost() : main_(std::this_thread::get_id()) {}

    // The logic whose answers this host passes on.
    void Attach(Formmain::MainFormLogic* logic) { logic_ = logic; }

    void EnableButton(bool enabled) override { enabled_ = enabled; }
    void SetTip(const std::string& text) override { tip_ = text; }
    std::unique_ptr<qs::StatusSink> MakeStatusDisplay() override;
    void Ask(const std::string& text) override;
    void WithdrawQuestion() override;
    void Tell(const std::string& text, bool warning) override;
    void Post(std::function<void()> fn) override;
    void ServeUntil(const std::function<bool()>& done) override;
    void Close() override { ++closes_; }
    void RunningChanged(bool running) override { running_.push_back(running); }

    // Runs the posted calls until `done` holds; false after `limit` of real time
    // (a hang, not a timing goal).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Runs the posted calls until none waits and the device link's notices are
    // all served.
    bool Settle();

    // Any thread: runs `fn` on the main thread and returns once it has run.
    void RunOnMain(const std::function<void()>& fn);

    bool Enabled() const { return enabled_; }
    const std::string& Tip() const { return tip_; }

    // What the status windows showed, in order: "show", each text, "close"; each
    // with whether the button was enabled at that moment.
    struct Shown {
        std::string what;
        bool buttonEnabled;
    };
    const std::vector<Shown>& StatusCalls() const { return status_; }
    std::vector<std::string> StatusTexts() const;
    bool StatusOpen() const { return statusOpen_; }

    // The questions asked; the answer the next one gets (none: left open).
    const std::vector<std::string>& Questions() const { return questions_; }
    void AnswerNext(std::optional<bool> yes) { answer_ = yes; }
    // Answers the open question, as the user would.
    void Answer(bool yes);
    bool QuestionOpen() const { return questionOpen_; }
    int Withdrawals() const { return withdrawals_; }
    // Runs while the next question is open (from within Ask).
    void WhileAsked(std::function<void()> fn) { whileAsked_ = std::move(fn); }
    // Texts told in boxes, with whether as a warning.
    const std::vector<std::pair<std::string, bool>>& Told() const { return told_; }
    int Closes() const { return closes_; }
    int Waits() const { return waits_; }
    const std::vector<bool>& Running() const { return running_; }

    // Called by the status display on the main thread.
    void AddStatus(const std::string& what);

private:
    bool RunOne(std::chrono::milliseconds wait);

    std::thread::id main_;
    Formmain::MainFormLogic* logic_ = nullptr;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_

    bool enabled_ = false;
    std::string tip_;
    std::vector<Shown> status_;
    bool statusOpen_ = false;
    std::vector<std::string> questions_;
    std::optional<bool> answer_;
    bool questionOpen_ = false;
    int withdrawals_ = 0;
    std::function<void()> whileAsked_;
    std::vector<std::pair<std::string, bool>> told_;
    int closes_ = 0;
    int waits_ = 0;
    std::vector<bool> running_;
};

}  // namespace coretest
