#pragma once
// The operating system's HID bus (hidraw through hidapi, USB string
// descriptors through libusb). Kept free of those libraries' headers so the
// front ends can include it.

#include <memory>
#include <string>

#include "platform/hid_bus.h"

namespace cvk {

std::unique_ptr<IHidBus> makeSystemHidBus();

// The HID library the bus runs on and its version, for --version and bug
// reports ("hidapi 0.13.1").
std::string hidLibraryVersion();

}  // namespace cvk
