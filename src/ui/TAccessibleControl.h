#pragma once

#include <QAccessibleWidget>

namespace dodediz {

// What a screen reader is told about a control whose role or visibility
// differs from what Qt gives its class: a main window is a frame, a label
// that another control covers is not shown to the reader (it stays where it
// is, so the window's picture does not change), and a drop-down list is
// named by its own name (TAccessibleComboBox).
class TAccessibleControl : public QAccessibleWidget {
public:
    // Each must be called before anything asks for the control's accessible
    // side, that is, right after it is made.
    static void ShowAsFrame(QWidget* window);
    static void HideFromReaders(QWidget* covered);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

private:
    TAccessibleControl(QWidget* widget, QAccessible::Role role, bool covered);
    // Asked by Qt for every object before its own interfaces.
    static QAccessibleInterface* Create(const QString& className, QObject* object);
    static void InstallFactory();

    bool FCovered;
};

} // namespace dodediz
