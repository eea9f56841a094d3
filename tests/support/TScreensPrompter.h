#pragma once
// For the programs that take the manual's screenshots: the Setup dialog that a new session
// opens when no default Workspace is stored is not part of their screens, so it is passed
// over; every other prompt is shown as usual. Installed while it lives.

#include "TPrompter.h"

#include <QDialog>

class TScreensPrompter : public NS_Utilities::TDialogPrompter
{
public:
    TScreensPrompter() { install(this); }
    ~TScreensPrompter() override { install(nullptr); }
    int runDialog(QDialog& dialog) override
    {
        return dialog.objectName() == QLatin1String("SetupDlg") ? int(QDialog::Rejected)
                                                                 : TDialogPrompter::runDialog(dialog);
    }
};
