#pragma once
// The keyboard-shortcut dialog: a drawn ISO keyboard the user clicks to pick
// a key combination, or presses the combination on the real keyboard (the
// keys are found by their scan codes, so the physical keys are selected
// whatever the layout). Without a mouse, the arrow keys move a focus over
// the drawing and Space toggles the focused key; Tab, Return and Escape keep
// their dialog meaning unless a modifier is held. Which keys are selected is
// KeyboardModel's business; this window draws the keys and forwards input.

#include <QDialog>
#include <QFont>
#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "keys/key_names.h"
#include "keys/key_table.h"
#include "keys/keyboard_model.h"

class QKeyEvent;
class QPushButton;
class CKeyboardPicture;

namespace cvk {
class IKeyboardLayout;
}

class CKeyBoardDlg final : public QDialog {
public:
    // The layout names the layout keys; without one they stay blank.
    CKeyBoardDlg(uint16_t keyWord, cvk::IKeyboardLayout* layout, QWidget* parent = nullptr);

    // The word the dialog opened with until OK, the chosen one after.
    uint16_t keyWord() const { return keyWord_; }
    // Key `index` in widget coordinates; for Enter its upper part.
    QRect keyRect(int index) const;
    // The lower part of the L-shaped Enter; a null rectangle for other keys.
    QRect keyLowerRect(int index) const;
    bool isKeySelected(int index) const { return model_.isSelected(index); }
    QPushButton* okButton() const { return ok_; }
    // The drawing's focus and key-event receiver, which also speaks the keys
    // to assistive technology (one checkable child per key).
    QWidget* picture() const;
    // The key the keyboard focus is on.
    int focusKey() const { return focusKey_; }
    cvk::IKeyboardLayout* layout() const { return layout_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Reads the labels anew from the layout and redraws them.
    void layoutChanged();

    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class CKeyboardPicture;
    void drawKey(QPainter& painter, int index) const;
    void refreshLayout();
    // Key events of the picture; false leaves the event to the dialog.
    bool keyPressed(QKeyEvent* event);
    bool keyReleased(QKeyEvent* event);
    void selectionChanged(const std::vector<int>& changed);
    void moveFocus(int index);

    cvk::IKeyboardLayout* layout_;
    cvk::KeyboardModel model_;
    uint16_t keyWord_;
    std::array<cvk::KeyLabels, cvk::kKeyCount> labels_{};
    QFont smallFont_;
    QFont largeFont_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    CKeyboardPicture* picture_ = nullptr;
    int focusKey_ = 0;
    // Keys of the real keyboard now held down, as key indices.
    std::set<int> held_;
};

// Runs the dialog on `current`; the chosen word, or nullopt when cancelled.
std::optional<uint16_t> askKeyCombinationDialog(QWidget* parent, uint16_t current,
                                                cvk::IKeyboardLayout* layout);
