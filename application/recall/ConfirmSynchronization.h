#pragma once
// The confirmation dialog of Ravuz Uzuvuv: direction, the devices concerned, OK or Cancel.
// GUI thread only.

#include "ui_ConfirmSynchronization.h"

#include <QDialog>

class ConfirmSynchronization : public QDialog, public Ui_ConfirmSynchronization
{
    Q_OBJECT
public:
    // `name` becomes the object name when given (the form's own name otherwise).
    explicit ConfirmSynchronization(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                    Qt::WindowFlags flags = {});

public slots:
    virtual void buttonHelp_clicked();

signals:
    void doHelp(QWidget* parent);

protected slots:
    virtual void languageChange();
};
