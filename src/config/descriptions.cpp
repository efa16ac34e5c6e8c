/*
 * Turns what the block says about the pad and each button into words: a short caption and a longer
 * hover text, HTML tips for snippet and signature buttons, and hints for highlighted menu items.
 * describe sends n = 0 to describePad, which reads the pad flag bits, and buttons
 * 1..layout.buttons to describeButton, which switches on the function code at position n. Keyboard
 * and multimedia codes also read the button's key word through keyWord and look it up in the
 * catalogue's preset tables. For keyboard words with no preset, the caller's keyText supplies the
 * text. All fixed texts come through the text table in the active language.
 */
#include "config/descriptions.h"

#include "texts/utf.h"

#include "config/catalogue.h"
#include "texts/html_text.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

namespace {

// Id 212 and 224 stand for two texts each; the descriptions use these.
constexpr const char* kClickLockText = "Click Lock";
constexpr const char* kSignatureText = "Signature";

// Joins the precision title with the caption or hover id. For example, Caption with kTxtMore gives
// "<Enhance precision> (<More>)".
std::string enhanceText(DescriptionForm form, int captionId, int hoverId)
{
    return text(kTxtEnhancePrecision) + " (" + text(form == DescriptionForm::Caption ? captionId : hoverId) +
           ")";
}

// Each listed flag adds its text followed by "\r", so several set bits give one line each.
Description describePad(const DescribeContext& c, DescriptionForm form)
{
    const uint8_t pad = c.block[kPosPadFlags];
    Description d;
    if (form == DescriptionForm::Caption) {
        if (pad & kPadClickBit)
            d.text += text(kTxtClickSelect) + "\r";
        // Browse and edge-scroll bits are only named in the caption when the model has them. If
        // those are the only bits set, the caption falls through to the disabled text.
        if (c.padEdgeFunctions) {
            if (pad & kPadBrowseBit)
                d.text += text(kTxtBrowseBackForward) + "\r";
            if (pad & kPadEdgeScrollBit)
                d.text += text(kTxtEnableEdgeScroll) + "\r";
        }
        // Only the caption's colour follows the picture's fade level; the hover form uses a fixed
        // dim red.
        if (d.text.empty()) {
            d.text = text(kTxtPadDisabled);
            d.colour = padDisabledCaptionColour(c.fadeLevel);
        }
        return d;
    }
    // The hover form names all three bits whatever padEdgeFunctions says.
    if (pad & kPadClickBit)
        d.text += text(kTxtClickEnabled) + "\r";
    if (pad & kPadBrowseBit)
        d.text += text(kTxtBrowseEnabled) + "\r";
    if (pad & kPadEdgeScrollBit)
        d.text += text(kTxtScrollEnabled) + "\r";
    if (d.text.empty()) {
        d.text = text(kTxtPadDisabled);
        d.colour = kPadDisabledHover;
    }
    return d;
}

Description describeButton(const DescribeContext& c, int n, DescriptionForm form, const KeyTextFn& keyText)
{
    const uint16_t word = keyWord(c.block, c.layout, n);
    Description d;
    switch (c.block[n]) {
    case kFnDisabled:
        // onOffButton is 0 on layouts without one, and n is at least 1 here, so only the
        // nine-button layout's button 3 reads as the on/off switch. Both texts take the layout's
        // dimmed colour.
        d.text = text(n == c.layout.onOffButton ? kTxtOnOff : kTxtButtonDisabled);
        d.colour = c.layout.disabledColour;
        break;
    case kFnClick: d.text = text(kTxtClickSelect); break;
    case kFnRightClick: d.text = text(kTxtRightClick); break;
    case kFnAutoScroll: d.text = text(kTxtAutoScroll); break;
    case kFnBrowseBack: d.text = text(kTxtBrowseBack); break;
    case kFnBrowseForward: d.text = text(kTxtBrowseForward); break;
    case kFnDoubleClick: d.text = text(kTxtDoubleClick); break;
    case kFnCruiseUp: d.text = text(kTxtCruiseUp); break;
    case kFnCruiseDown: d.text = text(kTxtCruiseDown); break;
    case kFnScrollWhileHeld: d.text = text(kTxtScrollWhileHeld); break;
    case kFnZoomOut: d.text = text(kTxtZoomOutShort); break;
    case kFnZoomIn: d.text = text(kTxtZoomInShort); break;
    // The context's copy is cut at its first NUL unit before conversion to UTF-8.
    case kFnTextSnippet: d.text = utf8FromUtf16(untilNul(c.snippetText.data(), c.snippetText.size())); break;
    case kFnSignature: d.text = text(kTxtSignature, kSignatureText); break;
    case kFnClickLock: d.text = text(kTxtClickLock, kClickLockText); break;
    case kFnSwitchScreen: d.text = text(kTxtSwitchScreen); break;
    case kFnEnhanceMore: d.text = enhanceText(form, kTxtMore, kTxtEnhanceMore); break;
    case kFnEnhanceLess: d.text = enhanceText(form, kTxtLess, kTxtEnhanceLess); break;
    // A usage not in the multimedia table leaves the text empty, so nothing is shown.
    case kFnMultimedia:
        if (const int row = multimediaRowForUsage(word); row >= 0)
            d.text = multimediaText(row);
        break;
    case kFnKeyboard:
        // A predefined shortcut reads by its own name.
        if (const int row = presetRowForKeyWord(word); row >= 0)
            d.text = presetText(row);
        else if (keyText)
            d.text = keyText(word);
        break;
    // Codes with no case, such as 3, give an empty description.
    default: break;
    }
    return d;
}

}  // namespace

// Worked numbers: level 50 gives 254 * 50 / 100 = 127 red, level 0 gives black and level 100 gives
// 254.
Rgb padDisabledCaptionColour(int fadeLevel)
{
    // Only the low byte of the product counts (levels above 100 wrap).
    return Rgb{static_cast<uint8_t>((254 * fadeLevel / 100) & 0xFF), 0, 0};
}

Description describe(const DescribeContext& context, int n, DescriptionForm form, const KeyTextFn& keyText)
{
    if (n == 0)
        return describePad(context, form);
    // Positions past the layout's last button return no text and no colour.
    if (n < 1 || n > context.layout.buttons)
        return {};
    return describeButton(context, n, form, keyText);
}

std::optional<std::string> textTooltip(uint8_t code, TipModel model, std::u16string_view snippetText,
                                       std::u16string_view signatureText)
{
    if (code != kFnTextSnippet && code != kFnSignature)
        return std::nullopt;
    // This runs before the snippet branch, so with a model connected an empty signature also hides
    // a snippet button's tip.
    if (signatureText.empty() && model.connected)
        return std::nullopt;
    const bool heading = model.heading;
    // With heading, the body follows a bold dark-grey title and a ruler. Without it, the body
    // follows an italic "connect to see" note and is greyed.
    if (code == kFnTextSnippet) {
        const std::string body = htmlEscapedLines(utf8FromUtf16(snippetText));
        if (heading)
            return "<font color=#4C4C4C><b>" + text(kTxtTextSnippets) + "</b></font><br><hr color=#C3C3C3>" +
                   body + "<br><br>";
        return "<i>" + text(kTxtConnectToSee) + "</i><br><hr color=#C3C3C3><font color=#8F8F8F>" + body +
               "<br></font<br><br>";
    }
    const std::string body = htmlEscapedLines(utf8FromUtf16(signatureText));
    if (heading)
        return "<font color=#4C4C4C><b>" + text(kTxtSignature, kSignatureText) +
               "</b></font><br><hr color=#C3C3C3>" + body + "<br><br>";
    return "<i>" + text(kTxtConnectToSee) + "</i><br><hr color=#C3C3C3><font color=#8F8F8F>" + body +
           "</font<br><br>";
}

// Rows sharing a text id (precision, end switch) carry the same explanation.
const std::array<HintRow, 18> kMenuHints = {{
    {kCmdCruiseUp, kTxtCruiseUpHint},
    {kCmdCruiseDown, kTxtCruiseDownHint},
    {kCmdScrollWhileHeld, kTxtScrollWhileHeldHint},
    {kCmdSwitchScreen, kTxtSwitchScreenHint},
    {kCmdEnhanceLess, kTxtEnhancePrecisionHint},
    {kCmdEnhanceMore, kTxtEnhancePrecisionHint},
    {kCmdEnhanceTitle, kTxtEnhancePrecisionHint},
    {kCmdKeyboard, kTxtKeyboardHint},
    {kCmdOtherKeys, kTxtOtherKeysHint},
    {kCmdEndSwitchOff, kTxtEndSwitchHint},
    {kCmdEndSwitchLow, kTxtEndSwitchHint},
    {kCmdEndSwitchIncreasing, kTxtEndSwitchHint},
    {kCmdEndSwitchTitle, kTxtEndSwitchHint},
    {kCmdPrecisionTitle, kTxtEdgePrecisionHint},
    {kCmdPrecisionLow, kTxtEdgePrecisionHint},
    {kCmdPrecisionEnhanced, kTxtEdgePrecisionHint},
    {kCmdPadEdgeScroll, kTxtPadEdgeScrollHint},
    {kCmdPadBrowse, kTxtPadBrowseHint},
}};

// Scanning backwards lets a later row override an earlier one with the same command. In kMenuHints
// no command repeats, so there the direction does not change the result.
const HintRow* findHintRow(std::span<const HintRow> rows, int command)
{
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (it->command == command)
            return &*it;
    return nullptr;
}

std::optional<std::string> menuHint(int command, std::string_view itemText)
{
    const HintRow* row = findHintRow(kMenuHints, command);
    if (!row)
        return std::nullopt;
    // The item text is inserted unescaped as the bold title, then a ruler and the row's
    // explanation from the text table.
    return "<font color=#4C4C4C><b>" + std::string(itemText) + "</b></font><br><hr color=#C3C3C3>" +
           text(row->textId) + "<br><br>";
}

// The scan is bounded by count, so a buffer without a NUL gives all count units, and count 0 gives
// an empty view.
std::u16string_view untilNul(const char16_t* units, size_t count)
{
    size_t n = 0;
    while (n < count && units[n] != u'\0')
        ++n;
    return {units, n};
}

}  // namespace cvk
