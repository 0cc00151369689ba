#include "Updatethread.h"

#include <algorithm>

#include "Timeout.h"

namespace Updatethread {

namespace {

using namespace std::chrono_literals;
using Motodevice::TRediDevice;

constexpr auto FinalTextPause = 2000ms;
constexpr auto FoundBootPause = 1000ms;
constexpr auto InstallingPause = 2000ms;
constexpr int32_t ReturnTimeout = 30000;  // ms for the controller to come back as the other personality

constexpr uint32_t PrepareWriteValue = 8;

constexpr size_t ThirdRecordFlagAt = 5;
constexpr size_t FlagTableCountAt = 4;
constexpr size_t FlagTableFlagsAt = 11;
constexpr uint8_t FlagMarks = 1;
constexpr size_t ConfigRecordSize = 25;
constexpr size_t ConfigRecordsAt = 4;  // behind the section's size field
constexpr size_t ConfigRecordCount = 4;
constexpr size_t ConfigRecordBitsAt = 21;
constexpr uint8_t ConfigRecordBit = 0x02;
constexpr size_t SectionBInImage =
    Motodevice::ConfigHeaderSize + Motodevice::ConfigSectionASize;

static_assert(ConfigRecordsAt + ConfigRecordCount * ConfigRecordSize == Motodevice::ConfigSectionBSize);
static_assert(FlagTableFlagsAt + ConfigRecordCount <= Motodevice::FlagTableSize);

}  // namespace

TUpdateThread::TUpdateThread(bool createSuspended, TRediDevice* device, qs::StatusSink& status,
                             qs::Clock& clock, std::function<void()> onFinished)
    : Device(device), status_(status), clock_(clock), onFinished_(std::move(onFinished)) {
    if (!createSuspended) Start();
}

TUpdateThread::~TUpdateThread() {
    if (!thread_.joinable()) return;
    // Freed from its own finished callback: the run is over, nothing to wait for.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void TUpdateThread::Start() {
    if (thread_.joinable() || Finished()) return;
    thread_ = std::thread([this] { Body(); });
}

void TUpdateThread::Body() {
    try {
        Execute();
    } catch (...) {
        // A front end whose status call throws must still learn that the run ended,
        // or it would wait for it for ever.
        result_.store(-1, std::memory_order_release);
    }
    finished_.store(true, std::memory_order_release);
    if (onFinished_) onFinished_();
}

void TUpdateThread::Execute() {
    if (Device == nullptr || !Device->MainPresent.load(std::memory_order_acquire)) return;
    ran_.store(true, std::memory_order_release);

    StatusText = TextInstalling;
    status_.ShowStatusWindow(StatusText);

    int r = PatchThirdRecord();
    if (r == 0) r = PatchConfigImage();
    result_.store(r, std::memory_order_release);

    SetStatus(r == 0 ? TextSuccessful : TextError);
    clock_.Sleep(FinalTextPause);
    status_.CloseStatusWindow();
}

void TUpdateThread::SetStatus(const char* text) {
    StatusText = text;
    status_.UpdateStatusWindow(StatusText);
}

int TUpdateThread::PatchThirdRecord() {
    uint8_t record[Motodevice::RecordSize];
    if (Device->ReadThirdRecord(record) != 0) return -1;
    if (record[ThirdRecordFlagAt] == 0) return 0;
    record[ThirdRecordFlagAt] = 0;
    return Device->WriteThirdRecord(record);
}

int TUpdateThread::PatchConfigImage() {
    uint8_t flagTable[Motodevice::FlagTableSize];
    int r = Device->ReadFlagTable(flagTable);
    if (r != 0) return r;

    uint32_t configBase = 0;
    uint8_t image[Motodevice::ConfigImageSize];
    r = Device->ReadConfigImage(configBase, image);
    if (r != 0) return r;

    const bool changed = MarkConfigRecords(
        std::span<const uint8_t, Motodevice::FlagTableSize>(flagTable),
        std::span<uint8_t, Motodevice::ConfigSectionBSize>(image + SectionBInImage,
                                                           Motodevice::ConfigSectionBSize));
    if (!changed) return 0;

    if (!WaitForBootDevice()) return -1;

    SetStatus(TextFoundBoot);
    clock_.Sleep(FoundBootPause);
    SetStatus(TextInstalling);
    clock_.Sleep(InstallingPause);

    r = Device->PrepareWrite(PrepareWriteValue);
    if (r == 0) r = Device->WriteConfigImage(configBase, image);
    // Bring the controller back to normal operation whatever happened to the write.
    if (!WaitForMainDevice()) r = -2;
    return r;
}

bool TUpdateThread::MarkConfigRecords(std::span<const uint8_t, Motodevice::FlagTableSize> flagTable,
                                      std::span<uint8_t, Motodevice::ConfigSectionBSize> sectionB) {
    // The section holds four records and the table four flags for them; a larger
    // count would reach past both blocks.
    const size_t count = std::min<size_t>(flagTable[FlagTableCountAt], ConfigRecordCount);
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        if (flagTable[FlagTableFlagsAt + i] != FlagMarks) continue;
        uint8_t& bits = sectionB[ConfigRecordsAt + ConfigRecordSize * i + ConfigRecordBitsAt];
        if ((bits & ConfigRecordBit) == 0) {
            bits |= ConfigRecordBit;
            changed = true;
        }
    }
    return changed;
}

bool TUpdateThread::WaitForBootDevice() {
    return WaitForPresence(TextRequestingBoot, &TRediDevice::RequestBootDevice,
                           &TRediDevice::BootPresent);
}

bool TUpdateThread::WaitForMainDevice() {
    return WaitForPresence(TextRequestingMain, &TRediDevice::RequestMainDevice,
                           &TRediDevice::MainPresent);
}

// The controller leaves and comes back as its other personality; the front end
// reconnects on the notices and sets the flag. Only a Connect changes the flag, so
// the wait sleeps until one has run (or a slice has passed) rather than polling:
// the flag is seen as soon as it is set, at next to no cost while nothing happens.
bool TUpdateThread::WaitForPresence(const char* text, int (TRediDevice::*request)(),
                                    std::atomic<bool> TRediDevice::*present) {
    SetStatus(text);
    (Device->*request)();  // the controller may leave before it answers
    const Motodevice::TTimeout timeout(clock_, ReturnTimeout);
    bool found = false;
    while (!timeout.Expired() && !found) {
        const uint64_t seen = Device->ConnectGeneration();
        if ((Device->*present).load(std::memory_order_acquire)) {
            found = true;
        } else {
            Device->WaitForConnect(seen, PresenceWaitSlice);
        }
    }
    return found;
}

}  // namespace Updatethread
