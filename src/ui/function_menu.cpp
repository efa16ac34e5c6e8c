/*
 * Shows a popup menu laid out in columns from a list of menu items: setItems makes one MenuRow per
 * item in a grid, starting a new column at each column break, and popup fits the frame on the
 * screen and gives the first selectable row the focus. Each row paints itself with the style's
 * menu-item control and hands arrows, Tab and activation back to the menu, which moves the focus,
 * opens a submenu or reports the chosen command. A submenu is an ordinary QMenu, built afresh from
 * the item's children each time it opens, and submenu_ keeps the latest one. Choosing a command
 * closes the menu before onCommand is called, and the first hide after onClosed is set calls it
 * once. A factory installed on the first construction presents the rows and the menu to screen
 * readers as menu items and a popup menu.
 */
#include "ui/function_menu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "config/descriptions.h"
#include "ui/shown_text.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The text before the tab, without its accelerator mark, is what a screen
// reader says.
QString spoken(const QString& text)
{
    // For example "&Open\tCtrl+O" becomes "Open": the part after the tab is dropped and every '&'
    // is removed.
    QString s = text.section(QLatin1Char('\t'), 0, 0);
    s.remove(QLatin1Char('&'));
    return s;
}

// A submenu row opens its submenu when the mouse has rested on it this long.
constexpr int kSubmenuDelayMs = 250;
// The widest an item's text is drawn; its shortcut takes half of it.
constexpr int kItemTextWidth = 360;

// Default items are drawn bold, so their text and shortcut widths are measured in bold as well.
QFont itemFont(const QFont& base, bool isDefault)
{
    QFont f = base;
    f.setBold(isDefault);
    return f;
}

}  // namespace

// One item: drawn by the style exactly as a menu item, chosen by click,
// Enter or Space; a submenu opens beside it.
class MenuRow final : public QWidget {
public:
    MenuRow(FunctionMenu* menu, const cvk::MenuItem& item, int column)
        : QWidget(menu), menu_(menu), item_(item), column_(column)
    {
        const bool separator = item.separator;
        // Separators and grayed rows never take the focus, so neither the keyboard nor the mouse
        // can highlight them; mouse tracking delivers moves without a button held.
        setFocusPolicy(separator || item.grayed ? Qt::NoFocus : Qt::StrongFocus);
        setEnabled(!item.grayed);
        setMouseTracking(true);
        if (!separator) {
            setAccessibleName(spoken(qs(item.text)));
            const QString shortcut = qs(item.text).section(QLatin1Char('\t'), 1);
            if (!shortcut.isEmpty())
                setAccessibleDescription(shortcut);
        }
        // Shortened to kItemTextWidth in the font it is drawn with; sizeHint, painting and
        // shortcutWidth all read this text.
        shown_ = cvk::shown::menuText(qs(item.text), QFontMetrics(itemFont(font(), item.isDefault)),
                                      kItemTextWidth);
        submenuTimer_.setSingleShot(true);
        submenuTimer_.setInterval(kSubmenuDelayMs);
        connect(&submenuTimer_, &QTimer::timeout, this, [this] {
            // Checked again when the delay ends, so a row the mouse left within 250 ms opens
            // nothing.
            if (underMouse() && item_.isSubmenu())
                menu_->openSubmenuOf(this);
        });
    }

    const cvk::MenuItem& item() const { return item_; }
    int column() const { return column_; }
    bool selectable() const { return !item_.separator && !item_.grayed; }

    // One option serves both painting and sizing. A default item is drawn as DefaultItem even when
    // it has a submenu, and a row counts as selected while it has the focus or while its own
    // submenu is open and visible.
    QStyleOptionMenuItem option() const
    {
        QStyleOptionMenuItem opt;
        opt.initFrom(this);
        opt.text = shown_;
        opt.menuItemType = item_.separator     ? QStyleOptionMenuItem::Separator
                           : item_.isSubmenu() ? QStyleOptionMenuItem::SubMenu
                                               : QStyleOptionMenuItem::Normal;
        if (item_.isDefault)
            opt.menuItemType = QStyleOptionMenuItem::DefaultItem;
        opt.checkType =
            item_.ticked ? QStyleOptionMenuItem::NonExclusive : QStyleOptionMenuItem::NotCheckable;
        opt.checked = item_.ticked;
        opt.font = font();
        if (item_.isDefault)
            opt.font.setBold(true);
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.maxIconWidth = 0;
        opt.reservedShortcutWidth = shortcutWidth_;
        opt.menuRect = parentWidget()->rect();
        opt.rect = rect();
        if (hasFocus() || (menu_->submenu_ && menu_->submenu_->isVisible() && openedSubmenu_))
            opt.state |= QStyle::State_Selected;
        if (!item_.grayed)
            opt.state |= QStyle::State_Enabled;
        else
            opt.state &= ~QStyle::State_Enabled;
        return opt;
    }

    QSize sizeHint() const override
    {
        QStyleOptionMenuItem opt = option();
        const QString text = opt.text.section(QLatin1Char('\t'), 0, 0);
        // Text before the tab plus the column's shortcut width, with a 24 pixel gap when there is
        // any: text 100 and shortcut 40 give 164, and the style then adds its margins.
        const int textWidth =
            opt.fontMetrics.horizontalAdvance(text) + shortcutWidth_ + (shortcutWidth_ ? 24 : 0);
        return style()->sizeFromContents(QStyle::CT_MenuItem, &opt,
                                         QSize(textWidth, opt.fontMetrics.height()), this);
    }
    // setItems sets this to the widest shortcut in the row's column, so every shortcut in a column
    // lines up.
    void setShortcutWidth(int width) { shortcutWidth_ = width; }
    // This row's own shortcut width, 0 without a tab part; setItems takes the maximum over a
    // column.
    int shortcutWidth() const
    {
        const QString shortcut = shown_.section(QLatin1Char('\t'), 1);
        return shortcut.isEmpty()
                   ? 0
                   : QFontMetrics(itemFont(font(), item_.isDefault)).horizontalAdvance(shortcut);
    }
    void setOpenedSubmenu(bool on)
    {
        // Repainted so that the highlight follows the open submenu even when the focus has moved
        // into it.
        openedSubmenu_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QStyleOptionMenuItem opt = option();
        style()->drawControl(QStyle::CE_MenuItem, &opt, &painter, this);
    }
    void enterEvent(QEnterEvent*) override
    {
        // Hovering moves the focus, so the mouse and the keyboard share a single highlight.
        if (!selectable())
            return;
        setFocus(Qt::MouseFocusReason);
        menu_->showHint(this);
        if (item_.isSubmenu())
            submenuTimer_.start();
    }
    void mouseMoveEvent(QMouseEvent*) override
    {
        // Takes the focus back when the keys moved it away while the mouse stayed on this row.
        if (selectable() && !hasFocus())
            setFocus(Qt::MouseFocusReason);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the row chooses nothing, so dragging off cancels a press.
        if (event->button() != Qt::LeftButton || !selectable() ||
            !rect().contains(event->position().toPoint()))
            return;
        activate();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        update();
        menu_->showHint(this);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up: menu_->moveFocus(this, -1, 0); return;
        case Qt::Key_Down: menu_->moveFocus(this, +1, 0); return;
        case Qt::Key_Left: menu_->moveFocus(this, 0, -1); return;
        // Right opens the submenu on a submenu row, and moves to the next column on any other row.
        case Qt::Key_Right:
            if (item_.isSubmenu())
                menu_->openSubmenuOf(this);
            else
                menu_->moveFocus(this, 0, +1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: activate(); return;
        default: QWidget::keyPressEvent(event);
        }
    }
    bool focusNextPrevChild(bool next) override
    {
        // Tab and Backtab step like Down and Up; returning true keeps the focus inside the menu.
        menu_->moveFocus(this, next ? +1 : -1, 0);
        return true;
    }

private:
    void activate()
    {
        // A row that has neither a submenu nor a command does nothing when activated.
        if (item_.isSubmenu())
            menu_->openSubmenuOf(this);
        else if (item_.command != 0)
            menu_->choose(item_.command);
    }

    FunctionMenu* menu_;
    cvk::MenuItem item_;
    QString shown_;  // the text as drawn
    int column_;
    int shortcutWidth_ = 0;
    bool openedSubmenu_ = false;
    QTimer submenuTimer_;
};

namespace {

// A row is a menu item to screen readers, with the tick of the current
// function as its checked state.
class MenuRowAccessible final : public QAccessibleWidget {
public:
    explicit MenuRowAccessible(MenuRow* row) : QAccessibleWidget(row, QAccessible::MenuItem), row_(row) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (row_->item().ticked) {
            s.checkable = true;
            s.checked = true;
        }
        if (row_->item().isSubmenu())
            s.hasPopup = true;
        return s;
    }

private:
    MenuRow* row_;
};

QAccessibleInterface* menuAccessibleFactory(const QString&, QObject* object)
{
    // Any other object gets nullptr, which leaves it to Qt's own interfaces.
    if (auto* row = dynamic_cast<MenuRow*>(object))
        return new MenuRowAccessible(row);
    if (dynamic_cast<FunctionMenu*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PopupMenu);
    return nullptr;
}

}  // namespace

FunctionMenu::FunctionMenu(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    // The static makes the factory install only once per process, however many menus are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(menuAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // Each popup serves once: closing it deletes it later, so code may still run on it after
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAccessibleName(QStringLiteral("Functions"));
}

void FunctionMenu::setItems(const std::vector<cvk::MenuItem>& items)
{
    auto* grid = new QGridLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this) +
                       style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    int column = 0;
    int line = 0;
    for (const cvk::MenuItem& item : items) {
        // A break ends the column only when the column already has rows, and the breaking item
        // heads the new column: A, B, break C, D gives A and B in column 0, C and D in column 1,
        // and columns_ 2.
        if (item.columnBreak && line > 0) {
            ++column;
            line = 0;
        }
        auto* row = new MenuRow(this, item, column);
        rows_.push_back(row);
        grid->addWidget(row, line++, column);
    }
    columns_ = column + 1;
    // Each column lines its shortcuts up at its own right edge.
    for (int c = 0; c < columns_; ++c) {
        int width = 0;
        for (MenuRow* row : rows_)
            if (row->column() == c)
                width = std::max(width, row->shortcutWidth());
        for (MenuRow* row : rows_)
            if (row->column() == c)
                row->setShortcutWidth(width);
    }
    // Rows keep their natural height, and the extra empty row below takes the spare room, so a
    // shorter column stays at the top.
    for (int line2 = 0; line2 < grid->rowCount(); ++line2)
        grid->setRowStretch(line2, 0);
    grid->setRowStretch(grid->rowCount(), 1);
    // Tab and the arrows walk the rows in their order.
    for (size_t i = 1; i < rows_.size(); ++i)
        setTabOrder(rows_[i - 1], rows_[i]);
}

// The full texts, with accelerator marks and tab parts, in the form row() matches.
QStringList FunctionMenu::texts() const
{
    QStringList texts;
    for (const MenuRow* row : rows_)
        if (!row->item().separator)
            texts << qs(row->item().text);
    return texts;
}

QWidget* FunctionMenu::row(const QString& text) const
{
    // The first non-separator row whose full text is exactly equal, or nullptr.
    for (MenuRow* row : rows_)
        if (!row->item().separator && qs(row->item().text) == text)
            return row;
    return nullptr;
}

void FunctionMenu::popup(const QPoint& globalPos)
{
    // Sized first so that the clamping below uses the final width and height.
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    const QRect room = screen ? screen->availableGeometry() : QRect(globalPos, size());
    QPoint at = globalPos;
    // Shifted left just enough to end at the screen's edge: right edge 1919, width 300 and x 1800
    // give x 1620. Without a screen the room equals the frame itself and nothing moves.
    if (at.x() + width() > room.right() + 1)
        at.setX(std::max(room.left(), room.right() + 1 - width()));
    if (at.y() + height() > room.bottom() + 1)
        at.setY(std::max(room.top(), room.bottom() + 1 - height()));
    move(at);
    show();
    activateWindow();
    for (MenuRow* row : rows_)
        if (row->selectable()) {
            // The first item has the focus for the keyboard, without showing
            // a hint the mouse user did not ask for.
            row->blockSignals(true);
            row->setFocus(Qt::PopupFocusReason);
            row->blockSignals(false);
            break;
        }
}

void FunctionMenu::choose(int command)
{
    chosen_ = true;
    // close() sends the hide first, so onClosed has run before onCommand.
    close();
    if (onCommand)
        onCommand(command);
}

void FunctionMenu::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    QToolTip::hideText();
    if (submenu_)
        submenu_->close();
    if (onClosed) {
        // Moved out and cleared before the call, so a later hide cannot run the same callback
        // again.
        auto closed = std::move(onClosed);
        onClosed = nullptr;
        closed();
    }
}

void FunctionMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes the whole menu, and through hideEvent any open submenu too.
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FunctionMenu::moveFocus(MenuRow* from, int rowStep, int columnStep)
{
    const auto at = std::find(rows_.begin(), rows_.end(), from);
    if (at == rows_.end())
        return;
    if (rowStep != 0) {
        // Up and Down walk every row in list order, across columns, with wrap-around and
        // unselectable rows skipped; adding n keeps the index positive. With 5 rows, 0 and -1 give
        // 4, and 4 and +1 give 0. After n tries with no selectable row the focus stays.
        const auto n = static_cast<long>(rows_.size());
        long i = at - rows_.begin();
        for (long k = 0; k < n; ++k) {
            i = (i + rowStep + n) % n;
            if (rows_[static_cast<size_t>(i)]->selectable()) {
                rows_[static_cast<size_t>(i)]->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        return;
    }
    // The row of the next column nearest in height.
    const int column = from->column() + columnStep;
    MenuRow* best = nullptr;
    for (MenuRow* row : rows_)
        if (row->column() == column && row->selectable() &&
            (!best || std::abs(row->y() - from->y()) < std::abs(best->y() - from->y())))
            best = row;
    if (best)
        best->setFocus(Qt::TabFocusReason);
}

void FunctionMenu::showHint(MenuRow* row)
{
    const cvk::MenuItem& item = row->item();
    // Only rows with a command have a hint; the tooltip sits at the row's top-right corner, and a
    // row without one hides the last tooltip.
    const std::optional<std::string> hint =
        item.command != 0 ? cvk::menuHint(item.command, spoken(qs(item.text)).toStdString()) : std::nullopt;
    if (hint)
        QToolTip::showText(row->mapToGlobal(QPoint(row->width(), 0)), cvk::shown::programHtml(*hint));
    else
        QToolTip::hideText();
}

QMenu* FunctionMenu::buildSubmenu(const std::vector<cvk::MenuItem>& items, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Hints in a submenu depend on the action's data, which only items with a command are given.
    connect(menu, &QMenu::hovered, menu, [](QAction* action) {
        const std::optional<std::string> hint =
            action->data().isValid()
                ? cvk::menuHint(action->data().toInt(), spoken(action->text()).toStdString())
                : std::nullopt;
        if (hint)
            QToolTip::showText(QCursor::pos(), cvk::shown::programHtml(*hint));
        else
            QToolTip::hideText();
    });
    for (const cvk::MenuItem& item : items) {
        // A column break inside a submenu becomes a separator unless it would be the first entry.
        if (item.separator || (item.columnBreak && !menu->actions().isEmpty()))
            menu->addSeparator();
        if (item.separator)
            continue;
        QAction* action = nullptr;
        if (item.isSubmenu()) {
            // Nested levels are built recursively and owned by the menu above them.
            QMenu* sub = buildSubmenu(item.submenu, menu);
            sub->setTitle(cvk::shown::menuText(qs(item.text), menu->fontMetrics(), kItemTextWidth));
            action = menu->addMenu(sub);
        } else {
            action =
                menu->addAction(cvk::shown::menuText(qs(item.text), menu->fontMetrics(), kItemTextWidth));
            const int command = item.command;
            // Connected with the frame as context, so choosing from a submenu closes the frame and
            // reports through choose.
            if (command != 0)
                connect(action, &QAction::triggered, this, [this, command] { choose(command); });
        }
        if (item.command != 0)
            action->setData(item.command);
        if (item.ticked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        action->setEnabled(!item.grayed);
        if (item.isDefault) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
    return menu;
}

void FunctionMenu::openSubmenuOf(MenuRow* row)
{
    // Only one submenu exists at a time; the old one is closed and deleted later, so it stays
    // valid while its own signals are delivered.
    if (submenu_) {
        submenu_->close();
        submenu_->deleteLater();
    }
    for (MenuRow* other : rows_)
        other->setOpenedSubmenu(other == row);
    QMenu* menu = buildSubmenu(row->item().submenu, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    submenu_ = menu;
    // The row's highlight ends when its menu hides, whether it was closed by choosing, by Escape
    // or by opening another one.
    connect(menu, &QMenu::aboutToHide, row, [row] { row->setOpenedSubmenu(false); });
    menu->popup(row->mapToGlobal(QPoint(row->width(), 0)));
    // The first action is made active so that the arrow keys work in the submenu at once.
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().first());
}
