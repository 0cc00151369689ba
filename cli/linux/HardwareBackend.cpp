#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Backend.h"
#include "HeadlessHost.h"
#include "linux/LinuxHidBus.h"

namespace qs::cli {

namespace {

class HardwareBackend final : public Backend {
public:
    explicit HardwareBackend(qs::MessageBoxSink& boxes) : boxes_(boxes) {}
    ~HardwareBackend() override {
        host_.reset();  // its device reads from the bus and waits on the clock
    }
    hid::Bus& Bus() override { return bus_; }
    qs::Clock& Clock() override { return clock_; }
    Motodevice::TRediDevice& Device() override {
        if (!host_) {
            host_ = std::make_unique<qs::HeadlessHost>(bus_, clock_, boxes_);
            host_->Start();
        }
        return host_->Device();
    }

    // A path is the hidraw device's syspath, ending in ".../hidraw/hidrawN"; the
    // kernel names its node /dev/hidrawN.
    std::string NodeOf(const std::string& path) override {
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return name.rfind("hidraw", 0) == 0 ? "/dev/" + name : path;
    }
    bool PermissionDenied(const std::string& path) override {
        const int error = OpenError(path);
        return error == EACCES || error == EPERM;
    }
    std::string OpenFailureReason(const std::string& path) override {
        const int error = OpenError(path);
        return error ? std::strerror(error) : "not a usable HID interface";
    }

private:
    // errno of opening the node as the device link opens it; 0 when it opens.
    int OpenError(const std::string& path) {
        const std::string node = NodeOf(path);
        if (node == path) return 0;
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return errno;
        ::close(fd);
        return 0;
    }

    qs::MessageBoxSink& boxes_;
    qs::SteadyClock clock_;
    hid::LinuxHidBus bus_;
    std::unique_ptr<qs::HeadlessHost> host_;
};

}  // namespace

std::unique_ptr<Backend> MakeHardwareBackend(qs::MessageBoxSink& boxes) {
    return std::make_unique<HardwareBackend>(boxes);
}

}  // namespace qs::cli
