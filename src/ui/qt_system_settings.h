#pragma once
// The desktop's settings: the mouse's from the desktop's own settings
// (DesktopMouseSettings), the monitors from Qt. Where the desktop keeps no
// wheel-lines setting, Qt's value applies until one is set.

#include <vector>

#include "platform/linux/desktop_mouse.h"
#include "platform/system_settings.h"

class QtSystemSettings final : public cvk::ISystemSettings {
public:
    explicit QtSystemSettings(cvk::DesktopMouseSources sources) : mouse_(std::move(sources)) {}
    int wheelScrollLines() override;
    void setWheelScrollLines(int lines) override;
    bool buttonsSwapped() override { return mouse_.buttonsSwapped().swapped; }
    std::vector<cvk::MonitorRect> monitors() override;

private:
    cvk::DesktopMouseSettings mouse_;
};
