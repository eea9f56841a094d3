/*
 * Builds the button bar from its generated form, sets the optional object name and applies the
 * translated texts.
 */
#include "cancelTotalRecall.h"

cancelTotalRecall::cancelTotalRecall(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    languageChange();
}

void cancelTotalRecall::languageChange()
{
    retranslateUi(this);
}
