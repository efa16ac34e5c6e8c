// Profile files: what export writes reads back to the same profiles, and a
// damaged file is refused with its line while the settings stay as they
// were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "platform/memory_settings_store.h"
#include "profiles/profile_file.h"
#include "profiles/profile_store.h"
#include "settings_location.h"
#include "temp_dir.h"

namespace cvk {
namespace {

// Builds a profile whose configuration bytes count up by 3 from the seed and wrap at 256. Seed 9
// gives 09 0C 0F 12 …, which is what TheFileIsReadableText looks for. Seed 200 reaches 200 + 20·3
// = 260 at byte 20, which is stored as 04.
CProfileClass profile(const std::string& name, uint8_t seed)
{
    CProfileClass p;
    p.name = name;
    for (std::size_t i = 0; i < p.configuration.size(); ++i)
        p.configuration[i] = static_cast<uint8_t>(seed + i * 3);
    return p;
}

// Two lists with everything a profile can carry: strokes, a text with line
// breaks, tabs and backslashes, non-ASCII names and texts, and a text that
// only UTF-16 units can carry exactly (a lone surrogate, bytes after the end).
void fillStore(MemorySettingsStore& store)
{
    CProfileList f;
    f.push_back(profile("Office", 1));
    CProfileClass signed_ = profile("Anna's signature", 9);
    // The first 40 signature bytes run from 4 to 43. The 40 bytes from 256 on alternate between 00
    // and 02, starting with 00, so both halves of the array differ from the default.
    for (std::size_t i = 0; i < 40; ++i)
        signed_.signature[i] = static_cast<uint8_t>(4 + i), signed_.signature[256 + i] = i % 2 ? 0x02 : 0x00;
    const std::u16string text = u"Anna Svensson\nÖrebro\t\\ 10";
    std::copy(text.begin(), text.end(), signed_.signatureText.begin());
    f.push_back(signed_);
    CProfileClass odd = profile("Åsa  (two spaces)", 200);
    // Unit 0 is a high surrogate with no low one after it. Units 1 and 2 stay zero, and 'x' sits
    // at unit 3, after them.
    odd.signatureText[0] = 0xD800;
    odd.signatureText[3] = u'x';
    f.push_back(odd);
    // true stores into the F list and false into the classic list; an empty string is a successful
    // save. Each list lives in the store on its own, so the second save leaves the first list in
    // place.
    ASSERT_EQ(saveStoredProfiles(store, f, true), "");
    CProfileList classic;
    classic.push_back(profile("CAD", 50));
    ASSERT_EQ(saveStoredProfiles(store, classic, false), "");
}

TEST(ProfileFile, ExportThenImportIntoAnEmptyStoreGivesTheSameProfiles)
{
    MemorySettingsStore source;
    fillStore(source);
    // Each pass exports one list only, and the file names that list. A single file therefore never
    // carries both lists.
    for (bool listF : {true, false}) {
        const ProfileTransfer out = exportProfiles(source, listF, {});
        ASSERT_TRUE(out.ok) << out.message;
        MemorySettingsStore target;
        // The target is empty, so no name can clash, and import without replace must succeed.
        const ProfileTransfer in = importProfiles(target, out.text, false);
        ASSERT_TRUE(in.ok) << in.message;
        EXPECT_EQ(loadStoredProfiles(target, listF), loadStoredProfiles(source, listF)) << listF;
        // And the stored values themselves, byte for byte.
        for (const SettingEntry& e : target.all()) {
            // Only byte blocks really take part in this loop. readBytes gives nullopt for texts
            // and integers, and value_or turns both sides into empty vectors.
            if (e.section == "Profile")
                continue;
            EXPECT_EQ(source.readBytes(e.section, e.entry).value_or(std::vector<uint8_t>{}),
                      target.readBytes(e.section, e.entry).value_or(std::vector<uint8_t>{}))
                << e.section << "/" << e.entry;
        }
        // Exporting the imported copy must give the same text as the first export. That holds only
        // if the import lost nothing and the export writes its lines in a fixed order.
        EXPECT_EQ(exportProfiles(target, listF, {}).text, out.text);
    }
}

TEST(ProfileFile, TheFileIsReadableText)
{
    MemorySettingsStore store;
    fillStore(store);
    // Naming profiles restricts the export to them, which is why "Office" must not appear anywhere
    // in the text.
    const std::string text = exportProfiles(store, true, {"Anna's signature"}).text;
    EXPECT_NE(text.find("cvkeys-profiles 1\nlist F\n"), std::string::npos);
    EXPECT_NE(text.find("\nprofile Anna's signature\nconfig 09 0C 0F 12"), std::string::npos) << text;
    // Line breaks, tabs and backslashes are written as the two-character escapes \n, \t and \\.
    // The Ö is written as its own UTF-8 bytes.
    EXPECT_NE(text.find("\ntext Anna Svensson\\nÖrebro\\t\\\\ 10\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Office"), std::string::npos);
    // Asking for a name the list lacks fails the whole export rather than writing a partial file.
    const ProfileTransfer missing = exportProfiles(store, true, {"Nobody"});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "the F list has no profile 'Nobody'");
}

TEST(ProfileFile, ABadFileIsRefusedWithItsLineAndChangesNothing)
{
    MemorySettingsStore store;
    fillStore(store);
    const std::string good = exportProfiles(store, true, {"Office"}).text;
    // Line numbers of the good file: 3 version, 4 list, 6 profile, 7..14 config, 15 end.
    auto replaceLine = [&good](int n, const std::string& with) {
        std::string out;
        int line = 1;
        std::size_t pos = 0;
        while (pos < good.size()) {
            const std::size_t end = good.find('\n', pos);
            const std::string l = good.substr(pos, end - pos);
            out += (line == n ? with : l) + "\n";
            pos = end + 1;
            ++line;
        }
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"not a profile file", "hello\n", 1, "not a CV Keys profile file"},
        {"newer version", replaceLine(3, "cvkeys-profiles 2"), 3, "version 2"},
        {"bad list", replaceLine(4, "list G"), 4, "'list F' or 'list classic'"},
        {"bad hex", replaceLine(9, "config 00 01 0G 00 00 00 00 00 00 00 00 00 00 00 00 00"), 9,
         "'0G' is not a byte in hex"},
        {"short line", replaceLine(9, "config 00 01"), 9, "16 bytes, this one 2"},
        {"long line", replaceLine(9, "config 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), 9,
         "this one more"},
        {"missing config line", replaceLine(14, ""), 15, "7 config lines instead of 8"},
        {"unknown word", replaceLine(10, "colour red"), 10, "'colour' is not a line"},
        {"nameless", replaceLine(6, "profile "), 6, "no name"},
        {"no end", good.substr(0, good.rfind("end\n")), 0, "ends inside profile 'Office' (line 6)"},
        {"outside", good + "config 00\n", 16, "outside a profile"},
        {"twice", good + good.substr(good.find("\nprofile") + 1), 16, "profile 'Office' twice"},
        {"bad escape", replaceLine(15, "text a\\qb\nend"), 15, "'\\q' is no escape"},
        {"not utf-8", replaceLine(6, "profile \xff\xfe"), 0, "not UTF-8"},
        {"empty", "", 0, "empty"},
        {"too large", std::string(kMaxProfileFileBytes + 1, '#'), 0, "too large"},
    };
    // Every case runs with replace set to true. So a refusal comes from the file itself and never
    // from a clash with the stored "Office".
    const auto before = store.all();
    for (const Case& c : cases) {
        const ProfileTransfer t = importProfiles(store, c.text, true);
        EXPECT_FALSE(t.ok) << c.what;
        // rfind(expected, 0) == 0 is a starts-with test. With an empty expected prefix it holds
        // for any message.
        const std::string expected = c.line > 0 ? "line " + std::to_string(c.line) + ": " : "";
        EXPECT_EQ(t.message.rfind(expected, 0), 0u) << c.what << ": " << t.message;
        EXPECT_NE(t.message.find(c.fault), std::string::npos) << c.what << ": " << t.message;
    }
    const auto after = store.all();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].entry, before[i].entry);
        EXPECT_EQ(after[i].bytes, before[i].bytes);
        EXPECT_EQ(after[i].text, before[i].text);
        EXPECT_EQ(after[i].integer, before[i].integer);
    }
}

TEST(ProfileFile, ANameTheListHasIsReplacedOnlyWhenAsked)
{
    MemorySettingsStore store;
    fillStore(store);
    MemorySettingsStore other;
    CProfileList list;
    list.push_back(profile("Office", 77));
    list.push_back(profile("New", 5));
    ASSERT_EQ(saveStoredProfiles(other, list, true), "");
    const std::string text = exportProfiles(other, true, {}).text;

    // Refusing one clashing name refuses the whole file.
    const ProfileTransfer refused = importProfiles(store, text, false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "the F list has a profile 'Office' already (--replace replaces it)");
    // The list still holds its 3 profiles; "New" was not added alone.
    EXPECT_EQ(loadStoredProfiles(store, true).size(), 3u);  // not even "New" came in

    const ProfileTransfer replaced = importProfiles(store, text, true);
    ASSERT_TRUE(replaced.ok) << replaced.message;
    // Of the two profiles in the file, "Office" replaces the stored one and "New" is appended.
    EXPECT_EQ(replaced.added, 1);
    EXPECT_EQ(replaced.replaced, 1);
    const CProfileList now = loadStoredProfiles(store, true);
    std::vector<std::string> names;
    for (const CProfileClass& p : now)
        names.push_back(p.name);
    // The replaced profile keeps its old place at the front, and the new one goes to the end.
    EXPECT_EQ(names, (std::vector<std::string>{"Office", "Anna's signature", "Åsa  (two spaces)", "New"}));
    EXPECT_EQ(now.front().configuration, profile("Office", 77).configuration);
    // The other list is left alone.
    EXPECT_EQ(loadStoredProfiles(store, false).size(), 1u);
}

TEST(ProfileFileCli, ExportAndImportThroughTheTool)
{
    TempDir dir("profile-files");
    const std::string settings = test::settingsLocation(dir, "a.ini");
    const std::string file = (dir / "office.cvkp").string();
    // The expected output shows that this run's F list holds one profile, Desktop. Taking the
    // output from "export-profiles" on skips anything printed before it.
    CliResult e = cli({"--simulate", "dorrin", "--settings", settings, "export-profiles", file});
    ASSERT_EQ(e.rc, 0) << e.err;
    EXPECT_EQ(e.out.substr(e.out.find("export-profiles")),
              "export-profiles: 1 profile of the F list written to " + file + "\n  Desktop\n");

    const std::string fresh = test::settingsLocation(dir, "b.ini");
    CliResult i = cli({"--settings", fresh, "import-profiles", file});
    ASSERT_EQ(i.rc, 0) << i.err;
    EXPECT_EQ(i.out, "import-profiles: 1 added, 0 replaced in the F list\n  Desktop\n");
    const std::string settingsBefore = test::settingsSnapshot(fresh);
    // The second import clashes on "Desktop", and the settings file must stay identical byte for
    // byte.
    CliResult again = cli({"--settings", fresh, "import-profiles", file});
    EXPECT_EQ(again.rc, kExitRefused);
    EXPECT_EQ(test::settingsSnapshot(fresh), settingsBefore);  // the settings file as it was
    const std::string cut = (dir / "cut.cvkp").string();
    putFile(cut, fileBytes(file).substr(0, fileBytes(file).size() / 2));
    CliResult truncated = cli({"--settings", fresh, "import-profiles", cut, "--replace"});
    EXPECT_EQ(truncated.rc, kExitBadInput);
    // Cut in the middle of a config line: that line is named.
    EXPECT_NE(truncated.err.find(": line 9: a line holds 16 bytes, this one 5; nothing was changed"),
              std::string::npos)
        << truncated.err;
    EXPECT_EQ(test::settingsSnapshot(fresh), settingsBefore);
    EXPECT_NE(again.err.find("has a profile 'Desktop' already"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("nothing was changed"), std::string::npos) << again.err;
    // With --replace, the same file that was refused goes in.
    EXPECT_EQ(cli({"--settings", fresh, "import-profiles", file, "--replace"}).rc, 0);

    const std::string exported = fileBytes(file);
    CliResult e2 =
        cli({"--settings", fresh, "--list", "F", "export-profiles", (dir / "again.cvkp").string()});
    ASSERT_EQ(e2.rc, 0) << e2.err;
    // Re-exporting from the store filled by import must reproduce the original file byte for byte.
    EXPECT_EQ(fileBytes(dir / "again.cvkp"), exported);

    struct Usage {
        std::vector<std::string> args;
        const char* message;
    };
    // Each misuse must end with exit status 2 and name the problem on stderr.
    const std::vector<Usage> usages = {
        {{"export-profiles"}, "export-profiles needs FILE [NAME...]"},
        {{"import-profiles", file, "extra"}, "unknown step 'extra'"},
        {{"--list", "X", "export-profiles", file}, "--list takes classic or F"},
        {{"--replace", "list"}, "--replace is for import-profiles"},
        {{"--list", "F", "import-profiles", file}, "--list is for export-profiles"},
    };
    for (const Usage& u : usages) {
        CliResult r = cli(u.args);
        EXPECT_EQ(r.rc, 2) << u.message;
        EXPECT_NE(r.err.find(u.message), std::string::npos) << r.err;
    }
    // Words after the file are names, not steps.
    CliResult noSuchProfile = cli({"--settings", fresh, "--list", "F", "export-profiles", file, "list"});
    EXPECT_EQ(noSuchProfile.rc, kExitBadInput);
    EXPECT_EQ(noSuchProfile.err, "cvkeys-cli: export-profiles: the F list has no profile 'list'\n");
    // A failed export must leave the file it would have written untouched.
    EXPECT_EQ(fileBytes(file), exported);  // a failed export leaves the file alone
}

}  // namespace
}  // namespace cvk
