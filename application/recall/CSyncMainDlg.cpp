/*
 * Builds the progress dialog: a vertically scrolling column of rows, kept above a trailing
 * stretch, with the cancel bar fixed below it. addRow appends rows. fitNames aligns the name
 * columns of the rows present when it is called. scrollToRow brings one row into view.
 */
#include "CSyncMainDlg.h"

#include "cancelTotalRecall.h"
#include "singleProgress.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

CSyncMainDlg::CSyncMainDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CSyncMainDlg"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll = new QScrollArea(this);
    // The inner widget follows the area's width. Horizontal scrolling is off, so rows only ever
    // scroll vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inner = new QWidget;
    m_innerLayout = new QVBoxLayout(m_inner);
    m_innerLayout->setContentsMargins(0, 0, 0, 0);
    m_innerLayout->setSpacing(0);
    // The stretch stays last and keeps the rows packed at the top when there are fewer than fit.
    m_innerLayout->addStretch(1);
    m_scroll->setWidget(m_inner);
    layout->addWidget(m_scroll, 1);

    m_bar = new cancelTotalRecall(this);
    layout->addWidget(m_bar);
}

singleProgress* CSyncMainDlg::addRow(const QString& name)
{
    auto* row = new singleProgress(m_inner);
    // Rows whose group has not started keep the button's room, so the columns line up.
    QSizePolicy policy = row->buttonCancel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    row->buttonCancel->setSizePolicy(policy);
    row->buttonCancel->hide();
    row->component_name->setText(name);
    // Rows stay in creation order above the stretch.
    m_innerLayout->insertWidget(m_rows.size(), row);
    m_rows.append(row);
    return row;
}

void CSyncMainDlg::fitNames()
{
    int widest = 0;
    for (singleProgress* row : m_rows)
        widest = qMax(widest, row->component_name->fontMetrics().horizontalAdvance(row->component_name->text()));
    for (singleProgress* row : m_rows)
        row->component_name->setMinimumWidth(widest);
    if (m_rows.isEmpty())
        return;
    const QSize row = m_rows.first()->sizeHint();
    const int frame = 2 * m_scroll->frameWidth();
    // The minimum width is one row plus a vertical scroll bar and both sides of the frame, so a
    // scroll bar appearing never crops a row. The height is the larger of the first row's hint and
    // its minimum height.
    m_scroll->setMinimumSize(row.width() + m_scroll->verticalScrollBar()->sizeHint().width() + frame,
                             qMax(row.height(), m_rows.first()->minimumHeight()) + frame);
}

void CSyncMainDlg::scrollToRow(singleProgress* row)
{
    if (row)
        m_scroll->ensureWidgetVisible(row, 0, 0);
}

void CSyncMainDlg::accept()
{
    QDialog::accept();
}
