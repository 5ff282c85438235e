#pragma once

#include <QObject>

// Process-wide notice that the theme was (re)processed, so widgets re-apply their scaled sizes.
class StyleHelperNotifications : public QObject
{
    Q_OBJECT

public:
    static StyleHelperNotifications *instance();

signals:
    void updated();

private:
    StyleHelperNotifications() = default;
};
