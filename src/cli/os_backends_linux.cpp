/*
 * Supplies the Linux side of the backends the header declares, mostly by handing each request to a
 * Linux platform maker or constructor. Only a few functions decide anything. settingsAt checks the
 * location before it builds a file store. usbControl drops a libusb control that reports it is not
 * working. desktopMouse fills the shared DesktopMouse from a single DesktopMouseSettings reading.
 */
#include "cli/os_backends.h"

#include "app/corvane_app.h"

#include "platform/linux/atomic_file.h"
#include "platform/linux/bounded_io.h"
#include "platform/linux/desktop_mouse.h"
#include "platform/linux/dl_library.h"
#include "platform/linux/ini_file_store.h"
#include "platform/linux/libusb_control.h"
#include "platform/linux/posix_temp_file.h"
#include "platform/linux/system_hid_bus.h"
#include "platform/linux/udev_hotplug.h"
#include "platform/linux/window_socket.h"
#include "platform/linux/xkb_layout.h"

namespace cvk::os {

std::unique_ptr<IClock> systemClock() { return std::make_unique<SteadyClock>(); }

std::unique_ptr<IHidBus> systemHidBus() { return makeSystemHidBus(); }

std::unique_ptr<IHotplugMonitor> hotplugMonitor(IClock& clock) { return makeSystemHotplugMonitor(clock); }

std::unique_ptr<ISettingsStore> userSettings(const std::string& applicationName)
{
    return makeUserSettingsStore(applicationName);
}

std::unique_ptr<ISettingsStore> settingsAt(const std::string& location, std::string* problem)
{
    // settingsFileProblem yields a reason when the location cannot hold settings. The reason is
    // copied out only when the caller passes a place for it; without one, the result is still
    // null.
    if (const std::optional<std::string> why = settingsFileProblem(location)) {
        if (problem)
            *problem = *why;
        return nullptr;
    }
    return makeFileSettingsStore(location);
}

std::unique_ptr<IKeyboardLayout> namedLayout(const std::string& name) { return makeXkbLayoutFromName(name); }

const char* namedLayoutSource() { return "xkb-data"; }

std::unique_ptr<IKeyboardLayout> sessionLayout() { return makeSessionKeyboardLayout(); }

std::unique_ptr<ITempFiles> tempFiles() { return std::make_unique<PosixTempFiles>(); }

std::string replaceFileContents(const std::string& path, const std::string& text)
{
    // A newly written file gets mode 0644: the owner may read and write it, and the group and
    // others may only read it.
    return replaceFile(path, text, 0644);
}
std::unique_ptr<IFileReader> fileReader() { return std::make_unique<BoundedFileReader>(); }

std::unique_ptr<ILibraryLoader> programmingLibraryLoader()
{
    return std::make_unique<DlLibraryLoader>(DlLibraryLoader::defaultFolders());
}

const char* programmingLibraryFile() { return "libAtJniIsp.so"; }

std::unique_ptr<IUsbControl> usbControl()
{
    auto libusb = std::make_unique<LibusbControl>();
    // Keeps the header's promise of null when USB cannot be reached: a control whose ok() is false
    // is discarded here rather than handed out.
    if (!libusb->ok())
        return nullptr;
    return libusb;
}

DesktopMouse desktopMouse()
{
    // Both readings come from the same settings object. The braces fill DesktopMouse in its member
    // order: desktop, swapped, swapSource, wheelLines, wheelSource.
    const DesktopMouseSettings mouse;
    const SwapReading swap = mouse.buttonsSwapped();
    const WheelReading wheel = mouse.wheelScrollLines();
    return {mouse.desktopName(), swap.swapped, swap.source, wheel.lines, wheel.source};
}

// The qualified name is needed. Inside cvk::os, an unqualified call would find this same function
// first and call itself forever.
std::string hidLibraryVersion() { return cvk::hidLibraryVersion(); }

std::unique_ptr<IWindowChannel> windowChannel() { return std::make_unique<UnixWindowChannel>(kInstanceName); }

}  // namespace cvk::os
