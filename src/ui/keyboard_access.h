#pragma once
// What every window of the program needs for the keyboard and screen
// readers beyond Qt's defaults: Enter answers on any focused push button,
// and the drawn or plain-widget parts tell their real roles and states.

class QWidget;

namespace cvk::ui {

// Installs the application-wide Enter handling and the accessibility
// factory; once per process, any later call does nothing. Every window and
// dialog of the program calls it when it is built.
void installKeyboardAccess();

// The role a screen reader is told for `widget` when plain QWidget would
// give it none: the main window is a dialog.
void markAsDialog(QWidget* widget);

}  // namespace cvk::ui
