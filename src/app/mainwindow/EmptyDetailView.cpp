#include "app/mainwindow/EmptyDetailView.h"

#include "navigation/NavigationState.h"
#include "views/Icons.h"

#include <QPushButton>
#include <QVBoxLayout>

EmptyDetailView::EmptyDetailView(NavigationState *navigationState, QWidget *parent)
    : QWidget(parent)
    , m_navigationState(navigationState)
    , m_addButton(new QPushButton(Icons::symbol(QStringLiteral("plus.circle.fill")), tr("Add a link"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_addButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_addButton, &QPushButton::clicked, this, [this] {
        // Assigning true again also when it is true: that is what brings the add window back.
        if (m_navigationState)
            m_navigationState->setShowsAddView(true);
    });
}
