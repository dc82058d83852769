#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace WholeFile {

// Writes the file whole or not at all: the bytes go to a new file beside it, which then takes its
// name, so a program killed meanwhile never leaves a torn file under that name. Nothing waits for
// the disk: a written copy outlives the program being killed, not a power loss, as the store's
// commits do. The system's reason when it fails; then the file is as it was.
std::optional<QString> write(const QString &path, const QByteArray &bytes);

}
