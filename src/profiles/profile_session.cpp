/*
 * Keeps the attached model's profile list together with views over it: a selector of name-sorted
 * lines, the active profile and the notification-area menu, the last two holding node addresses
 * from the list. load reads the list and records the store's generation; save opens a transaction
 * and, when that generation has moved, first runs reloadKeepingEdits to merge this session's
 * unsaved names and new records into the freshly read list before writing. Every change that
 * replaces or reorders the list must be followed by rebuildMenu, because selector lines and menu
 * checks are matched to list nodes by address.
 */
#include "profiles/profile_session.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/settings_store.h"

#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

namespace {

// Names are UTF-8: only A..Z have a lower case of one byte.
unsigned char lowerAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Only bytes 65..90 move, e.g. 'A' (65) becomes 97; bytes of multibyte UTF-8 sequences stay as
    // they are and compare by raw value.
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    // A name that is a prefix of another sorts first, e.g. "ab" before "Abc".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

// Both stable_sort in rebuildMenu and upper_bound in add use this order, so a line inserted by add
// keeps the selector sorted.
bool lineLess(const SelectorLine& a, const SelectorLine& b) { return lessIgnoringCase(a.name, b.name); }

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    // A longer prefix cannot match; this also keeps std::equal from reading past the end of text.
    if (prefix.size() > text.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char x, char y) {
        // The cast to unsigned char keeps bytes above 127 valid arguments for std::tolower.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Signature texts compare ignoring the case of A..Z only.
bool sameTextIgnoringAsciiCase(const std::array<char16_t, 512>& a, const std::array<char16_t, 512>& b)
{
    // Folds 'a'..'z' down to 'A'..'Z' by subtracting 32; every other unit is compared as it is.
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
        // Nothing folds to 0, so when a[i] is 0 then b[i] is 0 as well; units after the common
        // terminator are not compared.
        if (a[i] == 0)
            return true;
    }
    // All 512 units matched and neither text has a terminator.
    return true;
}

}  // namespace

std::string activeProfileTip(const std::string& name)
{
    // The profile name goes on a second line, indented by 31 spaces.
    return text(kTxtActiveProfile) + ":\r\n" + std::string(31, ' ') + name;
}

void CProfileSession::load(ISettingsStore& store, int modelCode, uint32_t firmwareVersion, int desktopWidth,
                           const ConfigModel& working)
{
    loadAllProfiles(store, profiles_, modelCode, firmwareVersion, desktopWidth, working);
    // The generation is read after loading, so storeChangedSince reports only changes made after
    // this read.
    seenGeneration_ = store.generation();
    erased_.clear();
    active_ = nullptr;
    // Rebuilds the selector from the new nodes; the old lines pointed into the list that was just
    // replaced.
    rebuildMenu(false);
}

bool CProfileSession::storeChangedSince(const ISettingsStore& store) const
{
    return store.generation() != seenGeneration_;
}

void CProfileSession::reloadKeepingEdits(ISettingsStore& store, int modelCode, uint32_t firmwareVersion,
                                         int desktopWidth, const ConfigModel& working, bool keepDeletions)
{
    // Unsaved are the new records (never stored) and the renamed ones.
    std::vector<CProfileClass> pending;
    int activePending = -1;
    std::string activeName;
    for (const CProfileClass& p : profiles_) {
        if (&p == active_) {
            activeName = p.name;
            // The active profile's slot in pending is remembered only when it is itself unsaved;
            // otherwise it is found again by name below.
            if (p.modified)
                activePending = static_cast<int>(pending.size());
        }
        if (p.modified)
            pending.push_back(p);
    }
    const bool hadActive = active_ != nullptr;
    // A copy is taken because load clears erased_.
    const auto erased = keepDeletions ? erased_ : decltype(erased_){};

    // Every handle into the old list is gone after this; pending holds independent copies.
    load(store, modelCode, firmwareVersion, desktopWidth, working);
    // What this session deleted stays deleted where the other program left it.
    for (const auto& gone : erased)
        profiles_.remove_if(
            [&gone](const CProfileClass& p) { return p.index == gone.first && p.name == gone.second; });
    // Kept so that the next reload or save still leaves these profiles out.
    erased_ = erased;
    ProfileHandle active = nullptr;
    for (size_t i = 0; i < pending.size(); ++i) {
        CProfileClass& p = pending[i];
        // A renamed profile keeps its place when the other program left it
        // there; otherwise it is kept as a new one.
        auto same = std::find_if(profiles_.begin(), profiles_.end(),
                                 [&](const CProfileClass& q) { return p.index >= 0 && q.index == p.index; });
        if (same != profiles_.end()) {
            same->name = p.name;
            same->modified = true;
        } else {
            // Not found at its index: it becomes a never-stored record at the end of the list.
            p.index = -1;
            profiles_.push_back(p);
            same = std::prev(profiles_.end());
        }
        if (static_cast<int>(i) == activePending)
            active = &*same;
    }
    // An active profile without unsaved edits is looked up by name; the first equal name wins, and
    // none is active when the name is gone.
    if (hadActive && !active) {
        const auto named = std::find_if(profiles_.begin(), profiles_.end(),
                                        [&](const CProfileClass& q) { return q.name == activeName; });
        if (named != profiles_.end())
            active = &*named;
    }
    active_ = active;
    rebuildMenu(false);
    // Set after rebuildMenu, which resets current_ to -1.
    current_ = active ? lineOf(active) : -1;
    updateTrayChecks();
}

CProfileSession::SaveResult CProfileSession::save(ISettingsStore& store, int modelCode,
                                                  uint32_t firmwareVersion, int desktopWidth,
                                                  const ConfigModel& working)
{
    SaveResult result;
    SettingsTransaction transaction(store);
    if (!transaction.open()) {
        // The open failed; commit() supplies the reason.
        result.error = transaction.commit();
        return result;
    }
    // Under the store's lock: what another program stored meanwhile is
    // taken in before this list replaces it.
    if (storeChangedSince(store)) {
        reloadKeepingEdits(store, modelCode, firmwareVersion, desktopWidth, working);
        result.reloaded = true;
    }
    // Taken after any reload: if the outer commit fails after writeList has copied its renumbered
    // records back, these marks restore the indexes and unsaved flags.
    std::vector<std::pair<int32_t, bool>> marks;
    for (const CProfileClass& p : profiles_)
        marks.emplace_back(p.index, p.modified);
    result.error = saveAllProfiles(store, profiles_, active_, modelCode, working);
    if (result.error.empty())
        result.error = transaction.commit();
    if (result.error.empty()) {
        // Recorded after this session's own write, so that write is not later seen as another
        // program's change.
        seenGeneration_ = store.generation();
        erased_.clear();
        return result;
    }
    // Nothing was stored: the records stay marked as unsaved.
    auto mark = marks.begin();
    // marks holds one entry per profile in list order, and the list is not changed in between.
    for (CProfileClass& p : profiles_) {
        std::tie(p.index, p.modified) = *mark;
        ++mark;
    }
    return result;
}

void CProfileSession::rebuildMenu(bool keepSelector)
{
    if (!keepSelector) {
        selector_.clear();
        current_ = -1;
        for (const CProfileClass& p : profiles_)
            selector_.push_back({p.name, &p});
        // Names equal ignoring ASCII case keep their list order.
        std::stable_sort(selector_.begin(), selector_.end(), lineLess);
    }
    tray_.clear();
    int n = 0;
    for (const CProfileClass& p : profiles_) {
        // At most 98 profile items, commands 20402 to 20499; later profiles get no menu item.
        if (n >= kTrayProfileLimit)
            break;
        tray_.push_back({kCmdTrayProfileFirst + n, p.name, &p == active_, false});
        ++n;
    }
    // A separator (command 0), then Open as the default item, About and Exit.
    tray_.push_back({0, "", false, false});
    tray_.push_back({kCmdTrayOpen, text(kTxtTrayOpen), false, true});
    tray_.push_back({kCmdAbout, text(kTxtAboutProgram), false, false});
    tray_.push_back({kCmdTrayExit, text(kTxtTrayExit), false, false});
}

void CProfileSession::setCurrentLine(int line)
{
    current_ = line >= 0 && line < static_cast<int>(selector_.size()) ? line : -1;
}

CProfileClass* CProfileSession::activateCurrentLine()
{
    // Cleared first, so each failing path leaves no profile active.
    active_ = nullptr;
    if (current_ < 0 || current_ >= static_cast<int>(selector_.size()))
        return nullptr;
    // A line whose profile was erased matches no node and activates nothing.
    auto node = findProfile(profiles_, selector_[current_].profile);
    if (node == profiles_.end())
        return nullptr;
    active_ = &*node;
    node->listSlot = current_;
    return &*node;
}

void CProfileSession::updateTrayChecks()
{
    int n = 0;
    for (TrayMenuItem& item : tray_) {
        if (item.command >= kCmdTrayProfileFirst && item.command < kCmdTrayProfileFirst + kTrayProfileLimit)
            item.checked = profileAt(profiles_, n++) == active_;
    }
}

void CProfileSession::add(const std::string& name, const ConfigModel& working)
{
    CProfileClass record;
    record.name = name;
    record.modified = true;
    copyWorkingInto(record, working);
    profiles_.push_back(record);
    // The sorted selector takes the new line at its place.
    const SelectorLine line{record.name, &profiles_.back()};
    const auto inserted =
        selector_.insert(std::upper_bound(selector_.begin(), selector_.end(), line, lineLess), line);
    current_ = static_cast<int>(inserted - selector_.begin());
}

bool CProfileSession::renameActive(const std::string& name)
{
    auto node = findProfile(profiles_, active_);
    if (node == profiles_.end())
        return false;
    // The selector line keeps the old name until rebuildMenu(false) runs.
    node->name = name;
    node->modified = true;
    return true;
}

int CProfileSession::lineStartingWith(const std::string& prefix) const
{
    for (size_t i = 0; i < selector_.size(); ++i)
        if (startsWithIgnoringCase(selector_[i].name, prefix))
            return static_cast<int>(i);
    return -1;
}

void CProfileSession::eraseActive()
{
    auto node = findProfile(profiles_, active_);
    if (node != profiles_.end()) {
        // Only stored records are remembered; a never-stored one has nothing in the store for a
        // reload to bring back.
        if (node->index >= 0)
            erased_.emplace_back(node->index, node->name);
        profiles_.erase(node);
    }
    active_ = nullptr;
}

int CProfileSession::lineOf(ProfileHandle profile) const
{
    for (size_t i = 0; i < selector_.size(); ++i)
        if (selector_[i].profile == profile)
            return static_cast<int>(i);
    return -1;
}

int CProfileSession::lineOfListPosition(int n) const
{
    const ProfileHandle wanted = profileAt(profiles_, n);
    // profileAt gives nullptr for a position outside the list.
    return wanted ? lineOf(wanted) : -1;
}

int CProfileSession::lineNamed(const std::string& name) const
{
    for (size_t i = 0; i < selector_.size(); ++i)
        if (selector_[i].name == name)
            return static_cast<int>(i);
    return lineStartingWith(name);
}

int CProfileSession::lineMatching(const ConfigModel& working, bool compareSignature) const
{
    // Only the exchanged bytes count, at most 128; with an exchangedLength of 64 only the first 64
    // configuration bytes are compared.
    const int n = std::min(working.exchangedLength, kProfileConfigSize);
    // Profiles are searched in list order, not selector order.
    for (const CProfileClass& p : profiles_) {
        if (!std::equal(working.block.begin(), working.block.begin() + n, p.configuration.begin()))
            continue;
        if (compareSignature && !sameTextIgnoringAsciiCase(p.signatureText, working.signatureText))
            continue;
        // Only the first equal profile counts, even when it has no line.
        return lineOf(&p);
    }
    return -1;
}

}  // namespace cvk
