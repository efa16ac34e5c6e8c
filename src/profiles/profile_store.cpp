/*
 * Maps profile records onto the settings store: one key per index, entry names chosen by the
 * classic or F list, and the signature entries shared by both lists. Both loaders read each record
 * through readProfileRecord: loadAllProfiles fills a short configuration from the working block
 * and repairs classic pointer bytes, loadStoredProfiles uses zeros and repairs nothing. All list
 * writes go through writeList, which saves a copy of the records renumbered from 0 in one
 * transaction, writes the count after the records and copies the saved records back into the list
 * only when the commit succeeds.
 */
#include "profiles/profile_store.h"

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "config/config_model.h"
#include "config/text_bytes.h"
#include "config/thresholds.h"
#include "device/models.h"
#include "platform/settings_store.h"

namespace cvk {

namespace {

// Classic pointer bytes from the range-checking firmware on.
constexpr uint8_t kResolutionLow = 4;
constexpr uint8_t kResolutionHigh = 5;
constexpr uint8_t kResolutionFallback = 4;
constexpr uint8_t kSpeedLow = 5;
constexpr uint8_t kSpeedHigh = 11;
constexpr uint8_t kSpeedFallback = 8;
// Older firmware: modes 0..2 follow the desktop.
constexpr uint8_t kResolutionByDesktopMax = 2;

// The F list uses the ".F" entries and the classic list the plain ones, within the same Profile
// keys.
const char* nameEntry(bool listF) { return listF ? kProfileNameF : kProfileName; }
const char* dataEntry(bool listF) { return listF ? kProfileDataF : kProfileData; }
const char* countEntry(bool listF) { return listF ? kProfileCountF : kProfileCount; }

void repairClassicPointerBytes(std::array<uint8_t, kProfileConfigSize>& config, uint32_t firmwareVersion,
                               int desktopWidth)
{
    uint8_t& resolution = config[kPosResolutionMode];
    uint8_t& speed = config[kPosCursorSpeed];
    if (firmwareVersion >= kPointerSettingsFirmware) {
        // Values outside the allowed ranges take the fallbacks, e.g. resolution 7 becomes 4 and
        // speed 3 becomes 8.
        if (resolution < kResolutionLow || resolution > kResolutionHigh)
            resolution = kResolutionFallback;
        if (speed < kSpeedLow || speed > kSpeedHigh)
            speed = kSpeedFallback;
    } else if (resolution <= kResolutionByDesktopMax) {
        resolution = resolutionModeForWidth(desktopWidth);
    }
}

}  // namespace

ProfileHandle profileAt(const CProfileList& list, int n)
{
    // A negative position finds nothing; otherwise the post-decrement returns the first profile
    // for n = 0.
    if (n < 0)
        return nullptr;
    for (const CProfileClass& profile : list)
        if (n-- == 0)
            return &profile;
    return nullptr;
}

int profilePosition(const CProfileList& list, ProfileHandle profile)
{
    if (!profile)
        return -1;
    int n = 0;
    for (const CProfileClass& p : list) {
        if (&p == profile)
            return n;
        ++n;
    }
    return -1;
}

CProfileList::iterator findProfile(CProfileList& list, ProfileHandle profile)
{
    // A null handle finds no node.
    if (!profile)
        return list.end();
    return std::find_if(list.begin(), list.end(),
                        [profile](const CProfileClass& p) { return &p == profile; });
}

bool usesProfileListF(int modelCode) { return modelInfo(modelCode).family == ReportFamily::Command; }

// Indexes are padded to two digits: 5 gives "Profile05", 100 gives "Profile100".
std::string profileKey(int index) { return fmt::format("Profile{:02d}", index); }

void copyWorkingInto(CProfileClass& profile, const ConfigModel& working)
{
    std::copy_n(working.block.begin(), kProfileConfigSize, profile.configuration.begin());
    profile.signatureText = working.signatureText;
    const auto modifiers =
        std::copy(working.strokeUsages.begin(), working.strokeUsages.end(), profile.signature.begin());
    std::copy(working.strokeModifiers.begin(), working.strokeModifiers.end(), modifiers);
}

namespace {

// The record as stored, over defaultConfig; true when it has a configuration.
bool readProfileRecord(ISettingsStore& store, CProfileClass& profile, bool listF, int index,
                       const std::array<uint8_t, kProfileConfigSize>& defaultConfig)
{
    // The index is set before reading, so a record without a configuration still carries it.
    profile.index = index;
    const std::string key = profileKey(index);
    // A missing name reads as an empty string.
    profile.name = store.readText(key, nameEntry(listF), "");

    profile.configuration = defaultConfig;
    bool found = false;
    if (const auto data = store.readBytes(key, dataEntry(listF))) {
        // A longer stored value is cut to 128 bytes; a shorter one leaves the tail of
        // defaultConfig in place.
        std::copy_n(data->begin(), std::min<size_t>(data->size(), kProfileConfigSize),
                    profile.configuration.begin());
        found = true;
    }

    // A short stored value leaves zeros behind it, whatever the record held.
    profile.signature.fill(0);
    if (const auto signature = store.readBytes(key, kProfileSignature))
        std::copy_n(signature->begin(), std::min<size_t>(signature->size(), kProfileSignatureSize),
                    profile.signature.begin());

    // Cleared first, so units after a short stored text stay 0.
    profile.signatureText.fill(u'\0');
    if (const auto text = store.readBytes(key, kProfileSignatureText))
        copyUtf16Bytes(*text, profile.signatureText);

    return found;
}

int storedCount(ISettingsStore& store, bool listF)
{
    // A count of -3 reads as 0, and 20000 as 10000.
    return std::clamp(store.readInt(kProfileSection, countEntry(listF), 0), 0, kMaxStoredProfiles);
}

}  // namespace

bool loadProfile(ISettingsStore& store, CProfileClass& profile, bool listF, int index,
                 const std::array<uint8_t, kProfileConfigSize>& defaultConfig, uint32_t firmwareVersion,
                 int desktopWidth)
{
    const bool found = readProfileRecord(store, profile, listF, index, defaultConfig);
    if (found && !listF)
        repairClassicPointerBytes(profile.configuration, firmwareVersion, desktopWidth);
    return found;
}

CProfileList loadStoredProfiles(ISettingsStore& store, bool listF)
{
    // The store is refreshed before the count is read.
    store.refresh();
    CProfileList list;
    const int count = storedCount(store, listF);
    for (int i = 0; i < count; ++i) {
        CProfileClass profile;
        // The empty default gives zeros behind a short configuration value.
        if (readProfileRecord(store, profile, listF, i, {}))
            list.push_back(std::move(profile));
    }
    return list;
}

namespace {

// The records renumbered from 0 and the count, written last; the marks of
// the records change only when the transaction is stored.
std::string writeList(ISettingsStore& store, CProfileList& list, bool listF, bool skipUnnamed)
{
    SettingsTransaction transaction(store);
    if (!transaction.open())
        return transaction.commit();
    // The records are saved from a copy, because saveProfile changes index and modified; the list
    // itself changes only after the commit.
    std::vector<CProfileClass> saved(list.begin(), list.end());
    int written = 0;
    for (CProfileClass& profile : saved) {
        // written advances only on success, so the keys have no gaps: records A, unnamed, B become
        // Profile00, Profile01 and a count of 2.
        if (saveProfile(store, profile, listF, written))
            ++written;
        else if (!skipUnnamed && !profile.name.empty())
            return "the profile '" + profile.name + "' could not be written: " + store.lastError();
    }
    // The count is written after all the records it covers.
    if (!store.writeInt(kProfileSection, countEntry(listF), written))
        return "the profile count could not be written: " + store.lastError();
    std::string error = transaction.commit();
    if (error.empty())
        std::copy(saved.begin(), saved.end(), list.begin());
    return error;
}

}  // namespace

std::string saveStoredProfiles(ISettingsStore& store, CProfileList& list, bool listF)
{
    return writeList(store, list, listF, false);
}

bool saveProfile(ISettingsStore& store, CProfileClass& profile, bool listF, int index)
{
    // Nothing is written for an unnamed record.
    if (profile.name.empty())
        return false;
    const std::string key = profileKey(index);
    bool written = store.writeText(key, nameEntry(listF), profile.name);
    // Each write is attempted even after an earlier one failed, because the call comes before &&
    // written.
    written = store.writeBytes(key, dataEntry(listF),
                               {profile.configuration.begin(), profile.configuration.end()}) &&
              written;
    written =
        store.writeBytes(key, kProfileSignature, {profile.signature.begin(), profile.signature.end()}) &&
        written;
    written = store.writeBytes(key, kProfileSignatureText, utf16Bytes(profile.signatureText)) && written;
    if (!written)
        return false;
    // The index and mark change only when every value was written.
    profile.index = index;
    profile.modified = false;
    return true;
}

void loadAllProfiles(ISettingsStore& store, CProfileList& list, int modelCode, uint32_t firmwareVersion,
                     int desktopWidth, const ConfigModel& working)
{
    store.refresh();
    const bool listF = usesProfileListF(modelCode);
    const int count = storedCount(store, listF);

    std::array<uint8_t, kProfileConfigSize> defaultConfig{};
    // The working block's first 128 bytes fill what a short stored configuration leaves out.
    std::copy_n(working.block.begin(), kProfileConfigSize, defaultConfig.begin());

    // The list is cleared only after the count has been read.
    list.clear();
    for (int i = 0; i < count; ++i) {
        CProfileClass profile;
        if (loadProfile(store, profile, listF, i, defaultConfig, firmwareVersion, desktopWidth))
            list.push_back(std::move(profile));
    }
}

std::string saveAllProfiles(ISettingsStore& store, CProfileList& list, ProfileHandle active, int modelCode,
                            const ConfigModel& working)
{
    // The working buffers go into the active profile only when it is a node of this list.
    if (const auto it = findProfile(list, active); it != list.end())
        copyWorkingInto(*it, working);
    // skipUnnamed is true here, so a record that fails to write does not stop the save.
    return writeList(store, list, usesProfileListF(modelCode), true);
}

}  // namespace cvk
