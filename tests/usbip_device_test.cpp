// The simulated devices as whole USB devices: this test plays the kernel's
// side of USB/IP over a socketpair, on a virtual clock.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/hidraw_util.h"
#include "platform/vendor.h"
#include "sim/bootloader.h"
#include "sim/sim.h"
#include "sim/usbip_device/usbip_server.h"
#include "temp_dir.h"

namespace cvk::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends x as four bytes, most significant first, the byte order of every USB/IP header field:
// 0x00010002 becomes 00 01 00 02.
void putBe32(Bytes& v, uint32_t x)
{
    v.insert(v.end(), {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16),
                       static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)});
}

// Reads four bytes at p back as one big-endian value, the inverse of putBe32; the caller keeps p+3
// inside its buffer.
uint32_t be32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// One reply from the device side as pump decodes it: command and seqnum identify it, status is the
// signed result, actual is the transferred length of a RET_SUBMIT (zero for any other reply), and
// data holds the payload of an IN transfer only.
struct Ret {
    uint32_t command = 0;
    uint32_t seqnum = 0;
    int32_t status = 0;
    uint32_t actual = 0;
    Bytes data;
};

// The kernel's end of one device's connection.
struct Kernel {
    // The device end, fds[0], goes to the connection under test and the test keeps fds[1]. Making
    // the test's end non-blocking lets pump drain what was written and stop instead of hanging,
    // and lets peerClosed tell an open but empty socket from end of stream.
    explicit Kernel(const std::string& setup)
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        end = fds[1];
        fcntl(end, F_SETFL, O_NONBLOCK);
        conn = std::make_unique<UsbipConnection>(fds[0], factory.make(setup), log);
    }
    // Only the test's own end is closed here; fds[0] was handed to the connection.
    ~Kernel() { ::close(end); }

    // ASSERT inside a void helper returns from the helper only: a short write fails the test, but
    // the caller carries on.
    void write(const Bytes& m)
    {
        ASSERT_EQ(::write(end, m.data(), m.size()), static_cast<ssize_t>(m.size()));
    }

    // Builds a CMD_SUBMIT: ten header words (command, sequence number, device id, direction,
    // endpoint, flags, buffer length and three zero words), then the 8-byte setup packet, then for
    // an OUT the payload. Sequence numbers start at 1 and rise with every submit and unlink, so
    // the third message sent gets 3. The direction is kept per sequence number because a reply's
    // header does not say whether data follows it.
    uint32_t submit(bool in, uint32_t ep, uint32_t length, Bytes setup = Bytes(8, 0), const Bytes& out = {})
    {
        const uint32_t seq = next++;
        Bytes m;
        for (uint32_t x : {usbip::kCmdSubmit, seq, 0x10002u, in ? usbip::kDirIn : usbip::kDirOut, ep, 0u,
                           length, 0u, 0u, 0u})
            putBe32(m, x);
        // Pads or cuts the setup to exactly eight bytes, so the payload starts where the server
        // reads it.
        setup.resize(8);
        m.insert(m.end(), setup.begin(), setup.end());
        m.insert(m.end(), out.begin(), out.end());
        inbound[seq] = in;
        write(m);
        return seq;
    }
    // A CMD_UNLINK naming the request numbered target; it has fewer header words than a submit, so
    // it is padded with zeros to the full header size.
    uint32_t unlink(uint32_t target)
    {
        const uint32_t seq = next++;
        Bytes m;
        for (uint32_t x : {usbip::kCmdUnlink, seq, 0x10002u, 0u, 0u, target})
            putBe32(m, x);
        m.resize(usbip::kHeaderBytes, 0);
        write(m);
        return seq;
    }

    // Lets the device serve what was sent and collects its answers.
    std::vector<Ret> pump()
    {
        // The connection serves what it has been sent before the answers are collected; alive
        // turns false once it has ended the stream.
        alive = conn->pump();
        uint8_t chunk[4096];
        // Reads until read returns 0, or -1 once the non-blocking end is empty; bytes of a reply
        // not yet complete stay in buffer for the next pump.
        for (ssize_t n; (n = ::read(end, chunk, sizeof chunk)) > 0;)
            buffer.insert(buffer.end(), chunk, chunk + n);
        std::vector<Ret> out;
        // Splits buffer into whole messages: a header, followed by actual bytes of data only when
        // it answers an IN submit. Status is read from byte 20 and the actual length from byte 24
        // of the reply header.
        while (buffer.size() >= usbip::kHeaderBytes) {
            Ret r;
            r.command = be32(&buffer[0]);
            r.seqnum = be32(&buffer[4]);
            r.status = static_cast<int32_t>(be32(&buffer[20]));
            r.actual = r.command == usbip::kRetSubmit ? be32(&buffer[24]) : 0;
            const size_t data = r.command == usbip::kRetSubmit && inbound[r.seqnum] ? r.actual : 0;
            // The header is here but not all of its data: it stays in buffer and is parsed again
            // on the next pump.
            if (buffer.size() < usbip::kHeaderBytes + data)
                break;
            r.data.assign(buffer.begin() + usbip::kHeaderBytes,
                          buffer.begin() + static_cast<std::ptrdiff_t>(usbip::kHeaderBytes + data));
            buffer.erase(buffer.begin(),
                         buffer.begin() + static_cast<std::ptrdiff_t>(usbip::kHeaderBytes + data));
            out.push_back(std::move(r));
        }
        return out;
    }
    // One control transfer, answered at once.
    Ret control(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                const Bytes& out = {})
    {
        // Bit 7 of bmRequestType gives the direction; an OUT request's wLength is the size of the
        // data it carries, so length is ignored for it.
        const bool in = (type & 0x80) != 0;
        const uint16_t wLength = in ? length : static_cast<uint16_t>(out.size());
        // The setup packet: bmRequestType, bRequest, then wValue, wIndex and wLength, each low
        // byte first.
        const Bytes setup = {type,
                             request,
                             static_cast<uint8_t>(value),
                             static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(index),
                             static_cast<uint8_t>(index >> 8),
                             static_cast<uint8_t>(wLength),
                             static_cast<uint8_t>(wLength >> 8)};
        // Control transfers go to endpoint 0. Exactly one reply is expected and it must carry this
        // request's sequence number; with no reply an empty Ret with status 0 comes back.
        const uint32_t seq = submit(in, 0, wLength, setup, out);
        std::vector<Ret> r = pump();
        EXPECT_EQ(r.size(), 1u);
        if (r.empty())
            return {};
        EXPECT_EQ(r[0].seqnum, seq);
        return r[0];
    }
    // GET_DESCRIPTOR (request 6) with the type in wValue's high byte and the index in its low
    // byte, so type 2 index 0 gives 0x0200. The default length asks for all the device has.
    // recipient is the whole bmRequestType: 0x80 for device-level descriptors, 0x81 for an
    // interface's HID report descriptor, whose interface number goes in wIndex.
    Bytes descriptor(uint8_t type, uint8_t index = 0, uint16_t length = 0xFFFF, uint8_t recipient = 0x80,
                     uint16_t wIndex = 0)
    {
        const Ret r = control(recipient, 6, static_cast<uint16_t>(type << 8 | index), wIndex, length);
        EXPECT_EQ(r.status, 0);
        return r.data;
    }
    // On the non-blocking end, a read of 0 means the connection closed its side; an open socket
    // with nothing to read gives -1 instead.
    bool peerClosed()
    {
        uint8_t b;
        return ::read(end, &b, 1) == 0;
    }

    VirtualClock clock;
    SimUsbFactory factory{clock};
    std::ostringstream log;
    std::unique_ptr<UsbipConnection> conn;
    int end = -1;
    uint32_t next = 1;
    std::map<uint32_t, bool> inbound;
    Bytes buffer;
    bool alive = true;
};

// The descriptors of one kind inside a configuration descriptor.
std::vector<Bytes> descriptorsOf(const Bytes& config, uint8_t type)
{
    // Walks the chain of descriptors by each one's first byte, its own length; a length below 2
    // ends the walk so a malformed chain cannot loop forever, and the last slice is cut at the end
    // of the buffer.
    std::vector<Bytes> out;
    for (size_t at = 0; at + 1 < config.size() && config[at] >= 2; at += config[at])
        if (config[at + 1] == type)
            out.emplace_back(
                config.begin() + static_cast<std::ptrdiff_t>(at),
                config.begin() + static_cast<std::ptrdiff_t>(std::min(config.size(), at + config[at])));
    return out;
}

// Collects the Report ID items of a HID report descriptor. Each short item's low two bits give its
// data size, with 3 meaning four bytes; the pair 0x85 0x05 has tag 0x84 and size 1, adds id 5, and
// the walk moves on by two bytes.
std::set<uint8_t> declaredReportIds(const Bytes& d)
{
    std::set<uint8_t> ids;
    for (size_t at = 0; at < d.size();) {
        const size_t size = (d[at] & 3) == 3 ? 4 : (d[at] & 3);
        if ((d[at] & 0xFC) == 0x84 && size == 1 && at + 1 < d.size())
            ids.insert(d[at + 1]);
        at += 1 + size;
    }
    return ids;
}

// Skips the two header bytes of a string descriptor and keeps the low byte of each UTF-16LE unit,
// which is enough to compare ASCII text.
std::string utf16(const Bytes& d)
{
    std::string s;
    for (size_t i = 2; i + 1 < d.size(); i += 2)
        s += static_cast<char>(d[i]);
    return s;
}

// For every simulated model the kernel-side enumeration is checked against a second, in-process
// simulator built from the same setup text, which supplies the expected collections and feature
// reports.
TEST(UsbipDevice, EveryModelEnumeratesWithTheSimulatorsCollections)
{
    for (const std::string& model : simModelNames()) {
        SCOPED_TRACE(model);
        Kernel k(model);
        const SimDeviceConfig facts = parseSimSetup(model);
        VirtualClock clock;
        SimBus reference(clock);
        const SimDevice& same = reference.attach(model);

        // Device descriptor fields, each little-endian: idVendor at byte 8, idProduct at 10,
        // bcdDevice at 12.
        const Bytes dev = k.descriptor(1, 0, 18);
        ASSERT_EQ(dev.size(), 18u);
        EXPECT_EQ(dev[8] | dev[9] << 8, kVendorId);
        EXPECT_EQ(dev[10] | dev[11] << 8, facts.productId);
        EXPECT_EQ(dev[12] | dev[13] << 8, facts.firmware);

        // As the kernel reads it: the header first, then all of it.
        const Bytes head = k.descriptor(2, 0, 9);
        ASSERT_EQ(head.size(), 9u);
        // wTotalLength, from bytes 2 and 3 of the header, sets the length of the second read.
        const Bytes config = k.descriptor(2, 0, static_cast<uint16_t>(head[2] | head[3] << 8));
        ASSERT_EQ(config.size(), size_t{head[2]} | size_t{head[3]} << 8);
        const auto interfaces = descriptorsOf(config, 4);
        const auto hids = descriptorsOf(config, 0x21);
        const auto endpoints = descriptorsOf(config, 5);
        const std::vector<HidInterfaceInfo> cols = same.collections();
        ASSERT_EQ(interfaces.size(), cols.size());
        ASSERT_EQ(hids.size(), cols.size());
        // bNumInterfaces: one interface for each collection.
        EXPECT_EQ(config[4], cols.size());
        EXPECT_EQ(k.control(0x00, 9, 1, 0, 0).status, 0);  // SET_CONFIGURATION 1

        // Endpoint descriptors are listed in interface order, so one counter runs across all
        // interfaces; at the end it must have used every endpoint descriptor exactly once.
        size_t endpointAt = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            SCOPED_TRACE(i);
            // Interface descriptor fields: bInterfaceNumber at byte 2, bNumEndpoints at 4,
            // bInterfaceClass at 5.
            EXPECT_EQ(interfaces[i][2], i);
            EXPECT_EQ(interfaces[i][5], 3);  // HID
            const bool vendor = SimDevice::isVendorCollection(cols[i]);
            ASSERT_EQ(interfaces[i][4], vendor ? 2 : 1);
            for (int e = 0; e < interfaces[i][4]; ++e, ++endpointAt) {
                ASSERT_LT(endpointAt, endpoints.size());
                // Interface i uses endpoint number i+1 with the IN endpoint first: a vendor
                // collection at interface 1 has 0x82 then 0x02, any other collection only its IN
                // endpoint.
                EXPECT_EQ(endpoints[endpointAt][2], (e == 0 ? 0x80 : 0x00) | (i + 1));
                EXPECT_EQ(endpoints[endpointAt][3], 3);  // interrupt
            }
            const Bytes report = k.descriptor(0x22, 0, 4096, 0x81, static_cast<uint16_t>(i));
            // The HID descriptor's wDescriptorLength, at bytes 7 and 8, must equal the size of the
            // report descriptor actually sent.
            EXPECT_EQ(report.size(), size_t{hids[i][7]} | size_t{hids[i][8]} << 8);
            const auto tops = hidraw::topLevelCollections(report);
            ASSERT_EQ(tops.size(), 1u);
            EXPECT_EQ(tops[0].usagePage, cols[i].usagePage);
            EXPECT_EQ(tops[0].usage, cols[i].usage);
            // Every report id the descriptor declares must be one the simulator answers as a
            // feature report.
            std::set<uint8_t> answered;
            for (const auto& f : same.featureReports(cols[i]))
                answered.insert(f.id);
            for (uint8_t id : declaredReportIds(report))
                EXPECT_TRUE(answered.count(id)) << int{id};
            EXPECT_EQ(k.control(0x21, 0x0A, 0, static_cast<uint16_t>(i), 0).status, 0);  // SET_IDLE
        }
        EXPECT_EQ(endpointAt, endpoints.size());

        // String descriptor 0 is the language list, here the single id 0x0409.
        EXPECT_EQ(k.descriptor(3, 0), (Bytes{4, 3, 0x09, 0x04}));
        // The indexes come from iManufacturer (byte 14) and iProduct (byte 15); the product string
        // must contain the model's name.
        EXPECT_FALSE(utf16(k.descriptor(3, dev[14], 255)).empty());
        EXPECT_NE(utf16(k.descriptor(3, dev[15], 255)).find(model), std::string::npos);
        // The kernel's enumeration is not the device's traffic.
        EXPECT_TRUE(k.factory.bus().transcript().lines().empty());
        EXPECT_TRUE(k.alive);
    }
}

// Per interface, the top-level usage and the declared report ids; the third interface declares
// none.
TEST(UsbipDevice, ReceiverDeclaresItsStatusAndAuxReports)
{
    Kernel k("receiver");
    const std::vector<std::pair<uint16_t, std::set<uint8_t>>> expected = {{1, {5}}, {2, {4}}, {3, {}}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const Bytes report = k.descriptor(0x22, 0, 4096, 0x81, static_cast<uint16_t>(i));
        EXPECT_EQ(hidraw::topLevelCollections(report).at(0).usage, expected[i].first);
        EXPECT_EQ(declaredReportIds(report), expected[i].second) << i;
    }
}

TEST(UsbipDevice, BootloaderEnumeratesWithAnAllZeroInterface)
{
    Kernel k("bootloader");
    const Bytes dev = k.descriptor(1, 0, 18);
    ASSERT_EQ(dev.size(), 18u);
    // Byte 7 is bMaxPacketSize0.
    EXPECT_EQ(dev[7], 32);
    EXPECT_EQ(dev[8] | dev[9] << 8, kSimBootloaderVendorId);
    EXPECT_EQ(dev[10] | dev[11] << 8, kSimBootloaderProductId);
    const Bytes config = k.descriptor(2);
    const auto interfaces = descriptorsOf(config, 4);
    ASSERT_EQ(interfaces.size(), 1u);
    // Only the length and type bytes are non-zero: interface 0, no endpoints, class 0.
    EXPECT_EQ(interfaces[0], (Bytes{9, 4, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(k.control(0x00, 9, 1, 0, 0).status, 0);
    EXPECT_EQ(k.control(0x80, 8, 0, 0, 1).data, Bytes{1});  // GET_CONFIGURATION
    // String index 5 (wValue 0x0305) is not served, and the request stalls.
    EXPECT_EQ(k.control(0x80, 6, 0x0305, 0, 255).status, urb::kStall);
}

// One feature exchange as the program makes it through its HID port.
struct FeatureStep {
    // set picks SET_REPORT over GET_REPORT; the usage pair selects the interface whose collection
    // matches.
    bool set;
    uint16_t usagePage, usage;
    Bytes report;  // report id first; for a get, its length and id
};

// The same steps through the kernel's requests and on the in-process bus
// give the same transcript, replies included.
TEST(UsbipDevice, FeatureReportsMatchTheInProcessSimulator)
{
    struct Case {
        std::string setup;
        std::vector<FeatureStep> steps;
    };
    const std::vector<Case> cases = {
        {"arvel-old:latency=3",
         {{true, 1, 2, {0x00, 0x05, 0xAA}}, {true, 1, 2, {0x00, 0xFF, 0xFE}}, {false, 1, 2, {0x01, 0, 0}}}},
        {"arvel",
         {{true, 1, 2, {0x01, 0xFF, 0xF8}},
          {true, 1, 2, {0x01, 0x25, 0x42}},
          {true, 1, 2, {0x01, 0xFF, 0xFF}}}},
        {"receiver:id=0A0B0C0D,signal=0x33",
         {{false, 0xFF01, 2, {4, 0, 0, 0, 0, 0, 0, 0}},
          {false, 0xFF01, 1, {5, 0, 0, 0, 0, 0, 0, 0}},
          {false, 0xFF01, 1, {4, 0, 0, 0, 0, 0, 0, 0}}}},
        {"essom:no-answer", {{true, 1, 2, {0x01, 0xFF, 0x07}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        Kernel k(c.setup);
        VirtualClock clock;
        SimBus bus(clock);
        bus.attach(c.setup);
        // The in-process bus's collection order is taken as the interface numbering, so the
        // position found below becomes the wIndex of the kernel-side request.
        const std::vector<HidInterfaceInfo> cols = bus.enumerate();
        for (const FeatureStep& s : c.steps) {
            size_t iface = 0;
            while (iface < cols.size() &&
                   !(cols[iface].usagePage == s.usagePage && cols[iface].usage == s.usage))
                ++iface;
            ASSERT_LT(iface, cols.size());
            const auto node = bus.open(cols[iface]);
            ASSERT_TRUE(node);
            const uint8_t id = s.report[0];
            const size_t skip = id == 0 ? 1 : 0;  // the kernel sends report 0 without its id
            const auto wIndex = static_cast<uint16_t>(iface);
            if (s.set) {
                const bool ok = node->setFeature(s.report);
                // SET_REPORT (0x21, 0x09) with the feature report type in wValue's high byte:
                // report id 0x01 gives 0x0301, and wLength is the size of the bytes sent.
                const Ret r =
                    k.control(0x21, 0x09, static_cast<uint16_t>(0x0300 | id), wIndex, 0,
                              Bytes(s.report.begin() + static_cast<std::ptrdiff_t>(skip), s.report.end()));
                // The in-process node's result and the request's status must agree, a status of 0
                // standing for success.
                EXPECT_EQ(r.status == 0, ok);
            } else {
                Bytes report = s.report;
                // getFeature fills report in place, and its first byte stays the id.
                const bool ok = node->getFeature(report);
                // GET_REPORT (0xA1, 0x01) asks for the step's length less the id byte when the id
                // is 0: a three-byte step for id 0 asks for two bytes.
                const Ret r = k.control(0xA1, 0x01, static_cast<uint16_t>(0x0300 | id), wIndex,
                                        static_cast<uint16_t>(s.report.size() - skip));
                ASSERT_EQ(r.status == 0, ok);
                if (ok) {
                    EXPECT_EQ(r.data,
                              Bytes(report.begin() + static_cast<std::ptrdiff_t>(skip), report.end()));
                }
            }
        }
        // Register devices give their block as an indexed string: libusb asks for 256 bytes and the header.
        if (c.setup.rfind("arvel", 0) == 0) {
            const auto node = bus.open(cols[0]);
            // Both sides read string index 3; wValue 0x0303 is type 3 in the high byte and index 3
            // in the low, with language 0x0409 in wIndex. The kernel-side reply carries the two
            // header bytes before the 256 block bytes, hence 258.
            const auto block = node->indexedString(3, 256);
            const Ret r = k.control(0x80, 6, 0x0303, 0x0409, 258);
            ASSERT_TRUE(block);
            ASSERT_EQ(r.data.size(), 258u);
            EXPECT_EQ(Bytes(r.data.begin() + 2, r.data.end()), *block);
        }
        // The transcripts are compared over these kinds only, and the kernel side must have logged
        // some of them.
        const std::vector<std::string> kinds = {"set-feature", "get-feature", "get-string", "no-answer"};
        EXPECT_EQ(k.factory.bus().transcript().text(kinds), bus.transcript().text(kinds));
        EXPECT_FALSE(k.factory.bus().transcript().lines().empty());
    }
}

TEST(UsbipDevice, CommandReportsTravelOnTheInterruptEndpoints)
{
    Kernel k("dorrin:id=11223344");
    const uint32_t waiting = k.submit(true, 2, 8);  // usbhid keeps one IN request out
    // An IN request with nothing to deliver gets no reply yet.
    EXPECT_TRUE(k.pump().empty());
    const uint32_t out = k.submit(false, 2, 8, Bytes(8, 0), {0x84, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<Ret> r = k.pump();
    // The OUT is answered first; then the waiting IN completes, carrying the device's answer.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].seqnum, out);
    EXPECT_EQ(r[0].status, 0);
    EXPECT_EQ(r[0].actual, 8u);
    EXPECT_EQ(r[1].seqnum, waiting);
    EXPECT_EQ(r[1].data, (Bytes{0x84, 0x11, 0x22, 0x33, 0x44, 0, 0, 0}));
    // Both directions appear in the device's transcript, at time 0 on the virtual clock.
    EXPECT_EQ(k.factory.bus().transcript().text({"out", "in"}),
              (std::vector<std::string>{"     0 08 out 84 00 00 00 00 00 00 00",
                                        "     0 08 in 84 11 22 33 44 00 00 00"}));

    // The mouse interface has no OUT endpoint; its IN request just waits.
    EXPECT_EQ(k.submit(false, 1, 8, Bytes(8, 0), Bytes(8, 0)), 3u);
    // An OUT on endpoint 1 is answered with a stall.
    const std::vector<Ret> refused = k.pump();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, urb::kStall);
    k.submit(true, 1, 4);
    EXPECT_TRUE(k.pump().empty());
    EXPECT_TRUE(k.alive);
}

TEST(UsbipDevice, ASilentDeviceTimesOutWritesAndNeverAnswersReads)
{
    Kernel k("cindel:no-answer");
    // The IN request waits; the OUT to the silent device completes only once the host's bound has
    // passed on the virtual clock, with a timed-out status, and the IN stays pending.
    k.submit(true, 2, 8);
    k.submit(false, 2, 8, Bytes(8, 0), {0x00, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<Ret> r = k.pump();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, urb::kTimedOut);
    EXPECT_EQ(k.conn->pendingIn(), 1u);
    // The clock has moved on by exactly that bound from 0.
    EXPECT_EQ(k.clock.nowMs(), kHostReportBoundMs);
}

// The answer to request 1 is held back past the host's bound and goes out
// right behind the answer to the request after it.
TEST(UsbipDevice, ALateAnswerComesBehindTheNextOne)
{
    Kernel k("dorrin:id=11223344,late-answer=1");
    k.submit(true, 2, 8);
    k.submit(false, 2, 8, Bytes(8, 0), {0x84, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(k.pump().size(), 2u);  // request 0 taken and answered
    k.submit(true, 2, 8);
    k.submit(false, 2, 8, Bytes(8, 0), {0x84, 0, 0, 0, 0, 0, 0, 0});
    // Only the OUT of request 1 is answered; the device keeps its reply back.
    EXPECT_EQ(k.pump().size(), 1u);  // request 1 taken, its answer held
    k.submit(false, 2, 8, Bytes(8, 0), {0x03, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<Ret> next = k.pump();
    // This pump returns the third OUT's completion and its own answer on the waiting IN; the held
    // reply is not yet sent.
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[1].data, (Bytes{0x03, 0, 0, 0, 0, 0, 0, 0}));
    // The held reply goes out on the next IN request, after the answer that overtook it.
    k.submit(true, 2, 8);
    const std::vector<Ret> late = k.pump();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].data, (Bytes{0x84, 0x11, 0x22, 0x33, 0x44, 0, 0, 0}));
    k.submit(true, 2, 8);
    // Nothing further is queued.
    EXPECT_TRUE(k.pump().empty());
    // The held reply shows as a late line after the exchange that overtook it.
    EXPECT_EQ(k.factory.bus().transcript().text({"out", "in", "late"}),
              (std::vector<std::string>{
                  "     0 08 out 84 00 00 00 00 00 00 00", "     0 08 in 84 11 22 33 44 00 00 00",
                  "     0 08 out 84 00 00 00 00 00 00 00", "     0 08 out 03 00 00 00 00 00 00 00",
                  "     0 08 in 03 00 00 00 00 00 00 00", "     0 08 late 84 11 22 33 44 00 00 00"}));
}

// usbhid polls the IN endpoint while the node is open and unlinks its
// request when the node closes: the device sees the opens and closes.
TEST(UsbipDevice, UnlinkCancelsAWaitingReadAndClosesTheNode)
{
    Kernel k("brill");
    const uint32_t waiting = k.submit(true, 2, 8);
    EXPECT_TRUE(k.pump().empty());
    // Unlinking a waiting IN answers with RET_UNLINK and the unlinked status, and no IN request is
    // left pending.
    const uint32_t cancel = k.unlink(waiting);
    std::vector<Ret> r = k.pump();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].command, usbip::kRetUnlink);
    EXPECT_EQ(r[0].seqnum, cancel);
    EXPECT_EQ(r[0].status, urb::kUnlinked);
    EXPECT_EQ(k.conn->pendingIn(), 0u);

    // A reply nobody read is gone when the node opens again, as with hidraw.
    k.submit(false, 2, 8, Bytes(8, 0), {0x05, 0, 0, 0, 0, 0, 0, 0});
    // With no IN request out, the 05 command gets only its OUT completion.
    EXPECT_EQ(k.pump().size(), 1u);
    const uint32_t reopened = k.submit(true, 2, 8);
    // The reopened node's read stays empty: the 05 reply was not kept across the close.
    EXPECT_TRUE(k.pump().empty());
    k.submit(false, 2, 8, Bytes(8, 0), {0x06, 0, 0, 0, 0, 0, 0, 0});
    r = k.pump();
    ASSERT_EQ(r.size(), 2u);
    // The second reply is the 06 answer, delivered on the reopened node's request.
    EXPECT_EQ(r[1].seqnum, reopened);
    EXPECT_EQ(r[1].data.at(0), 0x06);

    // Unlinking a request already answered: status 0, and the node closes.
    const uint32_t stale = k.unlink(reopened);
    r = k.pump();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].seqnum, stale);
    EXPECT_EQ(r[0].status, 0);
    // Each waiting IN request and each unlink shows up as an open and a close of the node.
    EXPECT_EQ(
        k.factory.bus().transcript().text({"open", "close"}),
        (std::vector<std::string>{"     0 0A open", "     0 0A close", "     0 0A open", "     0 0A close"}));
}

// A wake-up request repeated with 0E on the same open node gets no reply; on
// a freshly opened node it is a first request again.
TEST(UsbipDevice, WakeUpRepetitionsCountPerOpenNode)
{
    Kernel k("dorrin-receiver:wake-after=5");
    const Bytes wake = {0x83, 0x0E, 0x1C, 0x39, 0x01, 0, 0, 0};
    // With reopen the lambda opens a node with its own IN request, sends the wake-up, then unlinks
    // that request to close the node; without it the wake-up goes out on the node already open.
    // Either way it returns how many replies the wake-up drew.
    const auto exchange = [&](bool reopen) {
        if (reopen) {
            const uint32_t read = k.submit(true, 2, 8);
            k.pump();
            k.submit(false, 2, 8, Bytes(8, 0), wake);
            const std::vector<Ret> r = k.pump();
            k.unlink(read);
            k.pump();
            return r.size();
        }
        k.submit(false, 2, 8, Bytes(8, 0), wake);
        return k.pump().size();
    };
    // This first IN request keeps one node open across the two exchanges that follow.
    const uint32_t first = k.submit(true, 2, 8);
    k.pump();
    EXPECT_EQ(exchange(false), 2u);  // the OUT and the reply
    EXPECT_EQ(exchange(false), 1u);  // the OUT only: a repetition still carrying 0E
    k.unlink(first);
    k.pump();
    EXPECT_EQ(exchange(true), 2u);  // the OUT and the reply: a first request again
}

TEST(UsbipDevice, DfuRequestsReachTheBootloader)
{
    Kernel k("bootloader");
    // GETSTATUS returns six bytes: status, three poll-timeout bytes, state and a string index.
    const auto getStatus = [&] { return k.control(0xA1, 3, 0, 0, 6); };
    EXPECT_EQ(getStatus().data, (Bytes{0, 0, 0, 0, dfu::kIdle, 0}));
    EXPECT_EQ(k.control(0x21, 1, 0, 0, 0, {0x05, 0x00, 0x00}).status, 0);  // DNLOAD: version
    EXPECT_EQ(getStatus().data, (Bytes{0, 0, 0, 0, dfu::kDnloadIdle, 0}));
    EXPECT_EQ(k.control(0xA1, 2, 0, 0, 1).data, Bytes{0x20});                                // UPLOAD
    EXPECT_EQ(k.control(0xA1, 5, 0, 0, 1).data, Bytes{dfu::kUploadIdle});                    // GETSTATE
    // This DNLOAD puts the bootloader in a state where the UPLOAD that follows stalls and
    // GETSTATUS reports an error until CLRSTATUS and ABORT.
    EXPECT_EQ(k.control(0x21, 1, 0, 0, 0, {0x03, 0x00, 0x00, 0x00, 0x00, 0x01}).status, 0);  // read, refused
    EXPECT_EQ(k.control(0xA1, 2, 0, 0, 2).status, urb::kStall);
    EXPECT_EQ(getStatus().data, (Bytes{dfu::kErrWrite, 0, 0, 0, dfu::kError, 0}));
    EXPECT_EQ(k.control(0x21, 4, 0, 0, 0).status, 0);  // CLRSTATUS
    EXPECT_EQ(k.control(0x21, 6, 0, 0, 0).status, 0);  // ABORT
    EXPECT_EQ(getStatus().data, (Bytes{0, 0, 0, 0, dfu::kIdle, 0}));

    const SimBootloader& boot = *k.factory.bootloaders().at(0);
    // Eleven control transfers were made: four GETSTATUS and seven other requests.
    EXPECT_EQ(boot.transfers(), 11);
    const std::vector<std::string> lines = boot.transcript().text();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "     0 2FFA open");
    EXPECT_EQ(lines[2], "     0 2FFA dnload 05 00 00");
    EXPECT_TRUE(k.alive);
}

TEST(UsbipDevice, ADeviceThatLeavesTheBusClosesTheConnection)
{
    // Each request is a full setup packet; byte 6, wLength's low byte, doubles as the transfer
    // length.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        // Set-feature, then gone.
        {"arvel-old:unplug-after=1", {0x21, 0x09, 0x00, 0x03, 0, 0, 2, 0}},
        // GETSTATUS, then gone.
        {"bootloader:unplug-after=1", {0xA1, 0x03, 0, 0, 0, 0, 6, 0}},
    };
    for (const auto& [setup, request] : cases) {
        SCOPED_TRACE(setup);
        Kernel k(setup);
        const bool in = (request[0] & 0x80) != 0;
        // The OUT case sends two data bytes, matching its wLength of 2.
        k.submit(in, 0, request[6], request, in ? Bytes{} : Bytes{0x05, 0x01});
        const std::vector<Ret> r = k.pump();
        ASSERT_EQ(r.size(), 1u);
        // The request is still answered before the connection closes.
        EXPECT_EQ(r[0].status, 0);
        EXPECT_FALSE(k.alive);
        EXPECT_TRUE(k.peerClosed());
    }
}

TEST(UsbipDevice, BrokenStreamsEndTheConnectionWithAMessage)
{
    Bytes unknown;
    putBe32(unknown, 0xDEADBEEF);
    unknown.resize(usbip::kHeaderBytes, 0);
    Bytes huge;
    // The seventh word is the buffer length 0x7FFFFFFF, i.e. 2147483647, which the logged message
    // names.
    for (uint32_t x : {usbip::kCmdSubmit, 1u, 0u, usbip::kDirOut, 1u, 0u, 0x7FFFFFFFu})
        putBe32(huge, x);
    huge.resize(usbip::kHeaderBytes, 0);
    Bytes badDirection;
    // The direction word is 7.
    for (uint32_t x : {usbip::kCmdSubmit, 1u, 0u, 7u, 0u})
        putBe32(badDirection, x);
    badDirection.resize(usbip::kHeaderBytes, 0);
    // Half a header; the test then shuts down its write side, so the connection reads end of
    // stream inside a message.
    const Bytes truncated(usbip::kHeaderBytes / 2, 0);

    const std::vector<std::tuple<std::string, Bytes, bool, std::string>> cases = {
        {"unknown command", unknown, false, "unknown command 0xDEADBEEF"},
        {"huge transfer", huge, false, "2147483647 bytes refused"},
        {"bad direction", badDirection, false, "malformed submit"},
        {"truncated header", truncated, true, "closed inside a message"},
    };
    for (const auto& [name, bytes, hangUp, message] : cases) {
        SCOPED_TRACE(name);
        Kernel k("dorrin");
        k.write(bytes);
        if (hangUp)
            ::shutdown(k.end, SHUT_WR);
        // Every case ends the same way: no reply, the connection ended, its message logged and the
        // socket closed.
        EXPECT_TRUE(k.pump().empty());
        EXPECT_FALSE(k.alive);
        EXPECT_NE(k.log.str().find(message), std::string::npos) << k.log.str();
        EXPECT_TRUE(k.peerClosed());
    }
}

TEST(UsbipDevice, FreePortIsAnEmptyUsb2Port)
{
    const std::string header = "hub port sta spd dev      sockfd local_busid\n";
    const std::vector<std::tuple<std::string, std::vector<int>, std::optional<int>>> cases = {
        {header + "hs  0000 006 002 00010002 000003 1-1\nhs  0001 004 000 00000000 000000 0-0\n", {}, 1},
        {header + "hs  0000 004 000 00000000 000000 0-0\nhs  0001 004 000 00000000 000000 0-0\n", {0}, 1},
        {header + "hs  0000 006 002 00010002 000003 1-1\nss  0008 004 000 00000000 000000 0-0\n",
         {},
         std::nullopt},
        {"", {}, std::nullopt},
        {"garbage\nhs x 004\nhs  -1 004\n", {}, std::nullopt},
    };
    // The ports already taken come as the second argument: in the first case port 0's row is in
    // use, so 1; in the second port 0 is listed as taken, so 1 again; in the third the only other
    // row is ss and nothing is returned; empty or unparsable text returns nothing as well.
    for (const auto& [text, taken, port] : cases)
        EXPECT_EQ(freeVhciPort(text, taken), port) << text;
}

TEST(UsbipDevice, PlugWritesTheAttachLineIntoSysfs)
{
    // A fake sysfs root: the host reads vhci_hcd.0/status under it and writes its attach file
    // there.
    TempDir root("usbip");
    const std::filesystem::path vhci = root.path() / "devices/platform/vhci_hcd.0";
    std::filesystem::create_directories(vhci);
    std::ofstream(vhci / "status") << "hub port sta spd dev      sockfd local_busid\n"
                                      "hs  0000 006 002 00010002 000003 1-1\n"
                                      "hs  0001 004 000 00000000 000000 0-0\n"
                                      "ss  0002 004 000 00000000 000000 0-0\n";
    VirtualClock clock;
    SimUsbFactory factory(clock);
    std::ostringstream log;
    VhciHost host(factory, root.path().string(), log);

    EXPECT_EQ(host.command("plug dorrin:fw=0x1206"), "ok plug dorrin 8 port 1");
    std::istringstream line(fileBytes(vhci / "attach"));
    int port = -1, fd = -1, speed = -1;
    uint32_t devid = 0;
    // The attach line holds four numbers: port, socket descriptor, device id and speed.
    line >> port >> fd >> devid >> speed;
    EXPECT_TRUE(line && line.peek() == EOF);
    EXPECT_EQ(port, 1);
    EXPECT_GE(fd, 0);
    EXPECT_NE(devid, 0u);
    EXPECT_EQ(speed, 2);
    EXPECT_EQ(host.command("list"), "ok dorrin:8@1");

    // With port 1 taken and port 2 an ss row, no port is left for a second device.
    EXPECT_EQ(host.command("plug receiver"), "error no free full-speed port on vhci_hcd.0");
    EXPECT_EQ(host.command("plug nonesuch").rfind("error bad device 'nonesuch': unknown simulated model", 0),
              0u);
    // Unplugging goes by product id; afterwards the same device can no longer be found by name.
    EXPECT_EQ(host.command("unplug 8"), "ok unplug 8");
    EXPECT_EQ(host.command("unplug dorrin"), "error nothing with product id 8 is plugged");
    // The freed port 1 is handed out again.
    EXPECT_EQ(host.command("plug bootloader:secure=0"), "ok plug bootloader 2FFA port 1");
    EXPECT_EQ(host.command("unplug bootloader"), "ok unplug 2FFA");
    EXPECT_EQ(host.command("dance").rfind("error unknown command", 0), 0u);
    bool quit = false;
    EXPECT_EQ(host.command("quit", &quit), "ok quit");
    EXPECT_TRUE(quit);

    TempDir empty("usbip-none");
    VhciHost nowhere(factory, empty.path().string(), log);
    // Without a vhci folder the plug fails while reading the status.
    EXPECT_EQ(nowhere.command("plug arvel").rfind("error cannot read", 0), 0u);
}

TEST(UsbipDevice, TraceFileCarriesEveryDevicesLines)
{
    TempDir dir("usbip-trace");
    const std::string path = (dir / "trace.txt").string();
    VirtualClock clock;
    SimUsbFactory factory(clock);
    // Every connection the factory makes writes into this one trace file.
    ASSERT_TRUE(factory.traceTo(path));
    std::ostringstream log;
    int a[2], b[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
    UsbipConnection receiver(a[0], factory.make("receiver"), log);
    UsbipConnection boot(b[0], factory.make("bootloader"), log);
    Bytes m;
    // A GET_REPORT on endpoint 0: setup A1 01, wValue 0x0304 (feature report 4), wIndex 1, wLength
    // 8.
    for (uint32_t x : {usbip::kCmdSubmit, 1u, 0u, usbip::kDirIn, 0u, 0u, 8u, 0u, 0u, 0u})
        putBe32(m, x);
    m.insert(m.end(), {0xA1, 0x01, 0x04, 0x03, 0x01, 0x00, 0x08, 0x00});
    ASSERT_EQ(::write(a[1], m.data(), m.size()), static_cast<ssize_t>(m.size()));
    receiver.pump();
    // Only the receiver's connection is pumped; the bootloader's open line is in the file all the
    // same.
    EXPECT_EQ(fileBytes(path), "     0 2FFA open\n     0 01 get-feature 04 C8 14 00 01 5C 3E A1\n");
    ::close(a[1]);
    ::close(b[1]);
}

}  // namespace
}  // namespace cvk::sim
