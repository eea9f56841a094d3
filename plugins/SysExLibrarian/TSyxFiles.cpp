/*
 * importFile reads a whole file, decodes it with NS_SyxCodec::read and touches the library only
 * once decoding succeeds, so a refused file changes nothing. exportFile takes a copy of the
 * library's messages, picks the requested rows and writes them through QSaveFile, so the target
 * file is replaced only when the commit succeeds.
 */
#include "TSyxFiles.h"

#include "TSyxCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace NS_SyxFiles {

QString importFile(TSysExLibrary& library, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString());
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kMaxFile)
        return QStringLiteral("\"%1\" is larger than 256 MiB.").arg(QFileInfo(path).fileName());
    const NS_SyxCodec::TReadResult read = NS_SyxCodec::read(file.readAll());
    if (!read.error.isEmpty())
        return QStringLiteral("\"%1\" was not imported. %2").arg(QFileInfo(path).fileName(), read.error);
    // completeBaseName drops only the last suffix, so "bank.a.syx" gives "bank.a". One message
    // takes that name; several become "bank.a 1", "bank.a 2" and so on.
    const QString base = QFileInfo(path).completeBaseName();
    // Every message from one import shares a single timestamp.
    const QDateTime now = QDateTime::currentDateTime();
    QList<TSysExMessage> messages;
    for (qsizetype i = 0; i < read.messages.size(); ++i)
        messages.append({read.messages[i],
                         read.messages.size() == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(i + 1), now, true});
    // A single append means the listeners hear one change for the whole file.
    library.append(messages);
    return QString();
}

QString exportFile(const TSysExLibrary& library, const QString& path, const QList<int>& rows)
{
    const QList<TSysExMessage> all = library.messages();
    QList<QByteArray> chosen;
    if (rows.isEmpty()) {
        for (const TSysExMessage& m : all)
            chosen.append(m.bytes);
    } else {
        // Rows are taken in the order given. Out-of-range rows are skipped without an error, and a
        // repeated row is written twice.
        for (int row : rows)
            if (row >= 0 && row < all.size())
                chosen.append(all[row].bytes);
    }
    // Reached with an empty library, or when every requested row was out of range.
    if (chosen.isEmpty())
        return QStringLiteral("There is nothing to export.");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("\"%1\" cannot be written: %2").arg(path, file.errorString());
    file.write(NS_SyxCodec::write(chosen));
    // The result of write is not checked here; QSaveFile reports a failed write through commit,
    // which then discards the temporary file.
    if (!file.commit())
        return QStringLiteral("\"%1\" cannot be written: %2").arg(path, file.errorString());
    return QString();
}

} // namespace NS_SyxFiles
