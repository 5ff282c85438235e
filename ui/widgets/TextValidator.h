#pragma once

#include <QValidator>

// Validates user-given names (layers, masks, export items) against the characters the program
// allows in them.
class TextValidator : public QValidator
{
    Q_OBJECT

public:
    explicit TextValidator(QObject *parent = nullptr);

    // The allowed characters, written as the body of a regular-expression character class.
    static const QString &allowedCharacters();

    State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;

signals:
    void validChanged(bool isValid) const;
};
