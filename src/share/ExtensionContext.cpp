/*
 * Ends a share request once: both public calls go through finish, which records the first outcome
 * and emits finished.
 */
#include "share/ExtensionContext.h"

#include "share/ShareLogging.h"

ExtensionContext::ExtensionContext(QList<ExtensionItem> inputItems, QObject *parent)
    : QObject(parent)
    , m_inputItems(std::move(inputItems))
{
}

void ExtensionContext::completeRequest()
{
    finish(Outcome::completed);
}

void ExtensionContext::cancelRequest()
{
    finish(Outcome::cancelled);
}

void ExtensionContext::finish(Outcome outcome)
{
    // A second end, from either call, is ignored, so outcome keeps the first value and finished
    // fires at most once.
    if (m_outcome != Outcome::pending)
        return;
    m_outcome = outcome;
    qCInfo(lcShare) << "request ended:" << outcome;
    Q_EMIT finished(outcome);
}
