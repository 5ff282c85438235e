#pragma once

#include <QAbstractSpinBox>
#include <QIcon>
#include <QSize>
#include <QWidget>

class QLabel;
class ScrollBlockedQSpinBox;

// The integer number field: optional prefix (text or icon), a scrubbable number and an optional
// suffix in one row.
class SpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit SpinBox(QWidget *parent = nullptr);
    ~SpinBox() override;

    void setValue(int value);
    int value() const;
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setSingleStep(int step);
    void setSmartStep(int step);
    void setPrefix(const QString &prefix);
    void setPrefixIcon(const QIcon &icon);
    void setSuffix(const QString &suffix);
    void setAlignment(Qt::Alignment alignment);
    void setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols);
    // The light look of forms on light backgrounds; set while the owner is built.
    void setLightStyle(bool light);

    ScrollBlockedQSpinBox *spinBox() const { return m_spinBox; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(int value);
    void editingFinished();

private:
    void refreshPrefixPixmap();
    void setFocusedState(bool focused);
    void stepBy(int amount);

    QLabel *m_prefixLabel;
    QLabel *m_suffixLabel;
    ScrollBlockedQSpinBox *m_spinBox;
    QIcon m_prefixIcon;
    QSize m_prefixIconSize{16, 16};
    int m_smartStep = 1;
    int m_wheelRemainder = 0;
};
