#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class AlertPresenter;
class LinkAddScene;
class LinkEditScene;
class MainWindow;
class OverallAppState;

// Keeps the main window from closing over what the user typed in the add and edit windows. A close
// waits for a save that is running and tries again when it has ended; a window that still holds
// entries then makes it ask whether to discard them. Declined, everything stays open. A question
// that no longer says what a close would lose (the entries were saved, or their window closed)
// is taken away, as declined.
class UnsavedEntriesGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnsavedEntriesGuard)

public:
    // The guard installs itself on mainWindow; alerts must outlive it.
    UnsavedEntriesGuard(MainWindow *mainWindow, OverallAppState *overallAppState, LinkAddScene *addScene,
        LinkEditScene *editScene, AlertPresenter &alerts, QObject *parent = nullptr);

    // Whether the main window may close now; when not, it is closed later once that is settled.
    bool mayClose();

    // The titles of the open windows whose entries a close would lose.
    QStringList windowsWithEntries() const;
    bool isSaving() const;

private:
    void saveEnded();
    void withdrawMootQuestion();

    QPointer<MainWindow> m_mainWindow;
    QPointer<OverallAppState> m_overallAppState;
    QPointer<LinkAddScene> m_addScene;
    QPointer<LinkEditScene> m_editScene;
    AlertPresenter &m_alerts;
    bool m_closeAfterSave = false;
    bool m_asking = false;
    // The windows the standing question names, and how to take it away.
    QStringList m_askedAbout;
    std::function<void()> m_withdrawQuestion;
    bool m_discardConfirmed = false;
};
