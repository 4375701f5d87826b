#pragma once

#include "share/UploadEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace capturo {

// The content of history.json, read from its bytes alone and written back. Reading never
// gives up on a damaged file: every entry that is still whole is taken.
struct UploadHistoryFile
{
    // In file order (newest first), each with a usable id that no earlier entry has.
    QList<UploadEntry> entries;
    // The bytes were not a whole history document; the entries are what could be salvaged.
    bool damaged = false;
    // Why the file counts as damaged, for the log; empty when it is whole.
    QString error;
    // Entries left out because their id could name a path outside the history folder, and
    // because an earlier entry had the same id.
    QStringList unsafeIds;
    QStringList duplicateIds;

    [[nodiscard]] static UploadHistoryFile parse(const QByteArray &bytes);
    [[nodiscard]] static QByteArray serialize(const QList<UploadEntry> &entries);
};

} // namespace capturo
