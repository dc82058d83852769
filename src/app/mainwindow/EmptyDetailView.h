#pragma once

#include <QPointer>
#include <QWidget>

class NavigationState;
class QPushButton;

// The detail column's placeholder while no bookmark is shown: one centred "Add a link" button,
// which opens the add window.
class EmptyDetailView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyDetailView)

public:
    explicit EmptyDetailView(NavigationState *navigationState, QWidget *parent = nullptr);

    QPushButton *addButton() const { return m_addButton; }

private:
    QPointer<NavigationState> m_navigationState;
    QPushButton *m_addButton = nullptr;
};
