// Arbitrary controller memory, served by the simulated controller over the real
// channel: the walk to every configuration block and MarkConfigRecords must return
// exactly what a plain model of the chain says, byte for byte and code for code.
//
// Input: the first byte chooses the starting memory (odd: a valid layout with
// corrections due; even: erased memory); then patches, each a kind byte, a 16-bit
// address, a length byte and that many bytes. Kind 0 patches the DeviceInfo block
// (address taken modulo 32), any other kind the 64 KiB memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Controller.h"
#include "HeadlessHost.h"
#include "Memory.h"
#include "Motodevice.h"
#include "Scenarios.h"
#include "SimRig.h"
#include "Updatethread.h"

namespace {

using namespace Motodevice;

void Check(bool ok) {
    if (!ok) std::abort();
}

// ---- the model: the chain as the controller's layout defines it ----

struct ModelMemory {
    const sim::DeviceMemory& m;

    // The simulated firmware serves reads of at most 256 bytes that fit in its
    // memory; record reads must start in the record area.
    int Read(uint32_t address, uint32_t count, bool record, uint8_t* out) const {
        if (count == 0 || count > 256 || !sim::DeviceMemory::Fits(address, count)) return -2;
        if (record && (address < sim::RecordAreaStart || address >= sim::RecordAreaEnd)) return -2;
        for (uint32_t i = 0; i < count; ++i) out[i] = m.Get8(address + i);
        return 0;
    }
    static uint32_t Le32(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    int Directory(uint8_t* out) const {
        const uint32_t a = Le32(m.deviceInfo.data() + 20);
        if (a < 0x5000 || a > 0x6000) return -1;
        return Read(a, MemoryDirectorySize, false, out);
    }
    int Record(int which, uint8_t* out) const {  // 1, 2, 3
        uint8_t holder[36];
        uint32_t link;
        if (which == 1) {
            int r = Directory(holder);
            if (r) return r;
            link = Le32(holder + 12);
        } else {
            int r = Record(which - 1, holder);
            if (r) return r;
            link = Le32(holder + (which == 2 ? 4 : 12));
        }
        link &= 0x7FFFFFFF;
        if (link < 0x6800 || link >= 0x7400) return -1;
        return Read(link, RecordSize, true, out);
    }
    int FlagTable(uint8_t* out) const {
        uint8_t dir[24], flagDir[12];
        int r = Directory(dir);
        if (r) return r;
        uint32_t a = Le32(dir + 20) & 0x7FFFFFFF;
        if (a < 0x7000 || a > 0x7FFF) return -1;
        r = Read(a, FlagDirectorySize, false, flagDir);
        if (r) return r;
        a = Le32(flagDir + 4) & 0x7FFFFFFF;
        if (a < 0x7000 || a >= 0x7FFF) return -1;
        return Read(a, FlagTableSize, false, out);
    }
    int ConfigImage(uint32_t& base, bool& baseSet, uint8_t* image) const {
        uint8_t dir[24];
        int r = Directory(dir);
        if (r) return r;
        const uint32_t b = Le32(dir + 16);
        if (b < 0x8000 || b > 0xFFFF) return -1;
        base = b;
        baseSet = true;
        r = Read(b, ConfigHeaderSize, false, image);
        if (r) return r;
        if (Le32(image) != 16) return -2;
        const uint32_t sizes[3] = {ConfigSectionASize, ConfigSectionBSize, ConfigSectionCSize};
        const uint32_t offsets[3] = {16, 40, 144};
        for (int i = 0; i < 3; ++i) {
            const uint32_t a = Le32(image + 4 + 4 * i);
            if (a < 0x8000 || a > 0xFFFF) return -4;
            r = Read(a, sizes[i], false, image + offsets[i]);
            if (r) return r;
            if (Le32(image + offsets[i]) != sizes[i]) return -3;
        }
        return 0;
    }
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Runs one operation against the device and the model and compares every output
// byte; bytes the operation must not touch keep a marker.
template <size_t N, typename Device, typename Modelled>
void Compare(Device device, Modelled model) {
    uint8_t got[N + 8], want[N + 8];
    std::memset(got, 0xA5, sizeof got);
    std::memset(want, 0xA5, sizeof want);
    const int r = device(got);
    const int expected = model(want);
    Check(r == expected);
    Check(std::memcmp(got, want, sizeof got) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool layout = size > 0 && (data[0] & 1);
    Input in(data, size);
    in.Byte();
    sim::ScenarioSetup setup = layout ? sim::MakeScenario("both") : sim::ScenarioSetup{};
    sim::DeviceMemory memory = setup.memory.Build();
    if (!layout) {
        memory.bytes.assign(sim::AddressSpaceSize, sim::ErasedByte);
        memory.deviceInfo.fill(sim::ErasedByte);
    }
    for (int patches = 0; !in.Empty() && patches < 64; ++patches) {
        const uint8_t kind = in.Byte();
        const uint32_t address = in.Byte() | uint32_t(in.Byte()) << 8;
        const uint32_t length = in.Byte();
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t v = in.Byte();
            if (kind == 0)
                memory.deviceInfo[(address + i) % 32] = v;
            else if (address + i < sim::AddressSpaceSize)
                memory.bytes[address + i] = v;
        }
    }

    // The rig's own controller stays unplugged: DeviceInfo cannot be rewritten in
    // place, so a controller built from the patched memory serves instead.
    setup.options.plugIn = false;
    sim::SimRig rig(setup);
    sim::ControllerOptions options;
    options.plugIn = false;
    sim::Controller controller(rig.bus(), memory, options);
    controller.PlugIn();
    Check(rig.host().Reconnect() == 0);
    TRediDevice& device = rig.device();
    const ModelMemory model{memory};

    Compare<36>([&](uint8_t* o) { return device.ReadThirdRecord(o); },
                [&](uint8_t* o) { return model.Record(3, o); });
    Compare<23>([&](uint8_t* o) { return device.ReadFlagTable(o); },
                [&](uint8_t* o) { return model.FlagTable(o); });

    uint8_t table[FlagTableSize];
    const bool haveTable = model.FlagTable(table) == 0;
    uint32_t base = 0xDEADBEEF, modelBase = 0xDEADBEEF;
    bool baseSet = false;
    uint8_t image[ConfigImageSize + 8], want[ConfigImageSize + 8];
    std::memset(image, 0xA5, sizeof image);
    std::memset(want, 0xA5, sizeof want);
    const int r = device.ReadConfigImage(base, image);
    const int expected = model.ConfigImage(modelBase, baseSet, want);
    Check(r == expected);
    Check(base == modelBase);
    Check(std::memcmp(image, want, sizeof image) == 0);

    if (haveTable && r == 0) {
        // MarkConfigRecords on what was read: only bit 0x02 of byte 21 of the four
        // records may change, exactly where the table marks one with 1.
        uint8_t sectionB[ConfigSectionBSize];
        std::memcpy(sectionB, image + 40, sizeof sectionB);
        uint8_t expectB[ConfigSectionBSize];
        std::memcpy(expectB, sectionB, sizeof expectB);
        bool expectChanged = false;
        const uint32_t n = std::min<uint32_t>(table[4], 4);
        for (uint32_t i = 0; i < n; ++i) {
            if (table[11 + i] != 1) continue;
            uint8_t& bits = expectB[4 + 25 * i + 21];
            if (!(bits & 0x02)) {
                bits |= 0x02;
                expectChanged = true;
            }
        }
        const bool changed = Updatethread::TUpdateThread::MarkConfigRecords(
            std::span<const uint8_t, FlagTableSize>(table),
            std::span<uint8_t, ConfigSectionBSize>(sectionB));
        Check(changed == expectChanged);
        Check(std::memcmp(sectionB, expectB, sizeof sectionB) == 0);
    }
    // Nothing above writes: the controller's memory is as it was.
    Check(controller.Memory().bytes == memory.bytes);
    return 0;
}
