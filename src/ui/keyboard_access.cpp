#include "ui/keyboard_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace cvk::ui {

namespace {

const char* const kDialogRole = "cvkDialogRole";

// Qt clicks a push button on Enter only when it is a dialog's default or
// auto-default one; the window's buttons are neither (so that Enter does
// not move the default), and a user expects Enter to press the focused one.
class EnterPresses final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat())
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            if (push->autoDefault() || push->isDefault())
                return false;  // Qt clicks these itself
        } else if (!qobject_cast<QToolButton*>(button)) {
            return false;  // check boxes and the like: Enter means the dialog's default
        }
        button->click();
        return true;
    }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kDialogRole).toBool())
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    return nullptr;
}

}  // namespace

void installKeyboardAccess()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new EnterPresses(qApp));
    QAccessible::installFactory(accessibleFactory);
}

void markAsDialog(QWidget* widget) { widget->setProperty(kDialogRole, true); }

}  // namespace cvk::ui
