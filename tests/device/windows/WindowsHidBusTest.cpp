// The Windows backend on this system (under Wine in CI: its own virtual mouse and
// keyboard are there, no controller), and the instance names it hands out.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <optional>
#include <vector>

#include "Clock.h"
#include "MessageBoxSink.h"
#include "Motodevice.h"
#include "windows/InstanceNames.h"
#include "windows/WindowsHidBus.h"

namespace {

using hid::win::InstanceNames;

constexpr const char* Path = R"(\\?\hid#vid_1209&pid_0502#7&1a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

TEST(InstanceNames, AnInstanceKeepsItsNameUntilItIsSeenToLeave) {
    InstanceNames names;
    std::string interfacePath;
    const std::string first = names.Listed({Path}).at(0);
    EXPECT_EQ(first.rfind(std::string(Path) + "|", 0), 0u) << first;
    EXPECT_EQ(names.Listed({Path}).at(0), first);  // listed again: the same instance
    ASSERT_TRUE(names.Current(first, interfacePath));
    EXPECT_EQ(interfacePath, Path);

    // Left and came back between two listings, with the removal notice seen.
    EXPECT_EQ(names.Removed(Path), first);
    EXPECT_FALSE(names.Current(first, interfacePath));
    const std::string second = names.Arrived(Path);
    EXPECT_NE(second, first);
    EXPECT_EQ(names.Listed({Path}).at(0), second);
    EXPECT_FALSE(names.Current(first, interfacePath));

    // Left and came back with no notice, but a listing saw it missing.
    EXPECT_TRUE(names.Listed({}).empty());
    EXPECT_FALSE(names.Current(second, interfacePath));
    const std::string third = names.Listed({Path}).at(0);
    EXPECT_NE(third, second);
    EXPECT_NE(third, first);
    EXPECT_TRUE(names.Current(third, interfacePath));

    // Windows compares interface paths without regard to case; so do the names.
    std::string upper = Path;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(names.Removed(upper).substr(upper.size()), third.substr(upper.size()));
    EXPECT_FALSE(names.Current(third, interfacePath));
}

TEST(InstanceNames, NamesThatWereNeverHandedOutAreNotCurrent) {
    InstanceNames names;
    const std::string listed = names.Listed({Path}).at(0);
    std::string interfacePath;
    for (const std::string& bad : {std::string(), std::string(Path), std::string(Path) + "|",
                                   std::string(Path) + "|x", std::string(Path) + "|1x",
                                   std::string(Path) + "|99", std::string("|1"),
                                   std::string(Path) + "|-1", listed + "0",
                                   std::string(Path) + "|18446744073709551616"}) {
        EXPECT_FALSE(names.Current(bad, interfacePath)) << bad;
    }
    EXPECT_TRUE(names.Current(listed, interfacePath));
}

// A listing that broke off (or skipped entries) says nothing about what it missed:
// the channel open to an instance must not be taken for a new one on its strength.
TEST(InstanceNames, OnlyACompleteListingMarksAnInstanceGone) {
    InstanceNames names;
    const std::string other = R"(\\?\hid#vid_046d&pid_c52b#7&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    const std::string first = names.Listed({other, Path}).at(1);
    std::string interfacePath;
    names.Listed({other}, false);  // broke off before it came to the controller
    EXPECT_TRUE(names.Current(first, interfacePath)) << "a partial listing missed it";
    EXPECT_EQ(names.Listed({other, Path}).at(1), first);
    EXPECT_TRUE(names.Listed({}, false).empty());
    EXPECT_TRUE(names.Current(first, interfacePath));
    names.Listed({other});  // complete, and it is not there: gone
    EXPECT_FALSE(names.Current(first, interfacePath));
    EXPECT_NE(names.Listed({other, Path}).at(1), first);
}

TEST(WindowsHidBus, OneInterfacePerDevicePreferringTheVendorUsagePage) {
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        std::vector<std::optional<uint16_t>> pages;
        std::vector<size_t> kept;
        std::vector<size_t> asked;  // usage pages looked up
    };
    const std::optional<uint16_t> none;
    for (const Case& c : {
             Case{"separate devices", {"A", "B", ""}, {1, 1, 1}, {0, 1, 2}, {}},
             Case{"collections of one device", {"A", "A", "A"}, {0x0001, 0xFF00, 0x000C}, {1}, {0, 1}},
             Case{"composite, vendor page last", {"B", "A", "B"}, {0x0001, 0xFFA0, 0xFF00}, {2, 1}, {0, 2}},
             Case{"no vendor page", {"A", "A"}, {0x0001, none}, {0}, {0, 1}},
             Case{"unknown devices stay apart", {"", ""}, {none, none}, {0, 1}, {}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> asked;
        const std::vector<size_t> kept = hid::OnePerDevice(c.devices, [&](size_t i) {
            asked.push_back(i);
            return c.pages.at(i);
        });
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(asked, c.asked);
    }
}

// Another program that holds the controller without sharing it makes CreateFileW
// fail with ERROR_SHARING_VIOLATION: that gets the remedy of closing the program.
TEST(WindowsHidBus, RefusedOpensGetTheRightRemedy) {
    EXPECT_TRUE(hid::OpenRefusal(ERROR_SHARING_VIOLATION).accessDenied);
    EXPECT_TRUE(hid::OpenRefusal(ERROR_ACCESS_DENIED).accessDenied);
    EXPECT_FALSE(hid::OpenRefusal(ERROR_FILE_NOT_FOUND).accessDenied);
    EXPECT_FALSE(hid::OpenRefusal(ERROR_GEN_FAILURE).accessDenied);
    const hid::OpenCheck busy = hid::OpenRefusal(ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(busy.opens);
    EXPECT_FALSE(busy.reason.empty());
}

TEST(WindowsHidBus, VendorAndProductComeFromThePath) {
    struct Case {
        const char* path;
        bool named;
        uint16_t vendor, product;
    };
    for (const Case& c : {Case{Path, true, 0x1209, 0x0502},
                          Case{R"(\\?\HID#VID_845E&PID_0001#1&2d595ca7&0&0000#{4d1e55b2})", true, 0x845E, 0x0001},
                          Case{R"(\\?\hid#vid_12&pid_0502#x)", false, 0, 0},
                          Case{R"(\\?\hid#vid_1209#x)", false, 0, 0},
                          Case{"", false, 0, 0}}) {
        uint16_t vendor = 0, product = 0;
        EXPECT_EQ(hid::ParseVidPid(c.path, vendor, product), c.named) << c.path;
        if (c.named) {
            EXPECT_EQ(vendor, c.vendor) << c.path;
            EXPECT_EQ(product, c.product) << c.path;
        }
    }
}

struct Boxes : qs::MessageBoxSink {
    std::vector<std::pair<std::string, std::string>> shown;
    void Show(const std::string& text, const std::string& caption) override { shown.emplace_back(text, caption); }
};

struct Receiver : hid::NoticeReceiver {
    std::atomic<int> wakes{0};
    void OnDeviceChange(hid::DeviceChange, const std::string&) override {}
    void OnNoticesWaiting() override { wakes.fetch_add(1); }
};

TEST(WindowsHidBus, EnumeratesThisSystemAndFindsNoController) {
    hid::WindowsHidBus bus;
    const hid::Enumeration found = bus.Enumerate();
    ASSERT_EQ(found.status, hid::Enumeration::Status::Ok) << found.errorText;
    EXPECT_TRUE(found.detailErrors.empty());
    const hid::Enumeration again = bus.Enumerate();
    ASSERT_EQ(again.interfaces.size(), found.interfaces.size());
    for (size_t i = 0; i < found.interfaces.size(); ++i) {
        const auto& info = found.interfaces[i];
        EXPECT_EQ(again.interfaces[i].path, info.path);  // nothing left: the same instances
        EXPECT_NE(info.path.find('|'), std::string::npos) << info.path;
        EXPECT_NE(info.vendorId, Motodevice::ControllerVendorId) << info.path;
        EXPECT_EQ(bus.NodeOf(info.path), hid::WindowsHidBus::InterfacePathOf(info.path));
        // Opened (Wine's own devices open), the handle tells the ids the path named.
        if (auto handle = bus.Open(info.path)) {
            uint16_t vendor = 0, product = 0;
            ASSERT_TRUE(handle->GetAttributes(vendor, product));
            EXPECT_EQ(vendor, info.vendorId);
            EXPECT_EQ(product, info.productId);
        }
        // A generation this bus never handed out opens nothing.
        EXPECT_EQ(bus.Open(bus.NodeOf(info.path) + "|999999"), nullptr);
        EXPECT_FALSE(bus.CheckOpen(bus.NodeOf(info.path) + "|999999").opens);
    }
    EXPECT_EQ(bus.Open(""), nullptr);
    EXPECT_EQ(bus.Open(R"(\\?\hid#vid_1209&pid_0502#gone|1)"), nullptr);

    qs::ManualClock clock;
    Boxes boxes;
    Receiver receiver;
    Motodevice::TRediDevice device(bus, clock, boxes, &receiver);
    ASSERT_NE(device.NotifyHandle(), nullptr);  // the notice window registered
    EXPECT_EQ(device.Connect(), -1);
    EXPECT_FALSE(device.MainPresent.load());
    EXPECT_FALSE(device.BootPresent.load());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(device.NotifyHandle()->Pending());
}

}  // namespace
