#pragma once
// Draws a Workspace icon with its caption under it: black on a solid white background,
// elided when it is wider than the item (the tool tip shows the whole name). Limits
// in-place renames to the icon view's maximum text length. GUI thread.

#include <QStyledItemDelegate>

class TIconViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kMaxTextLength = 63;
    // Widest an item gets; longer captions are elided.
    static constexpr int kMaxItemWidth = 120;

    explicit TIconViewDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
