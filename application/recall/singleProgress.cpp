/*
 * Builds one progress row from its generated form, sets the optional object name and applies the
 * translated texts.
 */
#include "singleProgress.h"

singleProgress::singleProgress(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    languageChange();
}

void singleProgress::languageChange()
{
    retranslateUi(this);
}
