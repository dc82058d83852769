#pragma once

#include <QWidget>

class FormWindowFit;

// A top-level window of one of the application's secondary scenes (add, edit, settings). It stays
// alive when closed, so that its route can show it again, and tells when it leaves the screen. A
// form content grows its window when it needs more room.
//
// It belongs to the window it is presented over: a dialog transient for that window, which the
// window manager keeps above it, and centred on it. With that window closed, hidden or minimised
// it belongs to none and comes up centred on the screen. It is no child of that window, neither
// as a widget nor to Qt's window modality: an alert on either window blocks that window alone.
// Its presenter owns it.
class SceneWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneWindow)

public:
    SceneWindow();

    // Shows the window over owner (may be null), or brings it to the front when it is shown already.
    void present(QWidget *owner);

    // The content, replacing the one before (which is deleted). The window's title is the
    // content's window title, and follows it.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Resizes the window to show a content of this size, within the screen's free area.
    void resizeToFit(const QSize &contentSize);

Q_SIGNALS:
    // Closed by the user or by its content; not sent when the desktop merely minimises it.
    void disappeared();

protected:
    void hideEvent(QHideEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // Type, transient parent and place for a window about to come up over owner.
    void belongTo(QWidget *owner);
    // The window system took the native window away: closed like the user's close, and made anew
    // when it comes up again.
    void lostNativeWindow();

    QWidget *m_content = nullptr;
    FormWindowFit *m_fit = nullptr;
};
