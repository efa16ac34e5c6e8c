#pragma once
// What the core asks of the main window. The Qt window implements it by
// drawing; cvkeys-cli prints it as text and keeps it for `show state`.

#include <cstdint>
#include <optional>
#include <string>

#include "app/window_controls.h"
#include "device/device_view.h"

namespace cvk {

// YesNoDefaultNo: a question whose Yes destroys something; No is the
// default button. ApplyDiscardCancel: unapplied edits before closing.
enum class MessageStyle {
    Information,
    Warning,
    Error,
    YesNoQuestion,
    YesNoStop,
    YesNoDefaultNo,
    ApplyDiscardCancel
};
enum class MessageAnswer { Ok, Yes, No, Apply, Discard, Cancel };
inline bool isQuestion(MessageStyle s)
{
    return s == MessageStyle::YesNoQuestion || s == MessageStyle::YesNoStop ||
           s == MessageStyle::YesNoDefaultNo;
}

inline constexpr int kIconNoDevice = 164;
inline constexpr int kIconNormal = 0;

class IViewPort : public IDeviceEvents, public ITransferView {
public:
    // The defaults let the device link be driven by a bare view (tests).
    virtual MessageAnswer messageBox(const std::string& caption, const std::string& text, MessageStyle style)
    {
        (void)caption;
        (void)text;
        if (style == MessageStyle::ApplyDiscardCancel)
            return MessageAnswer::Discard;
        return isQuestion(style) ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    virtual void setTitle(const std::string&) {}
    virtual void setControlText(int /*control*/, const std::string&) {}
    virtual void setTrayTip(const std::string&) {}
    virtual void setTrayIcon(int /*iconId*/) {}
    // The controls' states changed; `controls` holds them all.
    virtual void controlsChanged(const WindowControls& /*controls*/) {}
    virtual void showWindow() {}
    virtual void closeWindow() {}
    // The profile selector or the notification-area menu changed.
    virtual void profilesChanged() {}
    virtual void flash() {}
    virtual void messageBeep() {}

    // Modal dialogs: nullopt when the user cancelled.
    // The keyboard-shortcut dialog, preselected from the current key word.
    virtual std::optional<uint16_t> askKeyCombination(uint16_t /*current*/) { return std::nullopt; }
    // The signature dialog with the current text (UTF-16).
    virtual std::optional<std::u16string> askSignature(const std::u16string& /*current*/)
    {
        return std::nullopt;
    }
    // The profile name dialog ("New Profile" when current is empty).
    virtual std::optional<std::string> askProfileName(const std::string& /*current*/) { return std::nullopt; }
    // The language dialog, preset to `preset`; returns the chosen code.
    virtual std::string askLanguage(const std::string& preset) { return preset; }
};

}  // namespace cvk
