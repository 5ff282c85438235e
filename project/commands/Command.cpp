#include "project/commands/Command.h"

#include <QRegularExpression>

namespace Project {
namespace Commands {

Command::Command(bool closing)
    : m_closing(closing)
{
}

bool Command::mergeWith(const QUndoCommand *other)
{
    const auto *command = dynamic_cast<const Command *>(other);
    if (m_closing || (command && command->m_startsEntry))
        return false;
    if (command && command->m_closing)
        m_closing = true;
    return true;
}

QString splitCamelCase(const QString &text)
{
    static const QRegularExpression capitals(QStringLiteral("[A-Z][^A-Z]*"));
    QList<int> starts;
    QRegularExpressionMatchIterator matches = capitals.globalMatch(text);
    while (matches.hasNext())
        starts.append(matches.next().capturedStart());
    QString result = text;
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
