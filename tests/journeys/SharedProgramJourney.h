#pragma once

#include "tests/journeys/ProgramSession.h"

#include <QObject>
#include <QString>

#include <memory>

// A journey whose cases all take their steps in one run of the program: it starts before the first
// case, in a home emptied of an earlier run's files, and ends after the last, letting whatever a failed
// case left held go on so that it can quit.
class SharedProgramJourney : public QObject
{
    Q_OBJECT

protected:
    // The home is the folder of that name under the test's root.
    explicit SharedProgramJourney(const QString &homeName);

    QString m_home;
    std::unique_ptr<ProgramSession> m_program;

private slots:
    void initTestCase();
    void cleanupTestCase();

private:
    const QString m_homeName;
};
