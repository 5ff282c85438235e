/*
 * Accepts text made only of allowed characters and reports each verdict through validChanged().
 * validate() and fixup() build their patterns from one shared set, so what one refuses the other
 * strips.
 */
#include "ui/widgets/TextValidator.h"

#include <QRegularExpression>

TextValidator::TextValidator(QObject *parent)
    : QValidator(parent)
{
}

const QString &TextValidator::allowedCharacters()
{
    // Placed inside brackets by both callers; the hyphen stands first to be literal, not a range.
    static const QString characters = QStringLiteral("-a-zA-Z0-9_\\s\\(\\)\\{\\}\\'\\.\\,\\:\\;\\'");
    return characters;
}

QValidator::State TextValidator::validate(QString &input, int &) const
{
    // White space alone names nothing: like the empty name it may be typed on, but not kept.
    if (input.trimmed().isEmpty()) {
        emit validChanged(false);
        return Intermediate;
    }
    static const QRegularExpression allowed(
        QRegularExpression::anchoredPattern(QStringLiteral("[") + allowedCharacters() + QStringLiteral("]+")));
    const bool valid = allowed.match(input).hasMatch();
    emit validChanged(valid);
    return valid ? Acceptable : Invalid;
}

void TextValidator::fixup(QString &input) const
{
    // The negated set matches one refused character at a time: "a#b" becomes "ab".
    static const QRegularExpression refused(QStringLiteral("[^") + allowedCharacters() + QStringLiteral("]"));
    input.remove(refused);
}
