#pragma once

#include <QListWidget>

namespace dodediz {

// A list with at most one selected line that tells apart what the user does
// from what code does: Click is emitted for a click of the user in the list
// and for a change of the selected line by the keyboard, never for a
// selection made by code.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    // Position of the selected line, or -1 when none is selected.
    int GetItemIndex() const;
    // Selects the line (or none for -1) without emitting Click.
    void SetItemIndex(int index);

Q_SIGNALS:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace dodediz
