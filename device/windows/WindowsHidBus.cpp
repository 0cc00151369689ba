/*
 * Lists the HID interfaces present through SetupDi, keeps one interface per physical device and
 * hands each out under an instance name from the InstanceNames held in the shared State. Open
 * turns such a name back into its interface path only while the name is current, opens it for
 * overlapped I/O and wraps it with three events in a WindowsHandle, whose Read can be cut short by
 * CancelRead from another thread. Subscribe starts a thread with a message-only window registered
 * for HID interface changes. Each arrival or removal is renamed through the same State, queued,
 * and handed to the receiver when it calls Dispatch.
 */
#include "WindowsHidBus.h"

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "HidApi.h"
#include "InstanceNames.h"
#include "NoticeQueue.h"
#include "WinText.h"

// After the HID headers: setupapi.h and dbt.h need the Windows types.
#include <cfgmgr32.h>
#include <dbt.h>
#include <setupapi.h>

namespace hid {

// Held by shared_ptr in the bus and in every subscription, so the names stay alive as long as
// either of them does.
struct WindowsHidBus::State {
    win::InstanceNames names;
};

namespace {

// Longest interface detail accepted from SetupDi: the size field and a path of
// 32767 UTF-16 units (the longest path Windows has) with its terminator.
constexpr DWORD MaxDetailSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + 32768 * sizeof(wchar_t);

// Closes the handle it holds on destruction. Both null, as CreateEventW returns on failure, and
// INVALID_HANDLE_VALUE, as CreateFileW returns, count as holding nothing.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE h = nullptr) : h_(h) {}
    ~OwnedHandle() {
        if (valid()) CloseHandle(h_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return h_; }
    // Gives up ownership without closing, so the handle can be passed on to a WindowsHandle.
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Asks the HID library for the device interface class GUID that SetupDi listing and change
// registration both filter on.
GUID HidClassGuid() {
    GUID guid;
    HidD_GetHidGuid(&guid);
    return guid;
}

// Returns -1 for any non-hex character, which HexAfter treats as no value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits after the first `tag` (matched without regard to ASCII case).
bool HexAfter(const std::string& text, const char* tag, uint16_t& value) {
    // Only the text is folded to lower case, so `tag` must be given in lower case. The first match
    // decides: if the four characters after it are not all hex, no later match is tried. For
    // example, "VID_12AB" with tag "vid_" gives 0x12AB.
    const size_t tagLength = std::strlen(tag);
    for (size_t at = 0; at + tagLength + 4 <= text.size(); ++at) {
        bool match = true;
        for (size_t i = 0; i < tagLength && match; ++i) {
            char c = text[at + i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            match = c == tag[i];
        }
        if (!match) continue;
        unsigned v = 0;
        for (size_t i = 0; i < 4; ++i) {
            const int d = HexDigit(text[at + tagLength + i]);
            if (d < 0) return false;
            v = v * 16 + unsigned(d);
        }
        value = uint16_t(v);
        return true;
    }
    return false;
}

// The device instance ID of a device node, upper case; empty when it cannot be read.
std::string DeviceIdOf(DEVINST node) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    // The array is one longer than the length passed and starts zeroed, so the ID is terminated
    // even at full length, and wcsnlen stays within it.
    if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    std::string text = win::ToUtf8(id, wcsnlen(id, MAX_DEVICE_ID_LEN));
    // Upper-casing lets DeviceOf look for "&MI_" in one spelling and makes equal devices compare
    // equal as map keys.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The device a HID interface belongs to: its node's parent (the USB interface that
// carries every top-level collection), or that one's parent when it is one USB
// interface ("&MI_NN") of a composite device. Empty when the tree cannot be read.
std::string DeviceOf(DEVINST hidNode) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, hidNode, 0) != CR_SUCCESS) return {};
    std::string device = DeviceIdOf(parent);
    // Without this step, the interfaces of a composite device would each count as a separate
    // device.
    if (device.find("&MI_") != std::string::npos) {
        DEVINST composite = 0;
        if (CM_Get_Parent(&composite, parent, 0) == CR_SUCCESS) {
            std::string id = DeviceIdOf(composite);
            if (!id.empty()) device = std::move(id);
        }
    }
    return device;
}

// The usage page of the interface's top-level collection. Opened without access
// rights, which the system allows even for devices other programs hold exclusively.
std::optional<uint16_t> UsagePageOf(const std::string& interfacePath) {
    // A path that cannot be converted, or an interface that cannot be opened or parsed, gives no
    // page, and OnePerDevice then does not prefer it.
    const std::wstring wide = win::ToWide(interfacePath);
    if (wide.empty()) return std::nullopt;
    const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<uint16_t> page;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (HidD_GetPreparsedData(file, &preparsed)) {
        HIDP_CAPS caps{};
        // The preparsed data is freed whether or not the caps could be read.
        if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) page = caps.UsagePage;
        HidD_FreePreparsedData(preparsed);
    }
    CloseHandle(file);
    return page;
}

// ------------------------------------------------------------- handles

class WindowsHandle final : public Handle {
public:
    // Takes over all four handles; OwnedHandle members close them when the handle is destroyed.
    WindowsHandle(HANDLE file, HANDLE readEvent, HANDLE writeEvent, HANDLE cancelEvent, uint16_t vendorId,
                  uint16_t productId, bool lengthsKnown, uint32_t inputLength, uint32_t outputLength)
        : file_(file), readEvent_(readEvent), writeEvent_(writeEvent), cancelEvent_(cancelEvent),
          vendorId_(vendorId), productId_(productId), lengthsKnown_(lengthsKnown), inputLength_(inputLength),
          outputLength_(outputLength) {}

    // Returns the IDs read by HidD_GetAttributes when Open ran, without asking the device again.
    bool GetAttributes(uint16_t& vendorId, uint16_t& productId) override {
        vendorId = vendorId_;
        productId = productId_;
        return true;
    }

    // False when Open could not read the caps; the out values are then left as they were.
    bool GetReportLengths(uint32_t& inputLength, uint32_t& outputLength) override {
        if (!lengthsKnown_) return false;
        inputLength = inputLength_;
        outputLength = outputLength_;
        return true;
    }

    // The size is passed to ReadFile as a DWORD, so larger buffers are refused rather than cut
    // short.
    ReadStatus Read(uint8_t* buffer, size_t size, size_t& count) override {
        if (!buffer || size < 1 || size > MAXDWORD) return ReadStatus::Failed;
        RaiseReaderPriority();
        // A cancel that came before this read still counts.
        if (WaitForSingleObject(cancelEvent_.get(), 0) == WAIT_OBJECT_0) {
            // The cancel event is manual reset, so it is cleared here; one CancelRead ends exactly
            // one Read.
            ResetEvent(cancelEvent_.get());
            return ReadStatus::Cancelled;
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = readEvent_.get();
        // The event is reset before the read is issued, so a signal left from an earlier read
        // cannot wake the wait below.
        ResetEvent(readEvent_.get());
        DWORD read = 0;
        // With an OVERLAPPED the byte count comes from GetOverlappedResult, so ReadFile gets no
        // count pointer. ERROR_IO_PENDING only means the read is still under way.
        if (!ReadFile(file_.get(), buffer, DWORD(size), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            return ReadStatus::Failed;  // the device is gone, or the buffer is shorter than its reports
        const HANDLE waits[2] = {readEvent_.get(), cancelEvent_.get()};
        // Waits without limit for a report or a cancel; whichever is signalled first decides how
        // the read ends.
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        bool cancelled = false;
        if (woken != WAIT_OBJECT_0) {
            // Cancelled (or the wait itself failed): the read must be over before
            // `overlapped` and the buffer go out of scope.
            cancelled = woken == WAIT_OBJECT_0 + 1;
            CancelIoEx(file_.get(), &overlapped);
        }
        // The final TRUE blocks until the read has really ended, whether it completed or was
        // cancelled by CancelIoEx.
        const BOOL done = GetOverlappedResult(file_.get(), &overlapped, &read, TRUE);
        if (cancelled) {
            ResetEvent(cancelEvent_.get());
            // A report that completed as the cancel came is dropped: the reader is ending.
            return ReadStatus::Cancelled;
        }
        // A zero-length read or a count larger than the buffer is treated as a failure, not as a
        // report.
        if (!done || read == 0 || read > size) return ReadStatus::Failed;
        count = read;  // the report ID byte first, 0 without numbered reports
        return ReadStatus::Ok;
    }

    // Meant for another thread than the reader. If no Read is running, the event stays set and the
    // next Read returns Cancelled at once.
    void CancelRead() override { SetEvent(cancelEvent_.get()); }

    // Unlike Read, a write cannot be cancelled from outside; only its timeout limits the wait.
    WriteStatus Write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) override {
        if (!report || size < 1 || size > MAXDWORD) return WriteStatus::Failed;
        OVERLAPPED overlapped{};
        overlapped.hEvent = writeEvent_.get();
        ResetEvent(writeEvent_.get());
        if (!WriteFile(file_.get(), report, DWORD(size), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            return WriteStatus::Failed;
        // Clamps the timeout to what WaitForSingleObject accepts: a negative timeout becomes 0, a
        // pure poll, and one of INFINITE or more becomes INFINITE - 1, so it never turns into an
        // endless wait. A timeout of 5000 ms stays 5000.
        const auto ms = timeout.count() < 0 ? 0 : timeout.count() >= INFINITE ? INFINITE - 1 : timeout.count();
        const DWORD woken = WaitForSingleObject(writeEvent_.get(), DWORD(ms));
        bool timedOut = false;
        if (woken != WAIT_OBJECT_0) {
            timedOut = woken == WAIT_TIMEOUT;
            // The write has to be over before `overlapped` leaves scope, so a timed-out or failed
            // wait cancels it and the next call waits for the end.
            CancelIoEx(file_.get(), &overlapped);
        }
        DWORD written = 0;
        const BOOL done = GetOverlappedResult(file_.get(), &overlapped, &written, TRUE);
        // A report that went out just as the time ran out has gone out.
        if (done && written == size) return WriteStatus::Ok;
        // A wait that failed for another reason than the timeout counts as Failed, as does a short
        // write.
        return timedOut ? WriteStatus::TimedOut : WriteStatus::Failed;
    }

private:
    // The reader waits for reports that answer the worker's requests: it runs above
    // normal priority so that a busy machine does not delay them.
    static void RaiseReaderPriority() {
        // The flag is per thread, so each reader thread raises its own priority once, on its first
        // Read.
        thread_local bool raised = false;
        if (raised) return;
        raised = true;
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);  // best effort
    }

    OwnedHandle file_;
    OwnedHandle readEvent_;
    OwnedHandle writeEvent_;
    OwnedHandle cancelEvent_;  // manual reset: set by CancelRead until a Read takes it
    uint16_t vendorId_;
    uint16_t productId_;
    bool lengthsKnown_;
    uint32_t inputLength_;
    uint32_t outputLength_;
};

// ------------------------------------------------------------- notices

constexpr const wchar_t* NoticeWindowClass = L"QuickshifterHidNotices";
// A message in the WM_APP range, so it cannot clash with a system message; Run's loop ends when it
// arrives.
constexpr UINT StopMessage = WM_APP + 1;

// Owns one notice thread. Notices are added to `notices_` on that thread and leave it only through
// Dispatch.
class WindowsSubscription final : public NoticeSubscription {
public:
    WindowsSubscription(std::shared_ptr<WindowsHidBus::State> state, NoticeReceiver& receiver)
        : state_(std::move(state)), receiver_(receiver) {}

    // Not joinable after a failed Start, which has already joined the thread. After a successful
    // one, `window_` is set, so the stop message reaches the loop in Run.
    ~WindowsSubscription() override {
        if (thread_.joinable()) {
            if (window_) PostMessageW(window_, StopMessage, 0, 0);
            thread_.join();
        }
    }

    // Starts the window's thread; false when no window or registration could be had.
    bool Start() {
        // The promise is passed into the thread, which reports through it whether it set up the
        // window and registration.
        std::promise<bool> ready;
        std::future<bool> started = ready.get_future();
        try {
            // std::thread reports a failure to start a thread by throwing std::system_error.
            thread_ = std::thread(&WindowsSubscription::Run, this, std::move(ready));
        } catch (const std::system_error&) {
            return false;
        }
        // Blocks until Run has either registered for notices or given up.
        if (started.get()) return true;
        // Run has already returned on failure, so this join does not wait long.
        thread_.join();
        return false;
    }

    void Dispatch() override {
        notices_.DeliverTo(receiver_);
    }

    bool Pending() const override { return notices_.Pending(); }

private:
    // The window is created on this thread because a window's messages, device changes included,
    // reach only the thread that created it.
    void Run(std::promise<bool> ready) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowsSubscription::WindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = NoticeWindowClass;
        // Registered once per process; a second registration fails harmlessly.
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            ready.set_value(false);
            return;
        }
        // HWND_MESSAGE makes a message-only window, which is never shown. `this` travels as the
        // create parameter and is stored at WM_NCCREATE.
        HWND window = CreateWindowExW(0, NoticeWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      instance, this);
        if (!window) {
            ready.set_value(false);
            return;
        }
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = HidClassGuid();
        // Registers the window for arrival and removal of HID class interfaces only.
        HDEVNOTIFY registration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!registration) {
            DestroyWindow(window);
            ready.set_value(false);
            return;
        }
        window_ = window;  // read by the destructor, which runs after `ready` is seen
        ready.set_value(true);

        MSG message;
        // GetMessageW returns 0 on WM_QUIT and -1 on error; either one also ends the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Only the stop message posted by the destructor to this window ends the loop; other
            // messages are dispatched to WindowProc.
            if (message.hwnd == window && message.message == StopMessage) break;
            DispatchMessageW(&message);
        }
        // Unregisters before destroying, so no notice arrives for a window that is gone.
        UnregisterDeviceNotification(registration);
        DestroyWindow(window);
    }

    // WM_NCCREATE arrives before any device change, so `self` is stored before it is needed.
    // Messages that come earlier find null and are not handled.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == WM_DEVICECHANGE) {
            auto* self = reinterpret_cast<WindowsSubscription*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE))
                self->OnChange(wParam == DBT_DEVICEARRIVAL ? DeviceChange::Arrival : DeviceChange::Removal,
                               reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
            // Every WM_DEVICECHANGE is answered TRUE, whether or not it was an arrival or removal
            // of interest.
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // The record comes from the system; its size field bounds the name.
    void OnChange(DeviceChange change, const DEV_BROADCAST_HDR* header) {
        constexpr size_t NameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
        if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
        // The size must at least reach the name and must not exceed the longest path, so the
        // wcsnlen below stays inside the record.
        if (header->dbch_size < NameOffset || header->dbch_size > MaxDetailSize + NameOffset) return;
        const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
        // The name's room follows from the record's size. For example, a size of NameOffset + 20
        // leaves room for 10 UTF-16 units.
        const size_t room = (header->dbch_size - NameOffset) / sizeof(wchar_t);
        const size_t length = wcsnlen(record->dbcc_name, room);
        if (length == 0) return;
        const std::string interfacePath = win::ToUtf8(record->dbcc_name, length);
        if (interfacePath.empty()) return;
        // A removal is named after the instance that left, so it matches the name listed earlier.
        // An arrival gets the name the next listing will use.
        const std::string path = change == DeviceChange::Removal ? state_->names.Removed(interfacePath)
                                                                 : state_->names.Arrived(interfacePath);
        notices_.Add(change, path);
        // Runs on the notice thread; the receiver learns that Dispatch has something to deliver.
        receiver_.OnNoticesWaiting();
    }

    // Shares the names with the bus, so they stay alive even if the bus is destroyed first.
    std::shared_ptr<WindowsHidBus::State> state_;
    NoticeReceiver& receiver_;
    std::thread thread_;
    HWND window_ = nullptr;
    NoticeQueue notices_;
};

}  // namespace

// ------------------------------------------------------------- the bus

bool ParseVidPid(const std::string& interfacePath, uint16_t& vendorId, uint16_t& productId) {
    // On failure both out values are left unchanged, even if the vendor ID alone was found.
    uint16_t vendor = 0, product = 0;
    if (!HexAfter(interfacePath, "vid_", vendor) || !HexAfter(interfacePath, "pid_", product)) return false;
    vendorId = vendor;
    productId = product;
    return true;
}

// Access denied and sharing violations are marked as refusals of access; every other error only
// carries its text.
OpenCheck OpenRefusal(unsigned long error) {
    OpenCheck check;
    check.opens = false;
    check.accessDenied = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    check.reason = win::SystemErrorText(error);
    return check;
}

// Returns indices into `devices`, one for each distinct nonempty device ID and one for each empty
// ID, in the order of each device's first interface. Among several interfaces of one device, the
// first on a vendor-defined usage page is kept, else the first. `usagePage` is asked only for
// devices with more than one interface. Example: devices {"A", "", "A"} with pages 0x01 and 0xFF00
// for indices 0 and 2 give {2, 1}.
std::vector<size_t> OnePerDevice(const std::vector<std::string>& devices,
                                 const std::function<std::optional<uint16_t>(size_t)>& usagePage) {
    constexpr uint16_t VendorDefinedPages = 0xFF00;
    std::map<std::string, std::vector<size_t>> byDevice;
    for (size_t i = 0; i < devices.size(); ++i)
        if (!devices[i].empty()) byDevice[devices[i]].push_back(i);
    std::vector<size_t> kept;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].empty()) {
            kept.push_back(i);
            continue;
        }
        const std::vector<size_t>& siblings = byDevice[devices[i]];
        if (siblings.front() != i) continue;  // the device's turn comes at its first interface
        size_t chosen = siblings.front();
        if (siblings.size() > 1) {
            for (size_t candidate : siblings) {
                const std::optional<uint16_t> page = usagePage(candidate);
                if (page && *page >= VendorDefinedPages) {
                    chosen = candidate;
                    break;
                }
            }
        }
        kept.push_back(chosen);
    }
    return kept;
}

// The State is made here so that every subscription from this bus shares its names.
WindowsHidBus::WindowsHidBus() : state_(std::make_shared<State>()) {}
WindowsHidBus::~WindowsHidBus() = default;

// Cuts at the last separator. Enumerate refuses interface paths that contain one, so the cut
// always falls at the separator Name added; a path without a separator is returned whole.
std::string WindowsHidBus::InterfacePathOf(const std::string& path) {
    const auto cut = path.rfind(win::InstanceNames::Separator);
    return cut == std::string::npos ? path : path.substr(0, cut);
}

Enumeration WindowsHidBus::Enumerate() {
    Enumeration result;
    GUID hidGuid = HidClassGuid();
    // DIGCF_PRESENT limits the set to devices attached now, which is what lets a complete listing
    // mark the rest as gone.
    HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        result.status = Enumeration::Status::SetUnavailable;
        result.errorText = win::SystemErrorText(GetLastError());
        return result;
    }
    std::vector<std::string> paths;
    std::vector<std::string> devices;  // the device each path belongs to
    // False once an interface was skipped or the listing broke off: what it did not
    // find may still be there.
    bool complete = true;
    // Stops at ERROR_NO_MORE_ITEMS; any other error ends the listing as an EnumError.
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA item{};
        item.cbSize = sizeof item;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &item)) {
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_ITEMS) {
                result.status = Enumeration::Status::EnumError;
                result.errorText = win::SystemErrorText(error);
                complete = false;
            }
            break;
        }
        DWORD needed = 0;
        // The first call only asks for the size and is expected to fail with
        // ERROR_INSUFFICIENT_BUFFER; any other failure skips the interface.
        if (!SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &needed, nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            result.detailErrors.push_back(win::SystemErrorText(GetLastError()));
            complete = false;
            continue;
        }
        // A size that cannot hold one character, or more than any path: not a usable interface.
        if (needed < offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + sizeof(wchar_t) ||
            needed > MaxDetailSize) {
            complete = false;
            continue;
        }
        // A failed allocation ends the listing rather than throwing out of Enumerate.
        std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[needed]);
        if (!buffer) {
            result.status = Enumeration::Status::EnumError;
            result.errorText = win::SystemErrorText(ERROR_NOT_ENOUGH_MEMORY);
            complete = false;
            break;
        }
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.get());
        // SetupDi expects cbSize to be the size of the fixed structure, not of the whole buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA node{};
        node.cbSize = sizeof node;
        if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, needed, nullptr, &node)) {
            result.detailErrors.push_back(win::SystemErrorText(GetLastError()));
            complete = false;
            continue;
        }
        // The path is bounded by the buffer, so an unterminated path cannot be read past its end.
        const size_t room = (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
        const size_t length = wcsnlen(detail->DevicePath, room);
        const std::string path = win::ToUtf8(detail->DevicePath, length);
        // A path holding the separator could not be told apart from an instance name, so it is
        // skipped and the listing counts as incomplete.
        if (path.empty() || path.find(win::InstanceNames::Separator) != std::string::npos) {
            complete = false;
            continue;
        }
        paths.push_back(path);
        // Index i of `devices` belongs to index i of `paths`, which is what OnePerDevice and the
        // loop below rely on.
        devices.push_back(DeviceOf(node.DevInst));
    }
    // The set is released before UsagePageOf opens interfaces.
    SetupDiDestroyDeviceInfoList(set);

    // Every present path keeps its name, also those not handed out below.
    const std::vector<std::string> names = state_->names.Listed(paths, complete);
    // The usage page is read lazily, through the lambda, only for devices with several interfaces.
    for (size_t i : OnePerDevice(devices, [&](size_t at) { return UsagePageOf(paths[at]); })) {
        InterfaceInfo info;
        info.path = names[i];
        // When the path holds no IDs, the IDs keep the values InterfaceInfo starts with.
        ParseVidPid(paths[i], info.vendorId, info.productId);
        result.interfaces.push_back(std::move(info));
    }
    return result;
}

// A name that is no longer current gives null even when its interface path has come back, so a
// handle never reaches the device that replaced it.
std::unique_ptr<Handle> WindowsHidBus::Open(const std::string& path) {
    std::string interfacePath;
    if (!state_->names.Current(path, interfacePath)) return nullptr;
    const std::wstring wide = win::ToWide(interfacePath);
    if (wide.empty()) return nullptr;
    // FILE_FLAG_OVERLAPPED is needed for the event-driven Read and Write of WindowsHandle.
    OwnedHandle file(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!file.valid()) return nullptr;

    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(file.get(), &attributes)) return nullptr;

    bool lengthsKnown = false;
    uint32_t inputLength = 0, outputLength = 0;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    // Unknown report lengths do not stop the open; GetReportLengths then returns false.
    if (HidD_GetPreparsedData(file.get(), &preparsed)) {
        HIDP_CAPS caps{};
        if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
            // Both lengths count the report ID byte (0 without numbered reports).
            inputLength = caps.InputReportByteLength;
            outputLength = caps.OutputReportByteLength;
            lengthsKnown = true;
        }
        HidD_FreePreparsedData(preparsed);
    }

    // All three events are manual reset (TRUE), which is why Read and Write reset them themselves
    // before use.
    OwnedHandle readEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OwnedHandle writeEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OwnedHandle cancelEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readEvent.valid() || !writeEvent.valid() || !cancelEvent.valid()) return nullptr;
    // The new handle takes the four over.
    return std::make_unique<WindowsHandle>(file.release(), readEvent.release(), writeEvent.release(),
                                           cancelEvent.release(), attributes.VendorID, attributes.ProductID,
                                           lengthsKnown, inputLength, outputLength);
}

// Runs the full Open first; only when that fails does it look for a reason, opening the interface
// once more to learn the system's error.
OpenCheck WindowsHidBus::CheckOpen(const std::string& path) {
    if (Open(path)) return {};
    OpenCheck check;
    check.opens = false;
    std::string interfacePath;
    // A stale or malformed name is reported as a device that is no longer connected.
    if (!state_->names.Current(path, interfacePath)) {
        check.reason = win::SystemErrorText(ERROR_DEVICE_NOT_CONNECTED);
        return check;
    }
    const std::wstring wide = win::ToWide(interfacePath);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OpenRefusal(GetLastError());
    // The file did open, so the failure lay in a later step of Open, such as attributes or events.
    CloseHandle(file);
    check.reason = "not a usable HID interface";
    return check;
}

// Null when no notice thread or registration could be had; no notices are then delivered.
std::unique_ptr<NoticeSubscription> WindowsHidBus::Subscribe(NoticeReceiver& receiver) {
    auto subscription = std::make_unique<WindowsSubscription>(state_, receiver);
    if (!subscription->Start()) return nullptr;
    return subscription;
}

}  // namespace hid
