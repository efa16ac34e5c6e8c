// Bad input on disk and on the command line: settings files with lines the
// INI reader rejects, counts that are no numbers, language and settings paths
// that are not regular files, and out-of-range panel input. Nothing may be
// lost, hang or crash.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/first_run.h"
#include "cli/cli.h"
#include "cli_run.h"
#include "config/config_model.h"
#include "config/pointer_settings.h"
#include "device/device_link.h"
#include "device/live_edits.h"
#include "device/model_views.h"
#include "platform/linux/ini_file_store.h"
#include "profiles/profile_store.h"
#include "temp_dir.h"
#include "test_support.h"
#include "texts/text_table.h"

namespace cvk {
namespace {

namespace fs = std::filesystem;

// A user's file: two classic profiles and a language.
constexpr const char* kProfiles =
    "[Profile]\nNumberOfProfiles=2\nNumberOfProfiles.F=1\n"
    "[Profile00]\nName=Office\nName.F=Games\n"
    "[Profile01]\nName=Home\n"
    "[General]\nLangauge=SE\n";

// ------------------------------------------------- lines the reader rejects

struct DamageCase {
    const char* name;
    std::string contents;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class SettingsDamagedLine : public ::testing::TestWithParam<DamageCase> {};

// Each of these makes QSettings flag the whole file; only the bad line may be
// lost, and start-up must not put first-run defaults over the profiles.
TEST_P(SettingsDamagedLine, ReadableValuesSurviveStartUp)
{
    TempDir dir(GetParam().name);
    const fs::path file = dir / "cvkeys.ini";
    putFile(file, GetParam().contents);
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    EXPECT_EQ(s->readInt(kProfileSection, kProfileCount, 0), 2);
    EXPECT_EQ(s->readText(profileKey(0), kProfileName), "Office");
    EXPECT_EQ(s->readText(profileKey(1), kProfileName), "Home");
    EXPECT_EQ(s->readText("", "Langauge"), "SE");
    // A non-empty all() shows the store read the damaged file's good lines rather than treating
    // the whole file as empty.
    EXPECT_FALSE(s->all().empty());

    // The profile counts are readable, so first-run defaults must not overwrite the names, and the
    // file's bytes must come out unchanged.
    writeFirstRunDefaults(*s);
    EXPECT_EQ(s->readText(profileKey(0), kProfileName), "Office");
    EXPECT_EQ(s->readText(profileKey(0), kProfileNameF), "Games");
    EXPECT_EQ(fileBytes(file), GetParam().contents) << "nothing needed writing";
}

// The first write rewrites the file clean and keeps the original under the
// first copy name; a later damage goes to the next name, never over the first.
TEST_P(SettingsDamagedLine, WritesKeepEveryOriginal)
{
    // The "w" prefix keeps this test's directory apart from the one ReadableValuesSurviveStartUp
    // uses for the same case.
    TempDir dir(std::string("w") + GetParam().name);
    const fs::path file = dir / "cvkeys.ini";
    putFile(file, GetParam().contents);
    // The first write to a damaged file saves its original bytes as cvkeys.ini.damaged before
    // rewriting it.
    ASSERT_TRUE(makeFileSettingsStore(file.string())->writeText("", "Langauge", "EN"));
    EXPECT_EQ(fileBytes(dir / "cvkeys.ini.damaged"), GetParam().contents);
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    EXPECT_EQ(s->readText("", "Langauge"), "EN");
    EXPECT_EQ(s->readInt(kProfileSection, kProfileCount, 0), 2);
    EXPECT_EQ(s->readText(profileKey(1), kProfileName), "Home");

    // Now sound: further writes make no copies.
    ASSERT_TRUE(s->writeInt(kProfileSection, kProfileCount, 1));
    // The file was rewritten without damage on the earlier write, so this write must not make a
    // second copy.
    EXPECT_FALSE(fs::exists(dir / "cvkeys.ini.damaged-2"));

    // Appending a line the reader rejects damages the file again. The next write must save it as
    // -2 and leave the first copy as it was.
    const std::string second = fileBytes(file) + "stray words\n";
    putFile(file, second);
    ASSERT_TRUE(makeFileSettingsStore(file.string())->writeText("", "Langauge", "SE"));
    EXPECT_EQ(fileBytes(dir / "cvkeys.ini.damaged"), GetParam().contents);
    EXPECT_EQ(fileBytes(dir / "cvkeys.ini.damaged-2"), second);
}

// kProfiles begins with the 10 characters "[Profile]\n". Skipping them lets StrayWord and
// UnclosedSection put their own broken header in its place, while the rest of the profiles stays
// intact.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsDamagedLine,
    ::testing::Values(DamageCase{"ByteOrderMark", std::string("\xEF\xBB\xBF") + kProfiles},
                      DamageCase{"HashComment", std::string("# written by hand\n") + kProfiles},
                      DamageCase{"StrayWord", std::string("[Profile]\noops\n") + (kProfiles + 10)},
                      DamageCase{"UnclosedSection", std::string("[Profile\n") + (kProfiles + 10)}),
    [](const ::testing::TestParamInfo<DamageCase>& c) { return std::string(c.param.name); });

// Without a copy the damaged file is not replaced: the write is refused and
// the values stay readable.
TEST(SettingsDamagedFile, NoFreeCopyNameLeavesTheFileAlone)
{
    TempDir dir("nocopy");
    const fs::path file = dir / "cvkeys.ini";
    const std::string contents = std::string("# hand-made\n") + kProfiles;
    putFile(file, contents);
    putFile(dir / "cvkeys.ini.damaged", "old");
    // Taken together, .damaged and .damaged-2 through .damaged-100 leave no free copy name for
    // this store, so the write is refused and the original file stays byte for byte.
    for (int n = 2; n <= 100; ++n)
        putFile(dir / ("cvkeys.ini.damaged-" + std::to_string(n)), "old");
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    EXPECT_FALSE(s->writeText("", "Langauge", "EN"));
    EXPECT_EQ(fileBytes(file), contents);
    EXPECT_EQ(fileBytes(dir / "cvkeys.ini.damaged"), "old");
    EXPECT_EQ(s->readText("", "Langauge"), "SE");
    EXPECT_EQ(s->readInt(kProfileSection, kProfileCount, 0), 2);
}

// ------------------------------------------------- counts that are no numbers

TEST(SettingsFirstRun, UnreadableCountKeepsACopyBeforeTheDefaults)
{
    TempDir dir("count");
    const fs::path file = dir / "cvkeys.ini";
    // "+1" carries an explicit sign, and this test expects such a count to count as unreadable
    // rather than as 1.
    const std::string contents =
        "[Profile]\nNumberOfProfiles=1\nNumberOfProfiles.F=+1\n"
        "[Profile00]\nName=Office\nName.F=Games\n";
    putFile(file, contents);
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    // An unreadable count is damage, not a first run. The original must be copied aside before the
    // defaults replace the F profile. The classic name, whose count was readable, is kept.
    writeFirstRunDefaults(*s);
    EXPECT_EQ(fileBytes(dir / "cvkeys.ini.damaged"), contents);
    EXPECT_EQ(s->readInt(kProfileSection, kProfileCountF, 0), 1);
    EXPECT_EQ(s->readText(profileKey(0), kProfileNameF), fDefaultProfile().name);
    EXPECT_EQ(s->readText(profileKey(0), kProfileName), "Office");
}

// A missing count is a first run, not damage: no copy is made.
TEST(SettingsFirstRun, MissingCountsMakeNoCopy)
{
    // The file holds only the general section, so both profile counts are absent.
    TempDir dir("fresh");
    const fs::path file = dir / "cvkeys.ini";
    putFile(file, "[General]\nLangauge=EN\n");
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    writeFirstRunDefaults(*s);
    // A first run writes three classic profiles and one F profile. Because nothing was unreadable,
    // no damage copy may appear.
    EXPECT_EQ(s->readInt(kProfileSection, kProfileCount, 0), 3);
    EXPECT_EQ(s->readInt(kProfileSection, kProfileCountF, 0), 1);
    EXPECT_FALSE(fs::exists(dir / "cvkeys.ini.damaged"));
}

// ------------------------------------------------- paths that are no regular files

enum class Odd { Folder, Fifo, DevZero };

struct OddCase {
    const char* name;
    Odd kind;
};
void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

// ASSERT_EQ inside this void helper stops only the helper on failure. The calling test carries on
// with whatever path exists.
void makeOdd(const fs::path& path, Odd kind)
{
    switch (kind) {
    case Odd::Folder: fs::create_directory(path); break;
    case Odd::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    // Reading through this symlink would never reach an end of file, so a loader that followed it
    // without a check would hang.
    case Odd::DevZero: fs::create_symlink("/dev/zero", path); break;
    }
}

class OddFile : public ::testing::TestWithParam<OddCase> {};

// Each kind of non-regular path must make the language load fail cleanly. Lookups then return the
// built-in default passed as their second argument.
TEST_P(OddFile, LanguageFileFallsBackToTheDefaults)
{
    TempDir dir(std::string("lang") + GetParam().name);
    makeOdd(dir / "Language.XX", GetParam().kind);
    CTextTable table;
    EXPECT_FALSE(table.loadLanguageFile((dir / "Language.XX").string()));
    EXPECT_EQ(table.lookup(149, "OK"), "OK");

    // The same fallback must hold through the command line: exit code 0 and the default text
    // printed.
    const CliResult r = cli({"--simulate", "none", "--settings", ":memory:", "--language", "XX",
                             "--language-dir", dir.path().string(), "text 149"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "OK\n");
}

TEST_P(OddFile, SettingsFileIsNeitherReadNorWritten)
{
    TempDir dir(std::string("set") + GetParam().name);
    const fs::path file = dir / "cvkeys.ini";
    makeOdd(file, GetParam().kind);
    // symlink_status does not follow the symlink. Comparing the type afterwards shows the store
    // neither replaced nor removed the odd path.
    const fs::file_type before = fs::symlink_status(file).type();
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    // The fallback of 7 comes back because nothing is read from the path.
    EXPECT_EQ(s->readInt(kProfileSection, kProfileCount, 7), 7);
    EXPECT_TRUE(s->all().empty());
    EXPECT_FALSE(s->writeInt(kProfileSection, kProfileCount, 3));
    writeFirstRunDefaults(*s);
    EXPECT_FALSE(fs::exists(dir / "cvkeys.ini.damaged"));
    EXPECT_EQ(fs::symlink_status(file).type(), before);

    // Given an unusable --settings path, the tool must fail with kExitFailed, name the option and
    // path in its error, and print nothing on stdout.
    const CliResult r = cli({"--simulate", "none", "--settings", file.string(), "text 149"});
    EXPECT_EQ(r.rc, kExitFailed);
    EXPECT_NE(r.err.find("--settings " + file.string() + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Paths, OddFile,
                         ::testing::Values(OddCase{"Folder", Odd::Folder}, OddCase{"Fifo", Odd::Fifo},
                                           OddCase{"DevZero", Odd::DevZero}),
                         [](const ::testing::TestParamInfo<OddCase>& c) {
                             return std::string(c.param.name);
                         });

TEST(LanguageFile, OversizedFileFallsBackToTheDefaults)
{
    TempDir dir("big");
    const fs::path file = dir / "Language.XX";
    std::string lines;
    // The loop stops only once the text is strictly longer than kMaxFileBytes, so this first file
    // is just over the bound.
    while (lines.size() <= CTextTable::kMaxFileBytes)
        lines += "Ja\n";
    putFile(file, lines);
    CTextTable table;
    EXPECT_FALSE(table.loadLanguageFile(file.string()));
    EXPECT_EQ(table.lookup(149, "OK"), "OK");
    // Just within the bound it loads.
    putFile(file, lines.substr(0, CTextTable::kMaxFileBytes));
    EXPECT_TRUE(table.loadLanguageFile(file.string()));
    EXPECT_EQ(table.lookup(149, "OK"), "Ja");
}

// ------------------------------------------------- panel input

TEST(PanelInput, FarOffDropsStoreTheTrackEnds)
{
    ConfigModel model;
    struct Case {
        int row;
        int x;
        int value;
    };
    // Drops far outside the track, including INT_MIN and INT_MAX where arithmetic on x could
    // overflow, must clamp to the row's ends. For cursor speed those ends are 5 and 11; for the
    // other two rows they are 0 and 255.
    const Case cases[] = {
        {kRowCursorSpeed, INT_MIN, 5},        {kRowCursorSpeed, INT_MAX, 11},
        {kRowCursorSpeed, -1000000, 5},       {kRowCursorSpeed, 1000000, 11},
        {kRowScrollAcceleration, INT_MIN, 0}, {kRowScrollAcceleration, INT_MAX, 255},
        {kRowPollingInterval, INT_MIN, 0},    {kRowPollingInterval, INT_MAX, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dropValue(c.row, model, c.x), c.value) << "row " << c.row << " x " << c.x;

    // The command-line slider takes the same extreme x. The printed line shows the stored position
    // at its low end, 0.
    const CliResult r = cli({"--simulate", "dorrin", "--settings", ":memory:", "slider 1 -2147483648"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("position 60 = 0 "), std::string::npos) << r.out;
}

struct SpotCase {
    std::vector<std::string> setups;
    bool spots;
};

TEST(PanelInput, SpotsOnlyWhereTheCursorSpeedRowIsDrawn)
{
    // Each case lists the simulated devices attached before the scan, with the first naming the
    // case, and whether the cursor speed row is drawn with spots. An empty list means no device at
    // all.
    const SpotCase cases[] = {
        {{"dorrin"}, true},     {{"arvel"}, true}, {{"arvel:fw=0x319"}, false},
        {{"arvel-old"}, false}, {{}, false},       {{"essom", "cindel"}, false},
    };
    for (const SpotCase& c : cases) {
        test::SimFixture f;
        for (const std::string& setup : c.setups)
            f.sim.attach(setup);
        deviceScan(f.link);
        // Clearing the transcript after the scan means f.reports below sees only what the spot
        // step itself sends.
        f.sim.transcript().clear();
        ConfigModel model;
        // Starting at 8 makes a one-step increase show as 9. Where there are no spots, the model
        // must stay at 8.
        model.block[kPosCursorSpeed] = 8;
        const std::string name = c.setups.empty() ? "none" : c.setups.front();
        EXPECT_EQ(hasSensitivitySpots(f.link.state), c.spots) << name;
        EXPECT_EQ(sensitivitySpot(f.link, model, true), c.spots) << name;
        EXPECT_EQ(int{model.block[kPosCursorSpeed]}, c.spots ? 9 : 8) << name;
        // Even a spot step that succeeds only changes the model; no report goes to the device.
        EXPECT_TRUE(f.reports({}).empty()) << name;
    }

    // On a device without spots, the command is refused with kExitRefused and an English message,
    // since the language is fixed by --language EN.
    const CliResult r =
        cli({"--simulate", "arvel-old", "--settings", ":memory:", "--language", "EN", "spot increase"});
    EXPECT_EQ(r.rc, kExitRefused) << r.err;
    EXPECT_EQ(r.out, "spot: no sensitivity spots on this device\n");
}

}  // namespace
}  // namespace cvk
