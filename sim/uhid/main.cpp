// quickshifter-sim: the simulated quick-shifter controller as a real kernel HID
// device (through /dev/uhid), for trying the real programs without hardware and for
// the end-to-end test in a VM. It runs until SIGINT or SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Bridge.h"
#include "Clock.h"
#include "Controller.h"
#include "MemoryReport.h"
#include "Scenarios.h"
#include "SimBus.h"

namespace {

// Exit code 64 is the sysexits usage-error value, kept apart from 1 so a script can tell a bad
// command line from a failed run.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 64;

// Defaults for a run with no arguments: the "both" scenario, no dump, no tracing, no pacing. main
// fills these in and Run only reads them.
struct Options {
    std::string scenario = "both";
    std::optional<std::string> dumpPath;
    bool trace = false;
    bool pacing = false;
};

void PrintUsage(std::ostream& out) {
    out << "usage: quickshifter-sim [--scenario NAME] [--dump FILE] [--trace] [--pacing]\n"
           "       quickshifter-sim --list\n"
           "\n"
           "Serves the simulated quick-shifter controller as a kernel HID device through\n"
           "/dev/uhid (needs the uhid module and access to /dev/uhid, usually root) until\n"
           "interrupted. It re-enumerates as boot loader and back as the real one does.\n"
           "\n"
           "  --scenario NAME  the controller's set-up (default: both); --list names them\n"
           "  --dump FILE      on exit, write the controller's transactions and every byte\n"
           "                   of its memory that differs from the start to FILE\n"
           "  --trace          print each transaction as it completes\n"
           "  --pacing         at most one report per millisecond each way, as a full-speed\n"
           "                   USB device\n";
}

std::mutex logMutex;
// The mutex keeps lines from several threads whole. The time is counted from the first Log call,
// so 1234 ms prints as " 1.234".
void Log(const std::string& line) {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    const auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stderr, "quickshifter-sim [%6.3f] %s\n", static_cast<double>(ms) / 1000.0, line.c_str());
    std::fflush(stderr);
}

// Writes to "path.tmp" and renames it over the target, so the target is replaced in one step and
// never left half written. A failed open, flush or rename returns false.
bool WriteFile(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f << text;
        if (!f.flush()) return false;
    }
    // The inner block has already closed the stream, so every byte is on disk before the rename.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

int Run(const Options& options) {
    // Signals go to the main loop only; every thread started later inherits the mask.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // The signals must be blocked before signalfd. Otherwise SIGINT or SIGTERM would still end the
    // process by default instead of waiting on sigFd.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    const int sigFd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (sigFd < 0) {
        Log(std::string("signalfd: ") + std::strerror(errno));
        return ExitFailure;
    }

    sim::ScenarioSetup setup = sim::MakeScenario(options.scenario);
    // The memory as built at the start. The dump later compares the controller's final memory
    // against it.
    const sim::DeviceMemory before = setup.memory.Build();
    if (options.pacing) setup.options.pacing = true;
    const bool plugIn = setup.options.plugIn;
    // The controller is built unplugged, so its faults are in place before it is first plugged in.
    setup.options.plugIn = false;  // faults first, then the cable

    qs::SteadyClock clock;
    sim::SimBus bus(clock);
    int status = ExitOk;
    // The controller is kept in an optional so it outlives the bridge's block. The dump can still
    // read it after the bridge is gone.
    std::optional<sim::Controller> controller;
    {
        uhidsim::Bridge bridge(bus, Log);
        controller.emplace(bus, before, setup.options);
        for (const auto& fault : setup.faults) controller->AddFault(fault);
        if (plugIn) controller->PlugIn();
        Log("scenario " + options.scenario + "; serving until interrupted");

        // How many log entries have been printed, so each transaction is printed once.
        size_t traced = 0;
        try {
            bridge.Reconcile();
            for (;;) {
                pollfd fds[2] = {{bridge.Fd(), POLLIN, 0}, {sigFd, POLLIN, 0}};
                // With --trace, poll wakes every 50 ms so new transactions are printed even when
                // no event arrives. Otherwise it waits without limit.
                const int ready = ::poll(fds, 2, options.trace ? 50 : -1);
                if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
                // The signal is checked first, so a pending SIGINT or SIGTERM stops the loop even
                // when the bridge also has events waiting. The read only takes the signal out of
                // the queue.
                if (ready > 0 && fds[1].revents) {
                    signalfd_siginfo info{};
                    [[maybe_unused]] const ssize_t n = ::read(sigFd, &info, sizeof info);
                    break;
                }
                if (ready > 0 && fds[0].revents) bridge.Dispatch();
                if (options.trace) {
                    // `const auto` copies the log, and only the entries past `traced` are printed.
                    const auto log = controller->Log();
                    for (; traced < log.size(); ++traced) Log(log[traced].Describe());
                }
            }
        } catch (const std::exception& e) {
            // An error ends serving but is caught here, so Shutdown below still runs and the exit
            // status becomes 1.
            Log(std::string("stopped: ") + e.what());
            status = ExitFailure;
        }
        // Runs on both the signal path and the error path, before the bridge is destroyed at the
        // end of the block.
        bridge.Shutdown();
    }
    // A dump that cannot be written turns even a clean stop into exit status 1.
    if (options.dumpPath) {
        if (!WriteFile(*options.dumpPath, uhidsim::MemoryReport(options.scenario, *controller, before))) {
            Log("cannot write " + *options.dumpPath);
            status = ExitFailure;
        }
    }
    controller.reset();
    ::close(sigFd);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns the argument after the option and moves `i` past it. If the option is the last
        // argument it prints an error, and main exits with 64; for example, a lone "--dump" prints
        // "--dump needs a value".
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                std::cerr << "quickshifter-sim: " << name << " needs a value\n";
                return std::nullopt;
            }
            return args[++i];
        };
        // --help and --list return at once, so any arguments after them are not checked.
        if (a == "--help" || a == "-h") {
            PrintUsage(std::cout);
            return ExitOk;
        } else if (a == "--list") {
            for (const auto& s : sim::Scenarios()) std::cout << s.name << "\t" << s.summary << "\n";
            return ExitOk;
        } else if (a == "--scenario") {
            auto v = value("--scenario");
            if (!v) return ExitUsage;
            options.scenario = *v;
        } else if (a == "--dump") {
            auto v = value("--dump");
            if (!v) return ExitUsage;
            options.dumpPath = *v;
        } else if (a == "--trace") {
            options.trace = true;
        } else if (a == "--pacing") {
            options.pacing = true;
        } else {
            std::cerr << "quickshifter-sim: unknown argument " << a << "\n";
            PrintUsage(std::cerr);
            return ExitUsage;
        }
    }
    // The scenario is checked after all arguments are read, so the last --scenario wins. An
    // unknown name exits with 64 before /dev/uhid is touched.
    if (!sim::FindScenario(options.scenario)) {
        std::cerr << "quickshifter-sim: no scenario " << options.scenario << " (scenarios: "
                  << sim::ScenarioNames() << ")\n";
        return ExitUsage;
    }
    // Checks up front that /dev/uhid can be read and written, so the user gets a hint instead of a
    // failure inside Run.
    if (::access("/dev/uhid", R_OK | W_OK) != 0) {
        std::cerr << "quickshifter-sim: cannot use /dev/uhid: " << std::strerror(errno)
                  << " (load the module with 'modprobe uhid' and run as root)\n";
        return ExitFailure;
    }
    // Errors thrown outside Run's loop, such as while building the bridge, end here with exit
    // status 1.
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::cerr << "quickshifter-sim: " << e.what() << "\n";
        return ExitFailure;
    }
}
