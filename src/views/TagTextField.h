#pragma once

#include "model/Tag.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>

class QLineEdit;
class QVBoxLayout;

// The one-line field in which a bookmark's tags are typed, words separated by single spaces. While
// a word is being typed, up to six of the server's tags whose names contain it are offered in a
// list under the field (part of the layout, not a popup: what follows the field moves down).
// Clicking one replaces the word by the tag's name and adds a space for the next tag.
//
// The list opens only when the text changes (typing, a pick, or the host setting another text)
// and closes on a pick, when the text leaves nothing to suggest, and a moment after the field
// loses focus, so that a click on a row still lands.
class TagTextField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagTextField)

public:
    static constexpr int maxSuggestions = 6;
    static constexpr std::chrono::milliseconds hideDelay { 200 };

    explicit TagTextField(const QString &placeholder, QWidget *parent = nullptr);
    ~TagTextField() override;

    QString tagsString() const;
    // From the host: changes the text (when it differs) and re-decides whether the list shows,
    // without emitting tagsStringEdited.
    void setTagsString(const QString &tagsString);

    QList<Tag> allTags() const { return m_allTags; }
    void setAllTags(const QList<Tag> &allTags);

    // Whether the list may show; it is on screen only while there is also something to suggest.
    bool showSuggestions() const { return m_showSuggestions; }

    QLineEdit *lineEdit() const { return m_lineEdit; }

    // The word being typed: everything after the last space; empty for an empty text or one that
    // ends with a space.
    static QString currentToken(const QString &tagsString);
    // The non-empty words of the text.
    static QSet<QString> existingTags(const QString &tagsString);
    // In allTags order, at most maxSuggestions: names that contain the current word, ignoring
    // case, but are not that word itself in another case, and that are not already in the text
    // (compared exactly).
    static QList<Tag> suggestions(const QString &tagsString, const QList<Tag> &allTags);
    // The text after picking the tag: the last word replaced by its name, then one space.
    static QString selectingSuggestion(const Tag &tag, const QString &tagsString);

    void selectSuggestion(const Tag &tag);

Q_SIGNALS:
    // The user changed the text, by typing or by picking a suggestion.
    void tagsStringEdited(const QString &tagsString);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSuggestions();
    void setShowSuggestions(bool show);
    // Brings the rows on screen in line with showSuggestions and the current suggestions.
    void refreshList();
    void clearRows();

    QLineEdit *m_lineEdit = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<Tag> m_allTags;
    bool m_showSuggestions = false;
    QList<Tag> m_shownRows;
};
