// The firmware update of a device in bootloader mode.

#include <atomic>
#include <csignal>
#include <ostream>

#include "app/exit_codes.h"
#include "cli/os_backends.h"
#include "cli/session.h"
#include "service/firmware_service.h"
#include "sim/bootloader.h"

namespace cvk {

namespace {

// Holds the stop of the update now running, or null. A signal handler gets only the signal number,
// so static storage is its one way to reach that stop, and null makes a signal outside an update
// do nothing.
std::atomic<service::CUpdateStop*>& signalledUpdate()
{
    static std::atomic<service::CUpdateStop*> update{nullptr};
    return update;
}

// While a firmware update runs, SIGTERM (a logout, kill) and Ctrl-C end it
// at its next safe point instead of killing it half-way through writing the
// flash: before the erase at once, after it between two blocks.
class StopUpdateOnSignals {
public:
    explicit StopUpdateOnSignals(service::CUpdateStop& stop)
    {
        // The handler reads this pointer, and only lock-free atomics may be used from a signal
        // handler, so a build where it would need a lock fails to compile here.
        static_assert(std::atomic<service::CUpdateStop*>::is_always_lock_free);
        // Published before the handlers are installed, so a signal that arrives right after
        // installation already finds the stop.
        signalledUpdate() = &stop;
        // Capturing nothing, the lambda converts to the plain function pointer that std::signal
        // takes.
        const auto onSignal = [](int) {
            if (service::CUpdateStop* s = signalledUpdate().load())
                s->request();
        };
        previousTerm_ = std::signal(SIGTERM, onSignal);
        previousInt_ = std::signal(SIGINT, onSignal);
    }
    ~StopUpdateOnSignals()
    {
        // SIG_ERR means installing failed and no previous handler is known, so the default handler
        // is restored instead.
        std::signal(SIGTERM, previousTerm_ == SIG_ERR ? SIG_DFL : previousTerm_);
        std::signal(SIGINT, previousInt_ == SIG_ERR ? SIG_DFL : previousInt_);
        // Cleared only after the handlers are restored. In firmwareUpdate the stop object outlives
        // this guard, so a handler never reaches a destroyed stop.
        signalledUpdate() = nullptr;
    }
    // A copy would restore the handlers and clear the pointer a second time.
    StopUpdateOnSignals(const StopUpdateOnSignals&) = delete;
    StopUpdateOnSignals& operator=(const StopUpdateOnSignals&) = delete;

private:
    void (*previousTerm_)(int) = SIG_DFL;
    void (*previousInt_)(int) = SIG_DFL;
};

class FirmwareListing final : public service::IUpdateLog {
public:
    FirmwareListing(std::ostream& out, service::CUpdateStop& stop) : out_(out), stop_(stop) {}
    ~FirmwareListing() override { flush(); }
    // An empty line is held back, not printed. It appears when the next line comes or the listing
    // is destroyed. detail() does not flush it, so line("A"), line(""), detail("x"), line("B")
    // prints A, the indented x, a blank line, then B.
    void line(const std::string& text) override
    {
        flush();
        if (text.empty())
            blankPending_ = true;
        else
            out_ << text << std::endl;
    }
    void detail(const std::string& text) override { out_ << "    " << text << std::endl; }
    // The service gets the same stop that the signal handlers request.
    service::CUpdateStop* stop() override { return &stop_; }
    void flush()
    {
        if (blankPending_)
            out_ << "\n";
        blankPending_ = false;
    }

private:
    std::ostream& out_;
    service::CUpdateStop& stop_;
    bool blankPending_ = false;
};

}  // namespace

namespace steps {

int firmwareUpdate(CliSession& s, const StepCall& call)
{
    const std::string& file = call.argument(0);
    auto missing = [&s](const std::string&) {
        s.out << "message \"" << service::kMissingFunctionCaption << "\" \"" << service::kMissingFunctionText
              << "\" -> OK\n";
    };
    // These backends are declared before the service, which is handed references to them, so they
    // are destroyed after it.
    const std::unique_ptr<ITempFiles> tempFiles = os::tempFiles();
    const std::unique_ptr<IFileReader> files = os::fileReader();
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IUsbControl> usb;
    std::unique_ptr<sim::SimBootloader> bootloader;
    std::unique_ptr<ILibraryLoader> loader;
    if (s.options.simulateBootloader) {
        sim::SimBootloaderConfig config;
        try {
            config = sim::parseSimBootloaderSetup(s.options.bootloaderSetup);
        } catch (const std::invalid_argument& e) {
            s.err << "cvkeys-cli: --simulate-bootloader: " << e.what() << "\n";
            return kExitUsage;
        }
        if (config.realTime)
            clock = os::systemClock();
        else
            clock = std::make_unique<sim::VirtualClock>();
        // The bootloader is given the clock, which is declared earlier and so outlives it.
        bootloader = std::make_unique<sim::SimBootloader>(*clock, config);
        if (!s.options.trace.empty() && !bootloader->transcript().setFile(s.options.trace)) {
            s.err << "cvkeys-cli: cannot write the trace file '" << s.options.trace << "'\n";
            return kExitUsage;
        }
    } else {
        if (!s.options.trace.empty()) {
            s.err << "cvkeys-cli: --trace records simulated devices only; add --simulate-bootloader\n";
            return kExitUsage;
        }
        clock = os::systemClock();
        loader = os::programmingLibraryLoader();
        usb = os::usbControl();
    }
    // A simulated device is programmed by our own backend only.
    service::CFirmwareService service(bootloader ? nullptr : loader.get(),
                                      bootloader ? bootloader.get() : usb.get(), *files, *tempFiles, *clock,
                                      missing);
    int rc = 0;
    {
        service::CUpdateStop stop;
        const StopUpdateOnSignals signals(stop);
        FirmwareListing listing(s.out, stop);
        rc = service.update(file, listing);
    }
    if (rc != service::kUpdateOk)
        s.out << service::updateFailedText(rc) << "\n";
    if (rc == service::kNoIspBackend)
        s.err << "cvkeys-cli: no programming backend: neither " << os::programmingLibraryFile()
              << " nor USB access is available\n";
    return rc;
}

}  // namespace steps
}  // namespace cvk
