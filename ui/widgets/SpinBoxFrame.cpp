#include "ui/widgets/SpinBoxFrame.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QVariant>
#include <QWheelEvent>

SpinBoxFrame::SpinBoxFrame(const QString &styleType, QWidget *parent)
    : QWidget(parent)
    , m_styleType(styleType)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_prefixLabel = new QLabel(this);
    m_prefixLabel->setProperty("type", QString(styleType + QStringLiteral("-prefix")));
    m_prefixLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The style sheet's padding places the text. Qt's own indent for framed labels paints half an "x"
    // but counts a whole one in the size hint, widening the field for nothing.
    m_prefixLabel->setIndent(0);
    layout->addWidget(m_prefixLabel);
}

SpinBoxFrame::~SpinBoxFrame()
{
    if (m_field) {
        disconnect(m_field, nullptr, this, nullptr);
        m_field->removeEventFilter(this);
    }
}

void SpinBoxFrame::setField(QAbstractSpinBox *field, QLineEdit *editor)
{
    m_field = field;
    m_editor = editor;
    m_field->setProperty("type", m_styleType);
    m_field->setProperty("qaid", "spinner");
    m_field->setAlignment(Qt::AlignRight);
    m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_field->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_field->installEventFilter(this);
    m_field->setFocusPolicy(Qt::StrongFocus);
    m_field->setReadOnly(true);
    layout()->addWidget(m_field);

    m_suffixLabel = new QLabel(this);
    m_suffixLabel->setProperty("type", QString(m_styleType + QStringLiteral("-suffix")));
    m_suffixLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_suffixLabel->setIndent(0);
    layout()->addWidget(m_suffixLabel);
    m_prefixLabel->installEventFilter(this);
    m_suffixLabel->installEventFilter(this);

    // The labels take no focus of their own: Tab goes from number field to number field, and a click
    // on a label reaches the frame, which hands the focus to its field.
    connect(m_field, &QAbstractSpinBox::editingFinished, this, &SpinBoxFrame::editingFinished);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_field);
}

void SpinBoxFrame::setStyleType(const QString &styleType)
{
    m_styleType = styleType;
    m_prefixLabel->setProperty("type", QString(styleType + QStringLiteral("-prefix")));
    m_field->setProperty("type", styleType);
    m_suffixLabel->setProperty("type", QString(styleType + QStringLiteral("-suffix")));
}

void SpinBoxFrame::setPrefix(const QString &prefix)
{
    m_prefixLabel->setText(prefix);
    m_prefixLabel->setProperty("has-prefix", true);
}

void SpinBoxFrame::setPrefixIcon(const QIcon &icon)
{
    m_prefixIcon = icon;
    m_prefixLabel->setProperty("has-prefix", !icon.isNull());
    m_prefixLabel->setProperty("has-icon", !icon.isNull());
    refreshPrefixPixmap();
}

void SpinBoxFrame::setSuffix(const QString &suffix)
{
    m_suffixLabel->setText(suffix);
    m_suffixLabel->setProperty("has-suffix", true);
}

void SpinBoxFrame::refreshPrefixPixmap()
{
    if (m_prefixIcon.isNull()) {
        if (!m_prefixLabel->pixmap(Qt::ReturnByValue).isNull())
            m_prefixLabel->setPixmap(QPixmap());
        return;
    }
    m_prefixLabel->setPixmap(m_prefixIcon.pixmap(m_prefixIconSize, isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

void SpinBoxFrame::setFocusedState(bool focused)
{
    for (QWidget *part : {static_cast<QWidget *>(m_prefixLabel), static_cast<QWidget *>(m_field),
                          static_cast<QWidget *>(m_suffixLabel)}) {
        part->setProperty("focused", focused);
        part->style()->unpolish(part);
        part->style()->polish(part);
    }
}

bool SpinBoxFrame::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (watched == m_prefixLabel || watched == m_suffixLabel || watched == m_field)
            return forwardToEditor(static_cast<QMouseEvent *>(event));
        break;
    default:
        break;
    }
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::FontChange:
        // The style sheet gives the number's editor a font of its own, which a later sheet without a
        // font size the framework takes (it takes whole pixels only) leaves in place, in the sizes of
        // a sheet made for another scale: the editor follows the field's font.
        m_editor->setFont(m_field->font());
        break;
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

    if (!isEnabled() || !m_field->hasFocus())
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_PageUp:
            stepPage(1);
            return true;
        case Qt::Key_PageDown:
            stepPage(-1);
            return true;
        case Qt::Key_Up:
            stepForKey(1, key->modifiers());
            return true;
        case Qt::Key_Down:
            stepForKey(-1, key->modifiers());
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
    }

    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int total = wheel->angleDelta().y() + m_wheelRemainder;
        const int notches = total / 120;
        m_wheelRemainder = total - notches * 120;
        if (!m_field->isReadOnly())
            m_field->setReadOnly(true);
        stepForWheel(notches, wheel->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

// The prefix, the suffix and the margins of the field around its editor are drawn as one field with it, and
// the mouse handles them as it handles the editor: a drag anywhere on the field scrubs it and a click
// anywhere edits it. Left to the labels and the margins, a press would pass through to the panel behind.
bool SpinBoxFrame::forwardToEditor(QMouseEvent *event)
{
    if (!isEnabled())
        return false;
    // An event the editor lets through comes back to the field it sits in: it ends there.
    if (!m_forwardingMouse) {
        const QScopedValueRollback<bool> forwarding(m_forwardingMouse, true);
        QMouseEvent onEditor(event->type(), QPointF(m_editor->mapFromGlobal(event->globalPos())), event->windowPos(),
                             event->screenPos(), event->button(), event->buttons(), event->modifiers(), event->source());
        onEditor.setTimestamp(event->timestamp());
        QCoreApplication::sendEvent(m_editor, &onEditor);
    }
    event->accept();
    return true;
}

// The inner field's hints come from its font's metrics of its widest value text (its minimum or its
// maximum), so the frame is as wide as prefix, that text and suffix together at any font size.
QSize SpinBoxFrame::sizeHint() const
{
    return QSize(m_prefixLabel->sizeHint().width() + m_field->sizeHint().width() +
                     m_suffixLabel->minimumSizeHint().width(),
                 m_field->sizeHint().height());
}

QSize SpinBoxFrame::minimumSizeHint() const
{
    return QSize(m_prefixLabel->minimumSizeHint().width() + m_field->minimumSizeHint().width() +
                     m_suffixLabel->minimumSizeHint().width(),
                 m_field->minimumSizeHint().height());
}
