#pragma once
// The firmware update: the step sequence that drives an in-system-
// programming backend, and the whole update from a user's HEX file.

#include <atomic>
#include <string>

#include "platform/clock.h"
#include "platform/file_reader.h"
#include "platform/temp_file.h"
#include "service/isp.h"

namespace cvk::service {

// Result codes besides the backend's own error codes.
inline constexpr int kUpdateOk = 0;
inline constexpr int kNoIspBackend = 54;           // the library (or USB access) cannot be loaded
inline constexpr int kIspCallMissing = 55;         // the sequence reached an entry point the library lacks
inline constexpr int kBadFirmwareImage = 56;       // the HEX file was refused before the first step
inline constexpr int kImageFileNotWritten = 57;    // the private copy could not be made
inline constexpr int kStepFailedWithoutCode = 58;  // a step failed but the backend's last error read 0
inline constexpr int kUpdateStopped = 59;          // ended early on request, at a safe point
inline constexpr int kUpdateBusy = 60;             // an earlier update has not ended yet

inline constexpr const char* kIspDeviceName = "AT90USB162";
inline constexpr int kIspCommHardwareUsb = 2;

// Shared by a running update and whoever may end it early: the window's
// Cancel and a SIGTERM handler (every call is lock-free, so safe in a signal
// handler). The erase is the point after which the pad has no firmware
// until programming completes, so a cancel and the erase's start exclude
// each other: one of them wins, never both.
class CUpdateStop {
public:
    // Cancel: takes effect only while the erase has not begun, and then the
    // pad is left as it was. False when the erase came first.
    bool cancelBeforeErase() noexcept
    {
        int s = state_.load();
        while ((s & kErasing) == 0)
            if (state_.compare_exchange_weak(s, s | kRequested))
                return true;
        return false;
    }
    // A stop at the next safe point, wherever the update is. True when the
    // erase had not begun.
    bool request() noexcept { return (state_.fetch_or(kRequested) & kErasing) == 0; }
    bool requested() const noexcept { return (state_.load() & kRequested) != 0; }
    // The update, right before the erase: false when a stop came first.
    bool beginErase() noexcept
    {
        int s = state_.load();
        while ((s & kRequested) == 0)
            if (state_.compare_exchange_weak(s, s | kErasing))
                return true;
        return false;
    }
    bool eraseBegun() const noexcept { return (state_.load() & kErasing) != 0; }

private:
    static constexpr int kRequested = 1;
    static constexpr int kErasing = 2;
    std::atomic<int> state_{0};
    static_assert(std::atomic<int>::is_always_lock_free);
};

// Where the update's lines go: the progress dialog's list, or the CLI.
class IUpdateLog {
public:
    virtual ~IUpdateLog() = default;
    // A line of the step log: a step name, "PASS", "FAILED" or "".
    virtual void line(const std::string& text) = 0;
    // Extra text: the bootloader version, an address, why a step failed.
    virtual void detail(const std::string& text) = 0;
    virtual void progress(IspPhase phase, int done, int total)
    {
        (void)phase;
        (void)done;
        (void)total;
    }
    // What may end this update early; null when nothing can.
    virtual CUpdateStop* stop() { return nullptr; }
};

// The last line of a failed update's log: "Update failed (error 28)", or
// "Update stopped" for kUpdateStopped.
std::string updateFailedText(int result);

// The twelve steps with the special cases of each, on the image file
// given. Returns 0, kNoIspBackend, kIspCallMissing, kUpdateStopped or the
// backend's error. A stop the log's CUpdateStop asks for is taken between
// steps and, where the backend can, between the blocks of programming; once
// programming has completed the update finishes instead, since the pad is
// then best off verified and running its new firmware.
int runIspSequence(IIspProvider& provider, const std::string& imageFile, IUpdateLog& log, IClock& clock);

// The whole update from a user's file: reads it through `files` (a regular
// file of at most kMaxHexFileBytes) and validates it completely, writes the
// validated text to a private temporary file, runs the sequence on it and
// removes the file on every path.
int updateFirmwareFromFile(const std::string& hexPath, IIspProvider& provider, IFileReader& files,
                           ITempFiles& tempFiles, IUpdateLog& log, IClock& clock);

}  // namespace cvk::service
