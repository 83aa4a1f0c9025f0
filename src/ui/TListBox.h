#pragma once

#include <QListWidget>

namespace dodediz {

// A list with at most one selected line that tells apart what the user does
// from what code does: Click is emitted for a click of the user in the list
// and for any change of the selected line that the user makes, by the
// keyboard or through a screen reader, never for a change made by code.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    // Position of the selected line, or -1 when none is selected.
    int GetItemIndex() const;
    // Selects the line (or none for -1) without emitting Click.
    void SetItemIndex(int index);
    // Removes every line, or line `index`, without emitting Click.
    void ClearLines();
    void DeleteLine(int index);

Q_SIGNALS:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SelectionChanged();

    // Above zero while a change of the selection is not to emit Click by
    // itself: made by code, or by an event that emits Click when it ends.
    int FQuiet = 0;
    // The selected line when a mouse button went down.
    int FIndexBeforePress = -1;
};

} // namespace dodediz
