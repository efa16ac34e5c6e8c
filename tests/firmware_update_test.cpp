// The firmware update end to end: the step sequence on the stand-in library
// and on the simulated bootloader, the image check before anything is
// erased, and the private copy of the image.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "firmware/hex_records.h"
#include "firmware/isp_standin_control.h"
#include "os_test_backends.h"
#include "service/firmware_service.h"
#include "service/firmware_update.h"
#include "service/intel_hex.h"
#include "service/isp_dfu.h"
#include "service/isp_library.h"
#include "sim/bootloader.h"
#include "sim/sim.h"
#include "temp_dir.h"
#ifndef _WIN32
#include "fifo.h"
#endif

namespace cvk {
namespace {

namespace fs = std::filesystem;
using namespace cvk::service;

// Tests the firmware update at each layer: runIspSequence through IspLibraryProvider on a library
// loaded from a folder, whose calls StandIn records and whose results it sets;
// updateFirmwareFromFile through DfuIspProvider on a sim::SimBootloader driven by a virtual clock;
// CUpdateStop, which decides how Cancel and a terminate request meet the erase; CFirmwareService
// choosing between the library and USB; and the private temporary copy. RecordingLog and
// StoppingLog capture each step as its name, "PASS" or "FAILED" and an empty line, with details
// marked "> ". Every case builds its own rig, clock and log, so no state is shared between cases.
const std::string kFullDir = CVK_ISP_STANDIN_DIR;
// The library in this folder lacks entry points: the tests below see ispEraseDevice and
// ispSetRtsHigh reported as missing.
const std::string kMissingDir = CVK_ISP_STANDIN_MISSING_DIR;

// What the progress window would list: step lines as they are, details
// marked with "> ".
class RecordingLog final : public IUpdateLog {
public:
    void line(const std::string& text) override { lines.push_back(text); }
    void detail(const std::string& text) override { lines.push_back("> " + text); }
    // Progress calls are kept apart from the lines, so the line comparisons do not depend on how
    // many blocks an image has.
    void progress(IspPhase phase, int done, int total) override
    {
        progressSeen.push_back({phase, done, total});
    }
    struct Progress {
        IspPhase phase;
        int done;
        int total;
    };
    std::vector<std::string> lines;
    std::vector<Progress> progressSeen;
};

// The twelve step lines in the order a run logs them; kSteps[n] is the step that runs after n
// steps passed, which the failure tests use to name the failing step.
const std::vector<std::string> kSteps = {"Initializing",
                                         "Device selection",
                                         "Hardware selection",
                                         "Opening port",
                                         "Reading the bootloader version",
                                         "Erasing FLASH",
                                         "Blank checking FLASH memory",
                                         "Filling buffer with 00",
                                         "Parsing HEX file",
                                         "Programming FLASH",
                                         "Verifying FLASH",
                                         "Switching to appli mode"};

// The lines of a run whose first n steps pass, with the version detail.
std::vector<std::string> firstSteps(std::size_t n)
{
    // Each passing step gives three lines, and the version step adds its detail, so firstSteps(5)
    // has 5 * 3 + 1 = 16 lines and firstSteps(4) has 12.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i) {
        lines.push_back(kSteps[i]);
        lines.push_back("PASS");
        lines.push_back("");
        // Both backends in these tests report version 1.2.0, so one expected detail serves both.
        if (kSteps[i] == "Reading the bootloader version")
            lines.push_back("> Bootloader version 1.2.0");
    }
    return lines;
}

// a is taken by value, so the append leaves the caller's vector unchanged, e.g. firstSteps(n) can
// be extended inline.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- On the stand-in library ----

struct LibraryRig {
    // loader and reports are declared before provider, so both are constructed by the time
    // provider takes a reference to loader and a callback into reports; reordering the members
    // would hand it unconstructed ones. The callback counts each missing entry point reported, by
    // name.
    explicit LibraryRig(const std::string& folder)
        : loader({folder}), provider(loader, [this](const std::string& name) { ++reports[name]; })
    {}
    int run(const std::string& image = "/tmp/image.hex")
    {
        // The image path is only handed to the library, which shows it as the argument of
        // ispParseHexFile, so no file has to exist at it.
        return runIspSequence(provider, image, log, clock);
    }
    test::SystemLibraryLoader loader;
    std::map<std::string, int> reports;
    IspLibraryProvider provider;
    sim::VirtualClock clock;
    RecordingLog log;
};

TEST(FirmwareUpdateOnTheLibrary, WithoutTheLibraryTheUpdateReturns54AndLogsNothing)
{
    TempDir empty("no-library");
    LibraryRig rig(empty.path().string());
    // With no library in the folder the sequence returns kNoIspBackend before it logs a single
    // step.
    EXPECT_EQ(rig.run(), kNoIspBackend);
    EXPECT_TRUE(rig.log.lines.empty());
}

TEST(FirmwareUpdateOnTheLibrary, ASuccessfulRunPassesEveryStepInOrder)
{
    StandIn standin(kFullDir);
    LibraryRig rig(kFullDir);
    ASSERT_EQ(rig.run("/private/x.hex"), kUpdateOk);
    EXPECT_EQ(rig.log.lines, firstSteps(12));
    // The Lo and Hi address calls are each followed by ispGetLastResult, and the verify range 0 to
    // 12287 ends just below 0x3000; the fill covers the first 1024 bytes with 00.
    EXPECT_EQ(standin.calls(),
              "ispInit\n"
              "ispSetLogEnabled 0\n"
              "ispSelectDevice AT90USB162\n"
              "ispSelectCommHardware 2\n"
              "ispOpenUsbPort\n"
              "ispReadSpecialByte 0\n"
              "ispGetLastResult\n"
              "ispEraseDevice\n"
              "ispBlankCheckMemory\n"
              "ispFillBufferAddrRange 0 1023 00\n"
              "ispParseHexFile /private/x.hex\n"
              "ispProgramDevice\n"
              "ispGetBufferAddrLo\n"
              "ispGetLastResult\n"
              "ispGetBufferAddrHi\n"
              "ispGetLastResult\n"
              "ispVerifyDevice 0 12287\n"
              "ispEnterAppliMode 0 0\n"
              "ispSetDtrLow\n"
              "ispSetDtrHigh\n"
              "ispSetDtrLow\n"
              "ispExit\n");
    // The reset pulse: low, 100 ms, high, 100 ms, low.
    EXPECT_EQ(rig.clock.nowMs(), 200);
    // After a successful run the provider has unloaded the library again.
    EXPECT_FALSE(rig.provider.loaded());
}

TEST(FirmwareUpdateOnTheLibrary, AFailedStepEndsTheUpdateWithTheLibrarysError)
{
    struct Case {
        const char* entry;
        std::size_t passedSteps;  // before the failing one
        bool cleanedUp;           // ispExit called and the library unloaded
    };
    // Failures up to opening the port leave ispExit uncalled and the library loaded; from reading
    // the version on, the run calls ispExit and unloads. ispBlankCheckMemory is left out here and
    // covered by its own test.
    const std::vector<Case> cases = {
        // Not in bootloader mode: the library stays loaded for the next try.
        {"ispSelectDevice", 1, false}, {"ispSelectCommHardware", 2, false},
        {"ispOpenUsbPort", 3, false},  {"ispReadSpecialByte", 4, true},
        {"ispEraseDevice", 5, true},   {"ispFillBufferAddrRange", 7, true},
        {"ispParseHexFile", 8, true},  {"ispProgramDevice", 9, true},
        {"ispVerifyDevice", 10, true}, {"ispEnterAppliMode", 11, true},
    };
    for (const Case& c : cases) {
        StandIn standin(kFullDir);
        // A zero result marks the entry as failing, and the last error 41 is the code the whole
        // run must return.
        standin.setResult(c.entry, 0);
        standin.setLastError(41);
        LibraryRig rig(kFullDir);
        EXPECT_EQ(rig.run(), 41) << c.entry;
        // The log is the passed steps, then the failing step's name, "FAILED" and an empty line,
        // with nothing after it.
        EXPECT_EQ(rig.log.lines, plus(firstSteps(c.passedSteps), {kSteps[c.passedSteps], "FAILED", ""}))
            << c.entry;
        const std::string calls = standin.calls();
        EXPECT_EQ(calls.find(std::string(c.entry)) != std::string::npos, true) << c.entry;
        EXPECT_EQ(calls.ends_with("ispExit\n"), c.cleanedUp) << c.entry << "\n" << calls;
        EXPECT_EQ(rig.provider.loaded(), !c.cleanedUp) << c.entry;
        // No failure reaches the DTR reset pulse, so the device is never switched to its
        // application.
        EXPECT_EQ(calls.find("ispSetDtr"), std::string::npos) << c.entry;
    }
}

TEST(FirmwareUpdateOnTheLibrary, InitializingFailsButGoesOn)
{
    StandIn standin(kFullDir);
    standin.setResult("ispInit", 0);
    LibraryRig rig(kFullDir);
    EXPECT_EQ(rig.run(), kUpdateOk);
    std::vector<std::string> expected = firstSteps(12);
    // Index 1 is the PASS after "Initializing": that step is marked FAILED, yet the run goes on
    // and succeeds.
    expected[1] = "FAILED";
    EXPECT_EQ(rig.log.lines, expected);
}

TEST(FirmwareUpdateOnTheLibrary, BlankCheckFailureWritesTheAddressForError28)
{
    for (int code : {28, 30}) {
        StandIn standin(kFullDir);
        standin.setResult("ispBlankCheckMemory", 0);
        standin.setText("ispBlankCheckMemory", "01A0");
        standin.setLastError(code);
        LibraryRig rig(kFullDir);
        EXPECT_EQ(rig.run(), code);
        std::vector<std::string> expected =
            plus(firstSteps(6), {"Blank checking FLASH memory", "FAILED", ""});
        // Both codes end the run with that code, but only 28 adds the address the library returned
        // as text, "01A0" becoming "at 0x01A0".
        if (code == 28)
            expected.push_back("> at 0x01A0");
        EXPECT_EQ(rig.log.lines, expected) << code;
        // The blank check comes after the erase, so its failure unloads the library.
        EXPECT_FALSE(rig.provider.loaded());
    }
}

TEST(FirmwareUpdateOnTheLibrary, AnAddressCallThatFailsEndsWith1AtOnce)
{
    for (const char* entry : {"ispGetBufferAddrLo", "ispGetBufferAddrHi"}) {
        StandIn standin(kFullDir);
        standin.setResult(entry, 2);  // anything but 1
        LibraryRig rig(kFullDir);
        // A result other than 1 from either address call ends the run with 1 right after the
        // "Verifying FLASH" line, with no PASS or FAILED line, no verify and no ispExit.
        EXPECT_EQ(rig.run(), 1) << entry;
        EXPECT_EQ(rig.log.lines, plus(firstSteps(10), {"Verifying FLASH"})) << entry;
        EXPECT_EQ(standin.calls().find("ispVerifyDevice"), std::string::npos);
        EXPECT_EQ(standin.calls().find("ispExit"), std::string::npos);
    }
}

TEST(FirmwareUpdateOnTheLibrary, AnAddressThatIsNoNumberIsNotVerifiedAsZero)
{
    StandIn standin(kFullDir);
    standin.setText("ispGetBufferAddrHi", "zz");
    LibraryRig rig(kFullDir);
    // An address that does not parse as a number fails the step without a library code instead of
    // verifying from address 0.
    EXPECT_EQ(rig.run(), kStepFailedWithoutCode);
    EXPECT_EQ(standin.calls().find("ispVerifyDevice"), std::string::npos);
    EXPECT_EQ(rig.log.lines.back(), "");
    EXPECT_EQ(rig.log.lines[rig.log.lines.size() - 2], "FAILED");
}

TEST(FirmwareUpdateOnTheLibrary, AFailureTheLibraryCallsSuccessIsStillAFailure)
{
    StandIn standin(kFullDir);
    standin.setResult("ispProgramDevice", 0);
    standin.setLastError(0);
    LibraryRig rig(kFullDir);
    // A failed call whose last error is 0 would read as success if its code were returned, so the
    // run returns kStepFailedWithoutCode.
    EXPECT_EQ(rig.run(), kStepFailedWithoutCode);
}

TEST(FirmwareUpdateOnTheLibrary, AMissingEntryPointIsReportedOnceAndNeverCalled)
{
    StandIn standin(kMissingDir);
    LibraryRig rig(kMissingDir);
    EXPECT_EQ(rig.run(), kIspCallMissing);
    EXPECT_EQ(rig.reports, (std::map<std::string, int>{{"ispEraseDevice", 1}, {"ispSetRtsHigh", 1}}));
    // The missing entry point fails its step with a detail naming it and is never called; ispExit
    // is still the last call.
    EXPECT_EQ(rig.log.lines, plus(firstSteps(5), {"Erasing FLASH", "FAILED", "",
                                                  "> The programming library has no ispEraseDevice."}));
    EXPECT_EQ(standin.calls().find("ispEraseDevice"), std::string::npos);
    EXPECT_TRUE(standin.calls().ends_with("ispExit\n"));
    // The next update loads the library again without asking again.
    RecordingLog second;
    // A second run on the same provider fails the same way, but the reports stay at one per entry
    // point: size 2 and ispEraseDevice counted once.
    EXPECT_EQ(runIspSequence(rig.provider, "/tmp/x.hex", second, rig.clock), kIspCallMissing);
    EXPECT_EQ(rig.reports.size(), 2u);
    EXPECT_EQ(rig.reports["ispEraseDevice"], 1);
}

// ---- On the simulated bootloader ----

struct BootloaderRig {
    // The setup text goes through sim::parseSimBootloaderSetup; an empty text gives the
    // bootloader's defaults. clock is declared first because bootloader and provider take it.
    explicit BootloaderRig(const std::string& setup = "")
        : bootloader(clock, sim::parseSimBootloaderSetup(setup)), provider(bootloader, clock)
    {}
    int update(const std::string& hexText)
    {
        const fs::path file = dir / "firmware.hex";
        putFile(file, hexText);
        // The image is written into dir, and the update makes its private copy through tempFiles
        // in tmp, which the tests expect to be empty afterwards.
        return updateFirmwareFromFile(file.string(), provider, files, tempFiles, log, clock);
    }
    sim::VirtualClock clock;
    sim::SimBootloader bootloader;
    DfuIspProvider provider;
    TempDir dir{"firmware"};
    TempDir tmp{"firmware-tmp"};
    test::SystemFileReader files;
    test::SystemTempFiles tempFiles{tmp.path().string()};
    RecordingLog log;
};

// The flash a successful update leaves: the image, zeros where the fill
// reached and the image did not, erased bytes up to the bootloader, and the
// bootloader as it was.
std::array<uint8_t, 0x4000> expectedFlash(const FirmwareImage& image,
                                          const std::array<uint8_t, 0x4000>& before)
{
    // Addresses from kApplicationEnd up keep the bootloader's bytes from before; below it an image
    // byte wins, then the 00 fill of the first 1024 bytes, then erased 0xFF. For a 64-byte image
    // at 0, address 0x0100 is 0x00 and 0x0800 is 0xFF.
    std::array<uint8_t, 0x4000> flash{};
    for (uint32_t a = 0; a < 0x4000; ++a) {
        if (a >= kApplicationEnd)
            flash[a] = before[a];
        else if (image.used[a])
            flash[a] = image.bytes[a];
        else if (a < 1024)
            flash[a] = 0x00;
        else
            flash[a] = 0xFF;
    }
    return flash;
}

TEST(FirmwareUpdateOnTheBootloader, ASuccessfulRunProgramsTheImageAndStartsIt)
{
    BootloaderRig rig;
    const std::string text = test::hexImage(0x0000, 12 * 1024);
    const auto before = rig.bootloader.flash();
    ASSERT_EQ(rig.update(text), kUpdateOk) << ::testing::PrintToString(rig.log.lines);
    EXPECT_EQ(rig.log.lines, firstSteps(12));
    EXPECT_TRUE(rig.bootloader.started());
    EXPECT_EQ(rig.bootloader.flash(), expectedFlash(checkIntelHex(text).image, before));
    // Progress for every block programmed and verified, ending at the total.
    ASSERT_FALSE(rig.log.progressSeen.empty());
    EXPECT_EQ(rig.log.progressSeen.front().phase, IspPhase::Programming);
    EXPECT_EQ(rig.log.progressSeen.back().phase, IspPhase::Verifying);
    EXPECT_EQ(rig.log.progressSeen.back().done, rig.log.progressSeen.back().total);
    // A 12 KiB image at 0 is 12 blocks of 1 KiB, each reported once while programming and once
    // while verifying.
    EXPECT_EQ(rig.log.progressSeen.size(), 24u);  // 12 blocks of 1 KiB each way
    // The private copy is gone.
    EXPECT_TRUE(fs::is_empty(rig.tmp.path()));
}

TEST(FirmwareUpdateOnTheBootloader, TheTransfersOfASmallUpdateInOrderWithTheirPauses)
{
    // Each transfer costs 1 ms, the erase reports busy on its first two status polls, and the
    // bootloader asks for a 50 ms wait between polls.
    BootloaderRig rig("latency=1,busy-polls=2,poll-ms=50");
    // One record at 0x0400, past the filled first kilobyte: two program
    // blocks, 0x0000-0x03FF and 0x0400-0x0403.
    const std::string text =
        test::hexRecord(0, 0x0400, {0xDE, 0xAD, 0xBE, 0xEF}) + "\n" + test::hexEnd() + "\n";
    ASSERT_EQ(rig.update(text), kUpdateOk) << ::testing::PrintToString(rig.log.lines);
    std::vector<std::string> lines;
    for (const std::string& l : rig.bootloader.transcript().text()) {
        // Program blocks are long: their head is enough here.
        lines.push_back(l.size() > 72 ? l.substr(0, 72) + " ..." : l);
    }
    // Each transfer takes 1 ms; the erase is polled after the 50 ms the
    // bootloader asks for. Initializing and the selections send nothing.
    const std::vector<std::string> expected = {
        "     0 2FFA open",
        // Opening port: out of any state an earlier run left.
        "     1 2FFA abort",
        "     2 2FFA getstatus 00 00 00 00 02 00",
        // The bootloader version.
        "     3 2FFA dnload 05 00 00",
        "     4 2FFA getstatus 00 00 00 00 05 00",
        "     5 2FFA upload 20",
        // The erase, busy twice.
        "     6 2FFA dnload 04 00 FF",
        "     7 2FFA getstatus 09 32 00 00 04 00",
        "    58 2FFA getstatus 09 32 00 00 04 00",
        "   109 2FFA getstatus 00 00 00 00 05 00",
        // Blank check of the application area.
        "   110 2FFA dnload 03 01 00 00 2F FF",
        "   111 2FFA getstatus 00 00 00 00 05 00",
        // Programming: page 0, then the filled first kilobyte and the image.
        "   112 2FFA dnload 06 03 00 00",
        "   113 2FFA getstatus 00 00 00 00 05 00",
        "   114 2FFA dnload 01 00 00 00 03 FF 00 00 00 00 00 00 00 00 00 00 00 00 ...",
        "   115 2FFA getstatus 00 00 00 00 05 00",
        "   116 2FFA dnload 01 00 04 00 04 03 00 00 00 00 00 00 00 00 00 00 00 00 ...",
        "   117 2FFA getstatus 00 00 00 00 05 00",
        // Verifying: the same range read back.
        "   118 2FFA dnload 03 00 00 00 03 FF",
        "   119 2FFA getstatus 00 00 00 00 05 00",
        "   120 2FFA upload 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ...",
        "   121 2FFA dnload 03 00 04 00 04 03",
        "   122 2FFA getstatus 00 00 00 00 05 00",
        "   123 2FFA upload DE AD BE EF",
        // Starting the application: the device leaves the bus.
        "   124 2FFA dnload 04 03 00",
        "   125 2FFA getstatus 00 00 00 00 05 00",
        "   126 2FFA dnload",
        "   126 2FFA close",
    };
    EXPECT_EQ(lines, expected);
    // The second block carries its four bytes between the header and the
    // suffix.
    const std::string second = rig.bootloader.transcript().text()[16];
    // The tail after the four data bytes is compared byte for byte, so a change to the padding or
    // the suffix of a block shows here.
    EXPECT_TRUE(second.ends_with(" DE AD BE EF FF FF FF FF FF FF 10 01 55 46 44 10 00 00 00 00")) << second;
}

TEST(FirmwareUpdateOnTheBootloader, FailuresEndAtTheirStepWithTheReason)
{
    struct Case {
        const char* setup;
        std::size_t passedSteps;
        int code;
        const char* reason;  // part of the detail
        // Failing to open the device keeps the backend loaded for the next try; failures from the
        // blank check on unload it.
        bool loaded;         // the backend kept for the next try
    };
    const std::vector<Case> cases = {
        {"absent", 3, kDfuNoDevice, "No device in bootloader mode (USB 03EB:2FFA) was found", true},
        {"denied", 3, kDfuPermissionDenied, "this user may not open it", true},
        {"unerased=0x01A0", 6, kDfuNotBlank, "at 0x01A0", false},
        {"bad-byte=0x0802", 10, kDfuVerifyFailed, "at 0x0802", false},
        {"unplug-after=12", 9, kDfuDeviceGone, "left the bus", false},
    };
    for (const Case& c : cases) {
        BootloaderRig rig(c.setup);
        EXPECT_EQ(rig.update(test::hexImage(0, 4096)), c.code) << c.setup;
        // The assert keeps the slice below from reaching past the end of the log when a run logged
        // too few lines.
        ASSERT_GE(rig.log.lines.size(), firstSteps(c.passedSteps).size() + 3) << c.setup;
        std::vector<std::string> head(
            rig.log.lines.begin(),
            rig.log.lines.begin() + static_cast<long>(firstSteps(c.passedSteps).size() + 3));
        EXPECT_EQ(head, plus(firstSteps(c.passedSteps), {kSteps[c.passedSteps], "FAILED", ""})) << c.setup;
        // The reason follows the step's lines as details.
        std::string details;
        for (std::size_t i = head.size(); i < rig.log.lines.size(); ++i)
            details += rig.log.lines[i] + "\n";
        // Only that the reason appears somewhere among the details is checked, not their exact
        // text.
        EXPECT_NE(details.find(c.reason), std::string::npos) << c.setup << ": " << details;
        EXPECT_EQ(rig.provider.loaded(), c.loaded) << c.setup;
        EXPECT_FALSE(rig.bootloader.started()) << c.setup;
        // Every failure, early or late, still removes the private copy.
        EXPECT_TRUE(fs::is_empty(rig.tmp.path())) << c.setup;
    }
}

TEST(FirmwareUpdateOnTheBootloader, ABadImageIsRefusedBeforeTheDeviceIsTouched)
{
    BootloaderRig rig;
    const auto before = rig.bootloader.flash();
    std::string text = test::hexImage(0, 64);
    text.insert(text.find('\n') + 1, ":0400000001020304F0\n");  // a wrong checksum on line 2
    EXPECT_EQ(rig.update(text), kBadFirmwareImage);
    ASSERT_EQ(rig.log.lines.size(), 1u);
    EXPECT_NE(rig.log.lines[0].find("line 2: the record's checksum is wrong"), std::string::npos)
        << rig.log.lines[0];
    // The image is checked before the first transfer, so a bad checksum leaves the device and its
    // flash untouched.
    EXPECT_EQ(rig.bootloader.transfers(), 0);
    EXPECT_EQ(rig.bootloader.flash(), before);
    EXPECT_TRUE(fs::is_empty(rig.tmp.path()));
}

TEST(FirmwareUpdateOnTheBootloader, AFileThatCannotBeReadIsRefused)
{
    BootloaderRig rig;
    // A path that does not exist is refused as a bad image, with no transfer.
    EXPECT_EQ(updateFirmwareFromFile((rig.dir / "none.hex").string(), rig.provider, rig.files, rig.tempFiles,
                                     rig.log, rig.clock),
              kBadFirmwareImage);
    EXPECT_EQ(rig.bootloader.transfers(), 0);
}

#ifndef _WIN32
// What is no regular file, or too large, is refused before anything is
// sent, and a FIFO without a writer does not hold the update at its open.
TEST(FirmwareUpdateOnTheBootloader, OnlyARegularFileWithinTheBoundIsRead)
{
    BootloaderRig rig;
    const auto before = rig.bootloader.flash();
    test::Fifo fifo(rig.dir / "fifo.hex");
    ASSERT_TRUE(fifo.made());
    fs::create_directory(rig.dir / "folder.hex");
    // A valid image padded past the bound with blank lines would pass the
    // check; the bound alone refuses it.
    std::string big = test::hexImage(0, 64);
    // The padding is only newlines, so the image stays valid and only the file size refuses it.
    big.insert(0, kMaxHexFileBytes, '\n');
    putFile(rig.dir / "big.hex", big);
    struct Case {
        std::string path;
        std::string why;
    };
    const std::vector<Case> cases = {
        {fifo.string(), "is not a regular file"},
        {(rig.dir / "folder.hex").string(), "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {(rig.dir / "big.hex").string(), "is larger than 256 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        rig.log.lines.clear();
        // Each update runs under the FIFO's bound, so an update that blocked opening the FIFO is
        // released and shows as nullopt.
        const std::optional<int> rc = fifo.withinBound([&rig, &c] {
            return updateFirmwareFromFile(c.path, rig.provider, rig.files, rig.tempFiles, rig.log, rig.clock);
        });
        ASSERT_TRUE(rc.has_value()) << "the update waited on the FIFO";
        EXPECT_EQ(*rc, kBadFirmwareImage);
        // The refusal is the only line logged, and its text names the path and the reason exactly.
        EXPECT_EQ(rig.log.lines, std::vector<std::string>{"> The firmware file " + c.path + " " + c.why +
                                                          ". Nothing was changed."});
    }
    EXPECT_EQ(rig.bootloader.transfers(), 0);
    EXPECT_EQ(rig.bootloader.flash(), before);
    EXPECT_TRUE(fs::is_empty(rig.tmp.path()));
}
#endif

// ---- Stopping an update ----

TEST(UpdateStop, ACancelAndTheEraseExcludeEachOther)
{
    {
        // A cancel accepted before the erase makes beginErase refuse, so the erase never starts.
        CUpdateStop stop;
        EXPECT_TRUE(stop.cancelBeforeErase());
        EXPECT_TRUE(stop.requested());
        EXPECT_FALSE(stop.beginErase());
        EXPECT_FALSE(stop.eraseBegun());
    }
    {
        // Once the erase has begun, a cancel is refused and stops nothing, while request returns
        // false yet still marks the stop as requested.
        CUpdateStop stop;
        EXPECT_TRUE(stop.beginErase());
        EXPECT_FALSE(stop.cancelBeforeErase());
        EXPECT_FALSE(stop.requested());  // a refused cancel stops nothing
        EXPECT_FALSE(stop.request());    // SIGTERM does, at the next safe point
        EXPECT_TRUE(stop.requested());
    }
    {
        // A request made first also makes beginErase refuse.
        CUpdateStop stop;
        EXPECT_TRUE(stop.request());
        EXPECT_FALSE(stop.beginErase());
    }
}

// Stops the update the way Cancel or SIGTERM does, at a chosen moment: when
// a step's line is logged, or when programming or verifying has got this far.
class StoppingLog final : public IUpdateLog {
public:
    void line(const std::string& text) override
    {
        lines.push_back(text);
        // The line is recorded before onLine runs, so a stop triggered by a step's line comes
        // after that line in the log.
        if (onLine)
            onLine(text);
    }
    void detail(const std::string& text) override { lines.push_back("> " + text); }
    void progress(IspPhase phase, int done, int) override
    {
        if (onProgress)
            onProgress(phase, done);
    }
    // Handing out the stopper lets the update check it at its safe points, which is how the
    // callbacks below stop a run.
    CUpdateStop* stop() override { return &stopper; }

    CUpdateStop stopper;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> onLine;
    std::function<void(IspPhase, int)> onProgress;
};

const std::string kStoppedBeforeErase = "> Stopped on request before the erase: the pad was not changed.";
const std::string kStoppedAfterErase =
    "> Stopped on request after the erase: the pad has no firmware until an update completes. Its "
    "bootloader stays, so run the update again.";

TEST(UpdateStop, EndsTheUpdateAtASafePoint)
{
    enum class How { Cancel, Terminate };
    struct Case {
        const char* what;
        How how;
        // atLine is used only when atBytes is 0; atBytes above 0 stops by progress instead.
        std::string atLine;  // stop when this step's line is logged...
        IspPhase phase;      // ...or when this phase
        int atBytes;         // has done this many bytes (0: not by progress)
        bool accepted;       // what the cancel or request returned
        int code;
        std::vector<std::string> lines;  // the log
        uint32_t programmedUpTo;         // the image is in flash below this, erased above
        bool erased;
    };
    const std::string text = test::hexImage(0, 12 * 1024);
    // A stop at a step's line lets that step finish: a cancel at the version read still passes it
    // and stops before the erase, and a request at the blank check passes it and stops with the
    // flash erased. A request once 2048 bytes are programmed stops at 0x0800; one while verifying,
    // or a cancel after the erase began, lets the update finish.
    const std::vector<Case> cases = {
        {"cancel while the version is read", How::Cancel, "Reading the bootloader version",
         IspPhase::Programming, 0, true, kUpdateStopped, plus(firstSteps(5), {kStoppedBeforeErase}), 0,
         false},
        {"terminate while the version is read", How::Terminate, "Reading the bootloader version",
         IspPhase::Programming, 0, true, kUpdateStopped, plus(firstSteps(5), {kStoppedBeforeErase}), 0,
         false},
        {"terminate while the blank check runs", How::Terminate, "Blank checking FLASH memory",
         IspPhase::Programming, 0, false, kUpdateStopped, plus(firstSteps(7), {kStoppedAfterErase}), 0, true},
        {"terminate after two programming blocks", How::Terminate, "", IspPhase::Programming, 2048, false,
         kUpdateStopped,
         plus(firstSteps(9), {"Programming FLASH", "FAILED", "",
                              "> Programming stopped on request before 0x0800.", kStoppedAfterErase}),
         0x0800, true},
        // Once programming is done, the update finishes.
        {"terminate while verifying", How::Terminate, "", IspPhase::Verifying, 1024, false, kUpdateOk,
         firstSteps(12), 0x3000, true},
        {"cancel once the erase began", How::Cancel, "Programming FLASH", IspPhase::Programming, 0, false,
         kUpdateOk, firstSteps(12), 0x3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BootloaderRig rig;
        const auto before = rig.bootloader.flash();
        StoppingLog log;
        std::optional<bool> accepted;
        // Only the first trigger calls the stopper; accepted keeps what that call returned, and
        // later lines or progress calls do nothing.
        const auto stopNow = [&] {
            if (!accepted)
                accepted = c.how == How::Cancel ? log.stopper.cancelBeforeErase() : log.stopper.request();
        };
        log.onLine = [&](const std::string& line) {
            if (c.atBytes == 0 && line == c.atLine)
                stopNow();
        };
        log.onProgress = [&](IspPhase phase, int done) {
            if (c.atBytes > 0 && phase == c.phase && done >= c.atBytes)
                stopNow();
        };
        putFile(rig.dir / "image.hex", text);
        EXPECT_EQ(updateFirmwareFromFile((rig.dir / "image.hex").string(), rig.provider, rig.files,
                                         rig.tempFiles, log, rig.clock),
                  c.code);
        ASSERT_TRUE(accepted.has_value());
        EXPECT_EQ(*accepted, c.accepted);
        EXPECT_EQ(log.lines, c.lines);
        EXPECT_EQ(rig.bootloader.started(), c.code == kUpdateOk);
        // Whole blocks only: the image below the stop, erased flash above it.
        const FirmwareImage image = checkIntelHex(text).image;
        const auto flash = rig.bootloader.flash();
        for (uint32_t a = 0; a < kApplicationEnd; ++a) {
            // Without an erase the flash must match what it was before; with one, image bytes
            // below programmedUpTo and 0xFF above, so a stop never leaves a partly written block.
            const uint8_t want = !c.erased ? before[a] : a < c.programmedUpTo ? image.bytes[a] : 0xFF;
            ASSERT_EQ(flash[a], want) << "at " << a;
        }
        // The bootloader was left idle: after the last block's status, the
        // stop sent an abort.
        const std::vector<std::string> kinds = rig.bootloader.transcript().text();
        ASSERT_GE(kinds.size(), 2u);
        // After a stop with blocks written, the last three transfers must be the last block's good
        // status, an abort and the close.
        if (c.programmedUpTo > 0 && c.code == kUpdateStopped) {
            EXPECT_NE(kinds[kinds.size() - 2].find(" abort"), std::string::npos) << kinds[kinds.size() - 2];
            EXPECT_NE(kinds[kinds.size() - 3].find(" getstatus 00"), std::string::npos);
        }
        EXPECT_NE(kinds.back().find(" close"), std::string::npos) << kinds.back();
        EXPECT_FALSE(rig.provider.loaded());
        EXPECT_TRUE(fs::is_empty(rig.tmp.path()));
    }
}

TEST(UpdateStop, AStopBeforeTheFirstStepSendsNothing)
{
    BootloaderRig rig;
    StoppingLog log;
    log.stopper.request();
    putFile(rig.dir / "image.hex", test::hexImage(0, 256));
    EXPECT_EQ(updateFirmwareFromFile((rig.dir / "image.hex").string(), rig.provider, rig.files, rig.tempFiles,
                                     log, rig.clock),
              kUpdateStopped);
    // A stop requested before the first step ends the update with only the before-erase message
    // and no transfer at all.
    EXPECT_EQ(log.lines, std::vector<std::string>{kStoppedBeforeErase});
    EXPECT_EQ(rig.bootloader.transfers(), 0);
    EXPECT_EQ(updateFailedText(kUpdateStopped), "Update stopped");
}

// ---- Which backend ----

TEST(FirmwareService, TakesTheLibraryWhereThereIsOneElseUsb)
{
    TempDir dir("service");
    const auto file = dir / "image.hex";
    putFile(file, test::hexImage(0, 256));
    TempDir tmp("service-tmp");
    test::SystemTempFiles tempFiles(tmp.path().string());
    test::SystemFileReader files;
    struct Case {
        const char* what;
        std::string libraryFolder;  // empty: no loader
        bool usb;
        int code;
        bool libraryUsed;
        bool usbUsed;
    };
    TempDir empty("service-no-library");
    // A loader whose folder holds the library wins even when USB is present; an empty folder or no
    // loader falls back to USB, and with neither the update returns kNoIspBackend.
    const std::vector<Case> cases = {
        {"library and usb", kFullDir, true, kUpdateOk, true, false},
        {"no library file", empty.path().string(), true, kUpdateOk, false, true},
        {"no loader", "", true, kUpdateOk, false, true},
        {"library only", kFullDir, false, kUpdateOk, true, false},
        {"neither", empty.path().string(), false, kNoIspBackend, false, false},
        {"nothing at all", "", false, kNoIspBackend, false, false},
    };
    for (const Case& c : cases) {
        StandIn standin(kFullDir);
        sim::VirtualClock clock;
        sim::SimBootloader bootloader(clock);
        test::SystemLibraryLoader loader({c.libraryFolder});
        RecordingLog log;
        // An empty folder stands for having no loader at all, passed as a null pointer, as is a
        // missing bootloader.
        CFirmwareService service(c.libraryFolder.empty() ? nullptr : &loader, c.usb ? &bootloader : nullptr,
                                 files, tempFiles, clock, [](const std::string&) {});
        EXPECT_EQ(service.update(file.string(), log), c.code) << c.what;
        // The library counts as used when StandIn recorded any call, and USB when the bootloader
        // saw a transfer and started.
        EXPECT_EQ(!standin.calls().empty(), c.libraryUsed) << c.what;
        EXPECT_EQ(bootloader.transfers() > 0, c.usbUsed) << c.what;
        EXPECT_EQ(bootloader.started(), c.usbUsed) << c.what;
    }
}

// ---- The private copy ----

#ifndef _WIN32
TEST(PrivateTempFile, OnlyTheUserCanReadItAndItGoesWithItsOwner)
{
    TempDir dir("private");
    test::SystemTempFiles files(dir.path().string());
    const std::string content = ":00000001FF\n";
    std::string error;
    auto a = files.create({reinterpret_cast<const uint8_t*>(content.data()), content.size()}, &error);
    auto b = files.create({reinterpret_cast<const uint8_t*>(content.data()), content.size()}, &error);
    ASSERT_TRUE(a && b) << error;
    // Two copies of the same bytes still get different paths.
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(fileBytes(a->path()), content);
    struct stat st {};
    ASSERT_EQ(::stat(a->path().c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits, which must be read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string path = a->path();
    // Resetting the owner deletes the file, so a copy lives only as long as its handle.
    a.reset();
    EXPECT_FALSE(fs::exists(path));

    test::SystemTempFiles nowhere((dir.path() / "missing").string());
    // Creating in a folder that does not exist returns nullptr, and the error names the folder.
    EXPECT_EQ(nowhere.create({}, &error), nullptr);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}
#endif

}  // namespace
}  // namespace cvk
