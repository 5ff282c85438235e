#include "ui/widgets/SpinBox.h"

#include "ui/widgets/ScrollBlockedQSpinBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QWheelEvent>
#include <QVariant>

SpinBox::SpinBox(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_prefixLabel = new QLabel(this);
    m_prefixLabel->setProperty("type", "tlspinbox-prefix");
    m_prefixLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_prefixLabel);

    m_spinBox = new ScrollBlockedQSpinBox(this);
    m_spinBox->setProperty("type", "tlspinbox");
    m_spinBox->setProperty("qaid", "spinner");
    m_spinBox->setAlignment(Qt::AlignRight);
    m_spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_spinBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_spinBox->installEventFilter(this);
    m_spinBox->setFocusPolicy(Qt::StrongFocus);
    m_spinBox->setReadOnly(true);
    layout->addWidget(m_spinBox);

    m_suffixLabel = new QLabel(this);
    m_suffixLabel->setProperty("type", "tlspinbox-suffix");
    m_suffixLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_suffixLabel);

    m_prefixLabel->setFocusPolicy(Qt::StrongFocus);
    m_prefixLabel->setFocusProxy(nullptr);
    m_suffixLabel->setFocusPolicy(Qt::StrongFocus);
    m_suffixLabel->setFocusProxy(nullptr);

    connect(m_spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &SpinBox::valueChanged);
    connect(m_spinBox, &QAbstractSpinBox::editingFinished, this, &SpinBox::editingFinished);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_spinBox);
}

SpinBox::~SpinBox()
{
    disconnect(m_spinBox, nullptr, this, nullptr);
    m_spinBox->removeEventFilter(this);
}

void SpinBox::setValue(int value)
{
    m_spinBox->setValue(value);
}

int SpinBox::value() const
{
    return m_spinBox->value();
}

void SpinBox::setMinimum(int minimum)
{
    m_spinBox->setMinimum(minimum);
}

void SpinBox::setMaximum(int maximum)
{
    m_spinBox->setMaximum(maximum);
}

void SpinBox::setSingleStep(int step)
{
    m_spinBox->setSingleStep(step);
}

void SpinBox::setSmartStep(int step)
{
    m_smartStep = step;
    m_spinBox->setSmartStep(step);
}

void SpinBox::setPrefix(const QString &prefix)
{
    m_prefixLabel->setText(prefix);
    m_prefixLabel->setProperty("has-prefix", true);
}

void SpinBox::setPrefixIcon(const QIcon &icon)
{
    m_prefixIcon = icon;
    m_prefixLabel->setProperty("has-prefix", !icon.isNull());
    m_prefixLabel->setProperty("has-icon", !icon.isNull());
    refreshPrefixPixmap();
}

void SpinBox::setSuffix(const QString &suffix)
{
    m_suffixLabel->setText(suffix);
    m_suffixLabel->setProperty("has-suffix", true);
}

void SpinBox::setAlignment(Qt::Alignment alignment)
{
    m_spinBox->setAlignment(alignment);
}

void SpinBox::setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols)
{
    m_spinBox->setButtonSymbols(symbols);
}

void SpinBox::setLightStyle(bool light)
{
    m_prefixLabel->setProperty("type", light ? "tlspinbox-light-prefix" : "tlspinbox-prefix");
    m_spinBox->setProperty("type", light ? "tlspinbox-light" : "tlspinbox");
    m_suffixLabel->setProperty("type", light ? "tlspinbox-light-suffix" : "tlspinbox-suffix");
}

void SpinBox::refreshPrefixPixmap()
{
    if (m_prefixIcon.isNull()) {
        if (m_prefixLabel->pixmap() && !m_prefixLabel->pixmap()->isNull())
            m_prefixLabel->setPixmap(QPixmap());
        return;
    }
    m_prefixLabel->setPixmap(m_prefixIcon.pixmap(m_prefixIconSize, isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

void SpinBox::setFocusedState(bool focused)
{
    for (QWidget *part : {static_cast<QWidget *>(m_prefixLabel), static_cast<QWidget *>(m_spinBox),
                          static_cast<QWidget *>(m_suffixLabel)}) {
        part->setProperty("focused", focused);
        part->style()->unpolish(part);
        part->style()->polish(part);
    }
}

void SpinBox::stepBy(int amount)
{
    m_spinBox->setValue(m_spinBox->value() + amount);
}

bool SpinBox::eventFilter(QObject *watched, QEvent *event)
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
        if (isEnabled()) {
            setFocusedState(true);
            refreshPrefixPixmap();
        }
        return QWidget::eventFilter(watched, event);
    default:
        break;
    }

    if (!isEnabled() || !m_spinBox->hasFocus())
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int single = m_spinBox->singleStep();
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        int direction = 0;
        if (key->key() == Qt::Key_Up)
            direction = 1;
        else if (key->key() == Qt::Key_Down)
            direction = -1;

        if (key->key() == Qt::Key_PageUp) {
            stepBy(single * 10);
        } else if (key->key() == Qt::Key_PageDown) {
            stepBy(-single * 10);
        } else if (direction != 0) {
            if (modifiers & Qt::ControlModifier)
                stepBy(direction * single * 10);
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
        int amount = m_spinBox->singleStep() * steps;
        if (wheel->modifiers() & Qt::ControlModifier)
            amount *= 10;
        else if (wheel->modifiers() & Qt::AltModifier)
            amount *= m_smartStep;
        if (!m_spinBox->isReadOnly())
            m_spinBox->setReadOnly(true);
        stepBy(amount);
    }
    return QWidget::eventFilter(watched, event);
}

QSize SpinBox::sizeHint() const
{
    return QSize(m_prefixLabel->sizeHint().width() - 18 + m_spinBox->sizeHint().width() +
                     m_suffixLabel->minimumSizeHint().width(),
                 m_spinBox->sizeHint().height());
}

QSize SpinBox::minimumSizeHint() const
{
    return QSize(m_prefixLabel->minimumSizeHint().width() - 18 + m_spinBox->minimumSizeHint().width() +
                     m_suffixLabel->minimumSizeHint().width(),
                 m_spinBox->minimumSizeHint().height());
}
