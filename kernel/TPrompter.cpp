/*
 * Sends every prompt through TPrompter::current(), which returns the installed prompter or else
 * one TDialogPrompter created on first use. TDialogPrompter shows real Qt message boxes and file
 * dialogs. The ask and show helpers build their button lists, call message on the current prompter
 * and turn the returned index into an answer. A test installs its own prompter to answer without a
 * dialog, and installs null to go back.
 */
#include "TPrompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QPushButton>

namespace NS_Utilities {

namespace {
TDialogPrompter& interactivePrompter()
{
    static TDialogPrompter s_prompter;
    return s_prompter;
}
// Holds only the pointer and nothing here deletes it, so an installed prompter must stay alive
// until another one (or null) is installed.
TPrompter* s_current = nullptr;
} // namespace

TPrompter::~TPrompter() = default;

int TPrompter::runDialog(QDialog& dialog)
{
    return dialog.exec();
}

TPrompter* TPrompter::current()
{
    return s_current ? s_current : &interactivePrompter();
}

void TPrompter::install(TPrompter* prompter)
{
    s_current = prompter;
}

int TDialogPrompter::message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                             const QString& text, const QStringList& buttons,
                             int defaultButton, int escapeButton)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> made;
    for (const QString& label : buttons)
        made.append(box.addButton(label, QMessageBox::AcceptRole));
    // With no labels a single Ok button is shown, and it is index 0.
    if (made.isEmpty())
        made.append(box.addButton(QMessageBox::Ok));
    // An index outside the buttons sets no default or escape button.
    if (defaultButton >= 0 && defaultButton < made.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(made[defaultButton]));
    if (escapeButton >= 0 && escapeButton < made.size())
        box.setEscapeButton(made[escapeButton]);
    box.exec();
    const int chosen = made.indexOf(box.clickedButton());
    // If the box is closed without a listed button being clicked, the caller's escape index is
    // returned as given, even if it names no button.
    return chosen >= 0 ? chosen : escapeButton;
}

QString TDialogPrompter::saveFileName(QWidget* parent, const QString& startWith, const QString& filter,
                                      const QString& caption, QString* selectedFilter)
{
    // Qt's argument order puts caption before startWith; the dialog does not ask before an
    // existing file is chosen.
    return QFileDialog::getSaveFileName(parent, caption, startWith, filter, selectedFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

QString TDialogPrompter::openFileName(QWidget* parent, const QString& startWith, const QString& filter,
                                      const QString& caption, QString* selectedFilter)
{
    return QFileDialog::getOpenFileName(parent, caption, startWith, filter, selectedFilter);
}

TAnswer askYesNoCancel(QWidget* parent, const QString& caption, const QString& text)
{
    const int chosen = TPrompter::current()->message(
        parent, QMessageBox::Question, caption, text,
        {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")}, 0, 2);
    switch (chosen) {
    case 0: return TAnswer::Yes;
    case 1: return TAnswer::No;
    // Index 2, which is also the escape index, and any other value count as Cancel.
    default: return TAnswer::Cancel;
    }
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& text,
              const QString& yes, const QString& no)
{
    return TPrompter::current()->message(parent, QMessageBox::Question, caption, text,
                                         {yes, no}, 0, 1) == 0;
}

static void inform(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    // One OK button serves as both the default and the escape, so the result does not matter.
    TPrompter::current()->message(parent, icon, caption, text, {QStringLiteral("OK")}, 0, 0);
}

void showCritical(QWidget* parent, const QString& caption, const QString& text)
{
    inform(parent, QMessageBox::Critical, caption, text);
}

void showWarning(QWidget* parent, const QString& caption, const QString& text)
{
    inform(parent, QMessageBox::Warning, caption, text);
}

void showInformation(QWidget* parent, const QString& caption, const QString& text)
{
    inform(parent, QMessageBox::Information, caption, text);
}

} // namespace NS_Utilities
