#pragma once
// The functions each model offers: the fixed preset tables (keyboard
// shortcuts, multimedia keys, text snippets) and the function menu of the
// pad and of every button, as a plain tree that any front end can render.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_model.h"
#include "texts/text_ids.h"

namespace cvk {

// Command numbers of the function menus.
enum MenuCommand : int {
    kCmdMultimediaFirst = 20000,  // + multimedia row
    kCmdPresetFirst = 20100,      // + keyboard preset row
    kCmdOtherKeys = 20200,
    kCmdSignature = 20201,
    kCmdSnippetFirst = 20202,  // + snippet row
    kCmdZoomIn = 20230,
    kCmdZoomOut = 20231,
    kCmdPadClick = 30009,
    kCmdClick = 30010,
    kCmdRightClick = 30011,
    kCmdAutoScroll = 30012,
    kCmdBrowseBack = 30013,
    kCmdBrowseForward = 30014,
    kCmdDoubleClick = 30015,
    kCmdCruiseUp = 30016,
    kCmdCruiseDown = 30017,
    kCmdPadBrowse = 30018,
    kCmdPadEdgeScroll = 30019,
    kCmdScrollWhileHeld = 30020,
    kCmdKeyboard = 30021,  // title of the "Keyboard" submenu
    kCmdEnhanceLess = 30024,
    kCmdEnhanceMore = 30025,
    kCmdEnhanceTitle = 30026,
    kCmdPrecisionLow = 30027,
    kCmdPrecisionEnhanced = 30028,
    kCmdPrecisionTitle = 30029,
    kCmdDisable = 30030,
    kCmdEndSwitchOff = 30031,
    kCmdEndSwitchLow = 30032,
    kCmdEndSwitchIncreasing = 30033,
    kCmdEndSwitchTitle = 30034,
    kCmdSwitchScreen = 30035,
    kCmdSwapButtons = 30036,
    kCmdResolutionFirst = 30038,  // + resolution mode 0..4
    kCmdResolutionLow = 30038,
    kCmdResolutionDefault = 30039,
    kCmdResolutionWide = 30040,
    kCmdResolutionAvoidEdges = 30042,
    kCmdAvoidEdgesToggle = 30060,
    kCmdClickLock = 30062,
    kCmdEndSwitchAlternate = 30063,
};

// ------------------------------------------------------------ preset tables

// Key words with a special meaning in the keyboard preset table.
inline constexpr uint16_t kPresetDirectRun = 0xFFFF;  // start of items placed in the button menu itself
inline constexpr uint16_t kPresetSeparator = 0xFFFE;  // separator in the button menu
inline constexpr uint16_t kPresetSubmenu = 0x0000;    // title of a submenu of "Keyboard"

struct KeyboardPreset {
    uint16_t keyWord;     // modifier byte high, keyboard usage low
    int textId;           // kNoTextId: the row has no text of its own in the text table
    const char* literal;  // the text of rows without a text id, else empty
};

// clang-format off
inline constexpr std::array<KeyboardPreset, 64> kKeyboardPresets = {{
    {0xFFFF, kTxtEditCommands, ""}, {0x011D, kTxtUndo, ""}, {0x011C, kTxtRedo, ""}, {0x011B, kTxtCut, ""},
    {0x0106, kTxtCopy, ""}, {0x0119, kTxtPaste, ""}, {0x004C, kTxtDelete, ""}, {0x0104, kTxtSelectAll, ""},
    {0x011A, kTxtCloseTab, ""}, {0x042B, kTxtSwitchWindow, ""}, {0x802B, kTxtSwitchWindowStart, ""},
    {0x800F, kTxtLockComputer, ""},
    {0xFFFE, kNoTextId, ""}, {0xFFFF, kTxtEditCommandsSecond, ""},
    {0x0000, kTxtFunctionKeys, ""},
    {0x003A, kTxtF1, ""}, {0x003B, kTxtF2, ""}, {0x003C, kTxtF3, ""}, {0x003D, kTxtF4, ""},
    {0x003E, kTxtF5, ""}, {0x003F, kTxtF6, ""}, {0x0040, kTxtF7, ""}, {0x0041, kTxtF8, ""},
    {0x0042, kTxtF9, ""}, {0x0043, kTxtF10, ""}, {0x0044, kTxtF11, ""}, {0x0045, kTxtF12, ""},
    {0x0000, kTxtControlKeys, ""},
    {0x0046, kTxtPrintScreen, ""}, {0x0048, kTxtPause, ""}, {0x0049, kTxtInsert, ""}, {0x004A, kTxtHome, ""},
    {0x004B, kTxtPageUp, ""}, {0x004D, kTxtEnd, ""}, {0x004E, kTxtPageDown, ""}, {0x004F, kTxtRightArrow, ""},
    {0x0050, kTxtLeftArrow, ""}, {0x0051, kTxtDownArrow, ""}, {0x0052, kTxtUpArrow, ""},
    {0x0000, kTxtKeypad, ""},
    {0x0027, kNoTextId, "0"}, {0x001E, kNoTextId, "1"}, {0x001F, kNoTextId, "2"}, {0x0020, kNoTextId, "3"},
    {0x0021, kNoTextId, "4"}, {0x0022, kNoTextId, "5"}, {0x0023, kNoTextId, "6"}, {0x0024, kNoTextId, "7"},
    {0x0025, kNoTextId, "8"}, {0x0026, kNoTextId, "9"},
    {0x0028, kTxtEnter, ""}, {0x0029, kTxtEscape, ""}, {0x002B, kTxtTab, ""}, {0x002C, kTxtSpacebar, ""},
    {0x0056, kNoTextId, "-"}, {0x0057, kNoTextId, "+"}, {0x0055, kNoTextId, "*"}, {0x0054, kNoTextId, "/"},
    {0x0063, kNoTextId, ","},
    {0x0000, kTxtWindowCommands, ""},
    {0x8000, kTxtStartButton, ""}, {0x0065, kTxtContextMenu, ""}, {0x043D, kTxtCloseWindow, ""},
    {0x002A, kTxtBackspace, ""},
}};
// clang-format on

// Preset rows that depend on the model and firmware.
inline constexpr int kPresetRowStartTab = 10;
inline constexpr int kPresetRowStartL = 11;

struct MultimediaRow {
    uint16_t usage;  // Consumer page usage
    int textId;
};

// clang-format off
inline constexpr std::array<MultimediaRow, 23> kMultimediaRows = {{
    {0x00B5, kTxtNextTrack}, {0x00B6, kTxtPreviousTrack}, {0x00B7, kTxtMediaStop}, {0x00CD, kTxtPlayPause},
    {0x00E2, kTxtMute}, {0x00E5, kTxtBassBoost}, {0x00E9, kTxtVolumeUp}, {0x00EA, kTxtVolumeDown},
    {0x0152, kTxtBassUp}, {0x0153, kTxtBassDown}, {0x0154, kTxtTrebleUp}, {0x0155, kTxtTrebleDown},
    {0x018A, kTxtEmailReader}, {0x0221, kTxtSearch}, {0x0223, kTxtWebHome}, {0x0224, kTxtWebBack},
    {0x0225, kTxtWebForward}, {0x0226, kTxtWebStop}, {0x0227, kTxtWebRefresh}, {0x022A, kTxtBookmarks},
    {0x0192, kTxtCalculator}, {0x0194, kTxtMyComputer}, {0x0183, kTxtMediaPlayer},
}};
// clang-format on

inline constexpr int kSnippetStrokeBytes = 26;
using SnippetStrokes = std::array<uint8_t, kSnippetStrokeBytes>;

struct SnippetStroke {
    uint8_t usage;
    uint8_t modifier;
};

// The pairs laid out as the device holds them, the rest zero.
template <size_t N>
constexpr SnippetStrokes snippetStrokes(const SnippetStroke (&pairs)[N])
{
    static_assert(2 * N < kSnippetStrokeBytes, "a zero pair must end the strokes");
    SnippetStrokes bytes{};
    for (size_t i = 0; i < N; ++i) {
        bytes[2 * i] = pairs[i].usage;
        bytes[2 * i + 1] = pairs[i].modifier;
    }
    return bytes;
}

struct SnippetPreset {
    const char* text;        // ASCII; shown in the menu and kept as the snippet text
    SnippetStrokes strokes;  // block positions 64..89, laid out for a Swedish keyboard
};

// clang-format off
inline constexpr std::array<SnippetPreset, 10> kSnippetPresets = {{
    {"@", snippetStrokes({{0x1F, 0x41}})},
    {"http://www.", snippetStrokes({{0x0B, 0}, {0x17, 0}, {0x17, 0}, {0x13, 0}, {0x37, 2}, {0x24, 2}, {0x24, 2},
                                    {0x1A, 0}, {0x1A, 0}, {0x1A, 0}, {0x37, 0}})},
    {"https://www.", snippetStrokes({{0x0B, 0}, {0x17, 0}, {0x17, 0}, {0x13, 0}, {0x16, 0}, {0x37, 2}, {0x24, 2},
                                     {0x24, 2}, {0x1A, 0}, {0x1A, 0}, {0x1A, 0}, {0x37, 0}})},
    {".com", snippetStrokes({{0x37, 0}, {0x06, 0}, {0x12, 0}, {0x10, 0}})},
    {".se", snippetStrokes({{0x37, 0}, {0x16, 0}, {0x08, 0}})},
    {".de", snippetStrokes({{0x37, 0}, {0x07, 0}, {0x08, 0}})},
    {".fi", snippetStrokes({{0x37, 0}, {0x09, 0}, {0x0C, 0}})},
    {".no", snippetStrokes({{0x37, 0}, {0x11, 0}, {0x12, 0}})},
    {".dk", snippetStrokes({{0x37, 0}, {0x07, 0}, {0x0E, 0}})},
    {".eu", snippetStrokes({{0x37, 0}, {0x08, 0}, {0x18, 0}})},
}};
// clang-format on

// Row accessors; rows are taken as given (callers index by command offset).
const KeyboardPreset& keyboardPreset(int row);
uint16_t presetKeyWord(int row);
// The row's text in the active language (its literal for rows without id).
std::string presetText(int row);
// The first row whose key word equals `keyWord`, or -1.
int presetRowForKeyWord(uint16_t keyWord);

const MultimediaRow& multimediaRow(int row);
std::string multimediaText(int row);
// The row whose usage equals `usage`, or -1.
int multimediaRowForUsage(uint16_t usage);

const SnippetPreset& snippetPreset(int row);
// The preset whose stroke bytes equal `strokes` (block positions 64..89),
// or -1.
int snippetRowForStrokes(std::span<const uint8_t, kSnippetStrokeBytes> strokes);

// ------------------------------------------------------------ menus

// The function sets the models offer; device/models.h says which model
// uses which (anything behind the wireless receiver uses the Cindel one).
enum class Catalogue { Cindel, Dorrin, Essom, Arvel };

struct MenuItem {
    int textId = 0;          // 0 for texts that are not in the text table
    std::string text;        // resolved through the text table, or the literal
    int command = 0;         // 0: none (submenus without a title command, separators)
    bool isDefault = false;  // the model's factory function for this button
    bool ticked = false;
    bool grayed = false;
    bool separator = false;
    bool columnBreak = false;  // starts a new menu column
    std::vector<MenuItem> submenu;

    bool isSubmenu() const { return !submenu.empty(); }
};

// device/model_views.h fills one in from what is attached.
struct MenuContext {
    int modelCode = 0;
    uint32_t firmwareVersion = 0x1001;
    bool receiverOpen = false;
    // What the menus are built from (the defaults are those of no device).
    Catalogue catalogue = Catalogue::Arvel;
    ButtonLayout layout = kFiveButtons;  // where the block keeps the key words
    std::array<uint8_t, kBlockSize> block{};
    int button = 0;  // 0 = the pad, 1..9 a button
    // Ctrl was held when the click that opened the menu was released.
    bool ctrlHeld = false;
};

// The menu of the pad (button 0) or of button 1..9 for the context's
// catalogue, with ticks, grays, default flags and firmware conditions.
std::vector<MenuItem> buildMenu(const MenuContext& context);

// The item (at any depth, submenu titles included) carrying `command`, or
// nullptr.
const MenuItem* findMenuItem(const std::vector<MenuItem>& menu, int command);

// One line per item, two spaces of indent per submenu level:
// "Click / Select #30010 [default] [ticked]", "-----" for a separator,
// "> Keyboard #30021" for a submenu title; tabs in texts shown as "\t".
std::string menuTree(const std::vector<MenuItem>& menu);

}  // namespace cvk
