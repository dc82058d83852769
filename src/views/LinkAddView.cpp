/*
 * Builds the form for adding a bookmark and keeps it in step with an AddState in both directions.
 * Edits in the fields and check boxes are pushed into the state, and the state's change signals
 * call refresh methods that pull its values back into the widgets. The constructor builds the
 * layout, connects, then runs every refresh once so the widgets start from the state's values.
 * Leaving the URL field asks the state to pre-fill and check the address. A save resets scroll and
 * focus, then asks the host to dismiss the form. The handlers and refreshes test the add state
 * before using it.
 */
#include "views/LinkAddView.h"

#include "appstate/AddState.h"
#include "appstate/OverallAppState.h"
#include "tag/TagState.h"
#include "views/BookmarkFormFields.h"
#include "views/FormStyle.h"
#include "views/Icons.h"
#include "views/Spinner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// A push button whose label is its own layout (here a spinner and a text), sized like a button
// around that label.
class LayoutButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

    // With no layout this is an ordinary push button; the add button always gets one, so its hint
    // comes from the style below.
    QSize sizeHint() const override
    {
        if (!layout())
            return QPushButton::sizeHint();
        QStyleOptionButton option;
        initStyleOption(&option);
        // Sized as a button with that text (styles give text buttons a minimum width); the text
        // itself is drawn by the label.
        option.text = accessibleName();
        // The layout's hint is the content size; the style adds the button's margins and any
        // minimum width for a button whose text is the accessible name, here "Add".
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, layout()->sizeHint(), this);
    }
    // Minimum equals the hint, so a narrow window cannot squeeze the spinner and label out of the
    // button.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

constexpr int itemSpacing = 8;
constexpr int statusIconSize = 16;

// appState is dereferenced here, so the constructor that takes it needs a non-null one.
LinkAddView::States statesOf(OverallAppState *appState)
{
    LinkAddView::States states;
    states.addState = appState->addState();
    states.tagState = appState->tagState();
    return states;
}

// The icon and the status text are coloured alike, so a failure shows red words next to a red mark
// of the same colour; the pixmap is drawn at 16 by 16.
void showStatus(QLabel *icon, QLabel *status, const QString &symbol, const QColor &color, const QString &text)
{
    icon->setPixmap(Icons::tinted(Icons::symbol(symbol), color, QSize(statusIconSize, statusIconSize))
                        .pixmap(statusIconSize, statusIconSize));
    FormStyle::setTextColor(status, color);
    status->setText(text);
}

}

LinkAddView::LinkAddView(OverallAppState *appState, CancelAction onCancel, QWidget *parent)
    : LinkAddView(statesOf(appState), std::move(onCancel), parent)
{
}

LinkAddView::LinkAddView(States states, CancelAction onCancel, QWidget *parent)
    : QWidget(parent)
    , m_addState(states.addState)
    , m_tagState(states.tagState)
    , m_onCancel(std::move(onCancel))
{
    // The title of the window that shows the form: the name of the command that opens it.
    setWindowTitle(tr("New Link"));
    // Order matters: widgets must exist before they are connected, and each refresh then reads the
    // state once to set the starting values.
    buildLayout();
    connectStates();
    refreshFields();
    refreshOptions();
    refreshServices();
    refreshAddButton();
    refreshMessages();
}

LinkAddView::~LinkAddView() = default;

QSize LinkAddView::naturalSize() const
{
    return FormStyle::naturalPageSize(this);
}

bool LinkAddView::isAddEnabled() const
{
    // False with no add state, so the button stays disabled.
    return m_addState && m_addState->isAddEnabled();
}

void LinkAddView::save()
{
    if (!m_addState)
        return;
    // Asked for with a URL that cannot be saved: the reason shows, even while the URL is typed.
    if (!isAddEnabled() && !AddState::urlRefusal(m_addState->urlString()).isEmpty()) {
        // Makes refreshMessages() show the full refusal even while typing; it clears the flag once
        // the address has no refusal.
        m_urlReasonAsked = true;
        refreshMessages();
    }
    // Called even when the button rule says no, leaving the decision to the add state.
    m_addState->save();
}

void LinkAddView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show is the desktop restoring the window: the focus stays where the user left it.
    if (!event->spontaneous())
        m_fields->focusUrlField();
}

void LinkAddView::buildLayout()
{
    // The returned layout belongs to the page's content widget, found as its parent; every form
    // widget is parented there. startAgain() later finds the page's scroll area as a direct child
    // of this widget.
    QVBoxLayout *stack = FormStyle::scrollingPage(this);
    QWidget *content = stack->parentWidget();

    m_fields = new BookmarkFormFields(content);
    stack->addWidget(m_fields);
    // Shown or hidden by refreshMessages() from the state's known-link flag.
    m_knownLabel = new QLabel(tr("This URL is already bookmarked"), content);
    m_knownLabel->setObjectName(QStringLiteral("alreadyBookmarked"));
    FormStyle::makeCaption(m_knownLabel);
    stack->addWidget(m_knownLabel);
    // Text and visibility come from the state's save refusal in refreshMessages(); an empty
    // refusal hides it.
    m_limitLabel = new QLabel(content);
    m_limitLabel->setObjectName(QStringLiteral("limitMessage"));
    m_limitLabel->setWordWrap(true);
    FormStyle::makeCaption(m_limitLabel);
    FormStyle::setTextColor(m_limitLabel, FormStyle::failureColor());
    stack->addWidget(m_limitLabel);

    auto *options = new QWidget(content);
    options->setObjectName(QStringLiteral("optionsBlock"));
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(itemSpacing);
    optionsLayout->addWidget(FormStyle::sectionLabel(tr("Options"), options));
    m_markAsUnread = new QCheckBox(tr("Mark as Unread"), options);
    m_markAsUnread->setObjectName(QStringLiteral("markAsUnread"));
    optionsLayout->addWidget(m_markAsUnread);
    m_shouldArchive = new QCheckBox(tr("Download for offline reading"), options);
    m_shouldArchive->setObjectName(QStringLiteral("shouldArchive"));
    optionsLayout->addWidget(m_shouldArchive);
    stack->addWidget(options);

    // Kept so refreshServices() can hide the whole block while neither service has a state to
    // report.
    m_servicesBlock = new QWidget(content);
    m_servicesBlock->setObjectName(QStringLiteral("servicesBlock"));
    auto *servicesLayout = new QVBoxLayout(m_servicesBlock);
    servicesLayout->setContentsMargins(0, 0, 0, 0);
    servicesLayout->setSpacing(itemSpacing);
    servicesLayout->addWidget(FormStyle::sectionLabel(tr("Services"), m_servicesBlock));
    // Each row puts a spinner and an icon in the same place; refreshServices() shows at most one
    // of them.
    const auto makeRow = [this, servicesLayout](const QString &name, const QString &objectName) {
        ServiceRow row;
        row.row = new QWidget(m_servicesBlock);
        row.row->setObjectName(objectName);
        auto *layout = new QHBoxLayout(row.row);
        layout->setContentsMargins(0, 0, 0, 0);
        // The platform's small spinner, at 0.7 of its size, in the place of the status icon.
        row.spinner = new Spinner(qRound(statusIconSize * 0.7), row.row);
        row.icon = new QLabel(row.row);
        row.icon->setFixedSize(statusIconSize, statusIconSize);
        layout->addWidget(row.spinner);
        layout->addWidget(row.icon);
        auto *label = new QLabel(name, row.row);
        layout->addWidget(label);
        layout->addStretch(1);
        row.status = new QLabel(row.row);
        row.status->setObjectName(QStringLiteral("status"));
        FormStyle::makeCaption(row.status);
        layout->addWidget(row.status);
        servicesLayout->addWidget(row.row);
        return row;
    };
    m_linkdingRow = makeRow(tr("Linkding"), QStringLiteral("linkdingRow"));
    m_metadataRow = makeRow(tr("Metadata Service"), QStringLiteral("metadataRow"));
    stack->addWidget(m_servicesBlock);

    auto *buttons = new QHBoxLayout;
    // Without a cancel action there is no cancel button, and m_cancelButton stays null.
    if (m_onCancel) {
        m_cancelButton = FormStyle::cancelButton(this, content, [this] { m_onCancel(); });
        buttons->addWidget(m_cancelButton);
    }
    // Pushes the add button to the right edge, with any cancel button on the left.
    buttons->addStretch(1);

    m_addButton = new LayoutButton(content);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setDefault(true);
    // The button has no text of its own; sizeHint() uses this name to size it like a text button.
    m_addButton->setAccessibleName(tr("Add"));
    m_addButton->setToolTip(tr("Add (Ctrl+S)"));
    // A click must not take the focus from the URL field: leaving it would start a pre-fill that
    // disables the very button being clicked.
    m_addButton->setFocusPolicy(Qt::TabFocus);
    // The button's own layout centres the spinner and the label between two stretches.
    auto *addLabelLayout = new QHBoxLayout(m_addButton);
    addLabelLayout->setContentsMargins(0, 0, 0, 0);
    addLabelLayout->setSpacing(6);
    addLabelLayout->addStretch(1);
    m_addSpinner = new Spinner(qRound(statusIconSize * 0.8), m_addButton);
    m_addSpinner->setObjectName(QStringLiteral("addSpinner"));
    // Transparent to the mouse, like the label below, so a click on either reaches the button.
    m_addSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    addLabelLayout->addWidget(m_addSpinner);
    auto *addLabel = new QLabel(tr("Add"), m_addButton);
    addLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    addLabelLayout->addWidget(addLabel);
    addLabelLayout->addStretch(1);
    connect(m_addButton, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_addButton);
    stack->addLayout(buttons);
    // Keeps the form packed at the top when the page is taller than the form.
    stack->addStretch(1);

    // Works wherever the focus is in the form's window; save() itself checks the enabled rule.
    auto *saveShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(saveShortcut, &QShortcut::activated, this, [this] { save(); });
}

void LinkAddView::connectStates()
{
    // Any edit marks the URL as typed; refreshMessages() then holds back refusals that more typing
    // could mend.
    connect(m_fields, &BookmarkFormFields::urlStringEdited, this, [this](const QString &text) {
        m_isTypingUrl = true;
        if (m_addState)
            m_addState->setUrlString(text);
    });
    connect(m_fields, &BookmarkFormFields::titleEdited, this, [this](const QString &text) {
        if (m_addState)
            m_addState->setTitle(text);
    });
    connect(m_fields, &BookmarkFormFields::descriptionEdited, this, [this](const QString &text) {
        if (m_addState)
            m_addState->setDescription(text);
    });
    connect(m_fields, &BookmarkFormFields::tagsStringEdited, this, [this](const QString &text) {
        if (m_addState)
            m_addState->setTagsString(text);
    });
    connect(m_fields, &BookmarkFormFields::favoriteToggled, this, &LinkAddView::toggleFavorite);
    // Losing focus ends typing and shows every refusal first, then asks the state to pre-fill from
    // the address and check it. Gaining focus only records the flag.
    connect(m_fields, &BookmarkFormFields::urlFocusChanged, this, [this](bool hasFocus) {
        m_isEditingUrl = hasFocus;
        if (!hasFocus) {
            m_isTypingUrl = false;
            refreshMessages();
        }
        if (!hasFocus && m_addState) {
            m_addState->prefill();
            m_addState->checkUrl();
        }
    });
    // Also fires when refreshOptions() sets the box, handing the state the value it already holds.
    connect(m_markAsUnread, &QCheckBox::toggled, this, [this](bool on) {
        if (m_addState)
            m_addState->setMarkAsUnread(on);
    });
    connect(m_shouldArchive, &QCheckBox::toggled, this, [this](bool on) {
        if (m_addState)
            m_addState->setShouldArchive(on);
    });

    if (m_addState) {
        AddState *state = m_addState;
        // urlStringChanged feeds three refreshes, here and below: fields, messages and the add
        // button.
        for (auto signal : { &AddState::urlStringChanged, &AddState::titleChanged, &AddState::descriptionChanged,
                 &AddState::tagsStringChanged, &AddState::isLoadingMetadataChanged })
            connect(state, signal, this, &LinkAddView::refreshFields);
        for (auto signal : { &AddState::markAsUnreadChanged, &AddState::shouldArchiveChanged })
            connect(state, signal, this, &LinkAddView::refreshOptions);
        for (auto signal : { &AddState::urlStringChanged, &AddState::knownLinkChanged, &AddState::saveRefusalChanged })
            connect(state, signal, this, &LinkAddView::refreshMessages);
        // The reset runs before the dismiss request, so a form the host keeps is ready for the
        // next bookmark when shown again.
        connect(state, &AddState::saved, this, [this] {
            startAgain();
            Q_EMIT dismissRequested();
        });
        for (auto signal : { &AddState::linkdingReachabilityChanged, &AddState::metadataReachabilityChanged })
            connect(state, signal, this, &LinkAddView::refreshServices);
        for (auto signal : { &AddState::urlStringChanged, &AddState::isLoadingMetadataChanged,
                 &AddState::isSavingChanged, &AddState::linkdingReachabilityChanged })
            connect(state, signal, this, &LinkAddView::refreshAddButton);
    }
    // Without a tag state, showTagsOf() is never called.
    if (m_tagState)
        m_fields->showTagsOf(m_tagState);
}

void LinkAddView::startAgain()
{
    // The host keeps the form for the next bookmark: it opens at the top, ready for its address.
    // Taking the focus starts no pre-fill; only leaving the URL field does.
    if (auto *scroll = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly))
        scroll->verticalScrollBar()->setValue(0);
    // Cleared before focusing, so the next address starts as not typed and its refusals are held
    // back only once typing begins.
    m_isTypingUrl = false;
    m_fields->focusUrlField();
}

void LinkAddView::refreshFields()
{
    if (!m_addState)
        return;
    m_fields->setUrlString(m_addState->urlString());
    m_fields->setTitle(m_addState->title());
    m_fields->setDescription(m_addState->description());
    m_fields->setTagsString(m_addState->tagsString());
    // Also runs on isLoadingMetadataChanged, so the fields unlock together with the values the
    // metadata brought.
    m_fields->setIsDisabled(m_addState->isLoadingMetadata());
}

void LinkAddView::refreshOptions()
{
    if (!m_addState)
        return;
    m_markAsUnread->setChecked(m_addState->markAsUnread());
    m_shouldArchive->setChecked(m_addState->shouldArchive());
}

void LinkAddView::refreshServices()
{
    // No add state reads as unknown for both services, which hides both rows and the block.
    const ServiceReachability linkding = m_addState ? m_addState->linkdingReachability() : ServiceReachability::unknown;
    const ServiceReachability metadata = m_addState ? m_addState->metadataReachability() : ServiceReachability::unknown;

    const auto show = [](const ServiceRow &row, ServiceReachability reachability) {
        // unknown hides the whole row; checking shows the spinner with no icon; every other state
        // shows the icon and no spinner.
        row.row->setVisible(reachability != ServiceReachability::unknown);
        row.spinner->setVisible(reachability == ServiceReachability::checking);
        row.icon->setVisible(
            reachability != ServiceReachability::unknown && reachability != ServiceReachability::checking);
        switch (reachability) {
        case ServiceReachability::unknown:
            break;
        case ServiceReachability::checking:
            row.status->setText(tr("Checking..."));
            FormStyle::makeSecondary(row.status);
            break;
        case ServiceReachability::reachable:
            showStatus(row.icon, row.status, QStringLiteral("checkmark.circle.fill"), FormStyle::successColor(),
                tr("Connected"));
            break;
        case ServiceReachability::unreachable:
            showStatus(row.icon, row.status, QStringLiteral("xmark.circle.fill"), FormStyle::failureColor(),
                tr("Unreachable"));
            break;
        case ServiceReachability::keyRefused:
            showStatus(row.icon, row.status, QStringLiteral("xmark.circle.fill"), FormStyle::failureColor(),
                tr("API Key Refused"));
            break;
        }
    };
    show(m_linkdingRow, linkding);
    show(m_metadataRow, metadata);
    // The block shows when either row does; with both rows hidden, its section label would stand
    // alone.
    m_servicesBlock->setVisible(linkding != ServiceReachability::unknown || metadata != ServiceReachability::unknown);
}

void LinkAddView::refreshAddButton()
{
    m_addButton->setEnabled(isAddEnabled());
    // The spinner follows the saving flag alone; the enabled state comes from the add rule above.
    m_addSpinner->setVisible(m_addState && m_addState->isSaving());
}

void LinkAddView::refreshMessages()
{
    const QString urlString = m_addState ? m_addState->urlString() : QString();
    const QString urlRefusal = AddState::urlRefusal(urlString);
    // Clears the asked flag once the address is acceptable, so a later bad address is again held
    // back while it is typed.
    if (urlRefusal.isEmpty())
        m_urlReasonAsked = false;
    // While the user types the URL, only a refusal that typing on cannot mend is shown; every one
    // is once the field is left, or once Add is asked for. A URL the user has not typed (handed
    // over, put back) has nothing more coming: it is told why at once.
    const bool typing = m_isTypingUrl && !m_urlReasonAsked;
    // For example, while the field has focus and the user types, only the while-typing refusal
    // shows; once the field is left, or Add is asked for, the full refusal shows.
    m_fields->setUrlMessage(typing ? AddState::urlRefusalWhileTyping(urlString) : urlRefusal);
    // Hidden with no add state, and whenever the state reports no known link.
    m_knownLabel->setVisible(m_addState && m_addState->knownLink());
    const QString refusal = m_addState ? m_addState->saveRefusal() : QString();
    m_limitLabel->setText(refusal);
    // An empty refusal hides the label, so it takes no room below the fields.
    m_limitLabel->setVisible(!refusal.isEmpty());
}

void LinkAddView::toggleFavorite(const Tag &tag, bool on)
{
    if (!m_addState)
        return;
    const QString text = m_addState->tagsString();
    // Rewrites the whole tag text through the tag helpers; the state's tagsStringChanged then
    // refreshes the field with the result.
    m_addState->setTagsString(on ? TagState::addingTag(tag, text) : TagState::removingTag(tag, text));
}
