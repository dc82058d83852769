#include "OrvelApp.h"

OrvelApp::OrvelApp(QObject *parent)
    : QObject(parent)
    , m_mainWindow(std::make_unique<QMainWindow>())
{
    m_mainWindow->setWindowTitle(QStringLiteral("orvel"));
    m_mainWindow->resize(1100, 700);
}

OrvelApp::~OrvelApp() = default;

void OrvelApp::show()
{
    m_mainWindow->show();
}
