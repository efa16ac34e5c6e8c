/*
 * Keeps the selected state of each drawn key while a shortcut is chosen and packs it into a key
 * word, with the modifier byte high and the usage low. reset loads a word and marks the selection
 * fresh; the next click on an unselected key then clears that preselection, while a keyboard press
 * clears it only when it starts a combination. click and press both keep at most one ordinary key
 * selected and return the indices whose state changed, for the caller to redraw.
 */
#include "keys/keyboard_model.h"

#include <algorithm>

namespace cvk {

namespace {

// The modifier bits a word selects a modifier key by; both Windows bits
// light the one Windows key.
uint8_t preselectBits(int code)
{
    constexpr uint8_t kRightWindows = 0x80;
    const uint8_t bit = modifierBit(code);
    // Windows matches 0x08 or 0x80, so a word with only the right Windows bit still lights the
    // key; keyWord then writes it back as 0x08.
    return code == kKeyWindows ? static_cast<uint8_t>(bit | kRightWindows) : bit;
}

}  // namespace

void KeyboardModel::reset(uint16_t keyWord)
{
    fresh_ = true;
    const int usage = keyWord & 0xFF;
    const int modifiers = keyWord >> 8;
    for (int i = 0; i < kKeyCount; ++i) {
        const KeyRecord& k = kKeyTable[i];
        // With a modifier byte of 0, no modifier lights, so a bare usage such as 0x04 selects just
        // its own key.
        if (!k.isModifier())
            selected_[i] = k.code == usage;
        else
            selected_[i] = keyWord > 0xFF && (modifiers & preselectBits(k.code)) != 0;
    }
}

std::vector<int> KeyboardModel::click(int index)
{
    std::vector<int> changed;
    if (index < 0 || index >= kKeyCount)
        return changed;
    changed.push_back(index);
    // Clicking an already selected key right after reset only deselects that key and leaves the
    // rest of the preselection.
    if (!selected_[index] && fresh_) {
        for (int i = 0; i < kKeyCount; ++i) {
            if (selected_[i]) {
                selected_[i] = false;
                changed.push_back(i);
            }
        }
    }
    fresh_ = false;
    selected_[index] = !selected_[index];
    // Only a newly selected ordinary key clears the other ordinary keys; modifiers add up.
    if (selected_[index] && kKeyTable[index].code > 0) {
        for (int i = 0; i < kKeyCount; ++i) {
            if (i != index && selected_[i] && kKeyTable[i].code > 0) {
                selected_[i] = false;
                changed.push_back(i);
            }
        }
    }
    return changed;
}

std::vector<int> KeyboardModel::press(int index, bool startsCombination)
{
    std::vector<int> changed;
    if (index < 0 || index >= kKeyCount)
        return changed;
    fresh_ = false;
    const bool ordinary = kKeyTable[index].code > 0;
    for (int i = 0; i < kKeyCount; ++i) {
        // startsCombination clears every other key. Otherwise an ordinary key clears only the
        // other ordinary keys, and a modifier clears nothing.
        const bool drop = startsCombination || (ordinary && kKeyTable[i].code > 0);
        if (i != index && selected_[i] && drop) {
            selected_[i] = false;
            changed.push_back(i);
        }
    }
    // A key that was already selected is not reported, so the returned list may be empty.
    if (!selected_[index]) {
        selected_[index] = true;
        changed.push_back(index);
    }
    return changed;
}

bool KeyboardModel::okEnabled() const
{
    return std::find(selected_.begin(), selected_.end(), true) != selected_.end();
}

uint16_t KeyboardModel::keyWord() const
{
    unsigned word = 0;
    for (int i = 0; i < kKeyCount; ++i) {
        if (!selected_[i])
            continue;
        const KeyRecord& k = kKeyTable[i];
        // Left Ctrl together with A gives 0x01 << 8 | 0x04 = 0x0104.
        word |= k.isModifier() ? unsigned{modifierBit(k.code)} << 8 : static_cast<unsigned>(k.code);
    }
    return static_cast<uint16_t>(word);
}

}  // namespace cvk
