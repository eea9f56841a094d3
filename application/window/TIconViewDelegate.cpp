/*
 * Paints each Workspace item in two passes: the style draws the item with its text removed, then
 * the delegate draws the caption itself in a centred box at the style's text position. sizeHint
 * caps the item width at kMaxItemWidth but never below the icon width plus 8 pixels, and
 * createEditor limits the in-place editor to kMaxTextLength characters.
 */
#include "TIconViewDelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

TIconViewDelegate::TIconViewDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void TIconViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // Where the caption goes is worked out with the caption in place: without it the style
    // leaves no room for it.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const QString text = opt.text;
    // With the text cleared, the style draws the background, icon and focus only, leaving the
    // caption to the code below.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    if (text.isEmpty())
        return;
    constexpr int margin = 2;
    // Item width minus a 2-pixel margin on each side, never negative.
    const int available = qMax(0, opt.rect.width() - 2 * margin);
    const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, available);
    const int width = qMin(opt.fontMetrics.horizontalAdvance(shown), available);
    QRect box(0, textRect.top(), width + 2 * margin, opt.fontMetrics.height());
    // The box is the text width plus margins, centred: a 120-pixel item with 50 pixels of text
    // gives a 54-pixel box starting 33 pixels in.
    box.moveLeft(opt.rect.left() + (opt.rect.width() - box.width()) / 2);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    // Unselected captions are always black on white whatever the palette; selected ones use the
    // palette's highlight colours.
    painter->fillRect(box, selected ? opt.palette.highlight() : QBrush(Qt::white));
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : QColor(Qt::black));
    painter->setFont(opt.font);
    painter->drawText(box, Qt::AlignCenter, shown);
    painter->restore();
}

QSize TIconViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int iconWidth = option.decorationSize.width() + 8;
    // With a 32-pixel icon the floor is 40: a hint of 200 becomes 120, one of 30 becomes 40.
    size.setWidth(qMax(iconWidth, qMin(size.width(), kMaxItemWidth)));
    return size;
}

QWidget* TIconViewDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit gets the length limit; any other editor is returned unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(kMaxTextLength);
    return editor;
}
