// The settings store: the in-memory backend and the INI file backend must
// agree on every round trip and on what counts as absent; the file backend
// must also survive corrupt and unwritable files, and read and write the
// file exactly as QSettings does, which wrote it in earlier versions. Then
// the per-device copies kept under the hardware key.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <type_traits>

#include "config/config_model.h"
#include "config/text_bytes.h"
#include "platform/linux/ini_file_store.h"
#include "platform/memory_settings_store.h"

#include <QByteArray>
#include <QVariant>
#include <map>
#include "profiles/device_copy.h"

#include "scoped_env.h"
#include "temp_dir.h"

namespace cvk {
namespace {

namespace fs = std::filesystem;

// Bytes that INI escaping has to get right, cycled to the wanted length.
std::vector<uint8_t> awkwardBytes(size_t length)
{
    // Holds 27 bytes that INI writers quote, escape or treat as syntax: NUL, line ends, quotes,
    // backslashes, brackets, '=', ';', '%', '@', parentheses and high bytes.
    static const uint8_t kPattern[] = {0x00, 0xFF, '\n', '@', ')',  '(',  '\\', '"', 0x7F,
                                       0x80, '\r', 'x',  '3', ';',  '=',  ',',  ' ', 0x01,
                                       0xFE, '[',  ']',  '%', 0xC3, 0xA5, '\t', '0', 'a'};
    // Index (i + i/27) % 27 shifts the pattern by one each round. For example, i = 27 gives 28 %
    // 27 = 1, so the second round starts at 0xFF, and every byte gets new neighbours.
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] =
            kPattern[(i + i / std::size(kPattern)) % std::size(kPattern)];  // neighbours vary per round
    return bytes;
}

// Returns the 256 values 0 to 255 once each, in order.
std::vector<uint8_t> everyByteValue()
{
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// ------------------------------------------------- both backends agree

struct MemoryBackend {
    // again() hands back the same object, so for memory a round trip is a read from the store that
    // was written.
    std::unique_ptr<ISettingsStore> store = std::make_unique<MemorySettingsStore>();
    // The same contents through another store object.
    ISettingsStore& again() { return *store; }
};

// Members are initialized in declaration order: dir, then file under it, then the store on that
// file. Reordering them would build the path from an unmade TempDir.
struct IniBackend {
    TempDir dir;
    fs::path file = dir / "store.ini";
    std::unique_ptr<ISettingsStore> store = makeFileSettingsStore(file.string());
    // Holds the latest re-opened store. Each again() call destroys the previous one, so a
    // reference from an earlier call must not be kept past the next call.
    std::unique_ptr<ISettingsStore> other;
    ISettingsStore& again()
    {
        // A fresh store on the same path has to read the file, so each check proves the value
        // reached the disk.
        other = makeFileSettingsStore(file.string());
        return *other;
    }
};

template <typename Backend>
class SettingsStoreBoth : public ::testing::Test {
protected:
    Backend backend;
    // store() always writes through the first object, while again() gives the backend's re-read
    // view.
    ISettingsStore& store() { return *backend.store; }
    ISettingsStore& again() { return backend.again(); }
};

struct BackendNames {
    template <typename T>
    static std::string GetName(int)
    {
        // Gives the typed tests readable names, Memory and IniFile, instead of numbers.
        return std::is_same_v<T, MemoryBackend> ? "Memory" : "IniFile";
    }
};

using Backends = ::testing::Types<MemoryBackend, IniBackend>;
TYPED_TEST_SUITE(SettingsStoreBoth, Backends, BackendNames);

TYPED_TEST(SettingsStoreBoth, IntegersRoundTrip)
{
    // Covers zero, both signs and both 32-bit extremes. The default of 77 is none of them, so a
    // missed read shows.
    for (const int32_t value : {0, 1, -1, 8, 1000, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(this->store().writeInt("Profile", "NumberOfProfiles", value));
        EXPECT_EQ(this->again().readInt("Profile", "NumberOfProfiles", 77), value);
    }
}

TYPED_TEST(SettingsStoreBoth, TextsRoundTrip)
{
    // Includes texts that look like INI syntax, such as quotes, sections, comments and byte-array
    // markers, and texts made only of digits. The INI backend must store all of them as texts.
    const std::vector<std::string> texts = {"",
                                            "EN",
                                            "a, b",
                                            "  spaced  ",
                                            "line\nbreak\r\n",
                                            "semi;colon=eq\"quote\\back\ttab",
                                            "Zo\xC3\xAB \xE2\x82\xAC",
                                            "@ByteArray(x)",
                                            "@@",
                                            "[Profile00]",
                                            "#not a comment",
                                            "12",
                                            "-7",
                                            "007"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(this->store().writeText("Profile00", "Name", text));
        EXPECT_EQ(this->again().readText("Profile00", "Name", "fallback"), text);
        // A text entry never reads back as a byte block.
        EXPECT_EQ(this->again().readBytes("Profile00", "Name"), std::nullopt);
    }
}

TYPED_TEST(SettingsStoreBoth, BytesKeepTheirExactLength)
{
    std::vector<std::vector<uint8_t>> blocks = {{},
                                                {0x00},
                                                {0xFF},
                                                {'\n'},
                                                {'@'},
                                                {')'},
                                                {'\\'},
                                                everyByteValue(),
                                                awkwardBytes(1),
                                                awkwardBytes(64),
                                                awkwardBytes(256),
                                                awkwardBytes(1024),
                                                awkwardBytes(1500)};
    // A block that looks like a text or an integer stays a block.
    blocks.push_back({'1', '2'});
    // Raw bytes spelling the byte-array marker must still come back as exactly those bytes.
    blocks.push_back({'@', 'B', 'y', 't', 'e', 'A', 'r', 'r', 'a', 'y', '('});
    for (const std::vector<uint8_t>& block : blocks) {
        SCOPED_TRACE(testing::PrintToString(block.size()) + " bytes");
        ASSERT_TRUE(this->store().writeBytes("HW:0a:1b:2c:3d", "Data.W", block));
        const std::optional<std::vector<uint8_t>> back = this->again().readBytes("HW:0a:1b:2c:3d", "Data.W");
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, block);
    }
}

TYPED_TEST(SettingsStoreBoth, MissingEntriesGiveTheDefaults)
{
    EXPECT_EQ(this->store().readInt("Profile", "NumberOfProfiles", 42), 42);
    // The readText default is returned only because the key is absent. The next line shows the
    // default parameter is an empty string.
    EXPECT_EQ(this->store().readText("", "Langauge", "EN"), "EN");
    EXPECT_EQ(this->store().readText("", "Langauge"), "");
    EXPECT_EQ(this->store().readBytes("Profile00", "Data"), std::nullopt);
    // A new store lists nothing at all.
    EXPECT_TRUE(this->store().all().empty());

    // The same entry name in another section, or a section name used as an
    // entry, is not the entry asked for.
    ASSERT_TRUE(this->store().writeBytes("Profile01", "Data", {1, 2, 3}));
    ASSERT_TRUE(this->store().writeText("", "Name", "top"));
    EXPECT_EQ(this->again().readBytes("Profile00", "Data"), std::nullopt);
    EXPECT_EQ(this->again().readBytes("", "Data"), std::nullopt);
    EXPECT_EQ(this->again().readText("Profile01", "Name", "none"), "none");
    EXPECT_EQ(this->again().readText("", "Profile01", "none"), "none");
}

TYPED_TEST(SettingsStoreBoth, WrongKindReadsAsAbsent)
{
    ISettingsStore& s = this->store();
    // Byte blocks, texts and one integer share a section here, so each read below meets an entry
    // of another kind.
    ASSERT_TRUE(s.writeBytes("P", "bytes", {'4', '2'}));
    ASSERT_TRUE(s.writeBytes("P", "empty", {}));
    ASSERT_TRUE(s.writeText("P", "text", "EN"));
    ASSERT_TRUE(s.writeText("P", "digits", "42"));
    ASSERT_TRUE(s.writeText("P", "almost", "42x"));
    ASSERT_TRUE(s.writeText("P", "minus", "-"));
    ASSERT_TRUE(s.writeText("P", "huge", "99999999999"));
    ASSERT_TRUE(s.writeText("P", "blank", ""));
    ASSERT_TRUE(s.writeInt("P", "int", 7));

    ISettingsStore& r = this->again();
    // Byte blocks never read as numbers or texts, nor anything else as a block.
    EXPECT_EQ(r.readInt("P", "bytes", -5), -5);
    EXPECT_EQ(r.readText("P", "bytes", "fb"), "fb");
    // An empty block is still a block, so it is neither an integer nor a text.
    EXPECT_EQ(r.readInt("P", "empty", -5), -5);
    EXPECT_EQ(r.readText("P", "empty", "fb"), "fb");
    for (const char* entry : {"text", "digits", "blank", "int"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(r.readBytes("P", entry), std::nullopt);
    }
    // A text is a number only when it is one, within 32 bits.
    EXPECT_EQ(r.readInt("P", "text", -5), -5);
    EXPECT_EQ(r.readInt("P", "almost", -5), -5);
    EXPECT_EQ(r.readInt("P", "minus", -5), -5);
    // 99999999999 is far beyond INT32_MAX (2147483647), so it counts as no number and the default
    // comes back.
    EXPECT_EQ(r.readInt("P", "huge", -5), -5);
    EXPECT_EQ(r.readInt("P", "blank", -5), -5);
    // Integers and texts cross as they do in an INI file.
    EXPECT_EQ(r.readInt("P", "digits", -5), 42);
    EXPECT_EQ(r.readText("P", "int", "fb"), "7");
}

TYPED_TEST(SettingsStoreBoth, RewritingAnEntryReplacesItsKind)
{
    ASSERT_TRUE(this->store().writeBytes("Profile00", "Data", {1, 2, 3}));
    ASSERT_TRUE(this->store().writeText("Profile00", "Data", "now text"));
    EXPECT_EQ(this->again().readBytes("Profile00", "Data"), std::nullopt);
    EXPECT_EQ(this->again().readText("Profile00", "Data"), "now text");
    ASSERT_TRUE(this->store().writeBytes("Profile00", "Data", {9}));
    EXPECT_EQ(this->again().readBytes("Profile00", "Data"), std::vector<uint8_t>{9});
    // Rewriting an entry with another kind replaces it rather than adding a second entry.
    EXPECT_EQ(this->again().all().size(), 1u);
}

TYPED_TEST(SettingsStoreBoth, SectionsKeepTheirNamesAndListSorted)
{
    ISettingsStore& s = this->store();
    // Written out of order, with the same entry name in several sections.
    ASSERT_TRUE(s.writeText("Profile00", "Name", "Office"));
    ASSERT_TRUE(s.writeBytes("HW:0a:1b:2c:3d", "Data.W", {0x00, 0xFF, 0x0A}));
    ASSERT_TRUE(s.writeText("", "Langauge", "SE"));
    ASSERT_TRUE(s.writeInt("Profile", "NumberOfProfiles", 1));
    ASSERT_TRUE(s.writeBytes("Profile00", "Data", {7}));
    ASSERT_TRUE(s.writeText("", "Name", "top level"));
    ASSERT_TRUE(s.writeInt("Profile", "NumberOfProfiles.F", -2));

    ISettingsStore& r = this->again();
    // The top level is the empty section name and is kept apart from named sections.
    EXPECT_EQ(r.readText("", "Langauge"), "SE");
    EXPECT_EQ(r.readText("", "Name"), "top level");
    EXPECT_EQ(r.readText("Profile00", "Name"), "Office");
    EXPECT_EQ(r.readBytes("HW:0a:1b:2c:3d", "Data.W"), (std::vector<uint8_t>{0x00, 0xFF, 0x0A}));
    // Case matters: these are other names.
    EXPECT_EQ(r.readBytes("HW:0A:1B:2C:3D", "Data.W"), std::nullopt);
    EXPECT_EQ(r.readText("", "langauge", "none"), "none");

    using Row = std::tuple<std::string, std::string, SettingKind, int64_t, std::string, std::vector<uint8_t>>;
    std::vector<Row> listed;
    for (const SettingEntry& e : r.all())
        listed.emplace_back(e.section, e.entry, e.kind, e.integer, e.text, e.bytes);
    // all() is sorted by section and then entry, with the empty section first. Fields that don't
    // belong to an entry's kind stay zero or empty.
    const std::vector<Row> expected = {
        {"", "Langauge", SettingKind::Text, 0, "SE", {}},
        {"", "Name", SettingKind::Text, 0, "top level", {}},
        {"HW:0a:1b:2c:3d", "Data.W", SettingKind::Bytes, 0, "", {0x00, 0xFF, 0x0A}},
        {"Profile", "NumberOfProfiles", SettingKind::Integer, 1, "", {}},
        {"Profile", "NumberOfProfiles.F", SettingKind::Integer, -2, "", {}},
        {"Profile00", "Data", SettingKind::Bytes, 0, "", {7}},
        {"Profile00", "Name", SettingKind::Text, 0, "Office", {}},
    };
    EXPECT_EQ(listed, expected);
}

TYPED_TEST(SettingsStoreBoth, NamesThatWouldNestAreRefused)
{
    // A slash or backslash in a name, or an empty entry name, would nest or lose the key, so every
    // write must refuse it.
    for (const auto& [section, entry] : std::vector<std::pair<std::string, std::string>>{
             {"Profile/00", "Name"}, {"Profile00", "Na/me"}, {"Profile\\00", "Name"}, {"Profile00", ""}}) {
        SCOPED_TRACE(section + " " + entry);
        EXPECT_FALSE(this->store().writeText(section, entry, "x"));
        EXPECT_FALSE(this->store().writeInt(section, entry, 1));
        EXPECT_FALSE(this->store().writeBytes(section, entry, {1}));
        EXPECT_EQ(this->again().readText(section, entry, "fb"), "fb");
    }
    // None of the refused writes left an entry behind.
    EXPECT_TRUE(this->again().all().empty());
}

// ------------------------------------------------- the INI file itself

TEST(SettingsIniFile, SampleLayout)
{
    TempDir dir;
    const fs::path file = dir / "cvkeys.ini";
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    ASSERT_TRUE(s->writeInt("Profile", "NumberOfProfiles", 1));
    ASSERT_TRUE(s->writeText("Profile00", "Name", "Office"));
    ASSERT_TRUE(s->writeBytes("Profile00", "Data", {0x07, 0x04, 0xFF, 0x00}));
    ASSERT_TRUE(s->writeBytes("HW:0a:1b:2c:3d", "Data.W", {0x00, 0x0A, 0x40, 0xFF}));
    ASSERT_TRUE(s->writeText("", "Langauge", "EN"));
    const std::string text = fileBytes(file);
    // The application key's own values sit at the top, in [General].
    EXPECT_NE(text.find("[General]\nLangauge=EN\n"), std::string::npos) << text;
    // Colons in section names are percent-encoded as %3A in the file.
    EXPECT_NE(text.find("[HW%3A0a%3A1b%3A2c%3A3d]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Profile00]\n"), std::string::npos) << text;
    // "Langauge" must not reappear after the hardware section begins, so it was written only once.
    EXPECT_EQ(text.find("Langauge", text.find("[HW")), std::string::npos) << text;

    // Reading a sound file leaves it alone as well.
    const auto stamp = fs::last_write_time(file);
    std::unique_ptr<ISettingsStore> reader = makeFileSettingsStore(file.string());
    EXPECT_EQ(reader->readText("", "Langauge"), "EN");
    // All 5 values written above are listed.
    EXPECT_EQ(reader->all().size(), 5u);
    reader.reset();
    EXPECT_EQ(fileBytes(file), text);
    EXPECT_EQ(fs::last_write_time(file), stamp);
}

// QSettings keeps parsed files in a process-wide cache; a copy under a new
// name proves the values survive the file's own encoding.
TEST(SettingsIniFile, ValuesSurviveTheFileText)
{
    TempDir dir;
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore((dir / "a.ini").string());
    // Blocks are written under numbered names B0 to B3 so that one section holds them all.
    const std::vector<std::vector<uint8_t>> blocks = {{}, {0x00}, everyByteValue(), awkwardBytes(1024)};
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_TRUE(s->writeBytes("HW:0a:1b:2c:3d", "B" + std::to_string(i), blocks[i]));
    ASSERT_TRUE(s->writeText("", "Langauge", "SE"));
    ASSERT_TRUE(s->writeText("Profile00", "Name", "a, b \"c\" \xE2\x82\xAC\n"));
    ASSERT_TRUE(s->writeInt("Profile", "NumberOfProfiles", -12));
    // The copy is read under a new name, which the existing comment gives as the way past the
    // cache.
    fs::copy_file(dir / "a.ini", dir / "b.ini");

    std::unique_ptr<ISettingsStore> copy = makeFileSettingsStore((dir / "b.ini").string());
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(copy->readBytes("HW:0a:1b:2c:3d", "B" + std::to_string(i)), blocks[i]) << i;
    EXPECT_EQ(copy->readText("", "Langauge"), "SE");
    EXPECT_EQ(copy->readText("Profile00", "Name"), "a, b \"c\" \xE2\x82\xAC\n");
    EXPECT_EQ(copy->readInt("Profile", "NumberOfProfiles", 0), -12);
}

struct CorruptCase {
    const char* name;
    std::string contents;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

// Makes 3000 bytes from a linear congruential generator, keeping the top 8 bits of each state. The
// seed is fixed, so every run sees the same garbage.
std::string binaryGarbage()
{
    std::string bytes;
    uint32_t x = 0x12345678;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(x >> 24));
    }
    return bytes;
}

class SettingsIniCorrupt : public ::testing::TestWithParam<CorruptCase> {};

// Reading a damaged file never rewrites it, whatever it yields.
TEST_P(SettingsIniCorrupt, ReadsLeaveTheFileAlone)
{
    TempDir dir;
    const fs::path file = dir / "store.ini";
    putFile(file, GetParam().contents);
    const auto stamp = fs::last_write_time(file);
    {
        std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
        s->readInt("Profile", "NumberOfProfiles", 0);
        s->readText("Profile00", "Name", "none");
        s->readText("", "Langauge", "EN");
        s->readBytes("Profile00", "Data");
        s->all();
    }
    EXPECT_EQ(fileBytes(file), GetParam().contents);
    EXPECT_EQ(fs::last_write_time(file), stamp);
    // Reading never keeps a .damaged copy; only a write does.
    EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
}

// A write rewrites a damaged file with what could be read; the original is
// kept beside it first, so nothing the user had is lost.
TEST_P(SettingsIniCorrupt, NextWriteKeepsTheOriginal)
{
    TempDir dir;
    const fs::path file = dir / "store.ini";
    putFile(file, GetParam().contents);
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    ASSERT_TRUE(s->writeText("", "Langauge", "EN"));
    EXPECT_EQ(s->readText("", "Langauge"), "EN");
    // The file holds what could be read plus the new entry, so it must differ from the damaged
    // original.
    EXPECT_NE(fileBytes(file), GetParam().contents);
    // A file read as damaged is kept beside the new one; one that was only
    // partly unusable keeps its lines.
    const fs::path kept(file.string() + ".damaged");
    // Either the damaged file was kept beside the new one unchanged, or it was only partly
    // unusable and its Data line was carried over.
    if (fs::exists(kept))
        EXPECT_EQ(fileBytes(kept), GetParam().contents);
    else
        EXPECT_NE(fileBytes(file).find("Data="), std::string::npos) << fileBytes(file);
}

// The NulBytes string is given an explicit length so that its embedded NULs are kept; a C string
// would end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsIniCorrupt,
    ::testing::Values(CorruptCase{"BinaryGarbage", binaryGarbage()},
                      // QSettings parses the rest but flags the file.
                      CorruptCase{
                          "UnclosedSection",
                          "[Profile\nNumberOfProfiles=3\n[Profile00]\nName=Office\nData=@ByteArray(abc)\n"
                          "[General]\nLangauge=SE\n"},
                      // A cut-off block is a text, so not a block.
                      CorruptCase{"TruncatedByteArray", "[Profile00]\nData=\"@ByteArray(\\0\\x1\\xff\n"},
                      CorruptCase{"NulBytes", std::string("[Profile\0\0\0]\n\xff\xfe=\0\n", 15)}),
    [](const ::testing::TestParamInfo<CorruptCase>& c) { return std::string(c.param.name); });

// A file cut off inside its last block keeps everything before it.
TEST(SettingsIniFile, CutOffBlockLeavesTheOtherValuesReadable)
{
    TempDir dir;
    const fs::path file = dir / "store.ini";
    // The file stops inside a quoted byte array with no closing quote and no final newline.
    putFile(file, "[Profile]\nNumberOfProfiles=2\n[Profile00]\nName=Office\nData=\"@ByteArray(\\0\\x1\\xf");
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    // The broken block is absent, while every value before it still reads.
    EXPECT_EQ(s->readBytes("Profile00", "Data"), std::nullopt);
    EXPECT_EQ(s->readText("Profile00", "Name"), "Office");
    EXPECT_EQ(s->readInt("Profile", "NumberOfProfiles", 0), 2);
}

TEST(SettingsIniFile, MissingFileIsCreatedOnTheFirstWriteOnly)
{
    TempDir dir;
    const fs::path file = dir / "not" / "yet" / "store.ini";
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    EXPECT_EQ(s->readInt("Profile", "NumberOfProfiles", 5), 5);
    EXPECT_TRUE(s->all().empty());
    // Reading a missing file must not create its folders.
    EXPECT_FALSE(fs::exists(dir / "not"));

    ASSERT_TRUE(s->writeInt("Profile", "NumberOfProfiles", 2));
    // The first write creates both missing parent folders and the file.
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(makeFileSettingsStore(file.string())->readInt("Profile", "NumberOfProfiles", 5), 2);
}

// A directory where the file should be cannot be read or written, even by
// root.
TEST(SettingsIniFile, DirectoryInPlaceOfTheFile)
{
    TempDir dir;
    const fs::path file = dir / "store.ini";
    fs::create_directory(file);
    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    // Both writes fail because a directory sits at the file's path.
    EXPECT_FALSE(s->writeInt("Profile", "NumberOfProfiles", 2));
    EXPECT_FALSE(s->writeBytes("Profile00", "Data", {1}));
    EXPECT_EQ(s->readInt("Profile", "NumberOfProfiles", 0), 0);
    EXPECT_TRUE(fs::is_directory(file));
    // The directory must stay empty, so the store wrote nothing inside it.
    EXPECT_TRUE(fs::is_empty(file));
}

TEST(SettingsIniFile, FolderWithoutWritePermission)
{
    // Root bypasses the permission bits, so the denied write would succeed there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores file permissions";
    TempDir dir;
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    const fs::path file = folder / "store.ini";
    ASSERT_TRUE(makeFileSettingsStore(file.string())->writeInt("Profile", "NumberOfProfiles", 1));
    const std::string before = fileBytes(file);
    // The file itself stays writable, and only changes to the folder are barred. So the failing
    // write shows that writing involves the folder, not only the file's bytes.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    std::unique_ptr<ISettingsStore> s = makeFileSettingsStore(file.string());
    EXPECT_FALSE(s->writeInt("Profile", "NumberOfProfiles", 4));
    // A file that doesn't exist yet cannot be created in the locked folder either.
    EXPECT_FALSE(makeFileSettingsStore((folder / "new.ini").string())->writeText("", "Langauge", "SE"));
    // The refused value is not shown by later reads either.
    EXPECT_EQ(s->readInt("Profile", "NumberOfProfiles", 0), 1);
    EXPECT_EQ(makeFileSettingsStore(file.string())->readInt("Profile", "NumberOfProfiles", 0), 1);
    EXPECT_EQ(fileBytes(file), before);
    // Restores write permission so the temporary folder can be removed.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(SettingsIniFile, UserStoreLivesUnderTheCompanyFolder)
{
    TempDir dir;
    // EnvironmentVariable sets XDG_CONFIG_HOME for this scope, so the user path lands inside the
    // test folder.
    const EnvironmentVariable config("XDG_CONFIG_HOME", dir.path().string().c_str());
    IniFileStore s(userSettingsPath("cvkeys-test"));
    const fs::path expected = dir / "Lumrick" / "cvkeys-test.ini";
    // The path is the given name plus ".ini", in a fixed folder under XDG_CONFIG_HOME.
    EXPECT_EQ(s.location(), expected.string());
    ASSERT_TRUE(s.writeText("", "Langauge", "EN"));
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(makeFileSettingsStore(expected.string())->readText("", "Langauge"), "EN");
}

// ------------------------------------------------- the file QSettings knows

// Values that take every path of the escaping: both programs read what the
// other one wrote as it was written.
struct QtValue {
    const char* name;
    std::string text;  // UTF-8, or the block's bytes
    bool block;
};

std::vector<QtValue> qtValues()
{
    // Each value is written as a text in Profile00 or, when block is set, as bytes in the hardware
    // section.
    std::vector<QtValue> values = {
        {"Plain", "Office", false},
        {"Empty", "", false},
        {"Number", "-12", false},
        {"AtSign", "@home", false},
        {"AtSignBlock", "@ByteArray(x)", false},
        {"Punctuation", "a, b; c = d \"e\" \\ f", false},
        {"EdgeSpaces", "  two spaces  ", false},
        {"ControlsAndDigits",
         std::string("\0"
                     "12\x01"
                     "3\t\r\n\x7f",
                     10),
         false},
        {"Unicode", "\xC3\x85sa \xE2\x82\xAC \xF0\x9F\x98\x80", false},
        {"Every byte", std::string(reinterpret_cast<const char*>(everyByteValue().data()), 256), true},
        {"Awkward",
         [] {
             const std::vector<uint8_t> b = awkwardBytes(1024);
             return std::string(b.begin(), b.end());
         }(),
         true},
        {"EmptyBlock", "", true},
    };
    return values;
}

QVariant qtVariant(const QtValue& v)
{
    // QSettings stores blocks as QByteArray and texts as QString, so the expected variant is built
    // to match that kind before comparing.
    return v.block ? QVariant(QByteArray(v.text.data(), static_cast<qsizetype>(v.text.size())))
                   : QVariant(QString::fromUtf8(v.text.data(), static_cast<qsizetype>(v.text.size())));
}

TEST(SettingsIniFile, QSettingsReadsWhatTheStoreWrites)
{
    TempDir dir;
    const fs::path file = dir / "ours.ini";
    {
        // The store lives only in this scope, so the file is complete before QSettings opens it.
        IniFileStore store(file.string());
        for (const QtValue& v : qtValues())
            ASSERT_TRUE(v.block ? store.writeBytes("HW:0a:1b:2c:3d", v.name, {v.text.begin(), v.text.end()})
                                : store.writeText("Profile00", v.name, v.text))
                << v.name;
        ASSERT_TRUE(store.writeText("", "Langauge", "SE"));
    }
    const QSettings qt(QString::fromStdString(file.string()), QSettings::IniFormat);
    EXPECT_EQ(qt.status(), QSettings::NoError);
    for (const QtValue& v : qtValues()) {
        // QSettings addresses an entry as section/name; the top-level "Langauge" takes no section.
        const QString key =
            QString::fromLatin1(v.block ? "HW:0a:1b:2c:3d/" : "Profile00/") + QLatin1String(v.name);
        EXPECT_EQ(qt.value(key), qtVariant(v)) << v.name;
    }
    EXPECT_EQ(qt.value(QStringLiteral("Langauge")).toString(), QStringLiteral("SE"));
}

TEST(SettingsIniFile, StoreReadsWhatQSettingsWrote)
{
    TempDir dir;
    const fs::path file = dir / "qt.ini";
    {
        // QSettings writes its file only when it is destroyed, so it is scoped before the file is
        // read back.
        QSettings qt(QString::fromStdString(file.string()), QSettings::IniFormat);
        for (const QtValue& v : qtValues())
            qt.setValue(
                QString::fromLatin1(v.block ? "HW:0a:1b:2c:3d/" : "Profile00/") + QLatin1String(v.name),
                qtVariant(v));
        qt.setValue(QStringLiteral("Langauge"), QStringLiteral("SE"));
        qt.setValue(QStringLiteral("Profile/NumberOfProfiles"), 3);
    }
    // Keeps the exact text QSettings wrote, for the byte comparison after the store rewrites it.
    const std::string written = fileBytes(file);
    IniFileStore store(file.string());
    for (const QtValue& v : qtValues()) {
        if (v.block)
            EXPECT_EQ(store.readBytes("HW:0a:1b:2c:3d", v.name),
                      std::vector<uint8_t>(v.text.begin(), v.text.end()))
                << v.name;
        else
            EXPECT_EQ(store.readText("Profile00", v.name, "absent"), v.text) << v.name;
    }
    EXPECT_EQ(store.readInt("Profile", "NumberOfProfiles", 0), 3);
    // Rewritten by the store, the file comes out as QSettings wrote it.
    ASSERT_TRUE(store.writeText("", "Langauge", "EN"));
    ASSERT_TRUE(store.writeText("", "Langauge", "SE"));
    EXPECT_EQ(fileBytes(file), written);
}

// Hand-edited text in many shapes (comments, quotes over lines, escapes,
// lists, odd keys): the store reads the same values as QSettings does.
TEST(SettingsIniFile, ReadsHandEditedTextAsQSettingsDoes)
{
    // Holds fragments of INI syntax, escapes, group names and non-UTF-8 bytes. They are joined at
    // random into files that QSettings and the store both read.
    static const char* const kPieces[] = {
        "[",       "]",         "=",    "\"",    "\\",          ",",         ";",    " ",        "\t",
        "\n",      "\r",        "@",    "@@",    "@ByteArray(", ")",         "\\x",  "\\0",      "\\n",
        "1",       "a",         "Z",    "%3A",   "%U00e5",      "/",         "\\\\", "\xC3\xA5", "\xFF",
        "General", "Profile00", "Name", "\\x41", "7",           "@Variant(", "#",    "\\\n"};
    TempDir dir;
    uint32_t seed = 12345;
    // Uses the same generator step as binaryGarbage but returns the state's upper 16 bits. The
    // fixed seed gives the same 400 texts on every run, and the failing text is printed with each
    // mismatch.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Each text has between 0 and 39 pieces.
        for (uint32_t n = next() % 40; n > 0; --n)
            text += kPieces[next() % std::size(kPieces)];
        // A new name each time: QSettings keeps parsed files by name.
        const fs::path file = dir / ("hand-" + std::to_string(round) + ".ini");
        putFile(file, text);
        const QSettings qt(QString::fromStdString(file.string()), QSettings::IniFormat);
        IniFileStore store(file.string());
        std::map<std::string, const SettingEntry*> ours;
        const std::vector<SettingEntry> entries = store.all();
        for (const SettingEntry& e : entries)
            ours[e.section.empty() ? e.entry : e.section + "/" + e.entry] = &e;
        for (const QString& key : qt.allKeys()) {
            const QVariant theirs = qt.value(key);
            const auto it = ours.find(key.toStdString());
            // Deeper groups and values of other kinds are out of the store's reach.
            if (it == ours.end())
                continue;
            const SettingEntry& e = *it->second;
            if (e.kind == SettingKind::Bytes) {
                const QByteArray b = theirs.toByteArray();
                EXPECT_EQ(e.bytes, std::vector<uint8_t>(b.begin(), b.end())) << text;
            } else {
                // QSettings reads an unquoted comma list as a string list; joining it with ", "
                // gives the text form the store keeps.
                const QString t = theirs.typeId() == QMetaType::QStringList
                                      ? theirs.toStringList().join(QStringLiteral(", "))
                                      : theirs.toString();
                // An integer entry with no text kept is compared as its decimal form.
                const std::string mine =
                    e.kind == SettingKind::Integer && e.text.empty() ? std::to_string(e.integer) : e.text;
                EXPECT_EQ(mine, t.toStdString()) << it->first << " in " << text;
            }
            // Matched entries are removed, so whatever is left is a value the store found and
            // QSettings did not.
            ours.erase(it);
            ++compared;
        }
        // gtest streams the message only on failure, so ours.begin() is read only when the map is
        // non-empty.
        EXPECT_TRUE(ours.empty()) << ours.begin()->first << " is not a value QSettings reads in " << text;
    }
    // Requiring more than 30 matches keeps the random texts from passing by producing almost no
    // values.
    EXPECT_GT(compared, 30);
}

// A value kept as written that ends the file with a lone backslash must not
// swallow the line written after it when the file is rewritten.
TEST(SettingsIniFile, DanglingBackslashAtTheEndJoinsNothing)
{
    TempDir dir;
    const fs::path file = dir / "cut.ini";
    // The last line ends in a backslash with no newline, and the @Variant( value is never closed.
    putFile(file, "[Profile00]\nName.F=Office\nZ=@Variant(a, b\\");
    {
        IniFileStore store(file.string());
        ASSERT_TRUE(store.writeText("Profile00", "A", "first"));
    }
    // The write treated the file as damaged and kept the original beside it.
    EXPECT_TRUE(fs::exists(dir / "cut.ini.damaged"));
    IniFileStore again(file.string());
    EXPECT_EQ(again.readText("Profile00", "Name.F"), "Office");
    EXPECT_EQ(again.readText("Profile00", "A"), "first");
    // A second write after the rewrite must come out as its own entry, readable by a fresh store.
    ASSERT_TRUE(again.writeText("Profile00", "ZZ", "after"));
    EXPECT_EQ(IniFileStore(file.string()).readText("Profile00", "ZZ"), "after");
}

// ------------------------------------------------- per-device copies

class DeviceCopy : public ::testing::Test {
protected:
    static constexpr const char* kKey = "HW:0a:1b:2c:3d";
    MemorySettingsStore store;
    ConfigModel model;

    // Recognisable contents that a load must leave where nothing was stored.
    void fillModel(uint8_t blockByte, char16_t unit)
    {
        // Filling every array with one known value shows exactly which positions a load overwrote.
        model.block.fill(blockByte);
        model.signatureText.fill(unit);
        model.snippetText.fill(unit);
    }
};

TEST_F(DeviceCopy, HardwareKeyIsLowerCaseHexInTheOrderReceived)
{
    // Each byte becomes two lower-case hex digits, joined by colons in the given order, with "HW:"
    // in front.
    EXPECT_EQ(hardwareKey({0x0a, 0x1b, 0x2c, 0x3d}), "HW:0a:1b:2c:3d");
    EXPECT_EQ(hardwareKey({0xAB, 0xCD, 0xEF, 0x00}), "HW:ab:cd:ef:00");
    EXPECT_EQ(hardwareKey({0, 0, 0, 0}), "HW:00:00:00:00");
}

TEST_F(DeviceCopy, SaveWritesFullSizesInLittleEndian)
{
    model.block[0] = 0x07;
    model.block[255] = 0xEE;
    model.signatureText[0] = u'A';
    model.signatureText[511] = u'\u20AC';
    model.snippetText[0] = u'\u00E5';
    ASSERT_TRUE(saveDeviceCopy(store, kKey, model));

    // Data.W, Signature.W and Signature.W2 hold the block, the signature text and the snippet
    // text.
    const auto data = store.readBytes(kKey, "Data.W");
    const auto signature = store.readBytes(kKey, "Signature.W");
    const auto snippet = store.readBytes(kKey, "Signature.W2");
    ASSERT_TRUE(data && signature && snippet);
    // Full sizes are written however much is set: the 256-byte block, and 512 and 256 UTF-16 units
    // at two bytes each.
    ASSERT_EQ(data->size(), 256u);
    ASSERT_EQ(signature->size(), 1024u);
    ASSERT_EQ(snippet->size(), 512u);
    EXPECT_EQ((*data)[0], 0x07);
    EXPECT_EQ((*data)[255], 0xEE);
    EXPECT_EQ((*signature)[0], 0x41);
    EXPECT_EQ((*signature)[1], 0x00);
    // Unit 511, U+20AC, is stored low byte first: AC at byte 1022 and 20 at byte 1023.
    EXPECT_EQ((*signature)[1022], 0xAC);
    EXPECT_EQ((*signature)[1023], 0x20);
    EXPECT_EQ((*snippet)[0], 0xE5);
    EXPECT_EQ((*snippet)[1], 0x00);
    EXPECT_TRUE(hasDeviceCopy(store, kKey));
}

TEST_F(DeviceCopy, SaveThenLoadRoundTrip)
{
    for (size_t i = 0; i < model.block.size(); ++i)
        model.block[i] = static_cast<uint8_t>(255 - i);
    // 0x0100·i + 0x41 wraps in char16_t; for example, i = 256 gives 0x10041, stored as 0x0041.
    // Most units still differ from their neighbours.
    for (size_t i = 0; i < model.signatureText.size(); ++i)
        model.signatureText[i] = static_cast<char16_t>(0x0100 * i + 0x41);
    for (size_t i = 0; i < model.snippetText.size(); ++i)
        model.snippetText[i] = static_cast<char16_t>(0xFF00 + i);
    ASSERT_TRUE(saveDeviceCopy(store, kKey, model));

    ConfigModel loaded;
    const DeviceCopyLoad result = loadDeviceCopy(store, kKey, loaded);
    EXPECT_TRUE(result.data && result.signature && result.snippet);
    EXPECT_EQ(loaded.block, model.block);
    EXPECT_EQ(loaded.signatureText, model.signatureText);
    EXPECT_EQ(loaded.snippetText, model.snippetText);
    // A load fills only the three copied arrays and leaves reference at its default.
    EXPECT_EQ(loaded.reference, ConfigModel{}.reference);
}

TEST_F(DeviceCopy, RoundTripThroughAnIniFile)
{
    TempDir dir;
    model.block[3] = 0x40;
    model.signatureText[0] = u'\n';
    model.snippetText[255] = u'\u0040';
    // The store is destroyed right after the save, so the file is complete before it is copied and
    // re-read under a new name.
    ASSERT_TRUE(saveDeviceCopy(*makeFileSettingsStore((dir / "a.ini").string()), kKey, model));
    fs::copy_file(dir / "a.ini", dir / "b.ini");
    ConfigModel loaded;
    // 0x55 appears nowhere in the saved model, so any byte the load skipped would show.
    loaded.block.fill(0x55);
    EXPECT_TRUE(loadDeviceCopy(*makeFileSettingsStore((dir / "b.ini").string()), kKey, loaded).any());
    EXPECT_EQ(loaded.block, model.block);
    EXPECT_EQ(loaded.signatureText, model.signatureText);
    EXPECT_EQ(loaded.snippetText, model.snippetText);
}

TEST_F(DeviceCopy, LongerValuesAreCutShorterOnesFillTheStart)
{
    fillModel(0xEE, u'\u7777');
    // The 300 bytes run 0 to 250 and then start again; only the first 256 fit the block.
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i % 251);
    store.writeBytes(kKey, "Data.W", data);
    store.writeBytes(kKey, "Signature.W", {0x41, 0x00, 0x42});  // one unit and a half
    // The 600 bytes of 0x11 make 300 units of 0x1111, of which the first 256 fill the snippet.
    store.writeBytes(kKey, "Signature.W2", std::vector<uint8_t>(600, 0x11));

    const DeviceCopyLoad result = loadDeviceCopy(store, kKey, model);
    EXPECT_TRUE(result.data && result.signature && result.snippet);
    EXPECT_TRUE(std::equal(model.block.begin(), model.block.end(), data.begin()));
    EXPECT_EQ(model.signatureText[0], u'A');
    // The third byte, 0x42, overwrites only the low byte of unit 1; its high byte 0x77 stays.
    EXPECT_EQ(model.signatureText[1], u'\u7742');  // low byte replaced, high byte kept
    EXPECT_EQ(model.signatureText[2], u'\u7777');
    EXPECT_EQ(model.signatureText[511], u'\u7777');
    for (const char16_t unit : model.snippetText)
        ASSERT_EQ(unit, u'\u1111');

    // A 3-byte block fills bytes 0 to 2, and bytes 3 to 255 keep the fill.
    store.writeBytes(kKey, "Data.W", {1, 2, 3});
    fillModel(0xEE, u'\u7777');
    loadDeviceCopy(store, kKey, model);
    EXPECT_EQ(model.block[0], 1);
    EXPECT_EQ(model.block[2], 3);
    EXPECT_EQ(model.block[3], 0xEE);
    EXPECT_EQ(model.block[255], 0xEE);
}

TEST_F(DeviceCopy, WrongKindsAndEmptyBlocksCountAsAbsent)
{
    fillModel(0xEE, u'\u7777');
    // Each value has the wrong kind or is empty, so all three count as absent.
    store.writeText(kKey, "Data.W", "0123456789");
    store.writeBytes(kKey, "Signature.W", {});
    store.writeInt(kKey, "Signature.W2", 12);
    const ConfigModel before = model;

    const DeviceCopyLoad result = loadDeviceCopy(store, kKey, model);
    EXPECT_FALSE(result.any());
    EXPECT_EQ(model.block, before.block);
    EXPECT_EQ(model.signatureText, before.signatureText);
    EXPECT_EQ(model.snippetText, before.snippetText);
    // hasDeviceCopy goes by Data.W alone: an empty block there still means no copy, while one zero
    // byte means a copy.
    EXPECT_FALSE(hasDeviceCopy(store, kKey));

    store.writeBytes(kKey, "Data.W", {});
    EXPECT_FALSE(hasDeviceCopy(store, kKey));
    store.writeBytes(kKey, "Data.W", {0});
    EXPECT_TRUE(hasDeviceCopy(store, kKey));
}

TEST_F(DeviceCopy, EachValueIsReportedOnItsOwn)
{
    EXPECT_FALSE(loadDeviceCopy(store, kKey, model).any());
    EXPECT_FALSE(hasDeviceCopy(store, kKey));

    // Another device's copy is not this one's.
    store.writeBytes("HW:0a:1b:2c:3e", "Data.W", {1});
    EXPECT_FALSE(loadDeviceCopy(store, kKey, model).any());

    store.writeBytes(kKey, "Signature.W2", {0x41, 0x00});
    DeviceCopyLoad result = loadDeviceCopy(store, kKey, model);
    EXPECT_TRUE(result.any());
    EXPECT_FALSE(result.data);
    EXPECT_FALSE(result.signature);
    EXPECT_TRUE(result.snippet);
    // A snippet alone makes any() true but is still not a device copy, since Data.W is missing.
    EXPECT_FALSE(hasDeviceCopy(store, kKey));

    store.writeBytes(kKey, "Signature.W", {0x41, 0x00});
    result = loadDeviceCopy(store, kKey, model);
    EXPECT_TRUE(result.signature);
    EXPECT_FALSE(result.data);
}

TEST_F(DeviceCopy, EmptyKeyTouchesNothing)
{
    // An empty key fails the save before anything is written.
    EXPECT_FALSE(saveDeviceCopy(store, "", model));
    EXPECT_TRUE(store.all().empty());
    store.writeBytes("", "Data.W", {1, 2});
    // Even with Data.W stored under the empty section, an empty key reports no copy.
    EXPECT_FALSE(hasDeviceCopy(store, ""));
    EXPECT_FALSE(loadDeviceCopy(store, "", model).any());
}

TEST_F(DeviceCopy, SaveReportsAFailedWrite)
{
    // Every write to the memory store now fails, so the save must report it and leave nothing.
    store.failWrites = true;
    EXPECT_FALSE(saveDeviceCopy(store, kKey, model));
    EXPECT_TRUE(store.all().empty());
}

TEST(SettingsTextBytes, Utf16IsLittleEndianBothWays)
{
    const std::array<char16_t, 3> text = {u'A', u'\u20AC', u'\xFF'};
    // Each unit becomes two bytes, low byte first: € (U+20AC) gives AC 20.
    const std::vector<uint8_t> bytes = utf16Bytes(text);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x00, 0xAC, 0x20, 0xFF, 0x00}));
    std::array<char16_t, 3> back{};
    // copyUtf16Bytes returns the number of bytes it used: 6 for three units.
    EXPECT_EQ(copyUtf16Bytes(bytes, back), 6u);
    EXPECT_EQ(back, text);
    std::array<char16_t, 2> shorter{};
    // Only 4 bytes fit a two-unit array, so the third unit is dropped.
    EXPECT_EQ(copyUtf16Bytes(bytes, shorter), 4u);
    EXPECT_EQ(shorter[1], u'\u20AC');
}

}  // namespace
}  // namespace cvk
