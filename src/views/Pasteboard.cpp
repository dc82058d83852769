#include "views/Pasteboard.h"

#include <QClipboard>
#include <QMimeData>

DefaultPasteboard::DefaultPasteboard(QClipboard *pasteboard)
    : m_pasteboard(pasteboard)
{
}

void DefaultPasteboard::copy(const QString &text)
{
    if (!m_pasteboard)
        return;
    m_pasteboard->clear(QClipboard::Clipboard);
    // setText on QMimeData holds "text/plain" alone; QClipboard::setText would do the same, but
    // building the data here keeps it obvious that no other flavour is offered.
    auto *data = new QMimeData;
    data->setText(text);
    m_pasteboard->setMimeData(data, QClipboard::Clipboard);
}
