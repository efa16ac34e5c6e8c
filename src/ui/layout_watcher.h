#pragma once
// Follows the keyboard layout while the program runs: when the layout port
// reports a change (a switch of layout or group in the desktop), every
// window hears of it as a keyboard-layout change and redraws its key names.

#include <QObject>

class QSocketNotifier;

namespace cvk {
class IKeyboardLayout;
}

class CLayoutWatcher final : public QObject {
public:
    explicit CLayoutWatcher(cvk::IKeyboardLayout* layout, QObject* parent = nullptr);

    // Asks the layout anew; on a change, tells every top-level window.
    void check();

private:
    cvk::IKeyboardLayout* layout_;
    QSocketNotifier* notifier_ = nullptr;
};
