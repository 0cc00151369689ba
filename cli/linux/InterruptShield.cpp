/*
 * While an InterruptShield lives, SIGINT and SIGTERM run Refuse, which writes the refusal text to
 * standard error and lets the process go on, and SIGHUP is ignored. The constructor keeps the
 * three previous dispositions in Saved, and the destructor puts them back.
 */
#include "InterruptShield.h"

#include <signal.h>
#include <unistd.h>

namespace qs::cli {

namespace {
void Refuse(int) {
    // A bare write is used because it is async-signal-safe. The minus one leaves out the array's
    // terminating null.
    ssize_t ignored = ::write(STDERR_FILENO, InterruptShield::RefusalText, sizeof InterruptShield::RefusalText - 1);
    (void)ignored;
}
}  // namespace

struct InterruptShield::Saved {
    struct sigaction oldInt {}, oldTerm {}, oldHup {};
};

InterruptShield::InterruptShield() : saved_(std::make_unique<Saved>()) {
    struct sigaction hold {};
    hold.sa_handler = &Refuse;
    sigemptyset(&hold.sa_mask);
    sigaction(SIGINT, &hold, &saved_->oldInt);
    sigaction(SIGTERM, &hold, &saved_->oldTerm);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &saved_->oldHup);
}

InterruptShield::~InterruptShield() {
    sigaction(SIGINT, &saved_->oldInt, nullptr);
    sigaction(SIGTERM, &saved_->oldTerm, nullptr);
    sigaction(SIGHUP, &saved_->oldHup, nullptr);
}

}  // namespace qs::cli
