#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace orvel::test {

// The messages of one log category written while it lives, with the given logging rules in force
// (an empty text: the categories' defaults). The previous message handler and rules come back
// after. One at a time.
class LogCapture
{
    Q_DISABLE_COPY_MOVE(LogCapture)

public:
    LogCapture(const char *category, const QString &rules)
    {
        s_category = category;
        s_lines.clear();
        QLoggingCategory::setFilterRules(rules);
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && qstrcmp(context.category, s_category) == 0)
            s_lines.append(message);
    }

    static inline const char *s_category = nullptr;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

}
