#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The dialog that draws its own frame, shared by MessageDialog and ProgressBox: a header with title
// and close button standing in for the window frame, a word-wrapped message, and a footer ending in a
// row of standard buttons. Subclasses add their own parts to the contents and the footer, then call
// addActions() so the buttons come last in the tab order.
class FramedDialog : public QDialog
{
    Q_OBJECT

public:
    ~FramedDialog() override;

    // An empty title hides the header.
    void setTitle(const QString &title);
    void setMessage(const QString &message);

protected:
    explicit FramedDialog(QWidget *parent);

    QDialogButtonBox *addActions(QDialogButtonBox::StandardButtons buttons);
    QHBoxLayout *headerLayout() const;
    QVBoxLayout *contentsLayout() const;
    QHBoxLayout *footerLayout() const;

    QWidget *m_header;
    QLabel *m_title;
    QPushButton *m_closeButton;
    QWidget *m_contents;
    QLabel *m_message;
    QWidget *m_footer;
    QDialogButtonBox *m_actions = nullptr;

    void showEvent(QShowEvent *event) override;

protected slots:
    void updateLayout();

private:
    // Gives the message the width of its longest line, up to the width a wrapped text takes; true
    // when that changed its width.
    bool fitMessageWidth();
    void fitToContents();
};
