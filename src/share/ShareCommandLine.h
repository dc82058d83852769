#pragma once

#include "share/ExtensionContext.h"
#include "share/ExtensionItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The command line of orvel-share, which another program (a browser add-on, a desktop action, a
// script) runs with the page to bookmark:
//
//     orvel-share [--title TITLE] [--description TEXT] URL
//     orvel-share --stdin      (one JSON object {"url": ..., "title": ..., "description": ...})
//
// What it names becomes one share request item, read by the same walk as any other.
namespace ShareCommandLine {

// The exit status of orvel-share, which tells the calling program what became of its request.
enum ExitStatus {
    completed = 0, // the bookmark was saved (also for --help)
    fatalStartUp = 1, // the shared store could not be opened
    unusableInput = 2, // the command line or the standard input could not be used
    cancelled = 3, // the user left without saving
};

// The largest standard input that --stdin reads, in bytes.
inline constexpr qint64 maxStandardInputSize = 1024 * 1024;

struct ShareRequest {
    QString url; // as given: the form sends it so, trimmed
    std::optional<QString> title;
    std::optional<QString> description;
};

struct ParseResult {
    enum class Kind {
        run,
        help,
        error,
    };
    Kind kind = Kind::error;
    ShareRequest request; // for run
    QString errorMessage; // for error: one line for a person, without the program's name
};

// arguments: the whole command line, the program's name first. readStandardInput is called only
// for --stdin; it returns what it read, at most maxStandardInputSize + 1 bytes (so that a larger
// input is seen as such), or none when reading failed.
ParseResult parse(const QStringList &arguments, const std::function<std::optional<QByteArray>()> &readStandardInput);

// The standard input, read up to limit + 1 bytes; none when reading fails.
std::optional<QByteArray> readStandardInput(qint64 limit = maxStandardInputSize);

QString usage();

// The one input item for a request: an attachment with the page-script results (the title and
// description that were given) and one with the URL.
ExtensionItem inputItem(const ShareRequest &request);

int exitStatus(ExtensionContext::Outcome outcome);

}
