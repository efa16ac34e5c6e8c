#include "ui/qt_system_settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <cstdio>
#include <string>

int QtSystemSettings::wheelScrollLines()
{
    return mouse_.wheelScrollLines().lines.value_or(QGuiApplication::styleHints()->wheelScrollLines());
}

void QtSystemSettings::setWheelScrollLines(int lines)
{
    // The window keeps the value it set either way; a desktop file that
    // could not be written is only worth a line on the standard error.
    std::string error;
    if (!mouse_.setWheelScrollLines(lines, &error))
        std::fprintf(stderr, "cvkeys: wheel scroll lines not set: %s\n", error.c_str());
}

std::vector<cvk::MonitorRect> QtSystemSettings::monitors()
{
    std::vector<cvk::MonitorRect> result;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        result.push_back({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
    }
    return result;
}
