// The Linux backend on this machine, whatever HID devices it has (maybe none).
#include <gtest/gtest.h>

#include "linux/LinuxHidBus.h"

namespace {

struct Ignore : hid::NoticeReceiver {
    void OnDeviceChange(hid::DeviceChange, const std::string&) override {}
};

TEST(LinuxHidBus, EnumeratesThisMachine) {
    hid::LinuxHidBus bus;
    auto found = bus.Enumerate();
    EXPECT_EQ(found.status, hid::Enumeration::Status::Ok) << found.errorText;
    for (auto& i : found.interfaces) {
        EXPECT_EQ(i.path.rfind("/sys/", 0), 0u) << i.path;
        EXPECT_NE(i.path.find("hidraw"), std::string::npos) << i.path;
    }
}

TEST(LinuxHidBus, OpensOnlyPresentHidrawInstances) {
    hid::LinuxHidBus bus;
    EXPECT_EQ(bus.Open(""), nullptr);
    EXPECT_EQ(bus.Open("/sys/devices/virtual/hidraw-gone/hidraw/hidraw99"), nullptr);
    EXPECT_EQ(bus.Open("/sys/devices/virtual/mem/null"), nullptr);  // present, but not hidraw
    EXPECT_EQ(bus.Open("/dev/null"), nullptr);
}

TEST(LinuxHidBus, SubscriptionIsUsableOrAbsent) {
    hid::LinuxHidBus bus;
    Ignore receiver;
    auto notices = bus.Subscribe(receiver);
    if (!notices) GTEST_SKIP() << "no udev monitor on this machine";
    EXPECT_GE(notices->Fd(), 0);
    notices->Dispatch();  // nothing waits: returns at once
}

}  // namespace
