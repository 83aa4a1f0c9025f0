#include "ui/TListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace dodediz {

TListBox::TListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    // Every line is one line of text: laying out a long list then costs
    // nothing per line, which keeps loading a large job linear.
    setUniformItemSizes(true);
}

int TListBox::GetItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = GetItemIndex();
    QListWidget::keyPressEvent(event);
    if (GetItemIndex() != before)
        Q_EMIT Click();
}

} // namespace dodediz
