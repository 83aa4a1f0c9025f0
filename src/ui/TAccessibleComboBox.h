#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>

class QComboBox;

namespace dodediz {

// A drop-down list as a screen reader sees it: named by the name it was
// given ("Currency"), its chosen entry as its value. Qt names one by its
// chosen entry, so a reader could not tell what the list is for.
class TAccessibleComboBox : public QAccessibleWidget {
public:
    explicit TAccessibleComboBox(QComboBox* box);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    QComboBox* Box() const;
};

} // namespace dodediz
