#pragma once

#include <QIcon>
#include <QSize>
#include <QWidget>

class QLabel;
class ScrollBlockedDoubleSpinBox;

// The floating-point number field: optional prefix (text or icon), a scrubbable number and an
// optional suffix in one row.
class DoubleSpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit DoubleSpinBox(QWidget *parent = nullptr);
    ~DoubleSpinBox() override;

    void setValue(double value);
    double value() const;
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setSingleStep(double step);
    void setDecimals(int decimals);
    void setSmallStep(double step);
    void setBigStep(double step);
    void setSmartStep(double step);
    void setPrefix(const QString &prefix);
    void setPrefixIcon(const QIcon &icon);
    void setSuffix(const QString &suffix);

    ScrollBlockedDoubleSpinBox *spinBox() const { return m_spinBox; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);
    void editingFinished();

private:
    void refreshPrefixPixmap();
    void setFocusedState(bool focused);
    void stepBy(double amount);

    QLabel *m_prefixLabel;
    QLabel *m_suffixLabel;
    ScrollBlockedDoubleSpinBox *m_spinBox;
    QIcon m_prefixIcon;
    QSize m_prefixIconSize{16, 16};
    double m_smartStep = 1.0;
    int m_wheelRemainder = 0;
};
