// Raw mouse input: packets made for the window registered for usage page 1, usage 2 from the
// mouse input the back ends translate, or injected by tests, and GetRawInputData over them. A
// packet is kept as bytes so that an injected one may be malformed; the newest 1024 stay readable.
#include "sys/win32/Win32RawInput.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/base/Win32Errors.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace Win32StandIn;

namespace {

constexpr USHORT mouseUsagePage = 1;
constexpr USHORT mouseUsage = 2;
// Once more than 1024 packets are stored, the one with the smallest handle is erased, and
// GetRawInputData answers ERROR_INVALID_HANDLE for it.
constexpr size_t maximumPackets = 1024;
// The one mouse's handle in RAWINPUTHEADER.hDevice.
const HANDLE mouseDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7100));

// Packets are keyed by the handle value given out for them. nextHandle grows by 0x10 for each
// packet, so the map's order is the order of storing and begin() is always the oldest packet.
struct RawStore {
    std::mutex lock;
    std::map<uintptr_t, std::vector<BYTE>> packets;
    uintptr_t nextHandle = 0x7B000;
};

RawStore& store() {
    static RawStore state;
    return state;
}

UINT failRaw(DWORD error) {
    SetLastError(error);
    return static_cast<UINT>(-1);
}

// The size the packet claims in its header; the byte count when it has no whole header.
UINT claimedSize(const std::vector<BYTE>& packet) {
    // For a whole header, the answer is dwSize as written, which may differ from the byte count of
    // a malformed packet. GetRawInputData reports this claim in the size query but copies the real
    // byte count.
    if (packet.size() < sizeof(RAWINPUTHEADER)) return static_cast<UINT>(packet.size());
    RAWINPUTHEADER header;
    std::memcpy(&header, packet.data(), sizeof header);
    return header.dwSize;
}

} // namespace

namespace Win32StandIn {

// Uses the first registration for usage page 1, usage 2, and sends to its hwndTarget or else to
// the focus window. A target that is neither focus nor active gets the packet only with
// RIDEV_INPUTSINK, and then with wParam RIM_INPUTSINK. The packet's handle travels as WM_INPUT's
// lParam.
void translateRawMouse(USHORT buttonFlags, SHORT buttonData, LONG dx, LONG dy) {
    InputState& state = input();
    const auto registration = std::find_if(
        state.rawInputDevices.begin(), state.rawInputDevices.end(), [](const RAWINPUTDEVICE& device) {
            return device.usUsagePage == mouseUsagePage && device.usUsage == mouseUsage;
        });
    if (registration == state.rawInputDevices.end()) return;
    const HWND target = registration->hwndTarget != nullptr ? registration->hwndTarget : state.focus;
    if (target == nullptr || !findWindow(target)) return;
    const bool foreground = target == state.focus || target == state.active;
    if (!foreground && (registration->dwFlags & RIDEV_INPUTSINK) == 0) return;
    RAWINPUT packet{};
    packet.header.dwType = RIM_TYPEMOUSE;
    packet.header.dwSize = sizeof(RAWINPUT);
    packet.header.hDevice = mouseDevice;
    packet.header.wParam = foreground ? RIM_INPUT : RIM_INPUTSINK;
    packet.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
    packet.data.mouse.usButtonFlags = buttonFlags;
    // The signed wheel delta is stored in the unsigned field bit for bit: -120 becomes 0xFF88.
    packet.data.mouse.usButtonData = static_cast<USHORT>(buttonData);
    packet.data.mouse.lLastX = dx;
    packet.data.mouse.lLastY = dy;
    std::vector<BYTE> bytes(sizeof packet);
    std::memcpy(bytes.data(), &packet, sizeof packet);
    postTo(target, WM_INPUT, packet.header.wParam, reinterpret_cast<LPARAM>(storeRawInput(std::move(bytes))),
           0);
}

HANDLE storeRawInput(std::vector<BYTE> packet) {
    std::lock_guard<std::mutex> guard(store().lock);
    const uintptr_t handle = store().nextHandle;
    store().nextHandle += 0x10;
    store().packets.emplace(handle, std::move(packet));
    // Handles only grow, so erasing begin() drops the oldest packet and keeps the newest 1024.
    if (store().packets.size() > maximumPackets) store().packets.erase(store().packets.begin());
    return reinterpret_cast<HANDLE>(handle);
}

void resetRawInput() {
    std::lock_guard<std::mutex> guard(store().lock);
    store().packets.clear();
}

} // namespace Win32StandIn

UINT GetRawInputData(HRAWINPUT hRawInput, UINT uiCommand, LPVOID pData, PUINT pcbSize, UINT cbSizeHeader) {
    if (pcbSize == nullptr || cbSizeHeader != sizeof(RAWINPUTHEADER) ||
        (uiCommand != RID_INPUT && uiCommand != RID_HEADER))
        return failRaw(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(store().lock);
    const auto it = store().packets.find(reinterpret_cast<uintptr_t>(hRawInput));
    if (it == store().packets.end()) return failRaw(ERROR_INVALID_HANDLE);
    const std::vector<BYTE>& packet = it->second;
    const bool headerOnly = uiCommand == RID_HEADER;
    // With no buffer only the size is answered: at most the header's 24 bytes for RID_HEADER, or
    // the claimed size for RID_INPUT.
    if (pData == nullptr) {
        *pcbSize = headerOnly ? static_cast<UINT>(std::min(packet.size(), sizeof(RAWINPUTHEADER)))
                              : claimedSize(packet);
        return 0;
    }
    // A 10-byte injected packet read with RID_HEADER copies 10 bytes, not 24.
    const size_t size = headerOnly ? std::min(packet.size(), sizeof(RAWINPUTHEADER)) : packet.size();
    // On a short buffer, *pcbSize gets the size needed so the caller can retry.
    if (*pcbSize < size) {
        *pcbSize = static_cast<UINT>(size);
        return failRaw(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(pData, packet.data(), size);
    return static_cast<UINT>(size);
}
