// The notices a platform's watcher thread has seen and the owner's thread has not yet
// taken: the watcher adds, the owner's Dispatch delivers. Thread-safe.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "HidBus.h"

namespace hid {

class NoticeQueue {
public:
    void Add(DeviceChange change, std::string path) {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(change, std::move(path));
    }

    // Hands every waiting notice to `receiver`, in order, on the calling thread
    // (no lock held while the receiver runs).
    void DeliverTo(NoticeReceiver& receiver) {
        std::deque<std::pair<DeviceChange, std::string>> notices;
        {
            std::lock_guard lock(mutex_);
            notices.swap(queue_);
        }
        for (auto& [change, path] : notices) receiver.OnDeviceChange(change, path);
    }

    bool Pending() const {
        std::lock_guard lock(mutex_);
        return !queue_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::pair<DeviceChange, std::string>> queue_;  // guarded by mutex_
};

}  // namespace hid
