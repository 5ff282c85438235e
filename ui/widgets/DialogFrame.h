#pragma once

#include <QDialog>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The frame the export, print and settings dialogs draw themselves, stacked without spacing: a header
// (title, stretch, flat close button), the contents and a footer whose buttons sit at the right.
// The close button's release closes the dialog, which counts as a rejection.
class DialogFrame
{
public:
    DialogFrame(QDialog *dialog, const QString &title, QBoxLayout *contentsLayout);

    // Appends a footer button, which Return presses while it has the keyboard; a primary one is the
    // dialog's main action, which Return presses from a field.
    QPushButton *addFooterButton(const QString &objectName, const QString &text, bool primary = false);
    // The header's close icon at 0.75 style units.
    void updateLayout();

    QWidget *header;
    QLabel *title;
    QPushButton *closeButton;
    QWidget *contents;
    QWidget *footer;
    QHBoxLayout *footerLayout;
};
