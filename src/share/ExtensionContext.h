#pragma once

#include "share/ExtensionItem.h"

#include <QList>
#include <QObject>

// One share request: the items the calling program shared, and how the request ended. It ends
// once, by completion (the page was bookmarked) or cancellation (the user left without saving);
// whichever comes first counts and later calls change nothing. GUI thread only.
class ExtensionContext final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExtensionContext)

public:
    enum class Outcome {
        pending,
        completed,
        cancelled,
    };
    Q_ENUM(Outcome)

    explicit ExtensionContext(QList<ExtensionItem> inputItems, QObject *parent = nullptr);

    const QList<ExtensionItem> &inputItems() const { return m_inputItems; }
    Outcome outcome() const { return m_outcome; }

    void completeRequest();
    void cancelRequest();

Q_SIGNALS:
    // The request ended; emitted once.
    void finished(ExtensionContext::Outcome outcome);

private:
    void finish(Outcome outcome);

    const QList<ExtensionItem> m_inputItems;
    Outcome m_outcome = Outcome::pending;
};
