#pragma once
// The button bar under the progress rows: "Cancel Ravuz Uzuvuv" and "Continue".
// GUI thread only.

#include "ui_cancelTotalRecall.h"

#include <QWidget>

class cancelTotalRecall : public QWidget, public Ui_cancelTotalRecall
{
    Q_OBJECT
public:
    explicit cancelTotalRecall(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

protected slots:
    virtual void languageChange();
};
