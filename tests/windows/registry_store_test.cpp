// The registry store: every kind lands as the registry type of its own with
// the exact size, a value of any other type reads as absent, and the profile
// list survives a save and a load through the registry. Each test works in
// a key of its own under HKEY_CURRENT_USER\software, removed afterwards.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/registry_store.h"
#include "platform/windows/utf.h"
#include "profiles/profile_store.h"

namespace cvk {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte k is k * 7 + seed cut to 8 bits, so length 3 with seed 3 gives 3, 10, 17; each caller's
// seed gives blocks of different lengths different first bytes.
Bytes pattern(std::size_t length, uint8_t seed = 3)
{
    Bytes bytes(length);
    for (std::size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<uint8_t>(k * 7 + seed);
    return bytes;
}

// Type and bytes exactly as the registry reports them. Until a query fills them, the type stays
// REG_NONE and the data stays empty.
struct RawValue {
    DWORD type = REG_NONE;
    Bytes data;
};

class RegistryStoreTest : public ::testing::Test {
protected:
    // The key name holds the process id and the test name, so parallel processes and separate
    // tests never share a key. The initializer of store reads subkey_, which works only because
    // subkey_ is declared above store. The key is removed first, so values left by a run that did
    // not finish cannot show up here.
    RegistryStoreTest()
        : subkey_("software\\CVKeysTest-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          store(RegistrySettingsStore::forCurrentUserKey(subkey_))
    {
        removeKey();
    }
    // RegDeleteTreeW removes the key with all its subkeys and values. Its result is ignored, so a
    // test that never created the key is no error.
    ~RegistryStoreTest() override { removeKey(); }

    // The path is relative to HKEY_CURRENT_USER and is converted to UTF-16 for the wide registry
    // functions.
    void removeKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, win::wide(subkey_).c_str()); }

    // An empty section is the store's own key; any other section is a subkey of it, e.g.
    // "Profile00" gives subkey_ + "\Profile00".
    std::wstring keyOf(const std::string& section) const
    {
        return win::wide(section.empty() ? subkey_ : subkey_ + "\\" + section);
    }

    // The value as the registry holds it, read past the store.
    std::optional<RawValue> raw(const std::string& section, const std::string& entry) const
    {
        // The key is opened for querying only. A missing section key gives nullopt, the same as a
        // missing value.
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyOf(section).c_str(), 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            return std::nullopt;
        RawValue value;
        DWORD size = 0;
        const std::wstring name = win::wide(entry);
        // The first query passes no buffer and learns only the type and the size in bytes; the
        // second query fills a buffer of that size.
        LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
        if (status == ERROR_SUCCESS) {
            value.data.resize(size);
            // A value of zero bytes passes no buffer, so data stays empty rather than pointing
            // into an empty vector.
            status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type,
                                        size ? value.data.data() : nullptr, &size);
        }
        ::RegCloseKey(key);
        // A failure of either query gives nullopt, and the key was closed above on both paths.
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

    // Writes a value of any type past the store.
    void plant(const std::string& section, const std::string& entry, DWORD type, const Bytes& data) const
    {
        // ASSERT_EQ inside this void helper returns from the helper only, so the calling test goes
        // on after a failed create. RegCreateKeyExW also creates a section key that does not exist
        // yet.
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, keyOf(section).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(::RegSetValueExW(key, win::wide(entry).c_str(), 0, type,
                                   data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }

    // Two bytes per UTF-16 unit plus a two-byte zero terminator, in the little-endian order
    // Windows uses; u"5" gives 0x35, 0, 0, 0.
    static Bytes utf16z(const std::u16string& text)
    {
        Bytes bytes((text.size() + 1) * 2, 0);
        std::memcpy(bytes.data(), text.data(), text.size() * 2);
        return bytes;
    }

    std::string subkey_;
    // Built on subkey_ in the constructor and owned by the fixture; every test reads and writes
    // through it.
    std::unique_ptr<RegistrySettingsStore> store;
};

// forUser places the program's key at a fixed path below software, while forCurrentUserKey takes
// the subkey as given. In both cases location() prefixes the hive name.
TEST_F(RegistryStoreTest, LocationNamesTheKey)
{
    EXPECT_EQ(RegistrySettingsStore::forUser("cvkeys-cli")->location(),
              "HKEY_CURRENT_USER\\software\\Lumrick\\cvkeys-cli");
    EXPECT_EQ(store->location(), "HKEY_CURRENT_USER\\" + subkey_);
}

TEST_F(RegistryStoreTest, IntegersAreFourByteDwords)
{
    // Each value lands as four little-endian bytes: 0x12345678 becomes 78 56 34 12, and negative
    // numbers keep their two's complement bits, so -1 is four 0xFF bytes.
    const struct {
        int32_t value;
        Bytes stored;  // little-endian
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 0, 0, 0}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {INT32_MIN, {0, 0, 0, 0x80}},
        {INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(store->writeInt("Profile", "NumberOfProfiles", c.value));
        // The default 77 is none of the cases, so a read that fell back to it would fail the
        // comparison.
        EXPECT_EQ(store->readInt("Profile", "NumberOfProfiles", 77), c.value);
        const std::optional<RawValue> value = raw("Profile", "NumberOfProfiles");
        ASSERT_TRUE(value);
        // The type must be REG_DWORD; a REG_BINARY of four bytes would not pass.
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(value->data, c.stored);
    }
}

TEST_F(RegistryStoreTest, TextsAreZeroTerminatedUtf16)
{
    // The expected bytes are the UTF-16 form plus one zero unit. The empty text is a lone two-byte
    // terminator, and the last case's first character takes a surrogate pair, four bytes.
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Office", u"Office"},
        {"Spiel \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x85sa", u"Spiel \u00E4\u00F6\u00FC \u00C5sa"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"\xF0\x9F\x96\xB1 mouse", u"\U0001F5B1 mouse"},  // a surrogate pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        ASSERT_TRUE(store->writeText("Profile00", "Name", c.utf8));
        // "fallback" differs from every case, including the empty one, so a read that failed
        // cannot pass as an empty text.
        EXPECT_EQ(store->readText("Profile00", "Name", "fallback"), c.utf8);
        const std::optional<RawValue> value = raw("Profile00", "Name");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(value->data, utf16z(c.utf16));
    }
}

TEST_F(RegistryStoreTest, TextWithAZeroCharacterIsRefused)
{
    ASSERT_TRUE(store->writeText("", "Langauge", "English"));
    // Building the string with length 8 keeps the embedded zero, which a plain literal would end
    // at. The refused write leaves "English" in place.
    EXPECT_FALSE(store->writeText("", "Langauge", std::string("Eng\0lish", 8)));
    EXPECT_EQ(store->readText("", "Langauge"), "English");
}

// The registry cannot take several values back: a transaction's writes land
// as they are made, and its commit says whether every one of them did.
TEST_F(RegistryStoreTest, TransactionReportsAFailedWrite)
{
    {
        // Two good writes inside an opened transaction; an empty commit message means every write
        // landed.
        SettingsTransaction transaction(*store);
        ASSERT_TRUE(transaction.open());
        EXPECT_TRUE(store->writeText("Profile00", "Name", "Office"));
        EXPECT_TRUE(store->writeInt("Profile", "NumberOfProfiles", 1));
        EXPECT_EQ(transaction.commit(), "");
    }
    // The good write before the refused one stays in the registry, since nothing is rolled back.
    // The commit's message names the cause of the failure.
    SettingsTransaction transaction(*store);
    EXPECT_TRUE(store->writeText("Profile01", "Name", "Home"));
    EXPECT_FALSE(store->writeText("", "Langauge", std::string("Eng\0lish", 8)));
    EXPECT_NE(transaction.commit().find("zero character"), std::string::npos);
    EXPECT_EQ(store->readText("Profile01", "Name"), "Home");
}

TEST_F(RegistryStoreTest, ByteBlocksKeepTheirExactLength)
{
    // Length 0 checks that an empty REG_BINARY reads back as a present, empty block, not as
    // absent.
    for (const std::size_t length : {0u, 1u, 64u, 128u, 512u, 1024u}) {
        SCOPED_TRACE(length);
        const Bytes block = pattern(length, static_cast<uint8_t>(length));
        ASSERT_TRUE(store->writeBytes("Profile01", "Data", block));
        EXPECT_EQ(store->readBytes("Profile01", "Data"), block);
        const std::optional<RawValue> value = raw("Profile01", "Data");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(value->data, block);
    }
}

// keyOf("") is subkey_ itself, so the value sits directly in the store's key, not in a subkey with
// an empty name.
TEST_F(RegistryStoreTest, SectionEmptyIsTheApplicationKey)
{
    ASSERT_TRUE(store->writeText("", "Langauge", "Deutsch"));
    const std::optional<RawValue> value = raw("", "Langauge");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(store->readText("", "Langauge"), "Deutsch");
}

TEST_F(RegistryStoreTest, MissingKeysAndValuesGiveTheDefaults)
{
    // Nothing has been written yet, so the store's key does not exist: every read gives its
    // default, and all() lists nothing.
    EXPECT_EQ(store->readInt("Profile", "NumberOfProfiles", 42), 42);
    EXPECT_EQ(store->readText("Profile00", "Name", "none"), "none");
    EXPECT_FALSE(store->readBytes("Profile00", "Data"));
    EXPECT_TRUE(store->all().empty());

    // Once the key exists, a missing entry in it and a missing section still give the default.
    ASSERT_TRUE(store->writeInt("Profile", "NumberOfProfiles", 1));
    EXPECT_EQ(store->readInt("Profile", "NumberOfProfiles.F", -5), -5);
    EXPECT_EQ(store->readInt("Other", "NumberOfProfiles", -5), -5);
}

// A value planted past the store, read as each kind: only the kind the
// registry type stands for finds it.
TEST_F(RegistryStoreTest, ValuesOfAnotherTypeReadAsAbsent)
{
    // Each case plants one registry type and size. Only a REG_DWORD of exactly four bytes reads as
    // an integer, only REG_SZ as text, and only REG_BINARY as bytes; everything else is absent to
    // every read and to all().
    const struct {
        const char* what;
        DWORD type;
        Bytes data;
        bool isInt, isText, isBytes;
    } cases[] = {
        {"dword", REG_DWORD, {5, 0, 0, 0}, true, false, false},
        {"dword of 2 bytes", REG_DWORD, {5, 0}, false, false, false},
        {"dword of 8 bytes", REG_DWORD, {5, 0, 0, 0, 0, 0, 0, 0}, false, false, false},
        {"dword of 0 bytes", REG_DWORD, {}, false, false, false},
        {"qword", REG_QWORD, {5, 0, 0, 0, 0, 0, 0, 0}, false, false, false},
        {"big-endian dword", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 5}, false, false, false},
        {"sz", REG_SZ, utf16z(u"5"), false, true, false},
        {"expand sz", REG_EXPAND_SZ, utf16z(u"%TEMP%"), false, false, false},
        {"multi sz", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}, false, false, false},
        {"binary", REG_BINARY, {5, 0, 0, 0}, false, false, true},
        {"none", REG_NONE, {5, 0, 0, 0}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round overwrites the same value, so all() sees at most one entry and its count is
        // 1 or 0.
        plant("Profile02", "Value", c.type, c.data);
        EXPECT_EQ(store->readInt("Profile02", "Value", -7), c.isInt ? 5 : -7);
        EXPECT_EQ(store->readText("Profile02", "Value", "fallback"), c.isText ? "5" : "fallback");
        EXPECT_EQ(store->readBytes("Profile02", "Value").has_value(), c.isBytes);
        const std::vector<SettingEntry> listed = store->all();
        EXPECT_EQ(listed.size(), c.isInt || c.isText || c.isBytes ? 1u : 0u);
    }
}

TEST_F(RegistryStoreTest, TextWithoutTerminatingZeroReadsWhole)
{
    // Four bytes holding two UTF-16 units and no terminator: the reader takes every unit rather
    // than needing a closing zero.
    plant("", "Langauge", REG_SZ, {'E', 0, 'N', 0});
    EXPECT_EQ(store->readText("", "Langauge"), "EN");
}

TEST_F(RegistryStoreTest, RewritingAValueReplacesItsType)
{
    // RegSetValueExW replaces the type as well as the data, so after the text write the integer
    // read finds a REG_SZ and gives its default.
    ASSERT_TRUE(store->writeInt("Profile00", "Name", 3));
    ASSERT_TRUE(store->writeText("Profile00", "Name", "Work"));
    EXPECT_EQ(store->readInt("Profile00", "Name", -1), -1);
    EXPECT_EQ(raw("Profile00", "Name")->type, static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryStoreTest, NamesThatWouldNestAreRefused)
{
    // A backslash in the section or in the entry name is refused, and so is an empty entry name,
    // which the registry uses for a key's default value. A refused write creates nothing, as the
    // empty all() shows.
    EXPECT_FALSE(store->writeInt("Profile\\00", "Name", 1));
    EXPECT_FALSE(store->writeInt("Profile", "a\\b", 1));
    EXPECT_FALSE(store->writeInt("Profile", "", 1));
    EXPECT_TRUE(store->all().empty());
}

TEST_F(RegistryStoreTest, AllListsEveryKindSortedBySectionThenEntry)
{
    // The writes come in no particular order. all() sorts by section, then by entry, so the empty
    // section comes first and "Blank" comes before "Data".
    ASSERT_TRUE(store->writeText("Profile01", "Name", "B"));
    ASSERT_TRUE(store->writeBytes("Profile00", "Data", {1, 2}));
    ASSERT_TRUE(store->writeText("", "Langauge", "English"));
    ASSERT_TRUE(store->writeInt("Profile", "NumberOfProfiles", 2));
    ASSERT_TRUE(store->writeText("Profile00", "Name", "A"));
    ASSERT_TRUE(store->writeBytes("Profile00", "Blank", {}));

    const std::vector<SettingEntry> listed = store->all();
    std::vector<std::string> order;
    for (const SettingEntry& e : listed)
        order.push_back(e.section + "/" + e.entry);
    EXPECT_EQ(order, (std::vector<std::string>{"/Langauge", "Profile/NumberOfProfiles", "Profile00/Blank",
                                               "Profile00/Data", "Profile00/Name", "Profile01/Name"}));
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0].kind, SettingKind::Text);
    EXPECT_EQ(listed[0].text, "English");
    EXPECT_EQ(listed[1].kind, SettingKind::Integer);
    EXPECT_EQ(listed[1].integer, 2);
    EXPECT_EQ(listed[2].kind, SettingKind::Bytes);
    // A zero-length block is still listed, as kind Bytes with an empty payload.
    EXPECT_TRUE(listed[2].bytes.empty());
    EXPECT_EQ(listed[3].bytes, (Bytes{1, 2}));
}

TEST_F(RegistryStoreTest, WriteTheRegistryRefusesFails)
{
    ASSERT_TRUE(store->writeInt("Profile", "NumberOfProfiles", 4));
    // Key names are at most 255 characters long.
    const std::string tooLong(300, 'k');
    // The 300-character section is refused by the registry: the write reports false, the read
    // gives the default, and the value written earlier in "Profile" is untouched.
    EXPECT_FALSE(store->writeInt(tooLong, "NumberOfProfiles", 5));
    EXPECT_EQ(store->readInt(tooLong, "NumberOfProfiles", -1), -1);
    EXPECT_EQ(store->readInt("Profile", "NumberOfProfiles", -1), 4);
}

TEST_F(RegistryStoreTest, ProfileListRoundTrip)
{
    // Two profiles: the first with a non-ASCII name, filled arrays and two signature text units,
    // the second with an ascending configuration pattern.
    CProfileList saved(2);
    auto first = saved.begin();
    first->name = "B\xC3\xBCro";
    first->configuration.fill(0x11);
    first->signature.fill(0x22);
    first->signatureText[0] = u'\u00E9';
    first->signatureText[1] = u'x';
    auto second = std::next(first);
    second->name = "Games";
    for (std::size_t i = 0; i < second->configuration.size(); ++i)
        second->configuration[i] = static_cast<uint8_t>(i);

    for (const bool listF : {false, true}) {
        SCOPED_TRACE(listF);
        // Each round starts from a copy, so saved, first and second keep the expected values
        // whatever the save does to its list. The second round writes over the first round's
        // values in the same key.
        CProfileList list = saved;
        ASSERT_EQ(saveStoredProfiles(*store, list, listF), "");
        const CProfileList loaded = loadStoredProfiles(*store, listF);
        ASSERT_EQ(loaded.size(), 2u);
        auto a = loaded.begin();
        auto b = std::next(a);
        EXPECT_EQ(a->name, first->name);
        EXPECT_EQ(a->configuration, first->configuration);
        EXPECT_EQ(a->signature, first->signature);
        EXPECT_EQ(a->signatureText, first->signatureText);
        EXPECT_EQ(b->name, second->name);
        EXPECT_EQ(b->configuration, second->configuration);
    }
    // The values land as the registry types their kinds stand for.
    EXPECT_EQ(raw("Profile", "NumberOfProfiles")->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(raw("Profile00", "Name")->type, static_cast<DWORD>(REG_SZ));
    const std::optional<RawValue> data = raw("Profile00", "Data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, static_cast<DWORD>(REG_BINARY));
    // The configuration is stored as exactly kProfileConfigSize bytes, and the signature text as
    // two bytes per unit for kProfileSignatureTextUnits units.
    EXPECT_EQ(data->data.size(), static_cast<std::size_t>(kProfileConfigSize));
    const std::optional<RawValue> signatureText = raw("Profile00", "SignatureText");
    ASSERT_TRUE(signatureText);
    EXPECT_EQ(signatureText->data.size(), static_cast<std::size_t>(kProfileSignatureTextUnits * 2));
}

}  // namespace
}  // namespace cvk
