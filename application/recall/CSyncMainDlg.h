#pragma once
// The progress dialog of Ravuz Uzuvuv: a scrolling column of progress rows and the button
// bar below. GUI thread only; created and deleted by the engine's window side.

#include <QDialog>
#include <QList>

class QScrollArea;
class QVBoxLayout;
class cancelTotalRecall;
class singleProgress;

class CSyncMainDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSyncMainDlg(QWidget* parent = nullptr);

    // Appends a row showing `name`; its own cancel button starts hidden.
    singleProgress* addRow(const QString& name);
    // Gives every row's name column the width of the widest name and sizes the scrolling
    // area to one row.
    void fitNames();
    void scrollToRow(singleProgress* row);

    cancelTotalRecall* bar() const { return m_bar; }
    QScrollArea* rowArea() const { return m_scroll; }
    const QList<singleProgress*>& rows() const { return m_rows; }

public slots:
    void accept() override;

private:
    QScrollArea* m_scroll;
    QWidget* m_inner;
    QVBoxLayout* m_innerLayout;
    cancelTotalRecall* m_bar;
    QList<singleProgress*> m_rows;
};
