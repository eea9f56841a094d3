#pragma once
// Importing and exporting .syx files for the library. A file that is refused changes
// nothing. No widgets: the page asks for the file names.
//
// Threads: any (the page calls them on the GUI thread).

#include "TSysExLibrary.h"

#include <QList>
#include <QString>

namespace NS_SyxFiles {

// Largest file read at once.
inline constexpr qint64 kMaxFile = 256LL * 1024 * 1024;

// Appends the file's messages, named after the file ("<name> 1", ...). Empty on success,
// else the reason (the library is unchanged).
QString importFile(TSysExLibrary& library, const QString& path);
// Writes the messages of `rows` (all when empty) in library order. Empty on success.
QString exportFile(const TSysExLibrary& library, const QString& path, const QList<int>& rows = {});

} // namespace NS_SyxFiles
