#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AlertPresenter;
class ArchiveState;
class ListState;
class QWidget;
class TagState;

// The main window's three alerts, each bound to its own flag: "Networking Error" for a failed list
// operation and for a failed tag load (or, for a refused API key or a bookmark the server refused,
// an alert that says so: ListFailureText), and the archive's download error with its own title and
// message. An alert is presented when its flag comes up, with the reason the state recorded below
// the message; dismissing it clears that flag only. Each alert is a source of its own ("list",
// "tags", "download"), so none replaces another on screen: they are read one after the other,
// except that a list and a tag failure with the same title standing together are one alert with
// both reasons, whose dismissal clears both flags.
//
// The presenter cannot take an alert back: when a flag is cleared elsewhere the alert stays until
// dismissed, and dismissing it then clears nothing that came up since.
class MainWindowAlerts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindowAlerts)

public:
    // window is the alerts' parent; the presenter must outlive this object.
    MainWindowAlerts(ListState *listState, TagState *tagState, ArchiveState *archiveState, AlertPresenter *presenter,
        QWidget *window);

    // Presents what is already flagged; later changes are followed by themselves.
    void presentPending();

    // The window a list error belongs to when it is not the main window's own: a failed add
    // belongs to the add window, a failed save to the edit window or the "Edit Archive" sheet,
    // whose form the user is looking at. Answers null for the main window.
    using ListErrorWindow = std::function<QWidget *()>;
    void setListErrorWindow(ListErrorWindow listErrorWindow) { m_listErrorWindow = std::move(listErrorWindow); }

private:
    void listErrorChanged();
    void tagErrorChanged();
    void archiveErrorChanged();

    QPointer<ListState> m_listState;
    QPointer<TagState> m_tagState;
    QPointer<ArchiveState> m_archiveState;
    AlertPresenter *m_presenter = nullptr;
    QPointer<QWidget> m_window;
    ListErrorWindow m_listErrorWindow;
    bool m_showingListError = false;
    bool m_showingTagError = false;
    // The id of the download error on screen; empty when none is.
    QString m_shownArchiveErrorId;
};
