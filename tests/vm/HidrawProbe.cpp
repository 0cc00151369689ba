// qs-vm-probe: one request/reply round trip through a hidraw node, with nothing of
// the device link in between. The VM test runs it before the real programs so that a
// broken kernel path and a broken program tell themselves apart.
//
// usage: qs-vm-probe VENDOR PRODUCT   (hex) -> prints the node and the reply, exit 0 on success
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t GetDeviceInfo = 0xEA;
constexpr size_t ReportLength = 64;  // without the report ID byte
constexpr int ReplyWaitMs = 3000;

int Probe(const std::string& node, uint16_t vendor, uint16_t product) {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    hidraw_devinfo info{};
    if (::ioctl(fd, HIDIOCGRAWINFO, &info) != 0 || static_cast<uint16_t>(info.vendor) != vendor ||
        static_cast<uint16_t>(info.product) != product) {
        ::close(fd);
        return -1;
    }
    std::printf("%s bus %04x %04x:%04x\n", node.c_str(), info.bustype, static_cast<uint16_t>(info.vendor),
                static_cast<uint16_t>(info.product));

    uint8_t out[ReportLength + 1] = {};
    const uint8_t tag[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(out + 1, tag, 4);
    out[5] = GetDeviceInfo & 0xFF;
    out[6] = GetDeviceInfo >> 8;
    out[7] = 4;  // length: command and length only
    out[8] = 0;
    if (::write(fd, out, sizeof out) != static_cast<ssize_t>(sizeof out)) {
        std::perror("write");
        ::close(fd);
        return 1;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ReplyWaitMs) != 1) {
        std::printf("no reply within %d ms\n", ReplyWaitMs);
        ::close(fd);
        return 1;
    }
    uint8_t in[ReportLength + 1] = {};
    const ssize_t n = ::read(fd, in, sizeof in);
    ::close(fd);
    if (n != static_cast<ssize_t>(ReportLength)) {
        std::printf("reply report of %zd bytes, expected %zu\n", n, ReportLength);
        return 1;
    }
    const unsigned command = in[4] | (in[5] << 8);
    const unsigned length = in[6] | (in[7] << 8);
    std::printf("reply command %u length %u status %u\n", command, length, in[8]);
    return command == GetDeviceInfo && length >= 5 && in[8] == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qs-vm-probe VENDOR PRODUCT (hex)\n");
        return 64;
    }
    const auto vendor = static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 16));
    const auto product = static_cast<uint16_t>(std::strtoul(argv[2], nullptr, 16));
    std::vector<std::string> nodes;
    if (DIR* dir = ::opendir("/dev")) {
        while (dirent* e = ::readdir(dir)) {
            if (std::strncmp(e->d_name, "hidraw", 6) == 0) nodes.push_back(std::string("/dev/") + e->d_name);
        }
        ::closedir(dir);
    }
    for (const auto& node : nodes) {
        const int result = Probe(node, vendor, product);
        if (result >= 0) return result;
    }
    std::printf("no hidraw node with %04x:%04x\n", vendor, product);
    return 1;
}
