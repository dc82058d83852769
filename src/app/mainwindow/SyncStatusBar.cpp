/*
 * A strip that mirrors the archive's sync state: a spinner and a small progress label, centred
 * between two stretches, shown only while the archive reports a sync. The constructor builds the
 * layout, subscribes to both of the archive's sync signals and applies the current state once.
 */
#include "app/mainwindow/SyncStatusBar.h"

#include "archive/ArchiveState.h"
#include "views/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>

SyncStatusBar::SyncStatusBar(ArchiveState *archiveState, QWidget *parent)
    : QWidget(parent)
    , m_archiveState(archiveState)
    , m_progressLabel(new QLabel(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    QFont caption = m_progressLabel->font();
    // Caption size: 0.85 of the label's inherited point size, so it follows the application font.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_progressLabel->setFont(caption);
    m_progressLabel->setForegroundRole(QPalette::PlaceholderText);
    m_progressLabel->setTextFormat(Qt::PlainText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(new Spinner(16, this));
    layout->addWidget(m_progressLabel);
    layout->addStretch(1);

    if (m_archiveState) {
        connect(m_archiveState, &ArchiveState::isSyncingChanged, this, &SyncStatusBar::followArchiveState);
        connect(m_archiveState, &ArchiveState::syncProgressChanged, this, &SyncStatusBar::followArchiveState);
    }
    // Applied now, since the signals carry only later changes; with a null archive this is the
    // only call, and it leaves the strip hidden.
    followArchiveState();
}

void SyncStatusBar::followArchiveState()
{
    // A null archive, never given or deleted since (QPointer), counts as not syncing: the text
    // empties and the strip hides.
    const bool syncing = m_archiveState && m_archiveState->isSyncing();
    m_progressLabel->setText(syncing ? m_archiveState->syncProgress() : QString());
    setVisible(syncing);
}
