// Keeps the computer awake while a run may write to the controller: a machine
// that goes to sleep half-way through the boot-loader cycle leaves the controller
// in its boot loader. Make and destroy it on the same thread (on Windows the
// request belongs to the thread that makes it). Defined in posix/ or windows/; on
// POSIX systems it asks nothing (the window program takes a logind inhibitor).
#pragma once

namespace qs {

class SleepBlock {
public:
    SleepBlock();
    ~SleepBlock();
    SleepBlock(const SleepBlock&) = delete;
    SleepBlock& operator=(const SleepBlock&) = delete;

private:
    [[maybe_unused]] bool held_ = false;  // the system took the request (Windows)
};

}  // namespace qs
