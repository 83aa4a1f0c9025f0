#include "ui/TListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>

namespace dodediz {

namespace {

// The keys that step from line to line.
bool IsArrowKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

} // namespace

TListBox::TListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    // Every line is one line of text: laying out a long list then costs
    // nothing per line, which keeps loading a large job linear.
    setUniformItemSizes(true);
    // A screen reader selects through the selection model itself.
    connect(this, &QListWidget::itemSelectionChanged, this, &TListBox::SelectionChanged);
}

int TListBox::GetItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index)
{
    const QScopedValueRollback quiet(FQuiet, FQuiet + 1);
    if (index < 0 || index >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TListBox::ClearLines()
{
    const QScopedValueRollback quiet(FQuiet, FQuiet + 1);
    clear();
}

void TListBox::DeleteLine(int index)
{
    const QScopedValueRollback quiet(FQuiet, FQuiet + 1);
    delete takeItem(index);
}

void TListBox::SelectionChanged()
{
    if (FQuiet == 0)
        Q_EMIT Click();
}

void TListBox::mousePressEvent(QMouseEvent* event)
{
    FIndexBeforePress = GetItemIndex();
    const QScopedValueRollback quiet(FQuiet, FQuiet + 1);
    QListWidget::mousePressEvent(event);
}

void TListBox::mouseMoveEvent(QMouseEvent* event)
{
    const QScopedValueRollback quiet(FQuiet, FQuiet + 1);
    QListWidget::mouseMoveEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent* event)
{
    {
        const QScopedValueRollback quiet(FQuiet, FQuiet + 1);
        QListWidget::mouseReleaseEvent(event);
    }
    // A click in the list, or a press that chose a line and was let go
    // outside.
    if (event->button() == Qt::LeftButton
        && (viewport()->rect().contains(event->position().toPoint()) || GetItemIndex() != FIndexBeforePress))
        Q_EMIT Click();
    FIndexBeforePress = GetItemIndex();
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = GetItemIndex();
    {
        const QScopedValueRollback quiet(FQuiet, FQuiet + 1);
        // With no line selected yet, an arrow selects the line that has the
        // focus (the first one after tabbing in) instead of passing it by.
        if (before < 0 && count() > 0 && IsArrowKey(event->key()) && event->modifiers() == Qt::NoModifier) {
            setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
            event->accept();
        } else {
            QListWidget::keyPressEvent(event);
            // Home, End and the page keys that stay on the focused line
            // select it too.
            if (GetItemIndex() < 0 && currentRow() >= 0 && event->modifiers() == Qt::NoModifier
                && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End || event->key() == Qt::Key_PageUp
                    || event->key() == Qt::Key_PageDown))
                setCurrentRow(currentRow(), QItemSelectionModel::ClearAndSelect);
        }
    }
    if (GetItemIndex() != before)
        Q_EMIT Click();
}

} // namespace dodediz
