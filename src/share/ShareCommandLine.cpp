/*
 * Turns orvel-share's arguments, or one JSON object on the standard input, into a ShareRequest
 * holding one absolute web address and an optional title and description; every refusal is an
 * error ParseResult with a one-line message. Under --stdin, parse reads through the reader it is
 * given, which readStandardInput bounds; inputItem wraps an accepted request for the shared-item
 * walk, and exitStatus maps the request's end to the exit code.
 */
#include "share/ShareCommandLine.h"

#include "model/WebsiteInformation.h"
#include "platform/LinkDetector.h"
#include "share/StaticItemProvider.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariantMap>

#include <cerrno>
#include <unistd.h>

namespace ShareCommandLine {

namespace {

// Every refusal ends here: only errorMessage is filled, and the request stays empty.
ParseResult failure(const QString &message)
{
    ParseResult result;
    result.kind = ParseResult::Kind::error;
    result.errorMessage = message;
    return result;
}

ParseResult success(ShareRequest request)
{
    ParseResult result;
    result.kind = ParseResult::Kind::run;
    result.request = std::move(request);
    return result;
}

// An address the add form can start from: it must name its scheme. Only a web address (http or
// https) with a host is shared: anything else (javascript:, file:, data: ...) is refused before a
// window opens or a request leaves. Whether the whole text is a link the server will take is the
// form's link check, which says why when it is not, so that the user can correct it there.
std::optional<QUrl> sharedUrl(const QString &text)
{
    const QUrl url(text);
    // Whitespace-only text is refused; otherwise the text must parse and name a scheme, so a host
    // and path without one is relative and refused, while any scheme passes on to the isWebLink
    // check.
    if (text.trimmed().isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

QString notWebAddress(const QString &text)
{
    return QStringLiteral("\"%1\" is not a web address (http or https)").arg(text);
}

// A JSON member that may be absent or null. False when it is of another kind.
bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> &text)
{
    // Absent and null both clear the field; a number or other non-string makes the caller fail.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        text.reset();
        return true;
    }
    if (!value.isString())
        return false;
    text = value.toString();
    return true;
}

ParseResult parseStandardInput(const std::optional<QByteArray> &input)
{
    if (!input)
        return failure(QStringLiteral("the standard input could not be read"));
    // The reader gives at most limit + 1 bytes, so exactly 1048576 bytes pass and anything longer
    // arrives as 1048577 and is refused.
    if (input->size() > maxStandardInputSize)
        return failure(QStringLiteral("the standard input is larger than 1 MiB"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*input, &error);
    if (error.error != QJsonParseError::NoError)
        return failure(QStringLiteral("the standard input is not JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        return failure(QStringLiteral("the standard input must be one JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue urlValue = object.value(QStringLiteral("url"));
    if (!urlValue.isString())
        return failure(QStringLiteral("the standard input has no \"url\" text"));
    ShareRequest request;
    // The absolute check runs first, so schemeless text gets the absolute-URL message and a
    // javascript: address gets the web-address one.
    const std::optional<QUrl> url = sharedUrl(urlValue.toString());
    if (!url)
        return failure(QStringLiteral("\"url\" in the standard input is not an absolute URL"));
    if (!LinkDetector::isWebLink(*url))
        return failure(notWebAddress(urlValue.toString()));
    // Kept as written, not in QUrl's re-serialised form, because the server matches bookmarks on
    // that exact text.
    request.url = urlValue.toString();
    // Each pair ties a member to the field it fills, so the error names the key: a numeric title
    // gives "title" in the standard input must be text.
    for (const auto &[key, field] : { std::pair { QStringLiteral("title"), &request.title },
             std::pair { QStringLiteral("description"), &request.description } }) {
        if (!readOptionalText(object, key, *field))
            return failure(QStringLiteral("\"%1\" in the standard input must be text").arg(key));
    }
    return success(std::move(request));
}

} // namespace

ParseResult parse(const QStringList &arguments, const std::function<std::optional<QByteArray>()> &readStandardInput)
{
    QCommandLineParser parser;
    // One-dash words are read as long names, so -title equals --title.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption titleOption(QStringLiteral("title"), QString(), QStringLiteral("TITLE"));
    const QCommandLineOption descriptionOption(QStringLiteral("description"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption stdinOption(QStringLiteral("stdin"));
    const QCommandLineOption helpOption(QStringList { QStringLiteral("h"), QStringLiteral("help") });
    parser.addOptions({ titleOption, descriptionOption, stdinOption, helpOption });
    if (!parser.parse(arguments))
        return failure(parser.errorText());

    // Help is answered before the later checks, so --help with two URLs still yields help rather
    // than an error.
    if (parser.isSet(helpOption)) {
        ParseResult result;
        result.kind = ParseResult::Kind::help;
        return result;
    }
    // QCommandLineParser accepts repeats of a valued option; here --title a --title b fails with
    // "--title may be given once".
    for (const QCommandLineOption &option : { titleOption, descriptionOption }) {
        if (parser.values(option).size() > 1)
            return failure(QStringLiteral("--%1 may be given once").arg(option.names().constFirst()));
    }
    const QStringList positional = parser.positionalArguments();

    // Only this branch calls the reader, so a plain command line never touches the standard input.
    if (parser.isSet(stdinOption)) {
        if (!positional.isEmpty() || parser.isSet(titleOption) || parser.isSet(descriptionOption))
            return failure(
                QStringLiteral("--stdin takes the URL, title and description from the standard input alone"));
        return parseStandardInput(readStandardInput());
    }

    if (positional.isEmpty())
        return failure(QStringLiteral("no URL given"));
    if (positional.size() > 1)
        return failure(QStringLiteral("one URL at a time, %1 were given").arg(positional.size()));
    const std::optional<QUrl> url = sharedUrl(positional.constFirst());
    if (!url)
        return failure(QStringLiteral("\"%1\" is not an absolute URL").arg(positional.constFirst()));
    if (!LinkDetector::isWebLink(*url))
        return failure(notWebAddress(positional.constFirst()));

    ShareRequest request;
    // Kept as typed, like the JSON url; missing options leave title and description absent, not
    // empty.
    request.url = positional.constFirst();
    if (parser.isSet(titleOption))
        request.title = parser.value(titleOption);
    if (parser.isSet(descriptionOption))
        request.description = parser.value(descriptionOption);
    return success(std::move(request));
}

std::optional<QByteArray> readStandardInput(qint64 limit)
{
    QByteArray input;
    char buffer[65536];
    // The test comes before each read, so one read may overshoot: after sixteen full 64 KiB reads
    // the input holds exactly 1048576 bytes, which is not above the limit, so a seventeenth read
    // is made.
    while (input.size() <= limit) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            // Interrupted reads are retried; any other error gives none and drops what was read.
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        input.append(buffer, qsizetype(count));
    }
    // Cut to limit + 1 so the caller only learns that the input was too large; bytes beyond it
    // stay unread.
    if (input.size() > limit + 1)
        input.truncate(limit + 1);
    return input;
}

QString usage()
{
    // The exit codes and the 1 MiB here are literal text and must be kept equal to ExitStatus and
    // maxStandardInputSize by hand.
    return QStringLiteral("Usage: orvel-share [--title TITLE] [--description TEXT] URL\n"
                          "       orvel-share --stdin\n"
                          "\n"
                          "Opens Orvel's add-link form for the page at URL, with the title and description\n"
                          "filled in when given (else fetched from the page), and saves it as a bookmark on\n"
                          "the Linkding server set up in Orvel.\n"
                          "\n"
                          "  --title TITLE        the page's title\n"
                          "  --description TEXT   the page's description\n"
                          "  --stdin              read one JSON object {\"url\": ..., \"title\": ...,\n"
                          "                       \"description\": ...} from the standard input (at most 1 MiB)\n"
                          "  -h, --help           show this text\n"
                          "\n"
                          "Exit status: 0 the bookmark was saved, 3 cancelled, 2 unusable input,\n"
                          "1 the shared data could not be opened.\n");
}

ExtensionItem inputItem(const ShareRequest &request)
{
    // Only given fields become keys, so an absent title adds no entry rather than an empty one;
    // with neither field, the map is empty but still attached.
    QVariantMap results;
    if (request.title)
        results.insert(QStringLiteral("title"), *request.title);
    if (request.description)
        results.insert(QStringLiteral("description"), *request.description);
    // Nested under resultsKey, the shape that loadWebsiteInformation reads.
    const QVariantMap pageScriptItem { { WebsiteInformation::resultsKey(), results } };

    ExtensionItem item;
    // Results first and URL second, in the order processInputItems walks them.
    item.attachments = QList<std::shared_ptr<ItemProvider>> {
        std::make_shared<StaticItemProvider>(QVariant(pageScriptItem), std::nullopt),
        std::make_shared<StaticItemProvider>(std::nullopt, request.url),
    };
    return item;
}

int exitStatus(ExtensionContext::Outcome outcome)
{
    switch (outcome) {
    case ExtensionContext::Outcome::completed:
        return completed;
    case ExtensionContext::Outcome::cancelled:
        return cancelled;
    case ExtensionContext::Outcome::pending:
        break;
    }
    // The tool ends only through the request; a request that never ended was not completed.
    return cancelled;
}

}
