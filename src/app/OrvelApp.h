#pragma once

#include <QMainWindow>
#include <QObject>

#include <memory>

// The application: builds what the windows need and shows the main window.
class OrvelApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrvelApp)

public:
    explicit OrvelApp(QObject *parent = nullptr);
    ~OrvelApp() override;

    QMainWindow *mainWindow() const { return m_mainWindow.get(); }

    void show();

private:
    std::unique_ptr<QMainWindow> m_mainWindow;
};
