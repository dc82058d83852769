#pragma once

#include <QPointer>
#include <QString>

class QClipboard;

// The one place that writes to the desktop clipboard. Views that copy an address hold a Pasteboard,
// so a test can hand them a recording one.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    // Replaces the clipboard's contents with the text. Never fails and reports nothing.
    virtual void copy(const QString &text) = 0;
};

// Writes plain text only (no URL list, no rich text) to the clipboard's Clipboard mode; the
// selection buffer of X11 is left to the user's own selections.
class DefaultPasteboard final : public Pasteboard
{
public:
    // The creator passes QGuiApplication::clipboard(); it lives as long as the application.
    explicit DefaultPasteboard(QClipboard *pasteboard);

    void copy(const QString &text) override;

private:
    QPointer<QClipboard> m_pasteboard;
};
