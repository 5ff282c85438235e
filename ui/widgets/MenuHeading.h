#pragma once

#include <QAction>

class QString;

// A heading over a group of menu entries. It is a disabled entry of the menu, so every menu draws it
// in its disabled-text colour, inset as its other entries, and it cannot be chosen. It shows its text
// as written, an ampersand too.
class MenuHeading : public QAction
{
    Q_OBJECT

public:
    MenuHeading(const QString &text, QObject *parent);
};
