/*
 * Qt Test's first and last slots create and quit the one session in m_program, which the derived
 * journeys' cases use in between.
 */
#include "tests/journeys/SharedProgramJourney.h"

#include <QtTest/QTest>

SharedProgramJourney::SharedProgramJourney(const QString &homeName)
    : m_homeName(homeName)
{
}

void SharedProgramJourney::initTestCase()
{
    m_home = ProgramSession::freshHome(m_homeName);
    QVERIFY(!m_home.isEmpty());
    m_program.reset(new ProgramSession(m_home));
    QVERIFY2(m_program->start(), "the program did not start with its automation server");
}

void SharedProgramJourney::cleanupTestCase()
{
    // Null when no home could be made: QVERIFY left initTestCase before the session was created,
    // and Qt Test still runs this slot.
    if (m_program)
        QVERIFY(m_program->releaseAllAndQuit());
}
