// cvkeys-cli deploy: one profile onto one device after the other, scripted
// with simulated plugs and unplugs on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "app/deploy.h"
#include "cli_run.h"
#include "settings_location.h"
#include "temp_dir.h"
#include "texts/text_table.h"

namespace cvk {
namespace {

// A first run asks for the language unless the user's locale names one: the
// tests' C.UTF-8 names none, a Windows user locale always does.
std::string languageQuestion()
{
    // Yields the empty string when the current locale already names a language, and otherwise the
    // transcript line of the language dialog answered with EN. Expectations on standard error
    // prepend it.
    return languageFromLocale(currentLocaleName()) ? "" : "dialog \"Select Default Language\" -> EN\n";
}

// A settings file whose F list has "Office" (the classic list has not).
std::string officeSettings(const TempDir& dir)
{
    // The settings file lives in the test's own directory, so each test starts without earlier
    // choices and runs the first-run language question again.
    const std::string settings = test::settingsLocation(dir, "office.ini");
    const std::string file = (dir / "office.cvkp").string();
    // The profile is eight config lines of 16 bytes each, 128 bytes in all, filed under list F
    // only, so models that read another list cannot find "Office".
    putFile(file,
            "cvkeys-profiles 1\nlist F\nprofile Office\n"
            "config 07 04 FF 00 08 F9 10 20 FF 02 00 00 00 00 00 00\n"
            "config 00 01 01 06 08 71 FF FF D2 00 00 00 00 00 00 00\n"
            "config 00 06 00 06 00 00 00 19 00 19 00 00 00 00 00 00\n"
            "config 00 01 00 00 01 00 00 01 00 01 00 00 00 00 00 00\n"
            "config 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "config 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "config 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "config 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "end\n");
    // Import must succeed for every later deploy to find the profile. EXPECT rather than ASSERT
    // lets the caller still receive the settings path and report its own failures.
    EXPECT_EQ(cli({"--settings", settings, "import-profiles", file}).rc, 0);
    return settings;
}

// The transcript lines of one product id and kind.
int linesOf(const std::string& trace, const std::string& pid, const std::string& kind)
{
    // Counts matches of " pid kind " in the trace. The spaces on both sides keep "08" from
    // matching inside a longer id. A kind of several words, such as "out 84 70 0A 0B 0C 0D",
    // narrows the match to reports that begin with those bytes.
    int n = 0;
    std::size_t pos = 0;
    while ((pos = trace.find(" " + pid + " " + kind + " ", pos)) != std::string::npos) {
        ++n;
        // Moving one byte past the match start stops the same match from being found again. For "a
        // 08 out 84\nb 08 out 82" with pid "08" and kind "out" the result is 2.
        ++pos;
    }
    return n;
}

// Four pads are plugged and unplugged in turn: a good Dorrin, a Dorrin whose writes are corrupted,
// an Essom, and a good Dorrin. Each yields one screen line and one log row, and the summary counts
// 2 set up, 1 refused, 1 failed.
TEST(Deploy, OneDeviceAfterTheOtherWithALineEachAndTheLog)
{
    TempDir dir("deploy");
    const std::string settings = officeSettings(dir);
    const std::string log = (dir / "office.csv").string();
    const std::string trace = (dir / "trace.txt").string();
    // Each plug is "ms:model[:options]" and each unplug is "ms:product id". Unplug "08" removes
    // the Dorrin and "06" the Essom, the same ids the trace checks below use. Each result is
    // printed about 2 s after its plug, for example plug 1000 → t+3010ms.
    const std::vector<std::string> plan = {
        "--simulate-plug",   "1000:dorrin:id=01020304",
        "--simulate-unplug", "6000:08",
        "--simulate-plug",   "8000:dorrin:id=0A0B0C0D,corrupt-write=100000",
        "--simulate-unplug", "15000:08",
        "--simulate-plug",   "17000:essom",
        "--simulate-unplug", "22000:06",
        "--simulate-plug",   "24000:dorrin:id=11121314",
        "--simulate-unplug", "30000:08",
    };
    // "--simulate none" starts with nothing attached, so every device comes from the timed plan.
    std::vector<std::string> args = {"--simulate", "none", "--settings", settings,
                                     "--trace",    trace,  "--log",      log};
    args.insert(args.end(), plan.begin(), plan.end());
    // "deploy" with its profile must come after all options. The usage test rejects anything
    // following it.
    args.insert(args.end(), {"deploy", "Office"});
    const CliResult r = cli(args);
    EXPECT_EQ(r.rc, 5);  // a write failed, which outranks the refusal
    // The settings' first run asks for the language once, on standard error.
    EXPECT_EQ(r.out,
              "t+3010ms  Corvane Dorrin  0x1205  01:02:03:04  written and verified\n"
              "t+10020ms  Corvane Dorrin  0x1205  0a:0b:0c:0d  not written: Error occurred while saving "
              "changes: "
              "An unexpected error occurred while saving the changes. Unplug your \"Corvane\", wait for 5 "
              "seconds, "
              "replug \"Corvane\" and retry the action.\n"
              "t+19020ms  Corvane Essom  0x031C  -  not written: the classic list has no profile 'Office'\n"
              "t+26030ms  Corvane Dorrin  0x1205  11:12:13:14  written and verified\n"
              "deploy: 2 set up, 1 refused, 1 failed\n");
    EXPECT_EQ(r.err, languageQuestion() + "\a\a");  // the bell for each failure
    // The log has six columns, with the receiver id left empty when not pairing. A result that
    // contains quotes is wrapped in quotes with each inner quote doubled. The Essom's missing
    // device id is an empty field here but "-" on screen.
    EXPECT_EQ(fileBytes(log),
              "time,model,firmware,device id,result,receiver id\n"
              "t+3010ms,Corvane Dorrin,0x1205,01:02:03:04,written and verified,\n"
              "t+10020ms,Corvane Dorrin,0x1205,0a:0b:0c:0d,\"not written: Error occurred while "
              "saving changes: An unexpected error occurred while saving the changes. Unplug your "
              "\"\"Corvane\"\", wait for 5 seconds, replug \"\"Corvane\"\" and retry the action.\",\n"
              "t+19020ms,Corvane Essom,0x031C,,not written: the classic list has no profile 'Office',\n"
              "t+26030ms,Corvane Dorrin,0x1205,11:12:13:14,written and verified,\n");
    // The Essom was read, never written.
    const std::string t = fileBytes(trace);
    // Product id 06 is the Essom: its strings were read but no feature report was set. The Dorrins
    // (08) did get output reports.
    EXPECT_EQ(linesOf(t, "06", "set-feature"), 0);
    EXPECT_GT(linesOf(t, "06", "get-string"), 0);
    EXPECT_GT(linesOf(t, "08", "out"), 0);

    // A second session appends to the log.
    const CliResult again =
        cli({"--simulate", "none", "--settings", settings, "--log", log, "--simulate-plug",
             "500:dorrin:id=21222324", "--simulate-unplug", "5000:08", "--count", "1", "deploy", "Office"});
    // The same settings and log are reused. "--count 1" expects exactly one pad, and 500 ms +
    // about 2010 ms gives t+2510ms.
    EXPECT_EQ(again.rc, 0) << again.out;
    EXPECT_EQ(again.out,
              "t+2510ms  Corvane Dorrin  0x1205  21:22:23:24  written and verified\n"
              "deploy: 1 set up, 0 refused, 0 failed\n");
    const std::string both = fileBytes(log);
    // rfind(x, 0) == 0 tests that the file starts with the header. The find from offset 1 then
    // shows the header was not written a second time on append.
    EXPECT_EQ(both.rfind("time,", 0), 0u);
    EXPECT_EQ(both.find("time,", 1), std::string::npos);
    EXPECT_TRUE(both.ends_with("t+2510ms,Corvane Dorrin,0x1205,21:22:23:24,written and verified,\n"));
}

// A log that cannot be written (a full disk; /dev/full is one) never ends
// in success: the run stops before the first pad, or is reported failed.
TEST(Deploy, UnwritableLogIsAnError)
{
    // Writes to /dev/full fail with "no space left", which stands in for a full disk. The test is
    // skipped where the device does not exist.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TempDir dir("deploy-full");
    const std::string settings = officeSettings(dir);
    const CliResult r =
        cli({"--simulate", "none", "--settings", settings, "--log", "/dev/full", "--simulate-plug",
             "500:dorrin:id=21222324", "--simulate-unplug", "5000:08", "--count", "1", "deploy", "Office"});
    // Either outcome of the test's comment is allowed, so only a nonzero status and an error
    // naming the log option and path are required.
    EXPECT_NE(r.rc, 0) << r.out;
    EXPECT_TRUE(contains(r.err, "--log /dev/full")) << r.err;
}

TEST(Deploy, TwoDevicesAtOnceAreRefusedEachAndNothingIsWritten)
{
    TempDir dir("deploy-two");
    const std::string settings = officeSettings(dir);
    const std::string trace = (dir / "trace.txt").string();
    // The Dorrin and the Cindel appear in the same millisecond. Both are refused without a model
    // or id, and each is unplugged by its own product id (08, 09).
    const CliResult r =
        cli({"--simulate", "none", "--settings", settings, "--trace", trace, "--simulate-plug",
             "1000:dorrin:id=01020304", "--simulate-plug", "1000:cindel", "--simulate-unplug", "5000:08",
             "--simulate-unplug", "5000:09", "deploy", "Office"});
    // Status 4 is the refusal status, matching the 2 refused and 0 failed of the summary.
    EXPECT_EQ(r.rc, 4);
    EXPECT_EQ(r.out,
              "t+3000ms  -  -  -  refused: Multiple reprogrammable Corvane detected.\n"
              "t+3000ms  -  -  -  refused: Multiple reprogrammable Corvane detected.\n"
              "deploy: 0 set up, 2 refused, 0 failed\n");
    const std::string t = fileBytes(trace);
    // No output report reached either pad, so neither one was touched.
    EXPECT_EQ(linesOf(t, "08", "out"), 0);
    EXPECT_EQ(linesOf(t, "09", "out"), 0);
}

// The pad set up before two at once keeps its count, and the one left
// after the other of the two is pulled was refused already: not set up.
TEST(Deploy, ARefusalOfTwoLeavesTheCountsOfTheOthers)
{
    TempDir dir("deploy-two-after-one");
    const std::string settings = officeSettings(dir);
    // The first Dorrin is set up alone. At 8000 a second Dorrin and a Cindel arrive together and
    // are both refused. Pulling the Cindel at 12000 leaves that Dorrin alone until 15000, but it
    // gets no second attempt.
    const CliResult r = cli({"--simulate", "none", "--settings", settings, "--simulate-plug",
                             "1000:dorrin:id=01020304", "--simulate-unplug", "6000:08", "--simulate-plug",
                             "8000:dorrin:id=05060708", "--simulate-plug", "8000:cindel", "--simulate-unplug",
                             "12000:09", "--simulate-unplug", "15000:08", "deploy", "Office"});
    // The earlier success keeps its count: 1 set up, 2 refused, reported with the refusal status.
    EXPECT_EQ(r.rc, 4);
    EXPECT_EQ(r.out,
              "t+3010ms  Corvane Dorrin  0x1205  01:02:03:04  written and verified\n"
              "t+10010ms  -  -  -  refused: Multiple reprogrammable Corvane detected.\n"
              "t+10010ms  -  -  -  refused: Multiple reprogrammable Corvane detected.\n"
              "deploy: 1 set up, 2 refused, 0 failed\n");
}

// A receiver attached at the start would have every pad paired to it (and
// changes what the window makes of a pad): the run is refused before
// anything is written, the first scan's pairing included.
TEST(Deploy, AReceiverAtTheStartIsRefusedWithoutPair)
{
    // Each case lists the devices attached before the run via repeated "--simulate". Receiver
    // first, receiver last and receiver alone must all lead to the same refusal.
    struct Case {
        const char* name;
        std::vector<std::string> attached;
    };
    const std::vector<Case> cases = {
        {"receiver alone", {"--simulate", "receiver"}},
        {"receiver and pad", {"--simulate", "receiver", "--simulate", "dorrin:id=01020304"}},
        {"pad and receiver", {"--simulate", "cindel:id=01020304", "--simulate", "receiver"}},
    };
    for (const Case& c : cases) {
        TempDir dir("deploy-receiver");
        const std::string settings = officeSettings(dir);
        const std::string trace = (dir / "trace.txt").string();
        const std::string log = (dir / "office.csv").string();
        // The timed Dorrin plug comes after the start, so the refusal must happen before any plan
        // event is handled.
        std::vector<std::string> args = c.attached;
        args.insert(args.end(),
                    {"--settings", settings, "--trace", trace, "--log", log, "--simulate-plug",
                     "3000:dorrin:id=05060708", "--simulate-unplug", "8000:08", "deploy", "Office"});
        const CliResult r = cli(args);
        // Nothing goes to standard output. The refusal goes to standard error after any language
        // question.
        EXPECT_EQ(r.rc, 4) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(
            r.err,
            languageQuestion() +
                "cvkeys-cli: deploy: a wireless receiver is plugged in: unplug it, or pass --pair to pair "
                "every pad to it; nothing was written\n")
            << c.name;
        const std::string t = fileBytes(trace);
        for (const char* pid : {"08", "09"}) {
            // "84 70" begins the pairing report (the pair test sees it followed by the receiver
            // id). Neither it nor any report beginning 82 may go to either pad id.
            EXPECT_FALSE(contains(t, std::string(" ") + pid + " out 84 70")) << c.name << t;
            EXPECT_FALSE(contains(t, std::string(" ") + pid + " out 82")) << c.name;
        }
        // The refusal comes before the log is opened, so the file is not even created.
        EXPECT_FALSE(std::filesystem::exists(log)) << c.name;
    }
}

// With --pair every pad is read with its own id, then given the receiver's
// and written; line and log name both.
TEST(Deploy, PairGivesEveryPadTheReceiversIdAndLogsBoth)
{
    TempDir dir("deploy-pair");
    const std::string settings = officeSettings(dir);
    const std::string trace = (dir / "trace.txt").string();
    const std::string log = (dir / "office.csv").string();
    // The receiver is attached from the start with id 0A0B0C0D, and "--pair" turns what would be a
    // refusal into pairing. Each pad's own id is still the one reported, with the receiver id in
    // lower case with colons beside it.
    const CliResult r = cli({"--simulate", "receiver:id=0A0B0C0D", "--settings", settings, "--trace", trace,
                             "--log", log, "--pair", "--simulate-plug", "3000:dorrin:id=01020304",
                             "--simulate-unplug", "9000:08", "--simulate-plug", "11000:cindel:id=05060708",
                             "--simulate-unplug", "17000:09", "deploy", "Office"});
    // Pairing is not a trouble, so the run ends with status 0.
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    const std::vector<std::string> lines = {
        "Corvane Dorrin  0x1205  01:02:03:04  written and verified  paired to 0a:0b:0c:0d\n",
        "Corvane Cindel  0x1205  05:06:07:08  written and verified  paired to 0a:0b:0c:0d\n",
    };
    for (const std::string& line : lines)
        EXPECT_TRUE(contains(r.out, line)) << r.out;
    EXPECT_TRUE(r.out.ends_with("deploy: 2 set up, 0 refused, 0 failed\n")) << r.out;
    const std::string csv = fileBytes(log);
    EXPECT_EQ(csv.rfind("time,model,firmware,device id,result,receiver id\n", 0), 0u) << csv;
    EXPECT_TRUE(contains(csv, ",Corvane Dorrin,0x1205,01:02:03:04,written and verified,0a:0b:0c:0d\n"))
        << csv;
    EXPECT_TRUE(contains(csv, ",Corvane Cindel,0x1205,05:06:07:08,written and verified,0a:0b:0c:0d\n"))
        << csv;
    const std::string t = fileBytes(trace);
    // Exactly one pairing report carrying the receiver's four id bytes went to each pad.
    EXPECT_EQ(linesOf(t, "08", "out 84 70 0A 0B 0C 0D"), 1);
    EXPECT_EQ(linesOf(t, "09", "out 84 70 0A 0B 0C 0D"), 1);
}

// A receiver plugged in half-way through a run without --pair: the pad
// beside it is refused unpaired and unwritten; after it leaves, pads are
// set up again.
TEST(Deploy, AReceiverPluggedInDuringARunRefusesThePadsBesideIt)
{
    TempDir dir("deploy-receiver-later");
    const std::string settings = officeSettings(dir);
    const std::string trace = (dir / "trace.txt").string();
    // The receiver plugs in at 7000, after the first Dorrin left, and is removed at 15000 as
    // product id 01. The Cindel plugged at 8000 is beside it and refused. The Dorrin at 17000
    // comes after it is gone and is set up.
    const CliResult r = cli({"--simulate",
                             "none",
                             "--settings",
                             settings,
                             "--trace",
                             trace,
                             "--simulate-plug",
                             "1000:dorrin:id=01020304",
                             "--simulate-unplug",
                             "6000:08",
                             "--simulate-plug",
                             "7000:receiver",
                             "--simulate-plug",
                             "8000:cindel:id=05060708",
                             "--simulate-unplug",
                             "14000:09",
                             "--simulate-unplug",
                             "15000:01",
                             "--simulate-plug",
                             "17000:dorrin:id=11121314",
                             "--simulate-unplug",
                             "23000:08",
                             "deploy",
                             "Office"});
    // The one refusal sets the status to 4 even though two pads were set up.
    EXPECT_EQ(r.rc, 4);
    EXPECT_TRUE(contains(r.out,
                         "Corvane Cindel  0x1205  05:06:07:08  refused: a wireless receiver is plugged "
                         "in: unplug it, or pass --pair to pair every pad to it\n"))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("deploy: 2 set up, 1 refused, 0 failed\n")) << r.out;
    const std::string t = fileBytes(trace);
    // No pad anywhere got a pairing report, and the Cindel (09) got no report beginning 82.
    EXPECT_FALSE(contains(t, " out 84 70")) << "paired";
    EXPECT_EQ(linesOf(t, "09", "out 82"), 0);
}

// A log begun by an older version has five columns: it goes on with five
// fields a line; a pairing run, whose point is the sixth, needs a new file.
TEST(Deploy, AFiveColumnLogStaysFiveColumns)
{
    TempDir dir("deploy-old-log");
    const std::string settings = officeSettings(dir);
    const std::string log = (dir / "office.csv").string();
    // The old file has five columns and CRLF line ends. Its header has no "receiver id", which is
    // what decides the outcome below.
    const std::string old =
        "time,model,firmware,device id,result\r\nt+1ms,Corvane Dorrin,0x1205,,written and verified\r\n";
    putFile(log, old);
    const CliResult paired =
        cli({"--simulate", "receiver", "--settings", settings, "--log", log, "--pair", "--simulate-plug",
             "500:dorrin:id=21222324", "--simulate-unplug", "5000:08", "deploy", "Office"});
    // A pairing run refuses such a log with status 2 before writing anything, so the file stays
    // byte for byte as it was.
    EXPECT_EQ(paired.rc, 2);
    EXPECT_TRUE(contains(paired.err, "no receiver id column")) << paired.err;
    EXPECT_EQ(fileBytes(log), old);
    const CliResult plain =
        cli({"--simulate", "none", "--settings", settings, "--log", log, "--simulate-plug",
             "500:dorrin:id=21222324", "--simulate-unplug", "5000:08", "deploy", "Office"});
    EXPECT_EQ(plain.rc, 0) << plain.out;
    // A plain run appends a five-field line, with no trailing comma for a sixth field, and ends it
    // with LF even though the older lines use CRLF.
    EXPECT_EQ(fileBytes(log), old + "t+2510ms,Corvane Dorrin,0x1205,21:22:23:24,written and verified\n");
}

// 300 pads as an office plugs them: most one after the other, many within
// the same 100 ms period as the removal before, some two at once. Every pad
// gets exactly one line, and the counts add up.
TEST(Deploy, EveryPadOfAQuickPlanIsAccountedFor)
{
    TempDir dir("deploy-300");
    const std::string settings = officeSettings(dir);
    const std::string log = (dir / "office.csv").string();
    std::vector<std::string> args = {"--simulate", "none", "--settings", settings, "--log", log};
    // Gaps after a removal: within one tick, across one, and a slow hand.
    const int gaps[] = {0, 30, 60, 99, 100, 150, 2500};
    // The plan starts at 1000 ms. Each step plugs a Dorrin at "at" and unplugs it 6000 ms later,
    // then waits the step's gap before the next plug. Step 0 plugs at 1000, unplugs at 7000, and
    // with gap 0 the next plug is also at 7000.
    int64_t at = 1000;
    int pads = 0;
    int pairs = 0;
    std::vector<std::string> ids;
    for (int step = 0; pads < 300; ++step) {
        // Ids are the step number in eight hex digits, such as step 26 → "0000001a", so every
        // single pad has a distinct id.
        const std::string id = fmt::format("{:08x}", step);
        args.insert(args.end(), {"--simulate-plug", fmt::format("{}:dorrin:id={}", at, id)});
        ++pads;
        // Steps 7, 27, … add a Cindel 40 ms after the Dorrin, so the pair is seen at once and both
        // are refused. The loop ends after 286 steps with 14 such pairs, so 272 single pads and 28
        // refused.
        if (step % 20 == 7 && pads < 300) {
            args.insert(args.end(), {"--simulate-plug", fmt::format("{}:cindel", at + 40)});
            args.insert(args.end(), {"--simulate-unplug", fmt::format("{}:09", at + 5000)});
            ++pads;
            ++pairs;
        } else {
            ids.push_back(id);
        }
        at += 6000;
        args.insert(args.end(), {"--simulate-unplug", fmt::format("{}:08", at)});
        // The gap index cycles through the seven gaps with the step number, so every gap is used
        // again and again throughout the run.
        at += gaps[step % std::size(gaps)];
    }
    args.insert(args.end(), {"deploy", "Office"});
    const CliResult r = cli(args);
    // The pairs make it a refused run, status 4. The expected counts are 300 − 2×14 = 272 set up
    // and 28 refused.
    EXPECT_EQ(r.rc, 4);
    // On failure only the last 400 characters are shown. The min keeps substr in range when the
    // output is shorter.
    EXPECT_TRUE(
        r.out.ends_with(fmt::format("deploy: {} set up, {} refused, 0 failed\n", 300 - 2 * pairs, 2 * pairs)))
        << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 400));
    int printed = 0;
    // Each result line starts with its "t+" time, so counting them counts printed pads.
    for (std::size_t pos = 0; (pos = r.out.find("t+", pos)) != std::string::npos; ++pos)
        ++printed;
    EXPECT_EQ(printed, 300);
    const std::string csv = fileBytes(log);
    // 301 newlines are the header plus one row for each of the 300 pads.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 301);
    // Each single pad by its own id, once.
    for (const std::string& id : ids) {
        // The four-byte id is shown as "aa:bb:cc:dd". Finding it once and not again after the
        // first match proves one line for each single pad.
        const std::string shown = fmt::format("{}:{}:{}:{}  written and verified\n", id.substr(0, 2),
                                              id.substr(2, 2), id.substr(4, 2), id.substr(6, 2));
        const std::size_t first = r.out.find(shown);
        EXPECT_NE(first, std::string::npos) << id;
        EXPECT_EQ(r.out.find(shown, first + 1), std::string::npos) << id;
    }
}

TEST(Deploy, FewerDevicesThanCountedFailTheRun)
{
    TempDir dir("deploy-count");
    const std::string settings = officeSettings(dir);
    // Only one pad appears in the plan while "--count 3" asks for three, so the run stops with one
    // set up.
    const CliResult r =
        cli({"--simulate", "none", "--settings", settings, "--simulate-plug", "1000:dorrin:id=01020304",
             "--simulate-unplug", "4000:08", "--count", "3", "deploy", "Office"});
    // Status 3 is the stopped-early status, and the summary marks it "(stopped early)".
    EXPECT_EQ(r.rc, 3);
    EXPECT_TRUE(r.out.ends_with("deploy: 1 set up, 0 refused, 0 failed (stopped early)\n")) << r.out;
}

TEST(Deploy, TheHighestKindOfTroubleIsTheExitStatus)
{
    struct Case {
        DeployOutcome outcome;
        int count;
        ExitCode expected;
    };
    // Omitted fields take their defaults. In these cases a failed write outranks a refusal, a
    // refusal (including a receiver at the start) outranks stopping early, and stopping early
    // outranks success. A set "stopped" flag gives the no-device status even with a count of 0.
    const std::vector<Case> cases = {
        {{.setUp = 3}, 0, kExitOk},
        {{.setUp = 3}, 3, kExitOk},
        {{.setUp = 2, .stopped = true}, 3, kExitNoDevice},
        {{.stopped = true}, 0, kExitNoDevice},
        {{.setUp = 2, .refused = 1}, 5, kExitRefused},
        {{.receiverAtStart = true}, 0, kExitRefused},
        {{.setUp = 1, .refused = 1, .failed = 1}, 0, kExitWriteFailed},
        {{.failed = 1}, 9, kExitWriteFailed},
    };
    // The streamed fields name the failing case, since the outcome struct has no name.
    for (const Case& c : cases)
        EXPECT_EQ(deployExitCode(c.outcome, c.count), c.expected)
            << c.outcome.setUp << " " << c.outcome.refused << " " << c.outcome.failed << " " << c.count;
}

TEST(Deploy, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Every case must end with status 2 and a message containing the text. Options for deploy
    // only, bad plug or unplug specs, a zero count, anything after the profile, and timed plugs
    // without "--simulate" are all rejected.
    const std::vector<Case> cases = {
        {{"deploy"}, "deploy needs PROFILE"},
        {{"--simulate", "none", "deploy", "Office", "list"}, "cannot follow it"},
        {{"--count", "0", "deploy", "Office"}, "--count needs a positive number"},
        {{"--count", "2", "list"}, "--count is for deploy"},
        {{"--pair", "list"}, "--pair is for deploy"},
        {{"--simulate-plug", "dorrin", "deploy", "Office"}, "needs a time in ms first"},
        {{"--simulate-plug", "10:nomodel", "deploy", "Office"}, "--simulate-plug 10:nomodel"},
        {{"--simulate-unplug", "10:xyz", "deploy", "Office"}, "not a product id"},
        {{"--simulate-plug", "10:dorrin", "deploy", "Office"}, "need simulated devices"},
    };
    for (const Case& c : cases) {
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace cvk
