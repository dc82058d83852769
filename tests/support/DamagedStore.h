#pragma once

#include "platform/GroupStore.h"

#include <QFile>
#include <QJsonObject>
#include <QString>

namespace orvel::test {

// Makes the store file at path one that SQLite reports as damaged on reading a list, while it still
// opens: the first page (the header and the table definitions) stays, the pages of the rows are
// overwritten. Rows are written first, so that there are such pages. The store must not be open.
inline bool damageStoreFile(const QString &path, const QString &key)
{
    {
        GroupStore store(path);
        for (int i = 0; i < 200; ++i) {
            store.append(key,
                QJsonObject { { QStringLiteral("id"), QString::number(i) },
                    { QStringLiteral("padding"), QString(200, QLatin1Char('p')) } },
                QString::number(i));
        }
    } // closing checkpoints the journal into the file
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.size() < 3 * 4096)
        return false;
    file.seek(4096);
    return file.write(QByteArray(int(file.size() - 4096), char(0xA5))) == file.size() - 4096;
}

}
