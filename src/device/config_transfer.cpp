/*
 * Reads and writes the device's configuration block for two device families. Command-family
 * devices use an 8-byte report channel: an optional wake loop, the identity, the block in 4-byte
 * reads and, on some models, the signature text areas; writing sends one byte per report, runs a
 * store wake loop where needed and verifies by reading the block back. Other devices exchange the
 * block as an indexed string and take writes as per-byte feature reports, verified through indexed
 * string 3. During waits the command-family flows pump the view, and a command or device change
 * arriving there ends the flow through endInterruptedFlow.
 */
#include "device/config_transfer.h"

#include <algorithm>

#include "config/thresholds.h"
#include "device/models.h"
#include "device/protocol.h"
#include "device/reports.h"
#include "texts/text_ids.h"
#include "texts/texts.h"
#include "texts/utf.h"

namespace cvk {

namespace {

// Block byte 0 sits at device address 32; every read, write and verify address is offset by it.
constexpr int kFirstBlockAddress = 32;
constexpr int kWakePauseMs = 100;

// Animation frame for attempt k: it advances every four attempts and runs 1, 2, 3, 4, 0 and round
// again, so k = 0..3 gives 1 and k = 16..19 gives 0.
int wakeFrame(int k) { return ((k / 4) + 1) % 5; }

// Indexed string 4 carries the firmware text as UTF-16; only a text of
// exactly ten UTF-16 units is taken, so a surrogate pair counts twice, as the
// device's string length does.
std::optional<std::string> firmwareString(const std::vector<uint8_t>& raw)
{
    std::u16string text;
    // A trailing odd byte is ignored and the first zero unit ends the text.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    if (text.size() != 10)
        return std::nullopt;
    return utf8FromUtf16(text);
}

}  // namespace

// Without a feature handle, an unanswered string request or a text of other than ten units, the
// result is none.
std::optional<std::string> CConfigTransfer::readFirmwareText()
{
    const HidDevicePtr& handle = link_.state.featureHandle;
    if (!handle)
        return std::nullopt;
    if (auto raw = handle->indexedString(4, 256)) {
        if (auto text = firmwareString(*raw))
            return "SW: " + *text;
    }
    return std::nullopt;
}

void CConfigTransfer::endInterruptedFlow(CHidChannel& channel)
{
    // The interrupting handler has already run; what this flow set must not
    // outlive it.
    channel.closeAll();
    link_.state.busy = false;
    // Clears the mark that the wake loops set to kTransferMarkRunning.
    transferMark_ = -1;
    view_.waitCursor(false);
    view_.setTaskbarProgress(TaskbarProgress::None);
}

// Ends Done on a reply whose byte 1 is 0 and byte 2 at least 7, Interrupted when the pumped view
// brings a command or device change, or when it is hidden or the model no longer needs waking
// (then Refresh is posted as well), and TimedOut after kWakeAttempts tries spaced kWakePauseMs
// apart.
CConfigTransfer::LoopEnd CConfigTransfer::fetchWakeLoop(CHidChannel& channel)
{
    Report8 request = wakeRequest(kWakeFetch);
    for (int k = 0; k < kWakeAttempts; ++k) {
        view_.drawWakeFrame(wakeFrame(k));
        channel.sendWithRetry(request);
        Report8 reply{};
        const bool answered = channel.readReport(reply);
        if (answered && reply[1] == 0 && reply[2] >= 7)
            return LoopEnd::Done;
        // Byte 1 = 0 means the link is still building up: no prompt then.
        if (!(answered && reply[1] == 0) && k > 10)
            view_.drawWakePrompt(text(kTxtMovePad), (k & 4) != 0);
        // From the second request on, byte 1 holds kWakeRepeated instead of what wakeRequest put
        // there.
        request[1] = kWakeRepeated;
        link_.clock.sleepMs(kWakePauseMs);
        transferMark_ = kTransferMarkRunning;
        const PumpResult pumped = view_.pump();
        if (pumped.commandOrDeviceChange)
            return LoopEnd::Interrupted;
        if (pumped.hidden || !needsWakeUp(link_.state.modelCode)) {
            link_.view.postCommand(kCmdRefresh);
            return LoopEnd::Interrupted;
        }
    }
    return LoopEnd::TimedOut;
}

// Unlike the fetch loop, any reply with byte 1 zero counts as awake. Once awake, a tail of up to
// kStoreTailAttempts repeated requests runs until one is answered the same way; the tail never
// pumps the view and its outcome does not change the Done result.
CConfigTransfer::LoopEnd CConfigTransfer::storeWakeLoop(CHidChannel& channel)
{
    transferMark_ = kTransferMarkRunning;
    view_.repaint();
    Report8 request = wakeRequest(kWakeStore);
    bool awake = false;
    for (int k = 0; k < kWakeAttempts && !awake; ++k) {
        view_.drawWakeFrame(wakeFrame(k));
        channel.sendWithRetry(request);
        Report8 reply{};
        if (channel.readReport(reply) && reply[1] == 0) {
            awake = true;
            break;
        }
        // The prompt is shown from the twelfth attempt whatever the reply was.
        if (k > 10)
            view_.drawWakePrompt(text(kTxtMovePad), (k & 4) != 0);
        request[1] = kWakeRepeated;
        link_.clock.sleepMs(kWakePauseMs);
        transferMark_ = kTransferMarkRunning;
        if (view_.pump().commandOrDeviceChange)
            return LoopEnd::Interrupted;
    }
    if (!awake)
        return LoopEnd::TimedOut;
    // Only the first request of the loop carries the signature byte, also
    // when that first request already woke the device.
    request[1] = kWakeRepeated;
    for (int k = 0; k < kStoreTailAttempts; ++k) {
        view_.drawWakeFrame(wakeFrame(k));
        channel.sendWithRetry(request);
        Report8 reply{};
        if (channel.readReport(reply) && reply[1] == 0)
            break;
        request[1] = kWakeRepeated;
        link_.clock.sleepMs(kWakePauseMs);
    }
    return LoopEnd::Done;
}

// A reply counts only when its byte 0 echoes the request code. The read is padded to whole 4-byte
// steps: with exchangedLength 10, addresses 32, 36 and 40 fill block bytes 0..11 as far as
// kBlockSize allows. On false, bytes stored before the failing address stay in the block.
bool CConfigTransfer::readBlockOverChannel(CHidChannel& channel, ConfigModel& model)
{
    const int end = model.exchangedLength + kFirstBlockAddress;
    for (int address = kFirstBlockAddress; address < end; address += 4) {
        const Report8 request = read4Request(address);
        bool got = false;
        // The device is asked again for the same address, but not forever.
        for (int attempt = 0; attempt < kBlockReadAttemptsPerAddress && !got; ++attempt) {
            channel.sendWithRetry(request);
            Report8 reply{};
            if (channel.readReport(reply) && reply[0] == request[0]) {
                for (int i = 0; i < 4 && address - kFirstBlockAddress + i < kBlockSize; ++i)
                    model.block[address - kFirstBlockAddress + i] = reply[1 + i];
                got = true;
            }
        }
        if (!got)
            return false;
    }
    return true;
}

// Sets busy, opens a channel for the model code and wakes the device when the model needs it. A
// timed-out wake, an unopened channel, a failed block read or a TransferError gives Failed, and
// the firmware text is still asked for when the channel did not open. Each return clears busy and
// closes the channel, the interrupted one through endInterruptedFlow.
ReadOutcome CConfigTransfer::readCommandFamily(ConfigModel& model)
{
    DeviceState& s = link_.state;
    ReadOutcome out;
    bool failed = false;
    s.busy = true;
    view_.drawBusyPicture();
    CHidChannel channel = link_.channel(static_cast<uint16_t>(s.modelCode));
    try {
        if (channel.isOpen()) {
            if (needsWakeUp(s.modelCode)) {
                const LoopEnd end = fetchWakeLoop(channel);
                if (end == LoopEnd::Interrupted) {
                    endInterruptedFlow(channel);
                    out.end = TransferEnd::Interrupted;
                    return out;
                }
                failed = end == LoopEnd::TimedOut;
            }
            if (!failed) {
                link_.clock.sleepMs(10);
                channel.sendWithRetry(identityRequest());
                Report8 reply{};
                // A missing or mismatched identity reply leaves deviceId empty but does not fail
                // the read.
                if (channel.readReport(reply) && reply[0] == kOpIdentity)
                    out.deviceId = std::array<uint8_t, 4>{reply[1], reply[2], reply[3], reply[4]};
                failed = !readBlockOverChannel(channel, model);
            }
            // The signature is read only after a complete block.
            if (!failed && hasTextAreas(s.modelCode)) {
                out.signatureRead = signatureRead(channel, model.strokeUsages, model.strokeModifiers);
                out.textAreasDone = true;
            }
        } else {
            failed = true;
        }
        out.firmwareText = readFirmwareText();
    } catch (const TransferError&) {
        // The block is incomplete: say so instead of showing it as the
        // device's.
        failed = true;
    }
    s.busy = false;
    channel.closeAll();
    out.end = failed ? TransferEnd::Failed : TransferEnd::Done;
    return out;
}

// Firmware above 0x1000 reads the block as indexed string 16, older firmware as string 3. Block
// bytes beyond the returned length keep their previous values. The receiver-only and no-model
// codes without a string leave out.end at its default instead of Failed.
ReadOutcome CConfigTransfer::read(ConfigModel& model)
{
    const DeviceState& s = link_.state;
    if (s.commandFamily())
        return readCommandFamily(model);
    ReadOutcome out;
    const HidDevicePtr& handle = s.featureHandle;
    const int index = s.firmwareVersion > 0x1000 ? 16 : 3;
    std::optional<std::vector<uint8_t>> raw;
    if (handle)
        raw = handle->indexedString(index, kBlockSize);
    if (raw)
        std::copy_n(raw->begin(), std::min<size_t>(raw->size(), kBlockSize), model.block.begin());
    else if (s.modelCode != kModelReceiverOnly && s.modelCode != kModelNone)
        out.end = TransferEnd::Failed;
    if (index == 16)
        out.firmwareText = readFirmwareText();
    transferMark_ = -1;
    return out;
}

// Returns true when verified, false on failure and none when interrupted. Each of up to
// kWriteAttempts attempts writes every block byte, then, for text-area models, the signature,
// identity and hidden number, then runs the store wake loop where needed, and finally reads the
// block back.
std::optional<bool> CConfigTransfer::writeCommandFamily(
    ConfigModel& model, int hiddenNumber, std::optional<std::array<uint8_t, 4>>& verifiedDeviceId)
{
    DeviceState& s = link_.state;
    view_.waitCursor(true);
    CHidChannel channel = link_.channel(static_cast<uint16_t>(s.modelCode));
    bool verified = false;
    s.busy = true;
    const bool textWasPending = model.textPending;
    std::optional<std::array<uint8_t, 4>> deviceId;
    try {
        for (int attempt = 0; channel.isOpen() && attempt < kWriteAttempts && !verified; ++attempt) {
            // Starts as a write request so that the verify pass has bytes 1..7 to reuse even when
            // exchangedLength is 0.
            Report8 request = writeByteRequest(0, 0);
            for (int j = 0; j < model.exchangedLength; ++j) {
                request = writeByteRequest(j + kFirstBlockAddress, model.block[j]);
                channel.sendWithRetry(request);
                Report8 reply{};
                // Write replies are read but not checked; only the verify pass decides.
                channel.readReport(reply);
            }
            if (hasTextAreas(s.modelCode)) {
                if (model.textPending)
                    signatureWrite(channel, model.strokeUsages, model.strokeModifiers);
                // Cleared after the first attempt, so a retry does not send the signature again;
                // it is restored at the end when nothing was verified.
                model.textPending = false;
                channel.sendWithRetry(identityRequest());
                Report8 reply{};
                if (channel.readReport(reply) && reply[0] == kOpIdentity)
                    deviceId = std::array<uint8_t, 4>{reply[1], reply[2], reply[3], reply[4]};
                const uint16_t number = static_cast<uint16_t>(hiddenNumber);
                // Negative values wrap to large numbers and are skipped; only 1..5999 go out. For
                // example 300 = 0x012C sends 0x2C to address 17, then 0x01 to address 16.
                if (number > 0 && number < 6000) {
                    for (const auto& [address, value] :
                         {std::pair{17, number & 0xFF}, std::pair{16, (number >> 8) & 0xFF}}) {
                        request = writeByteRequest(address, static_cast<uint8_t>(value));
                        channel.sendWithRetry(request);
                        channel.readReport(reply);
                    }
                }
            }
            // Set provisionally so that the verify pass runs; any failure clears it.
            verified = true;
            if (needsWakeUp(s.modelCode)) {
                const LoopEnd end = storeWakeLoop(channel);
                if (end == LoopEnd::Interrupted) {
                    model.textPending = model.textPending || textWasPending;
                    endInterruptedFlow(channel);
                    return std::nullopt;
                }
                // A timed-out store ends all attempts, with no retry.
                if (end == LoopEnd::TimedOut) {
                    verified = false;
                    break;
                }
            }
            transferMark_ = -1;
            const int end = model.exchangedLength + kFirstBlockAddress;
            for (int address = kFirstBlockAddress; address < end && verified; address += 4) {
                // A verify read keeps bytes 1..7 of the last write request:
                // the device has always been sent them so.
                request[0] = read4Code(address);
                channel.sendWithRetry(request);
                Report8 reply{};
                // A read that failed or answered another address proves nothing.
                if (!channel.readReport(reply) || reply[0] != request[0]) {
                    verified = false;
                    break;
                }
                // Only bytes inside exchangedLength are compared. A mismatch stops this pass
                // through the loop condition and starts a new full write attempt.
                for (int i = 0; i < 4 && address - kFirstBlockAddress + i < model.exchangedLength; ++i)
                    if (reply[1 + i] != model.block[address - kFirstBlockAddress + i])
                        verified = false;
            }
        }
    } catch (const TransferError&) {
        // The attempt broke off, in its verify pass at the latest: nothing
        // after the failed report was confirmed.
        verified = false;
    }
    s.busy = false;
    transferMark_ = -1;
    channel.closeAll();
    view_.waitCursor(false);
    // Texts that did not reach a verified device are still to be sent.
    if (!verified && textWasPending)
        model.textPending = true;
    // The per-device copy is what the receiver shows later, so it is renewed
    // only once the device has confirmed the block.
    if (verified)
        verifiedDeviceId = deviceId;
    return verified;
}

// Each attempt sends the preamble, a begin command, each block byte at its index plus an offset
// (32 above firmware 0x131F, so byte 5 goes to position 37, else 0) and an end command. The pauses
// are 100 ms after the begin, 20 ms per byte, 50 ms after the end and 100 ms after a failed
// read-back. Without a feature handle nothing is sent and no attempt verifies.
bool CConfigTransfer::writeRegisterFamily(const ConfigModel& model)
{
    DeviceState& s = link_.state;
    const HidDevicePtr handle = s.featureHandle;
    auto send = [&](uint8_t position, uint8_t value) {
        const std::array<uint8_t, 3> report{kRegisterReport, position, value};
        if (handle)
            handle->setFeature(report);
    };
    const int offset = s.firmwareVersion > 0x131F ? 32 : 0;
    bool verified = false;
    view_.waitCursor(true);
    for (int attempt = 0; attempt < kWriteAttempts && !verified; ++attempt) {
        sendPreamble(link_);
        send(kCommandPosition, kRegisterBeginBlock);
        link_.clock.sleepMs(100);
        for (int b = 0; b < model.exchangedLength; ++b) {
            send(static_cast<uint8_t>(b + offset), model.block[b]);
            link_.clock.sleepMs(20);
        }
        send(kCommandPosition, kRegisterEndBlock);
        link_.clock.sleepMs(50);
        std::optional<std::vector<uint8_t>> raw;
        if (handle)
            raw = handle->indexedString(3, kBlockSize);
        // A read-back that failed, or came back short, cannot confirm anything.
        verified = raw && raw->size() >= static_cast<size_t>(model.exchangedLength) &&
                   std::equal(model.block.begin(), model.block.begin() + model.exchangedLength, raw->begin());
        if (!verified)
            link_.clock.sleepMs(100);
        view_.waitCursor(true);
    }
    view_.waitCursor(false);
    return verified;
}

// hiddenNumber is used only by the command family. A verified command-family write also fills
// out.verifiedDeviceId.
WriteOutcome CConfigTransfer::write(ConfigModel& model, int hiddenNumber)
{
    const DeviceState& s = link_.state;
    WriteOutcome out;
    if (s.firmwareVersion < kSingleReportFirmwareBelow) {
        // These devices take one report and give nothing back to verify.
        out.result = legacySetByte(link_, kCommandPosition, kLegacyApply) ? WriteResult::SentUnconfirmed
                                                                          : WriteResult::Failed;
        return out;
    }
    if (s.commandFamily()) {
        const std::optional<bool> verified = writeCommandFamily(model, hiddenNumber, out.verifiedDeviceId);
        out.result = !verified   ? WriteResult::Interrupted
                     : *verified ? WriteResult::Verified
                                 : WriteResult::Failed;
        return out;
    }
    out.result = writeRegisterFamily(model) ? WriteResult::Verified : WriteResult::Failed;
    return out;
}

}  // namespace cvk
