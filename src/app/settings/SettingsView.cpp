/*
 * Builds the settings window's three tabs and keeps them in step with a SettingsState and an
 * optional unread-sync status. Each keystroke in a field goes to the state; the state's change
 * signals come back through showSettings, which rewrites only fields whose text differs.
 * updateSections decides from the metadata endpoint and the status which sections and rows show.
 * Every change of text or visibility ends in contentsUpdated, which emits contentsChanged so that
 * a host can read naturalHeight again. Confirmations go through the given AlertPresenter, or the
 * default one when none is given.
 */
#include "app/settings/SettingsView.h"

#include "app/lists/LinkItemView.h"
#include "model/ApiToken.h"
#include "platform/LinkDetector.h"
#include "settings/SettingsState.h"
#include "views/AlertPresenter.h"
#include "views/Icons.h"
#include "views/Spinner.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

// The addresses shown (ORVEL_ENDPOINT_EXAMPLE and the others) are build settings: see CMakeLists.txt.

namespace {

// Caption text: the widget's own font scaled to 0.9 through LinkItemView::scaledFont, so it
// follows whatever font the widget inherited.
void makeCaption(QWidget *widget)
{
    QFont font = widget->font();
    font = LinkItemView::scaledFont(font, 0.9);
    widget->setFont(font);
}

// Both WindowText and Text are set so that the colour holds for labels and for text widgets alike;
// with no group named, it applies to every colour group.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void makeSecondary(QWidget *widget)
{
    // Dimmed rather than recoloured: the widget's current text colour at 60% opacity, so it keeps
    // to the theme.
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    setTextColor(widget, color);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so markup in an error string or a translation is shown literally rather than
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeCaption(label);
    return label;
}

// A web address as a link that opens outside the program; only a web link (LinkDetector) is opened.
QLabel *linkLabel(const QString &prefix, const QString &address, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // Both the target and the shown text are HTML-escaped, and the prefix too, so quotes or angle
    // brackets in them stay literal text.
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), address.toHtmlEscaped());
    label->setText(prefix.isEmpty() ? link : prefix.toHtmlEscaped() + QLatin1Char(' ') + link);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // QLabel's openExternalLinks stays off, so this handler decides: only an address LinkDetector
    // accepts as a web link reaches the desktop, any other is ignored.
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString &target) {
        const QUrl url(target);
        if (LinkDetector::isWebLink(url))
            QDesktopServices::openUrl(url);
    });
    return label;
}

// A titled group of rows: the title in bold above its rows.
QWidget *section(const QString &title, QVBoxLayout **body, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    // The title doubles as the object name, so a section can be found with findChild.
    widget->setObjectName(title);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    auto *header = new QLabel(title, widget);
    QFont font = header->font();
    font.setWeight(QFont::Bold);
    header->setFont(font);
    layout->addWidget(header);
    *body = layout;
    return widget;
}

// A label on the leading side and its value on the trailing side.
QWidget *valueRow(const QString &label, QLabel **value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    // The stretch pushes the value to the trailing end; the value label goes back through value,
    // empty, for the caller to fill.
    layout->addStretch(1);
    *value = new QLabel(row);
    layout->addWidget(*value);
    return row;
}

QLineEdit *settingField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    // What is typed is stored as typed: no completion, no capitalisation, no prediction.
    field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    return field;
}

// The callback is a by-value parameter, so it lives in the coroutine frame across the co_await,
// whatever happens to the lambda that called this; an empty callback finishes at once.
QCoro::Task<> runRetry(SettingsView::RetryAllFailed retry)
{
    if (retry)
        co_await retry();
}

// The height that shows all of a tab's page at this width: a scrolling page's whole content.
int wholePageHeight(const QWidget *page, int width)
{
    const auto *scroll = qobject_cast<const QScrollArea *>(page);
    // For a scroll area the content inside it is measured, at the width less both frame edges, and
    // the frame is added back; with NoFrame, as the metadata tab sets, frameWidth is 0 and width
    // 480 is measured at 480.
    const QWidget *content = scroll && scroll->widget() ? scroll->widget() : page;
    const int frame = content == page ? 0 : 2 * scroll->frameWidth();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width - frame) : -1;
    // Height-for-width wins when the content has it; otherwise, or when it returns -1, the size
    // hint's height.
    return (height >= 0 ? height : content->sizeHint().height()) + frame;
}

// Sets the text unless the field shows it already, so that typing keeps its cursor.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

}

SettingsView::SettingsView(SettingsState *settingsState, std::optional<UnreadSyncStatus> syncStatus,
    ClearAllDownloads onClearAllDownloads, RetryAllFailed onRetryAllFailed, AlertPresenter *alerts, QWidget *parent)
    : QWidget(parent)
    , m_settingsState(settingsState)
    , m_syncStatus(std::move(syncStatus))
    , m_onClearAllDownloads(std::move(onClearAllDownloads))
    , m_onRetryAllFailed(std::move(onRetryAllFailed))
    , m_alerts(alerts ? *alerts : defaultAlertPresenter())
{
    setWindowTitle(tr("Settings"));

    // The tab builders must run before the connections below: they create the fields and buttons
    // those connections name.
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(makeAccountTab(), Icons::symbol(QStringLiteral("person.crop.circle")), tr("Account"));
    m_tabs->addTab(makeMetadataTab(), Icons::symbol(QStringLiteral("doc.text")), tr("Metadata"));
    m_tabs->addTab(makeAboutTab(), Icons::symbol(QStringLiteral("info.circle")), tr("About"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    // Every keystroke goes to the state; the state's changes come back only where they differ.
    // A key that a request header cannot carry is refused, and the stored one stays in use.
    connect(m_apiKeyField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The refusal caption follows every keystroke, with the "Not saved" prefix since the text
        // is typed; the state receives only a key for which refusalReason gives no reason.
        showApiKeyRefusal(/*typed=*/true);
        if (m_settingsState && !ApiToken::refusalReason(text))
            m_settingsState->setSecret(text);
    });
    // Unlike the key, the endpoints are passed on as typed, with no check here.
    connect(m_endpointField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_settingsState)
            m_settingsState->setEndpoint(text);
    });
    connect(m_metadataEndpointField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_settingsState)
            m_settingsState->setMetadataEndpoint(text);
    });
    // clicked, not toggled: only a click by the user starts the confirmation, never showSettings'
    // setChecked.
    connect(m_autoSyncToggle, &QCheckBox::clicked, this, &SettingsView::autoSyncClicked);
    connect(m_clearAllDownloadsButton, &QPushButton::clicked, this, [this] {
        if (m_onClearAllDownloads)
            m_onClearAllDownloads();
    });
    connect(m_retryAllFailedButton, &QPushButton::clicked, this, [this] { runRetry(m_onRetryAllFailed); });

    if (m_settingsState) {
        // Any of the four signals refreshes every field at once; showSettings rewrites only what
        // differs, so a field being typed in keeps its cursor.
        for (auto signal : { &SettingsState::secretChanged, &SettingsState::endpointChanged,
                 &SettingsState::metadataEndpointChanged, &SettingsState::autoSyncUnreadChanged }) {
            connect(m_settingsState, signal, this, &SettingsView::showSettings);
        }
        connect(m_settingsState, &SettingsState::lastSaveErrorChanged, this, &SettingsView::showSaveError);
        connect(m_settingsState, &SettingsState::lastLoadErrorChanged, this, &SettingsView::showLoadError);
    }
    // Applied once now, since the signals carry only later changes; a load or save error may
    // already be set.
    showSettings();
    showLoadError();
    showSaveError();
}

SettingsView::~SettingsView() = default;

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // First on screen, the keyboard starts in the key, the first thing the window asks for (at the
    // first start, what the user comes for); later, it stays where the user left it.
    if (!event->spontaneous() && !window()->focusWidget())
        m_apiKeyField->setFocus();
}

QSize SettingsView::sizeHint() const
{
    // At least 500 by 400, the settings window's first size, and taller when a tab needs it at
    // that width: naturalHeight(500) of 560 gives 500 by 560, one of 300 stays 500 by 400.
    constexpr QSize least(500, 400);
    return QSize(least.width(), qMax(least.height(), naturalHeight(least.width())));
}

int SettingsView::naturalHeight(int width) const
{
    // The tab widget's bar and frame around a page, as its own size hint counts them.
    QSize largestPage(0, 0);
    for (int i = 0; i < m_tabs->count(); ++i)
        largestPage = largestPage.expandedTo(m_tabs->widget(i)->sizeHint());
    // Floored at zero on each axis: a tab widget hint of 520 by 460 against a largest page of 500
    // by 420 gives 20 by 40 for the bar and frame.
    const QSize chrome = (m_tabs->sizeHint() - largestPage).expandedTo(QSize(0, 0));
    const QMargins margins = layout()->contentsMargins();
    // Every page is measured at the same width: the given width less this view's side margins and
    // the chrome's width.
    const int pageWidth = width - margins.left() - margins.right() - chrome.width();
    int tallest = 0;
    // Scroll areas count with their whole content, so the result shows every tab without
    // scrolling.
    for (int i = 0; i < m_tabs->count(); ++i)
        tallest = qMax(tallest, wholePageHeight(m_tabs->widget(i), pageWidth));
    return margins.top() + chrome.height() + tallest + margins.bottom();
}

// A fixed colour, not a palette role, used for each warning and error caption and for the Failed
// row.
QColor SettingsView::orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QWidget *SettingsView::makeAccountTab()
{
    auto *tab = new QWidget;
    auto *form = new QFormLayout(tab);
    // Fields stretch to the form's width, whatever the style's form default.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_apiKeyField = settingField(tab);
    m_apiKeyField->setEchoMode(QLineEdit::Password);
    form->addRow(tr("API Key"), m_apiKeyField);
    m_apiKeyRefusal = caption(QString(), tab);
    m_apiKeyRefusal->setObjectName(QStringLiteral("apiKeyRefusal"));
    setTextColor(m_apiKeyRefusal, orange());
    // Hidden until showApiKeyRefusal finds a reason to show.
    m_apiKeyRefusal->hide();
    form->addRow(m_apiKeyRefusal);

    m_endpointField = settingField(tab);
    // Adds URL characters to the hints settingField set, rather than replacing them.
    m_endpointField->setInputMethodHints(m_endpointField->inputMethodHints() | Qt::ImhUrlCharactersOnly);
    form->addRow(tr("API Endpoint"), m_endpointField);

    // The server's base address: the client adds "/api/..." itself.
    m_endpointCaption = caption(
        tr("Enter the endpoint in the following format:") + QLatin1Char(' ') + QStringLiteral(ORVEL_ENDPOINT_EXAMPLE),
        tab);
    form->addRow(m_endpointCaption);

    // Load and save errors each have a caption here and another on the metadata tab; both start
    // empty, and the showLoadError and showSaveError calls at the end of the constructor set their
    // text and visibility.
    m_accountLoadError = caption(QString(), tab);
    setTextColor(m_accountLoadError, orange());
    form->addRow(m_accountLoadError);
    m_accountSaveError = caption(QString(), tab);
    setTextColor(m_accountSaveError, orange());
    form->addRow(m_accountSaveError);
    return tab;
}

QWidget *SettingsView::makeMetadataTab()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);

    QVBoxLayout *body = nullptr;
    // section hands its body layout back through body, which is reused for each section that
    // follows.
    m_metadataFetchingSection = section(tr("Metadata Fetching"), &body, content);
    auto *fieldForm = new QFormLayout;
    fieldForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_metadataEndpointField = settingField(m_metadataFetchingSection);
    fieldForm->addRow(tr("Metadata Endpoint (Optional)"), m_metadataEndpointField);
    body->addLayout(fieldForm);
    m_metadataCaption = caption(
        tr("Enter the base URL of your tolvex instance. If set, this will be used instead of native APIs to fetch "
           "website metadata including descriptions. Leave empty to read titles from the pages themselves."),
        m_metadataFetchingSection);
    body->addWidget(m_metadataCaption);
    QLabel *requiresLabel
        = linkLabel(tr("Requires tolvex service:"), QStringLiteral(ORVEL_TOLVEX_SOURCE_URL), m_metadataFetchingSection);
    makeCaption(requiresLabel);
    makeSecondary(requiresLabel);
    body->addWidget(requiresLabel);
    m_metadataLoadError = caption(QString(), m_metadataFetchingSection);
    setTextColor(m_metadataLoadError, orange());
    body->addWidget(m_metadataLoadError);
    m_metadataSaveError = caption(QString(), m_metadataFetchingSection);
    setTextColor(m_metadataSaveError, orange());
    body->addWidget(m_metadataSaveError);
    layout->addWidget(m_metadataFetchingSection);

    // This section and the two after it are shown or hidden by updateSections, keyed on the
    // metadata endpoint and the status.
    m_unreadSyncSection = section(tr("Unread Sync"), &body, content);
    m_autoSyncToggle = new QCheckBox(tr("Auto-sync unread bookmarks"), m_unreadSyncSection);
    body->addWidget(m_autoSyncToggle);
    QLabel *syncCaption = caption(
        tr("Automatically download unread Linkding bookmarks for offline reading. Mark as read to remove them."),
        m_unreadSyncSection);
    makeSecondary(syncCaption);
    body->addWidget(syncCaption);
    layout->addWidget(m_unreadSyncSection);

    m_downloadStatusSection = section(tr("Download Status"), &body, content);
    m_syncingRow = new QWidget(m_downloadStatusSection);
    auto *syncingLayout = new QHBoxLayout(m_syncingRow);
    syncingLayout->setContentsMargins(0, 0, 0, 0);
    m_syncingSpinner = new Spinner(14, m_syncingRow);
    syncingLayout->addWidget(m_syncingSpinner);
    m_syncingText = new QLabel(m_syncingRow);
    m_syncingText->setTextFormat(Qt::PlainText);
    makeSecondary(m_syncingText);
    syncingLayout->addWidget(m_syncingText, 1);
    body->addWidget(m_syncingRow);
    body->addWidget(valueRow(tr("Total items"), &m_totalValue, m_downloadStatusSection));
    body->addWidget(valueRow(tr("Downloaded"), &m_downloadedValue, m_downloadStatusSection));
    m_failedRow = valueRow(tr("Failed"), &m_failedValue, m_downloadStatusSection);
    // Both the "Failed" label and its count take the warning colour: they are the two labels
    // valueRow made.
    for (QLabel *label : m_failedRow->findChildren<QLabel *>())
        setTextColor(label, orange());
    body->addWidget(m_failedRow);
    m_pendingRow = valueRow(tr("Pending"), &m_pendingValue, m_downloadStatusSection);
    body->addWidget(m_pendingRow);
    layout->addWidget(m_downloadStatusSection);

    m_manageDownloadsSection = section(tr("Manage Downloads"), &body, content);
    m_retryAllFailedButton = new QPushButton(
        Icons::symbol(QStringLiteral("arrow.clockwise")), tr("Retry All Failed Downloads"), m_manageDownloadsSection);
    // Aligned to one side, so the button keeps its own width instead of filling the row.
    body->addWidget(m_retryAllFailedButton, 0, Qt::AlignLeft);
    m_clearAllDownloadsButton
        = new QPushButton(Icons::symbol(QStringLiteral("trash")), tr("Clear All Downloads"), m_manageDownloadsSection);
    // Destructive: drawn in red while it can be used; disabled, it looks as every disabled button.
    QPalette destructive = m_clearAllDownloadsButton->palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        destructive.setColor(group, QPalette::ButtonText, QColor(0xD7, 0x26, 0x1E));
    m_clearAllDownloadsButton->setPalette(destructive);
    body->addWidget(m_clearAllDownloadsButton, 0, Qt::AlignLeft);
    layout->addWidget(m_manageDownloadsSection);
    // The stretch keeps the sections at the top when the page is taller than they are.
    layout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    // widgetResizable makes the content take the viewport's width, so its captions wrap to it;
    // only this tab scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

QWidget *SettingsView::makeAboutTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    QVBoxLayout *body = nullptr;
    // The section titles are names and are left untranslated, unlike the link prefixes.
    QWidget *app = section(QStringLiteral("orvel"), &body, tab);
    body->addWidget(
        linkLabel(tr("Made by %1:").arg(QStringLiteral(ORVEL_MAKER_NAME)), QStringLiteral(ORVEL_MAKER_URL), app));
    body->addWidget(linkLabel(tr("Open Source at"), QStringLiteral(ORVEL_SOURCE_URL), app));
    layout->addWidget(app);
    QWidget *linkding = section(QStringLiteral("Linkding"), &body, tab);
    // An empty prefix shows the link alone.
    body->addWidget(linkLabel(QString(), QStringLiteral(ORVEL_LINKDING_SOURCE_URL), linkding));
    layout->addWidget(linkding);
    layout->addStretch(1);
    return tab;
}

void SettingsView::setSyncStatus(std::optional<UnreadSyncStatus> syncStatus)
{
    // Only the sections depend on the status, so no field is rewritten; nullopt hides the download
    // sections.
    m_syncStatus = std::move(syncStatus);
    updateSections();
}

void SettingsView::showSettings()
{
    if (!m_settingsState)
        return;
    // Compared here rather than through showText, so that the refusal caption follows a key that
    // came from the state, without the "Not saved" prefix.
    if (m_apiKeyField->text() != m_settingsState->secret()) {
        m_apiKeyField->setText(m_settingsState->secret());
        showApiKeyRefusal(/*typed=*/false);
    }
    showText(m_endpointField, m_settingsState->endpoint());
    showText(m_metadataEndpointField, m_settingsState->metadataEndpoint());
    {
        // Blocked so that setChecked sends none of the box's signals while it mirrors the state.
        const QSignalBlocker blocker(m_autoSyncToggle);
        m_autoSyncToggle->setChecked(m_settingsState->autoSyncUnread());
    }
    // The metadata endpoint may have changed, and with it which sections show.
    updateSections();
}

void SettingsView::updateSections()
{
    // The unread-sync section needs a metadata endpoint, and the download sections also need a
    // status: with an endpoint but no status, the toggle shows while the counts and buttons do
    // not.
    const bool hasEndpoint = m_settingsState && !m_settingsState->metadataEndpoint().isEmpty();
    m_unreadSyncSection->setHidden(!hasEndpoint);
    const bool showStatus = hasEndpoint && m_syncStatus.has_value();
    m_downloadStatusSection->setHidden(!showStatus);
    m_manageDownloadsSection->setHidden(!showStatus);
    // Without a status the rows below keep their last values, hidden; only the notification is
    // still sent.
    if (!m_syncStatus) {
        contentsUpdated();
        return;
    }

    const UnreadSyncStatus &status = *m_syncStatus;
    // The spinner row shows during a sync or a clearing; when both hold, the clearing text wins
    // over the progress text.
    m_syncingRow->setHidden(!status.isSyncing() && !status.isClearing());
    if (status.isClearing())
        m_syncingText->setText(tr("Deleting offline copies..."));
    else
        m_syncingText->setText(status.syncProgress().isEmpty() ? QStringLiteral("Syncing...") : status.syncProgress());
    m_totalValue->setText(QString::number(status.totalCount()));
    m_downloadedValue->setText(QString::number(status.downloadedCount()));
    // The Failed and Pending rows hide at zero or below; at a failedCount of 0 the retry button
    // hides too.
    m_failedRow->setHidden(status.failedCount() <= 0);
    m_failedValue->setText(QString::number(status.failedCount()));
    m_pendingRow->setHidden(status.pendingCount() <= 0);
    m_pendingValue->setText(QString::number(status.pendingCount()));
    m_retryAllFailedButton->setHidden(status.failedCount() <= 0);
    // Both buttons are disabled while a sync or clearing runs; Clear also needs at least one copy,
    // so at a total of 0 it stays disabled.
    m_retryAllFailedButton->setEnabled(!status.isSyncing() && !status.isClearing());
    m_clearAllDownloadsButton->setEnabled(!status.isSyncing() && !status.isClearing() && status.totalCount() > 0);
    contentsUpdated();
}

void SettingsView::autoSyncClicked(bool autoSync)
{
    if (!m_settingsState)
        return;
    // No status counts as zero copies, in which case the switch is applied at once, without
    // asking.
    const qsizetype copies = m_syncStatus ? m_syncStatus->totalCount() : 0;
    if (copies <= 0) {
        m_settingsState->setAutoSyncUnread(autoSync);
        return;
    }
    // The switch shows what holds until the user has answered.
    {
        const QSignalBlocker blocker(m_autoSyncToggle);
        m_autoSyncToggle->setChecked(m_settingsState->autoSyncUnread());
    }
    // One copy gives "Delete 1 offline copy?"; three give "Delete 3 offline copies?".
    const QString title = copies == 1 ? tr("Delete 1 offline copy?") : tr("Delete %1 offline copies?").arg(copies);
    const QString text = autoSync
        ? tr("Turning on auto-sync deletes every offline copy, also those downloaded by hand. They cannot be "
             "restored.")
        : tr("Turning off auto-sync deletes every offline copy, also those downloaded by hand. They cannot be "
             "restored.");
    // The answer may come after the view is gone, hence the QPointer; a yes hands the value to the
    // state, whose autoSyncUnreadChanged is connected to showSettings, and a no rereads the state,
    // so the box keeps the old value.
    m_alerts.ask(this, title, text, tr("Delete"), [self = QPointer(this), autoSync](bool accepted) {
        if (!self || !self->m_settingsState)
            return;
        if (accepted)
            self->m_settingsState->setAutoSyncUnread(autoSync);
        else
            self->showSettings();
    });
}

void SettingsView::showApiKeyRefusal(bool typed)
{
    // Judged from the field's text, not the stored key: a refused key that was typed shows "Not
    // saved: " and the reason while the old key stays stored; the same reason for a key from the
    // state shows bare.
    const std::optional<QString> reason = ApiToken::refusalReason(m_apiKeyField->text());
    m_apiKeyRefusal->setText(!reason ? QString() : typed ? tr("Not saved: %1").arg(*reason) : *reason);
    m_apiKeyRefusal->setHidden(!reason);
    contentsUpdated();
}

void SettingsView::showSaveError()
{
    // One message for both tabs' save captions; with no error, or no state, the captions hide.
    const QString error = m_settingsState ? m_settingsState->lastSaveError() : QString();
    const QString text = error.isEmpty() ? QString() : tr("Not saved: %1").arg(error);
    for (QLabel *label : { m_accountSaveError, m_metadataSaveError }) {
        label->setText(text);
        label->setHidden(text.isEmpty());
    }
    contentsUpdated();
}

void SettingsView::showLoadError()
{
    // The state reads the store only when it is made, so this is said once the read has ended and
    // stays: the fields show empty values, not the stored ones.
    const QString error = m_settingsState ? m_settingsState->lastLoadError() : QString();
    const QString text = error.isEmpty() ? QString() : tr("The stored settings could not be read: %1").arg(error);
    for (QLabel *label : { m_accountLoadError, m_metadataLoadError }) {
        label->setText(text);
        // Hidden when empty, so a read that succeeded leaves no trace on either tab.
        label->setHidden(text.isEmpty());
    }
    contentsUpdated();
}

void SettingsView::contentsUpdated()
{
    // A section's rows change while their tab, or the whole window, is hidden, where no layout
    // passes the change on to the page: each section tells it itself, so that the page's size
    // hints, and naturalHeight(), are read anew.
    for (QWidget *section :
        { m_metadataFetchingSection, m_unreadSyncSection, m_downloadStatusSection, m_manageDownloadsSection })
        section->updateGeometry();
    // Emitted after every call above, even when nothing changed in size; a listener compares the
    // heights itself.
    Q_EMIT contentsChanged();
}
