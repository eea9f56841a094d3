#pragma once
// The Workspace icon view: an icon-mode list view over TWorkspaceListModel. Icons flow in
// a grid and are laid out again when the view is resized or the Workspace changes; an icon
// a document placed stays at its place until the Workspace is arranged again. Icons are
// never dragged. GUI thread.

#include <QListView>

class CKAVWrapper;
class TWorkspaceListModel;

class TWorkspaceIconView : public QListView
{
    Q_OBJECT
public:
    explicit TWorkspaceIconView(QWidget* parent = nullptr);

    void setWorkspaceModel(TWorkspaceListModel* model);
    TWorkspaceListModel* workspaceModel() const { return m_model; }

    // Number of icons, the wrapper of the icon at `pos` (viewport coordinates, null over
    // empty space), and the icons' order.
    int count() const;
    CKAVWrapper* wrapperAt(const QPoint& pos) const;
    QList<CKAVWrapper*> iconOrder() const;

    bool isSelected(CKAVWrapper* wrapper) const;
    void setSelected(CKAVWrapper* wrapper, bool selected);
    // Makes the icon of `wrapper` the current one (keyboard focus), selection unchanged.
    void setCurrent(CKAVWrapper* wrapper);
    // Where the icon of `wrapper` is, in contents coordinates; (0, 0) when it has none.
    QPoint iconPosition(CKAVWrapper* wrapper);
    // Writes every icon's place, as laid out now, into its wrapper (before saving).
    void storeIconPositions();
    // Puts the icons a document placed at their places.
    void applyIconPositions();

    void doItemsLayout() override;

private:
    TWorkspaceListModel* m_model = nullptr;
};
