#include "ui/widgets/DoubleSpinBox.h"

#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QWheelEvent>
#include <QVariant>

DoubleSpinBox::DoubleSpinBox(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_prefixLabel = new QLabel(this);
    m_prefixLabel->setProperty("type", "tldoublespinbox-prefix");
    m_prefixLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_prefixLabel);

    m_spinBox = new ScrollBlockedDoubleSpinBox(this);
    m_spinBox->setProperty("type", "tldoublespinbox");
    m_spinBox->setProperty("qaid", "spinner");
    m_spinBox->setAlignment(Qt::AlignRight);
    m_spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_spinBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_spinBox->installEventFilter(this);
    m_spinBox->setFocusPolicy(Qt::StrongFocus);
    m_spinBox->setReadOnly(true);
    layout->addWidget(m_spinBox);

    m_suffixLabel = new QLabel(this);
    m_suffixLabel->setProperty("type", "tldoublespinbox-suffix");
    m_suffixLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_suffixLabel);

    m_prefixLabel->setFocusPolicy(Qt::StrongFocus);
    m_prefixLabel->setFocusProxy(nullptr);
    m_suffixLabel->setFocusPolicy(Qt::StrongFocus);
    m_suffixLabel->setFocusProxy(nullptr);

    connect(m_spinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &DoubleSpinBox::valueChanged);
    connect(m_spinBox, &QAbstractSpinBox::editingFinished, this, &DoubleSpinBox::editingFinished);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_spinBox);
}

DoubleSpinBox::~DoubleSpinBox()
{
    disconnect(m_spinBox, nullptr, this, nullptr);
    m_spinBox->removeEventFilter(this);
}

void DoubleSpinBox::setValue(double value)
{
    m_spinBox->setValue(value);
}

double DoubleSpinBox::value() const
{
    return m_spinBox->value();
}

void DoubleSpinBox::setMinimum(double minimum)
{
    m_spinBox->setMinimum(minimum);
}

void DoubleSpinBox::setMaximum(double maximum)
{
    m_spinBox->setMaximum(maximum);
}

void DoubleSpinBox::setSingleStep(double step)
{
    m_spinBox->setSingleStep(step);
}

void DoubleSpinBox::setDecimals(int decimals)
{
    m_spinBox->setDecimals(decimals);
}

void DoubleSpinBox::setSmallStep(double step)
{
    m_spinBox->setSmallStep(step);
}

void DoubleSpinBox::setBigStep(double step)
{
    m_spinBox->setBigStep(step);
}

void DoubleSpinBox::setSmartStep(double step)
{
    m_smartStep = step;
    m_spinBox->setSmartStep(step);
}

void DoubleSpinBox::setPrefix(const QString &prefix)
{
    m_prefixLabel->setText(prefix);
    m_prefixLabel->setProperty("has-prefix", true);
}

void DoubleSpinBox::setPrefixIcon(const QIcon &icon)
{
    m_prefixIcon = icon;
    m_prefixLabel->setProperty("has-prefix", !icon.isNull());
    m_prefixLabel->setProperty("has-icon", !icon.isNull());
    refreshPrefixPixmap();
}

void DoubleSpinBox::setSuffix(const QString &suffix)
{
    m_suffixLabel->setText(suffix);
    m_suffixLabel->setProperty("has-suffix", true);
}

void DoubleSpinBox::refreshPrefixPixmap()
{
    if (m_prefixIcon.isNull()) {
        if (m_prefixLabel->pixmap() && !m_prefixLabel->pixmap()->isNull())
            m_prefixLabel->setPixmap(QPixmap());
        return;
    }
    m_prefixLabel->setPixmap(m_prefixIcon.pixmap(m_prefixIconSize, isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

void DoubleSpinBox::setFocusedState(bool focused)
{
    for (QWidget *part : {static_cast<QWidget *>(m_prefixLabel), static_cast<QWidget *>(m_spinBox),
                          static_cast<QWidget *>(m_suffixLabel)}) {
        part->setProperty("focused", focused);
        part->style()->unpolish(part);
        part->style()->polish(part);
    }
}

void DoubleSpinBox::stepBy(double amount)
{
    m_spinBox->setValue(m_spinBox->value() + amount);
}

bool DoubleSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_spinBox)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::FocusOut:
        setFocusedState(false);
        refreshPrefixPixmap();
        break;
    case QEvent::EnabledChange:
        refreshPrefixPixmap();
        break;
    case QEvent::FocusIn:
        if (isEnabled())
            setFocusedState(true);
        return QWidget::eventFilter(watched, event);
    default:
        break;
    }

    if (!isEnabled() || !m_spinBox->hasFocus())
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const double single = m_spinBox->singleStep();
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        double direction = 0.0;
        if (key->key() == Qt::Key_Up)
            direction = 1.0;
        else if (key->key() == Qt::Key_Down)
            direction = -1.0;

        if (key->key() == Qt::Key_PageUp) {
            stepBy(single * 10.0);
        } else if (key->key() == Qt::Key_PageDown) {
            stepBy(-single * 10.0);
        } else if (direction != 0.0) {
            if (modifiers & Qt::ShiftModifier)
                stepBy(direction * single * 10.0);
            else if (modifiers & Qt::ControlModifier)
                stepBy(direction * single * 0.1);
            else if (modifiers & Qt::AltModifier)
                stepBy(direction * m_smartStep);
            else
                stepBy(direction * single);
        } else {
            return QWidget::eventFilter(watched, event);
        }
        return true;
    }

    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int total = wheel->angleDelta().y() + m_wheelRemainder;
        const int steps = total / 120;
        m_wheelRemainder = total - steps * 120;
        double amount = m_spinBox->singleStep() * steps;
        if (wheel->modifiers() & Qt::ShiftModifier)
            amount *= 0.1;
        else if (wheel->modifiers() & Qt::ControlModifier)
            amount *= 10.0;
        else if (wheel->modifiers() & Qt::AltModifier)
            amount *= m_smartStep;
        if (!m_spinBox->isReadOnly())
            m_spinBox->setReadOnly(true);
        stepBy(amount);
    }
    return QWidget::eventFilter(watched, event);
}

QSize DoubleSpinBox::sizeHint() const
{
    return QSize(m_prefixLabel->sizeHint().width() - 18 + m_spinBox->sizeHint().width() +
                     m_suffixLabel->minimumSizeHint().width(),
                 m_spinBox->sizeHint().height());
}

QSize DoubleSpinBox::minimumSizeHint() const
{
    return QSize(m_prefixLabel->minimumSizeHint().width() - 18 + m_spinBox->minimumSizeHint().width() +
                     m_suffixLabel->minimumSizeHint().width(),
                 m_spinBox->minimumSizeHint().height());
}
