// cvkeys-usbip: simulated devices as whole USB devices for a real kernel,
// over USB/IP. See sim/README.md.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/setup_parse.h"
#include "sim/usbip_device/usbip_server.h"

namespace {

// Two modes: without --fd the program plugs devices into the kernel's virtual host controller and
// takes commands; with --fd it serves one device over an already connected descriptor. Printed to
// standard output for --help and to standard error after a usage error.
constexpr const char* kUsage =
    "usage: cvkeys-usbip [--sysfs DIR] [--trace FILE] [--control FILE] [--plug SETUP]...\n"
    "       cvkeys-usbip --fd N [--trace FILE] SETUP\n"
    "SETUP: MODEL[:key=value,...] as cvkeys-cli --simulate takes it, or bootloader[:key=value,...].\n"
    "Commands, one a line on standard input or the control file: plug SETUP, unplug PID|MODEL, list, quit.\n";

// Milliseconds since the program started, so traces read like the simulator's.
class SinceStartClock final : public cvk::IClock {
public:
    // Subtracts the steady time read at construction: started at 5000 ms and now at 5250 ms gives
    // 250.
    int64_t nowMs() override { return clock_.nowMs() - start_; }
    void sleepMs(int ms) override { clock_.sleepMs(ms); }

private:
    cvk::SteadyClock clock_;
    // Reads clock_ during construction, which works only because clock_ is declared before start_
    // and so is built first.
    int64_t start_ = clock_.nowMs();
};

int usageError(const std::string& message)
{
    std::cerr << "cvkeys-usbip: " << message << "\n" << kUsage;
    // Exit status 2 marks a usage error; a normal end returns 0.
    return 2;
}

// Reads whole lines from a file descriptor without blocking the device traffic.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // False at end of input.
    bool read(std::vector<std::string>& lines)
    {
        char chunk[1024];
        // One read per call. main calls read only after host.poll returns true, so it does not
        // wait here for input.
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        // An interrupted read adds nothing and keeps the input open, so the next poll tries again.
        if (n < 0 && errno == EINTR)
            return true;
        // End of input or a read error: a last line without a newline is still handed out before
        // reporting the end.
        if (n <= 0) {
            if (!pending_.empty())
                lines.push_back(std::move(pending_));
            pending_.clear();
            return false;
        }
        pending_.append(chunk, static_cast<size_t>(n));
        // Cuts off every complete line and keeps the rest: "plug a\nlis" yields "plug a" and
        // leaves "lis" pending.
        for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
            lines.push_back(pending_.substr(0, nl));
            pending_.erase(0, nl + 1);
        }
        return true;
    }

private:
    int fd_;
    std::string pending_;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string sysfs = "/sys";
    std::string trace;
    std::string control;
    std::vector<std::string> plugs;
    std::vector<std::string> rest;
    int serveFd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument by advancing i; null when the option is the last argument.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--sysfs" || a == "--trace" || a == "--control" || a == "--plug" || a == "--fd") {
            const char* v = value();
            if (!v)
                return usageError(a + " needs a value");
            if (a == "--sysfs")
                sysfs = v;
            else if (a == "--trace")
                trace = v;
            else if (a == "--control")
                control = v;
            else if (a == "--plug")
                plugs.emplace_back(v);
            else {
                try {
                    // Errors thrown by parseNumber, for example a value above the 1 << 20 bound it
                    // is given, become usage errors.
                    serveFd = static_cast<int>(cvk::sim::setup::parseNumber("--fd", v, 1 << 20));
                } catch (const std::exception& e) {
                    return usageError(e.what());
                }
            }
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option '" + a + "'");
        } else {
            rest.push_back(a);
        }
    }

    SinceStartClock clock;
    cvk::sim::SimUsbFactory factory(clock);
    // The trace is opened before either mode starts, so both modes write to it.
    if (!trace.empty() && !factory.traceTo(trace))
        return usageError("cannot write the trace file '" + trace + "'");

    if (serveFd >= 0) {
        if (rest.size() != 1 || !plugs.empty() || !control.empty())
            return usageError("--fd serves exactly one SETUP");
        std::unique_ptr<cvk::sim::SimUsbDevice> device;
        try {
            device = factory.make(rest[0]);
        } catch (const std::exception& e) {
            return usageError("bad device '" + rest[0] + "': " + e.what());
        }
        cvk::sim::UsbipConnection connection(serveFd, std::move(device), std::cerr);
        // Waits without a time limit for the descriptor to become readable and lets the connection
        // handle it, until the connection reports that it is closed.
        while (connection.open()) {
            pollfd p{connection.fd(), POLLIN, 0};
            if (::poll(&p, 1, -1) > 0)
                connection.pump();
        }
        return 0;
    }
    if (!rest.empty())
        return usageError("unexpected argument '" + rest[0] + "'");

    int controlFd = STDIN_FILENO;
    if (!control.empty()) {
        // Read and write, so a FIFO never reports end of input between writers.
        controlFd = ::open(control.c_str(), O_RDWR | O_CLOEXEC);
        if (controlFd < 0)
            return usageError("cannot open '" + control + "': " + std::strerror(errno));
    }
    cvk::sim::VhciHost host(factory, sysfs, std::cerr);
    bool quit = false;
    // Plugs the --plug setups in order before any command is read, printing each reply.
    for (const std::string& setup : plugs)
        std::cout << host.command("plug " + setup, &quit) << std::endl;
    LineReader reader(controlFd);
    bool input = true;
    while (!quit) {
        // While commands can still come, waits without a limit for the control descriptor or
        // device traffic. After end of input it waits at most 1000 ms with no control descriptor,
        // so the plugged count below is checked again.
        if (host.poll(input ? -1 : 1000, input ? controlFd : -1)) {
            std::vector<std::string> lines;
            input = reader.read(lines);
            for (const std::string& line : lines) {
                if (line.find_first_not_of(" \t\r") == std::string::npos)
                    continue;
                std::cout << host.command(line, &quit) << std::endl;
                // Ignores the lines that follow quit in the same chunk.
                if (quit)
                    break;
            }
        }
        // Without commands to come, the program ends once nothing is plugged.
        if (!input && host.plugged() == 0)
            break;
    }
    // Sends quit on every exit path, including the one where nothing is plugged any more. Its
    // reply is not printed.
    host.command("quit");
    return 0;
}
