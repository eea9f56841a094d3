/*
 * Presents the components of a CWorkspace as a flat list model, keeping its own copy of the
 * wrapper order in m_rows. The Workspace's signals keep that copy in step: an addition appends a
 * row, a removal or an erase drops rows before the Workspace lets go of them, a rename or icon or
 * state change repaints one row, and a new icon order reorders rows while carrying persistent
 * indexes along. A rename made in a view sets the wrapper's text and is reported through
 * itemRenamed.
 */
#include "TWorkspaceListModel.h"

#include "CKAVWrapper.h"
#include "CWorkspace.h"

TWorkspaceListModel::TWorkspaceListModel(CWorkspace& workspace, QObject* parent)
    : QAbstractListModel(parent)
    , m_workspace(workspace)
{
    // Without this snapshot, components present before the model was made would not appear.
    m_rows = workspace.iconOrder();
    connect(&workspace, &CWorkspace::componentAdded, this, &TWorkspaceListModel::added);
    connect(&workspace, &CWorkspace::componentAboutToBeRemoved, this, &TWorkspaceListModel::aboutToBeRemoved);
    connect(&workspace, &CWorkspace::aboutToBeErased, this, &TWorkspaceListModel::aboutToBeErased);
    connect(&workspace, &CWorkspace::componentRenamed, this, &TWorkspaceListModel::changed);
    connect(&workspace, &CWorkspace::componentIconChanged, this, &TWorkspaceListModel::changed);
    connect(&workspace, &CWorkspace::componentStateChanged, this, &TWorkspaceListModel::changed);
    connect(&workspace, &CWorkspace::iconOrderChanged, this, &TWorkspaceListModel::arrange);
}

int TWorkspaceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

CKAVWrapper* TWorkspaceListModel::wrapper(const QModelIndex& index) const
{
    // Rejects indexes of other models and rows beyond the copy, such as a stale index kept past a
    // removal.
    if (!index.isValid() || index.model() != this || index.row() >= m_rows.size())
        return nullptr;
    return m_rows[index.row()];
}

QModelIndex TWorkspaceListModel::indexOf(CKAVWrapper* wrapper) const
{
    // From the end: changes come mostly from the components added last.
    const qsizetype row = wrapper ? m_rows.lastIndexOf(wrapper) : -1;
    return row < 0 ? QModelIndex() : index(int(row));
}

QVariant TWorkspaceListModel::data(const QModelIndex& index, int role) const
{
    CKAVWrapper* w = wrapper(index);
    if (!w)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: // the whole name, also when the caption is elided
        return w->text();
    case Qt::DecorationRole:
        return w->icon();
    case kWrapperRole:
        // The raw pointer, untyped; readers cast it back and take no ownership.
        return QVariant::fromValue(static_cast<void*>(w));
    default:
        return {};
    }
}

bool TWorkspaceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    CKAVWrapper* w = wrapper(index);
    // Only EditRole is accepted, and the value is taken as a string.
    if (!w || role != Qt::EditRole)
        return false;
    w->setText(value.toString());
    emit itemRenamed(w);
    return true;
}

Qt::ItemFlags TWorkspaceListModel::flags(const QModelIndex& index) const
{
    if (!wrapper(index))
        return Qt::NoItemFlags;
    // Renamed in place; never dragged or dropped.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

void TWorkspaceListModel::added(CKAVWrapper* wrapper)
{
    // New components always go to the end, whatever the Workspace order is, until the next
    // arrange().
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(wrapper);
    endInsertRows();
}

void TWorkspaceListModel::aboutToBeRemoved(CKAVWrapper* wrapper)
{
    const int row = int(m_rows.indexOf(wrapper));
    // A wrapper not in the copy is ignored, so its removal changes nothing here.
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void TWorkspaceListModel::aboutToBeErased()
{
    // A reset rather than row removals, since every row goes at once.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TWorkspaceListModel::changed(CKAVWrapper* wrapper)
{
    const QModelIndex at = indexOf(wrapper);
    // A wrapper not in the list emits nothing.
    if (at.isValid())
        emit dataChanged(at, at);
}

void TWorkspaceListModel::arrange()
{
    // Also when the order stays: an arrangement lays every icon out again.
    const QList<CKAVWrapper*> order = m_workspace.iconOrder();
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        // Each persistent index follows its wrapper: a wrapper moving from row 0 to row 2 keeps
        // its selection and current mark, and a wrapper absent from the new order gets an invalid
        // index.
        const qsizetype row = order.indexOf(wrapper(old));
        after.append(row < 0 ? QModelIndex() : index(int(row)));
    }
    m_rows = order;
    changePersistentIndexList(before, after);
    emit layoutChanged();
}
