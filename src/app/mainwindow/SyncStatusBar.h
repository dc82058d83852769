#pragma once

#include <QPointer>
#include <QWidget>

class ArchiveState;
class QLabel;

// The strip along the bottom of the main window while offline copies are being downloaded: a small
// spinner and the archive's progress text. Hidden, taking no room, while no pass runs.
class SyncStatusBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncStatusBar)

public:
    explicit SyncStatusBar(ArchiveState *archiveState, QWidget *parent = nullptr);

    QLabel *progressLabel() const { return m_progressLabel; }

private:
    void followArchiveState();

    QPointer<ArchiveState> m_archiveState;
    QLabel *m_progressLabel = nullptr;
};
