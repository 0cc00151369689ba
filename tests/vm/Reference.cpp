// qs-vm-reference: runs one update of a scenario in-process (simulated bus, manual
// clock, the same worker the programs use) and writes the controller's report in
// quickshifter-sim's format. The VM test compares the memory part of that report
// with what the same scenario left behind after the real programs drove the
// simulated controller through the kernel: the kernel path must change nothing.
//
// usage: qs-vm-reference SCENARIO OUTPUT
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessHost.h"
#include "MemoryReport.h"
#include "Scenarios.h"
#include "SimRig.h"
#include "StatusSink.h"
#include "Updatethread.h"

namespace {

class Texts final : public qs::StatusSink {
public:
    void ShowStatusWindow(const std::string& text) override { Add(text); }
    void UpdateStatusWindow(const std::string& text) override { Add(text); }
    void CloseStatusWindow() override {}

private:
    void Add(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::cout << "status: " << text << "\n";
    }
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qs-vm-reference SCENARIO OUTPUT\n";
        return 64;
    }
    const std::string scenario = argv[1];
    if (!sim::FindScenario(scenario)) {
        std::cerr << "qs-vm-reference: no scenario " << scenario << "\n";
        return 64;
    }
    const sim::DeviceMemory before = sim::MakeScenario(scenario).memory.Build();
    sim::SimRig rig(scenario);
    Texts texts;
    {
        qs::MemoryBackupStore backups;
        Updatethread::TUpdateThread worker(false, &rig.device(), texts, rig.clock(), backups);
        // The manual clock runs the worker's waits without real pauses; this only
        // bounds a worker that would never end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!worker.Finished()) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::cerr << "qs-vm-reference: the update did not end\n";
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::cout << "result " << (worker.Ran() ? worker.Result() : -1) << "\n";
    }
    rig.host().Stop();
    std::ofstream out(argv[2], std::ios::trunc);
    out << uhidsim::MemoryReport(scenario, rig.controller(), before);
    return out.flush() ? 0 : 1;
}
