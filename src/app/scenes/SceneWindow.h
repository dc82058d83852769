#pragma once

#include <QPointer>
#include <QWidget>

// A top-level window of one of the application's secondary scenes (add, edit, settings). It stays
// alive when closed, so that its route can show it again, and tells when it leaves the screen. A
// form content grows its window when it needs more room.
class SceneWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneWindow)

public:
    explicit SceneWindow(QWidget *parent = nullptr);

    // Shows the window, or brings it to the front when it is shown already.
    void present();

    // The content, replacing the one before (which is deleted). The window's title is the
    // content's window title, and follows it.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Resizes the window to show a content of this size, within the screen's free area.
    void resizeToFit(const QSize &contentSize);

    // Places the window centred on the other window and wholly inside the free area of that
    // window's screen, as far as it fits.
    void centreOn(const QWidget *other);

Q_SIGNALS:
    // Closed by the user or by its content; not sent when the desktop merely minimises it.
    void disappeared();

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A form on a scrolling page that needs more room than it has now (favourite tags or
    // suggestions came in) makes its window grow, so that nothing, its buttons least of all, moves
    // out of sight; the window then stays wholly on its screen.
    void growToContent();

    QWidget *m_content = nullptr;
    QPointer<QWidget> m_page;
    bool m_growScheduled = false;
};
