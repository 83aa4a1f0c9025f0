/*
 * Decides which accessible object Qt gets for a widget, and changes what is told of marked ones.
 * The static calls leave a property on the widget and install the factory; Create reads the
 * properties later, when Qt asks. The state and text overrides then adjust the answers of
 * QAccessibleWidget.
 */
#include "ui/TAccessibleControl.h"

#include "ui/TAccessibleComboBox.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace dodediz {

namespace {

// Marks read by the factory; a property survives until the object asks for
// its accessible side, whenever that is.
const char* const FrameProperty = "dodediz_accessible_frame";
const char* const CoveredProperty = "dodediz_accessible_covered";

} // namespace

TAccessibleControl::TAccessibleControl(QWidget* widget, QAccessible::Role role, bool covered)
    : QAccessibleWidget(widget, role)
    , FCovered(covered)
{
}

void TAccessibleControl::InstallFactory()
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(&TAccessibleControl::Create);
}

void TAccessibleControl::ShowAsFrame(QWidget* window)
{
    InstallFactory();
    window->setProperty(FrameProperty, true);
}

void TAccessibleControl::HideFromReaders(QWidget* covered)
{
    InstallFactory();
    covered->setProperty(CoveredProperty, true);
}

// The order of tests matters: a frame mark wins over a covered mark, and a covered drop-down list
// is told as covered text. A widget never marked has an invalid property, which reads as false.
// Null leaves the object to Qt's other factories.
QAccessibleInterface* TAccessibleControl::Create(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (widget->property(FrameProperty).toBool() && widget->isWindow())
        return new TAccessibleControl(widget, QAccessible::Window, false);
    if (widget->property(CoveredProperty).toBool())
        return new TAccessibleControl(widget, QAccessible::StaticText, true);
    if (auto* box = qobject_cast<QComboBox*>(widget); box && !box->isEditable())
        return new TAccessibleComboBox(box);
    return nullptr;
}

QAccessible::State TAccessibleControl::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The widget itself stays visible; just the reported flags change.
    if (FCovered) {
        state.invisible = true;
        state.offscreen = true;
        state.focusable = false;
    }
    return state;
}

QString TAccessibleControl::text(QAccessible::Text kind) const
{
    // A name given explicitly wins over the label's own text.
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget()))
            return label->text();
    }
    return QAccessibleWidget::text(kind);
}

} // namespace dodediz
