/*
 * Sets up a dialog built with setupUi. OK accepts, Cancel rejects, and Help re-emits as doHelp
 * with the dialog itself, so a listener can show help modal to it.
 */
#include "ConfirmSynchronization.h"

ConfirmSynchronization::ConfirmSynchronization(QWidget* parent, const char* name, bool modal,
                                               Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    // A null name keeps the default object name.
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    languageChange();
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttonHelp, &QPushButton::clicked, this, &ConfirmSynchronization::buttonHelp_clicked);
}

void ConfirmSynchronization::buttonHelp_clicked()
{
    emit doHelp(this);
}

void ConfirmSynchronization::languageChange()
{
    retranslateUi(this);
}
