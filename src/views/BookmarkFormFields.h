#pragma once

#include "model/Tag.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class FlowLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TagState;
class TagTextField;

// The fields that the add-link and the edit-link forms share: URL, title, description, a row of
// on/off buttons for the favourite tags, and the tag field with suggestions.
//
// It keeps nothing of its own and saves nothing: the host feeds the current values in through the
// setters and writes the user's edits, reported by the *Edited signals, into its state object, which
// then feeds them back. A favourite button never edits the tags text itself: it asks the host through
// favoriteToggled, and shows whatever state the host's new text gives.
class BookmarkFormFields final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookmarkFormFields)

public:
    explicit BookmarkFormFields(QWidget *parent = nullptr);
    ~BookmarkFormFields() override;

    QString urlString() const;
    void setUrlString(const QString &urlString);
    // Why the URL cannot be saved, shown under the URL field, in a line kept for it; empty hides it.
    void setUrlMessage(const QString &message);
    QString title() const;
    void setTitle(const QString &title);
    QString description() const;
    void setDescription(const QString &description);
    QString tagsString() const;
    void setTagsString(const QString &tagsString);

    // Every tag of the server, for the tag field's suggestions.
    void setAllTags(const QList<Tag> &allTags);
    // One button each, in this order; the "Favorites" section shows only when there are any.
    void setFavoriteTags(const QList<Tag> &favoriteTags);
    QList<Tag> favoriteTags() const { return m_favoriteTags; }
    // Takes the suggestions and the favourites from tagState, now and on each of its changes.
    void showTagsOf(TagState *tagState);

    // Disables the URL, title and description; the favourites and the tag field stay usable. The
    // keyboard focus does not move on from a field it disables: it waits on the form, which takes
    // no typing, and returns to that field once enabled, so nothing typed meanwhile lands in
    // another field.
    void setIsDisabled(bool isDisabled);

    bool urlHasFocus() const { return m_urlHasFocus; }
    // Gives the URL field the keyboard focus, now or when its window is next active.
    void focusUrlField();

    // Whether a favourite shows as on for this tags text: one of its words, split at single
    // spaces with empty words dropped, is exactly the tag's name.
    static bool isFavoriteOn(const Tag &tag, const QString &tagsString);

Q_SIGNALS:
    void urlStringEdited(const QString &urlString);
    void titleEdited(const QString &title);
    void descriptionEdited(const QString &description);
    void tagsStringEdited(const QString &tagsString);
    // The user switched a favourite button; on is the state asked for.
    void favoriteToggled(const Tag &tag, bool on);
    // The URL field gained or lost the keyboard focus within its window.
    void urlFocusChanged(bool hasFocus);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildFavoriteButtons();
    void refreshFavoriteStates();

    QLineEdit *m_urlField = nullptr;
    QLabel *m_urlMessage = nullptr;
    QLineEdit *m_titleField = nullptr;
    QPlainTextEdit *m_descriptionEdit = nullptr;
    QWidget *m_favoritesSection = nullptr;
    FlowLayout *m_favoritesLayout = nullptr;
    TagTextField *m_tagField = nullptr;

    // The disabled field the focus returns to; null when the focus was elsewhere.
    QPointer<QWidget> m_waitingFocus;
    QList<Tag> m_favoriteTags;
    QList<QPushButton *> m_favoriteButtons;
    bool m_settingDescription = false;
    bool m_urlHasFocus = false;
};
