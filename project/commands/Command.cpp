/*
 * Decides which pushed edits join into one undo entry by means of two counters shared by all
 * commands. redo stamps a command with the counts at its push, and mergeWith compares those stamps
 * with the ones the entry holds.
 */
#include "project/commands/Command.h"

#include <QRegularExpression>

namespace Project {
namespace Commands {

Command::Command(bool closing)
    : m_closing(closing)
{
}

namespace {
// Every push, undo and redo of a command counts one step, and every value the user finishes counts
// one. Commands live on the GUI thread only.
quint64 stepsTaken = 0;
quint64 valuesFinished = 0;
}

void Command::valueFinished()
{
    ++valuesFinished;
}

quint64 Command::historySteps()
{
    return stepsTaken;
}

bool Command::mergeWith(const QUndoCommand *other)
{
    const auto *command = dynamic_cast<const Command *>(other);
    // An entry pushed as step 5 takes a command that counted 5 steps before its push, and its last
    // step becomes 6. An undo in between would make that count 6, and the merge is refused.
    if (m_closing || !command || command->m_stepsBeforePush != m_lastStep)
        return false;
    if (!command->m_closing && command->m_finishedBeforePush != m_finishedAtLastStep)
        return false;
    if (command->m_closing)
        m_closing = true;
    m_lastStep = command->m_lastStep;
    m_finishedAtLastStep = command->m_finishedBeforePush;
    return true;
}

void Command::redo()
{
    if (m_pushed) {
        apply();
        ++stepsTaken;
        return;
    }
    m_stepsBeforePush = stepsTaken;
    m_finishedBeforePush = valuesFinished;
    apply();
    // Set after apply, so that replaying() is still false during the first run.
    m_pushed = true;
    m_lastStep = ++stepsTaken;
    m_finishedAtLastStep = m_finishedBeforePush;
}

void Command::undo()
{
    revert();
    ++stepsTaken;
}

QString splitCamelCase(const QString &text)
{
    static const QRegularExpression capitals(QStringLiteral("[A-Z][^A-Z]*"));
    QList<int> starts;
    QRegularExpressionMatchIterator matches = capitals.globalMatch(text);
    while (matches.hasNext())
        starts.append(matches.next().capturedStart());
    QString result = text;
    // Each space already inserted shifts later capitals by one: "maskDisplayMode" has them at 4
    // and 11, so the spaces go in at 4 and 12.
    for (int i = 0; i < starts.size(); ++i)
        result.insert(starts.at(i) + i, QLatin1Char(' '));
    return result;
}

QString capitalizedLowerCase(const QString &text)
{
    QString result = text.toLower();
    if (!result.isEmpty())
        result[0] = result.at(0).toUpper();
    return result;
}

} // namespace Commands
} // namespace Project
