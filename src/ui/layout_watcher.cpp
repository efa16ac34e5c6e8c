/*
 * Watches the layout port's change descriptor with a socket notifier and runs check() when it
 * becomes readable. check() asks the layout to refresh and sends a KeyboardLayoutChange event to
 * each top-level window when the refresh reports a change. It also rebuilds the notifier whenever
 * the descriptor number differs after the refresh.
 */
#include "ui/layout_watcher.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include "platform/keyboard_layout.h"

CLayoutWatcher::CLayoutWatcher(cvk::IKeyboardLayout* layout, QObject* parent)
    : QObject(parent), layout_(layout)
{
    // With no layout or no descriptor, no notifier is made, so check() runs only when something
    // calls it directly.
    if (!layout_ || layout_->changeFd() < 0)
        return;
    notifier_ = new QSocketNotifier(layout_->changeFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CLayoutWatcher::check);
}

void CLayoutWatcher::check()
{
    if (!layout_)
        return;
    const int before = layout_->changeFd();
    const bool changed = layout_->refresh();
    // The layout may have moved to another server, or to none.
    if (notifier_ && layout_->changeFd() != before) {
        notifier_->setEnabled(false);
        // deleteLater rather than delete, because check() may be running inside this very
        // notifier's activated signal.
        notifier_->deleteLater();
        notifier_ = nullptr;
        if (layout_->changeFd() >= 0) {
            notifier_ = new QSocketNotifier(layout_->changeFd(), QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, &CLayoutWatcher::check);
        }
    }
    if (!changed)
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent event(QEvent::KeyboardLayoutChange);
        QApplication::sendEvent(window, &event);
    }
}
