/*
 * Answers a screen reader's questions about a drop-down list from the live QComboBox, keeping no
 * copy of its text or state. The popup's view serves as the single child, and its visibility
 * decides both the reported state and what an action does.
 */
#include "ui/TAccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace dodediz {

TAccessibleComboBox::TAccessibleComboBox(QComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

QComboBox* TAccessibleComboBox::Box() const
{
    // The cast holds because the constructor accepts nothing but a QComboBox.
    return static_cast<QComboBox*>(widget());
}

QString TAccessibleComboBox::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        // Without a given name the chosen entry serves as the name, so name and value are then the
        // same text.
        if (!Box()->accessibleName().isEmpty())
            return Box()->accessibleName();
        return Box()->currentText();
    case QAccessible::Value:
        return Box()->currentText();
    default:
        return QAccessibleWidget::text(kind);
    }
}

QAccessible::State TAccessibleComboBox::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = Box()->view()->isVisible();
    state.collapsed = !state.expanded;
    return state;
}

// The entries are the one child, as the popup list.
int TAccessibleComboBox::childCount() const
{
    return 1;
}

QAccessibleInterface* TAccessibleComboBox::child(int index) const
{
    return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
}

int TAccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const
{
    // Must agree with child(): the view is index 0, and anything else, null included, is -1.
    return child && child->object() == Box()->view() ? 0 : -1;
}

QStringList TAccessibleComboBox::actionNames() const
{
    return QStringList { showMenuAction(), pressAction() } + QAccessibleWidget::actionNames();
}

void TAccessibleComboBox::doAction(const QString& action)
{
    if (action == showMenuAction() || action == pressAction()) {
        // Both actions toggle, so a second press closes the list.
        if (Box()->view()->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(action);
}

} // namespace dodediz
