#pragma once

#include <QIcon>
#include <QSize>
#include <QWidget>

class QAbstractSpinBox;
class QLabel;
class QLineEdit;
class QMouseEvent;

// The row shared by the integer and floating-point number fields: optional prefix (text or icon), the
// scrubbable number and an optional suffix, styled as one control. Subclasses own the typed field and
// decide how far keys and the wheel step it.
class SpinBoxFrame : public QWidget
{
    Q_OBJECT

public:
    ~SpinBoxFrame() override;

    void setPrefix(const QString &prefix);
    void setPrefixIcon(const QIcon &icon);
    void setSuffix(const QString &suffix);

    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editingFinished();

protected:
    // styleType is the style sheet type of the field; the labels get it with "-prefix" and "-suffix".
    SpinBoxFrame(const QString &styleType, QWidget *parent);

    // Puts the field, with the editor that shows its number, between prefix and suffix; called once from the
    // subclass constructor.
    void setField(QAbstractSpinBox *field, QLineEdit *editor);
    void setStyleType(const QString &styleType);

    // Page Up / Page Down: pages is +1 or -1.
    virtual void stepPage(int pages) = 0;
    // Arrow keys: direction is +1 or -1.
    virtual void stepForKey(int direction, Qt::KeyboardModifiers modifiers) = 0;
    // Whole wheel notches, the remainder of partial notches kept for the next event.
    virtual void stepForWheel(int notches, Qt::KeyboardModifiers modifiers) = 0;

private:
    void refreshPrefixPixmap();
    void setFocusedState(bool focused);
    bool forwardToEditor(QMouseEvent *event);

    QString m_styleType;
    QLabel *m_prefixLabel;
    QLabel *m_suffixLabel = nullptr;
    QAbstractSpinBox *m_field = nullptr;
    QLineEdit *m_editor = nullptr;
    bool m_forwardingMouse = false;
    QIcon m_prefixIcon;
    QSize m_prefixIconSize{16, 16};
    int m_wheelRemainder = 0;
};
