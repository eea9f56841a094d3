/*
 * Wraps QListView in icon mode and maps between CKAVWrapper pointers and model indexes through
 * TWorkspaceListModel, so callers work with wrappers rather than rows. Positions flow both ways:
 * storeIconPositions copies each icon's laid-out place into its wrapper, and applyIconPositions
 * moves pinned wrappers back to theirs, which doItemsLayout repeats after every new layout. The
 * wrapper and position methods do nothing, or return empty values, while no model is set.
 */
#include "TWorkspaceIconView.h"

#include "CKAVWrapper.h"
#include "TWorkspaceListModel.h"

TWorkspaceIconView::TWorkspaceIconView(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    // Icons must be placeable (Static ignores given positions), but never dragged.
    setMovement(QListView::Free);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Drops are also refused on the viewport, the widget that receives drag events.
    viewport()->setAcceptDrops(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TWorkspaceIconView::setWorkspaceModel(TWorkspaceListModel* model)
{
    // The typed pointer is kept beside setModel so wrapper lookups need no cast.
    m_model = model;
    setModel(model);
}

int TWorkspaceIconView::count() const
{
    return m_model ? m_model->rowCount() : 0;
}

CKAVWrapper* TWorkspaceIconView::wrapperAt(const QPoint& pos) const
{
    return m_model ? m_model->wrapper(indexAt(pos)) : nullptr;
}

QList<CKAVWrapper*> TWorkspaceIconView::iconOrder() const
{
    return m_model ? m_model->rows() : QList<CKAVWrapper*>();
}

bool TWorkspaceIconView::isSelected(CKAVWrapper* wrapper) const
{
    const QModelIndex index = m_model ? m_model->indexOf(wrapper) : QModelIndex();
    return index.isValid() && selectionModel() && selectionModel()->isSelected(index);
}

void TWorkspaceIconView::setSelected(CKAVWrapper* wrapper, bool selected)
{
    const QModelIndex index = m_model ? m_model->indexOf(wrapper) : QModelIndex();
    if (index.isValid() && selectionModel())
        selectionModel()->select(index, selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Deselect);
}

void TWorkspaceIconView::setCurrent(CKAVWrapper* wrapper)
{
    const QModelIndex index = m_model ? m_model->indexOf(wrapper) : QModelIndex();
    if (index.isValid() && selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

QPoint TWorkspaceIconView::iconPosition(CKAVWrapper* wrapper)
{
    const QModelIndex index = m_model ? m_model->indexOf(wrapper) : QModelIndex();
    if (!index.isValid())
        return QPoint(0, 0);
    // Forces a pending layout first, so rectForIndex gives the current place rather than a stale
    // one.
    executeDelayedItemsLayout();
    return rectForIndex(index).topLeft();
}

void TWorkspaceIconView::storeIconPositions()
{
    if (!m_model)
        return;
    executeDelayedItemsLayout();
    const QList<CKAVWrapper*>& rows = m_model->rows();
    for (int row = 0; row < rows.size(); ++row)
        rows[row]->setIconPosition(rectForIndex(m_model->index(row)).topLeft());
}

void TWorkspaceIconView::applyIconPositions()
{
    if (!m_model)
        return;
    const QList<CKAVWrapper*>& rows = m_model->rows();
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row]->iconPinned())
            setPositionForIndex(rows[row]->iconPosition(), m_model->index(row));
}

void TWorkspaceIconView::doItemsLayout()
{
    QListView::doItemsLayout();
    // A new layout puts every icon into the grid; placed icons go back to their places.
    applyIconPositions();
}
