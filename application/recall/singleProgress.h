#pragma once
// One row of the progress dialog: the component's name, its current step, a progress bar
// and its own cancel button (which later shows the final status). GUI thread only.

#include "ui_singleProgress.h"

#include <QWidget>

class singleProgress : public QWidget, public Ui_singleProgress
{
    Q_OBJECT
public:
    explicit singleProgress(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

protected slots:
    virtual void languageChange();
};
