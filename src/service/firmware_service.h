#pragma once
// The firmware update as the front ends offer it: the chip maker's library
// where the user has one, else our own DFU backend, held between updates
// the way the program holds the library.

#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/file_reader.h"
#include "platform/library_loader.h"
#include "platform/temp_file.h"
#include "platform/usb_control.h"
#include "service/firmware_update.h"
#include "service/isp_dfu.h"
#include "service/isp_library.h"

namespace cvk::service {

// The library first, then the DFU backend; null when neither is there.
class PreferredIsp final : public IIspProvider {
public:
    PreferredIsp(IIspProvider* library, IIspProvider* dfu) : library_(library), dfu_(dfu) {}
    IIsp* acquire() override
    {
        if (current_ && current_->loaded())
            return current_->acquire();
        current_ = nullptr;
        for (IIspProvider* p : {library_, dfu_}) {
            if (!p)
                continue;
            if (IIsp* isp = p->acquire()) {
                current_ = p;
                return isp;
            }
        }
        return nullptr;
    }
    void release() override
    {
        if (current_)
            current_->release();
        current_ = nullptr;
    }
    bool loaded() const override { return current_ && current_->loaded(); }

private:
    IIspProvider* library_;
    IIspProvider* dfu_;
    IIspProvider* current_ = nullptr;
};

class CFirmwareService {
public:
    // loader or usb may be null (no such backend on this system).
    CFirmwareService(ILibraryLoader* loader, IUsbControl* usb, IFileReader& files, ITempFiles& tempFiles,
                     IClock& clock, IspLibraryProvider::MissingReport missingReport)
        : files_(files), tempFiles_(tempFiles), clock_(clock)
    {
        if (loader)
            library_ = std::make_unique<IspLibraryProvider>(*loader, std::move(missingReport));
        if (usb)
            dfu_ = std::make_unique<DfuIspProvider>(*usb, clock);
        preferred_ = std::make_unique<PreferredIsp>(library_.get(), dfu_.get());
    }

    // One update at a time: a window closed by Cancel before the erase can
    // leave its update finishing a step on its thread, and the backend it
    // holds must not be driven by a second one meanwhile.
    int update(const std::string& hexPath, IUpdateLog& log)
    {
        const std::unique_lock<std::mutex> running(running_, std::try_to_lock);
        if (!running.owns_lock()) {
            log.detail("An earlier update is still ending. Try again in a moment.");
            return kUpdateBusy;
        }
        return updateFirmwareFromFile(hexPath, *preferred_, files_, tempFiles_, log, clock_);
    }

    IIspProvider& provider() { return *preferred_; }

private:
    std::mutex running_;
    IFileReader& files_;
    ITempFiles& tempFiles_;
    IClock& clock_;
    std::unique_ptr<IspLibraryProvider> library_;
    std::unique_ptr<DfuIspProvider> dfu_;
    std::unique_ptr<PreferredIsp> preferred_;
};

}  // namespace cvk::service
