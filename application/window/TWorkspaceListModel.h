#pragma once
// The Workspace as a list for the icon view: one row per component, in icon order (new
// components at the end until the Workspace is arranged again). Rows point at wrappers
// owned by the Workspace model; the model follows its signals. GUI thread.

#include <QAbstractListModel>
#include <QList>

class CKAVWrapper;
class CWorkspace;

class TWorkspaceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The wrapper of a row (CKAVWrapper*).
    static constexpr int kWrapperRole = Qt::UserRole + 1;

    explicit TWorkspaceListModel(CWorkspace& workspace, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Editing is the user's in-place rename: the text is taken as typed, then itemRenamed
    // lets the window accept or refuse it.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    CKAVWrapper* wrapper(const QModelIndex& index) const;
    QModelIndex indexOf(CKAVWrapper* wrapper) const;
    // The wrappers in the order shown.
    const QList<CKAVWrapper*>& rows() const { return m_rows; }

signals:
    void itemRenamed(CKAVWrapper* wrapper);

private:
    void added(CKAVWrapper* wrapper);
    void aboutToBeRemoved(CKAVWrapper* wrapper);
    void aboutToBeErased();
    void changed(CKAVWrapper* wrapper);
    void arrange();

    CWorkspace& m_workspace;
    QList<CKAVWrapper*> m_rows;
};
