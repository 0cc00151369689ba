// The Linux backend on this machine, whatever HID devices it has (maybe none).
#include <gtest/gtest.h>

#include "linux/LinuxHidBus.h"

namespace {

// Drops every notice, so Subscribe has a receiver that does nothing when notices are dispatched.
struct Ignore : hid::NoticeReceiver {
    void OnDeviceChange(hid::DeviceChange, const std::string&) override {}
    void OnNoticesWaiting() override {}
};

// A machine with no HID devices still passes: the status must be Ok, and each listed path must
// start with /sys/ (rfind from position 0 is a prefix test) and name a hidraw node.
TEST(LinuxHidBus, EnumeratesThisMachine) {
    hid::LinuxHidBus bus;
    auto found = bus.Enumerate();
    EXPECT_EQ(found.status, hid::Enumeration::Status::Ok) << found.errorText;
    for (auto& i : found.interfaces) {
        EXPECT_EQ(i.path.rfind("/sys/", 0), 0u) << i.path;
        EXPECT_NE(i.path.find("hidraw"), std::string::npos) << i.path;
    }
}

// Four cases each yield null: an empty path, a sysfs path that does not exist, a sysfs entry that
// exists but is not hidraw, and a device node outside /sys.
TEST(LinuxHidBus, OpensOnlyPresentHidrawInstances) {
    hid::LinuxHidBus bus;
    EXPECT_EQ(bus.Open(""), nullptr);
    EXPECT_EQ(bus.Open("/sys/devices/virtual/hidraw-gone/hidraw/hidraw99"), nullptr);
    EXPECT_EQ(bus.Open("/sys/devices/virtual/mem/null"), nullptr);  // present, but not hidraw
    EXPECT_EQ(bus.Open("/dev/null"), nullptr);
}

// NodeOf turns a sysfs hidraw path into the /dev node named by its last component, so hidraw3
// becomes /dev/hidraw3. A path that is not hidraw comes back unchanged.
TEST(LinuxHidBus, NamesTheNodeAndWhyItDoesNotOpen) {
    hid::LinuxHidBus bus;
    EXPECT_EQ(bus.NodeOf("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:1209:0502.0007/hidraw/hidraw3"),
              "/dev/hidraw3");
    EXPECT_EQ(bus.NodeOf("/sys/devices/virtual/mem/null"), "/sys/devices/virtual/mem/null") << "not a hidraw node";

    // For a missing path, CheckOpen gives the system's error text and does not mark it as access
    // denied. A present entry that is not hidraw gets a fixed reason instead.
    const hid::OpenCheck gone = bus.CheckOpen("/sys/devices/virtual/hidraw-gone/hidraw/hidraw99");
    EXPECT_FALSE(gone.opens);
    EXPECT_FALSE(gone.accessDenied);
    EXPECT_EQ(gone.reason, "No such file or directory");
    const hid::OpenCheck other = bus.CheckOpen("/sys/devices/virtual/mem/null");
    EXPECT_FALSE(other.opens);
    EXPECT_EQ(other.reason, "not a usable HID interface");
}

// Subscribe may return null where no udev monitor exists, so the test skips rather than fails in
// that case.
TEST(LinuxHidBus, SubscriptionIsUsableOrAbsent) {
    hid::LinuxHidBus bus;
    Ignore receiver;
    auto notices = bus.Subscribe(receiver);
    if (!notices) GTEST_SKIP() << "no udev monitor on this machine";
    notices->Dispatch();  // nothing waits: returns at once
    EXPECT_FALSE(notices->Pending());
    notices.reset();  // ends its watcher thread
}

}  // namespace

// The hidraw handle over a socket that keeps message bounds, as hidraw does.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// SOCK_SEQPACKET keeps each write a single read, as hidraw reports are. SOCK_NONBLOCK lets writes
// fill the buffer and time out. The destructor closes only the device end; the host end is passed
// to AdoptHidrawFd.
struct Pair {
    int host = -1, device = -1;
    Pair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) == 0) {
            host = fds[0];
            device = fds[1];
        }
    }
    ~Pair() {
        if (device >= 0) close(device);
    }
};

// Both lengths are 65, matching the 65-byte buffers the tests read and write. ids chooses whether
// reports carry their own ID byte.
hid::ReportLayout Layout(bool ids) {
    hid::ReportLayout l;
    l.usesReportIds = ids;
    l.inputLength = 65;
    l.outputLength = 65;
    return l;
}

// Without report IDs, 3 bytes sent are read as 4 with a 0 in front. With IDs, the first byte
// already is the ID and is read unchanged.
TEST(HidrawHandle, ReadsReportsWithTheIdByteFirst) {
    struct Case {
        bool ids;
        std::vector<uint8_t> sent;
        std::vector<uint8_t> read;
    } cases[] = {
        {false, {0xAA, 0xBB, 0xCC}, {0x00, 0xAA, 0xBB, 0xCC}},  // unnumbered: ID 0 put in front
        {true, {0x02, 0xAA, 0xBB}, {0x02, 0xAA, 0xBB}},         // numbered: the ID is in the report
    };
    for (auto& c : cases) {
        Pair p;
        ASSERT_GE(p.host, 0);
        auto h = hid::AdoptHidrawFd(p.host, 0x1209, 0x0502, Layout(c.ids));
        ASSERT_TRUE(h);
        uint32_t in = 0, out = 0;
        EXPECT_TRUE(h->GetReportLengths(in, out));
        EXPECT_EQ(in, 65u);
        ASSERT_EQ(write(p.device, c.sent.data(), c.sent.size()), ssize_t(c.sent.size()));
        uint8_t buffer[65];
        size_t count = 0;
        ASSERT_EQ(h->Read(buffer, sizeof buffer, count), hid::Handle::ReadStatus::Ok);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + count), c.read);
    }
}

TEST(HidrawHandle, CancelWriteTimeoutAndGoneDevice) {
    Pair p;
    ASSERT_GE(p.host, 0);
    auto h = hid::AdoptHidrawFd(p.host, 0x1209, 0x0502, Layout(false));
    ASSERT_TRUE(h);
    uint8_t buffer[65];
    size_t count = 0;

    // A cancel made before the read still ends it.
    h->CancelRead();
    EXPECT_EQ(h->Read(buffer, sizeof buffer, count), hid::Handle::ReadStatus::Cancelled);
    // A blocked read ends when cancelled from another thread.
    hid::Handle::ReadStatus status{};
    std::thread reader([&] { status = h->Read(buffer, sizeof buffer, count); });
    h->CancelRead();
    reader.join();
    EXPECT_EQ(status, hid::Handle::ReadStatus::Cancelled);

    // Writes go out whole, ID byte first; with nobody taking them they time out.
    uint8_t report[65] = {0, 1, 2, 3};
    EXPECT_EQ(h->Write(report, sizeof report, std::chrono::milliseconds(100)), hid::Handle::WriteStatus::Ok);
    uint8_t got[100];
    EXPECT_EQ(read(p.device, got, sizeof got), 65);
    hid::Handle::WriteStatus last = hid::Handle::WriteStatus::Ok;
    // Writes with a 0 ms timeout fill the socket buffer until one reports TimedOut. The count of
    // 100000 bounds the loop.
    for (int i = 0; i < 100000 && last == hid::Handle::WriteStatus::Ok; ++i)
        last = h->Write(report, sizeof report, std::chrono::milliseconds(0));
    EXPECT_EQ(last, hid::Handle::WriteStatus::TimedOut);

    // The device side goes away: reads fail.
    close(p.device);
    // Set to -1 so the Pair destructor does not close this descriptor a second time.
    p.device = -1;
    EXPECT_EQ(h->Read(buffer, sizeof buffer, count), hid::Handle::ReadStatus::Failed);
    EXPECT_EQ(h->Write(report, sizeof report, std::chrono::milliseconds(10)), hid::Handle::WriteStatus::Failed);
}

}  // namespace
