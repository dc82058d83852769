#pragma once

#include <QWidget>

// A top-level window of one of the application's secondary scenes (add, edit, settings). It stays
// alive when closed, so that its route can show it again, and tells when it leaves the screen.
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

Q_SIGNALS:
    // Closed by the user or by its content; not sent when the desktop merely minimises it.
    void disappeared();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *m_content = nullptr;
};
