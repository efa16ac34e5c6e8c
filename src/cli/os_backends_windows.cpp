#include "cli/os_backends.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string_view>

#include "platform/windows/registry_store.h"
#include "platform/windows/win_clock.h"
#include "platform/windows/win_desktop_mouse.h"
#include "platform/windows/win_file_reader.h"
#include "platform/windows/win_hid_bus.h"
#include "platform/windows/win_keyboard_layout.h"
#include "platform/windows/win_library.h"
#include "platform/windows/win_temp_file.h"

namespace cvk::os {

std::unique_ptr<IClock> systemClock() { return std::make_unique<WinClock>(); }

std::unique_ptr<IHidBus> systemHidBus() { return std::make_unique<WinHidBus>(); }

// Arrivals reach a window as WM_DEVICECHANGE; the tool has no window, so it
// scans instead.
std::unique_ptr<IHotplugMonitor> hotplugMonitor(IClock&) { return nullptr; }

std::unique_ptr<ISettingsStore> userSettings(const std::string& applicationName)
{
    return RegistrySettingsStore::forUser(applicationName);
}

std::unique_ptr<ISettingsStore> settingsAt(const std::string& location, std::string* problem)
{
    for (std::string_view root : {"HKEY_CURRENT_USER\\", "HKCU\\"}) {
        if (location.size() > root.size() && std::string_view(location).substr(0, root.size()) == root)
            return RegistrySettingsStore::forCurrentUserKey(location.substr(root.size()));
    }
    if (problem)
        *problem = "not a registry key under HKEY_CURRENT_USER (such as HKCU\\software\\Lumrick\\test)";
    return nullptr;
}

std::unique_ptr<IKeyboardLayout> namedLayout(const std::string& name) { return makeWinKeyboardLayout(name); }

const char* namedLayoutSource() { return "Windows (give a layout id such as 00000409, or us, se, de, ...)"; }

std::unique_ptr<IKeyboardLayout> sessionLayout() { return makeActiveWinKeyboardLayout(); }

std::unique_ptr<IFileReader> fileReader() { return std::make_unique<WinFileReader>(); }

std::unique_ptr<ITempFiles> tempFiles() { return std::make_unique<WinTempFiles>(); }

// Through a file beside the target, moved over it in one step.
std::string replaceFileContents(const std::string& path, const std::string& text)
{
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(part.c_str());
            return path + " could not be written";
        }
    }
    if (!::MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::remove(part.c_str());
        return path + " could not be replaced";
    }
    return {};
}

std::unique_ptr<ILibraryLoader> programmingLibraryLoader() { return std::make_unique<WinLibraryLoader>(); }

const char* programmingLibraryFile() { return "AtJniIsp.dll"; }

// No USB library of our own reaches the bootloader on Windows: updates go
// through the chip maker's library.
std::unique_ptr<IUsbControl> usbControl() { return nullptr; }

DesktopMouse desktopMouse()
{
    DesktopMouse mouse;
    mouse.desktop = "Windows";
    mouse.swapped = windowsButtonsSwapped();
    mouse.swapSource = "from the system's SM_SWAPBUTTON";
    mouse.wheelLines = windowsWheelScrollLines();
    mouse.wheelSource =
        mouse.wheelLines ? "from the system's SPI_GETWHEELSCROLLLINES" : "the system does not say";
    return mouse;
}

std::string hidLibraryVersion() { return cvk::hidLibraryVersion(); }

namespace {

// The window program does not run on Windows yet, so there is never a
// window to hand a request to.
class NoWindowChannel final : public IWindowChannel {
public:
    std::optional<WindowReply> request(const std::vector<std::string>&) override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<IWindowChannel> windowChannel() { return std::make_unique<NoWindowChannel>(); }

}  // namespace cvk::os
