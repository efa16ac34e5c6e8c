// What the udev monitor alone reports, without the listing scan that backs
// it up in the programs (which would hide a monitor that hears nothing):
// "ready" once it listens, then "arrival" or "removal" a line, until COUNT
// events came (exit 0) or none came for 60 s (exit 1).

#include <poll.h>

#include <cstdlib>
#include <iostream>

#include "platform/linux/udev_hotplug.h"

int main(int argc, char** argv)
{
    const int want = argc > 1 ? std::atoi(argv[1]) : 2;
    cvk::UdevHotplugMonitor monitor;
    if (!monitor.available()) {
        std::cerr << "hotplug-probe: no udev monitor\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (int seen = 0; seen < want;) {
        pollfd p{monitor.fd(), POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) {
            std::cerr << "hotplug-probe: no event for 60 s\n";
            return 1;
        }
        for (const cvk::HotplugEvent e : monitor.drain()) {
            std::cout << (e == cvk::HotplugEvent::Arrival ? "arrival" : "removal") << std::endl;
            ++seen;
        }
    }
    return 0;
}
