/*
 * Gives panels an active state, an optional foldable section, style sheet painting and their own
 * tab order. Activation updates the flag, then calls a hook and, when starting, emits a signal.
 * Folding runs from a click on the title through the toggle button to the visibility of the
 * contents.
 */
#include "ui/widgets/SidePanel.h"

#include "ui/widgets/ToggleButton.h"
#include "ui/widgets/VisualTabOrder.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

SidePanel::SidePanel(Activation activation, QWidget *parent) : QWidget(parent), m_activation(activation)
{
}

SidePanel::~SidePanel() = default;

void SidePanel::activate()
{
    // Only OnChange drops repeated calls; otherwise each call runs the hook and emits the signal
    // again.
    if (m_active && m_activation == Activation::OnChange)
        return;
    m_active = true;
    activationStarted();
    emit activated();
}

void SidePanel::deactivate()
{
    if (!m_active && m_activation == Activation::OnChange)
        return;
    m_active = false;
    activationEnded();
}

void SidePanel::toggleContents(bool newState)
{
    if (m_foldContents)
        m_foldContents->setVisible(newState);
}

// The title and the toggle must not be null, while the contents may be. Visibility is not adjusted
// here; it follows the toggle from its next change on.
void SidePanel::setFoldable(QWidget *title, ToggleButton *toggle, QWidget *contents)
{
    m_foldTitle = title;
    m_foldToggle = toggle;
    m_foldContents = contents;
    title->installEventFilter(this);
    connect(toggle, &QPushButton::toggled, this, &SidePanel::toggleContents);
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_foldTitle && event->type() == QEvent::MouseButtonRelease)
        m_foldToggle->click();
    return QWidget::eventFilter(watched, event);
}

// A plain QWidget subclass does not draw its style sheet background and border unless it paints
// PE_Widget itself.
void SidePanel::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

bool SidePanel::focusNextPrevChild(bool next)
{
    if (VisualTabOrder::step(this, next))
        return true;
    // A panel that is a window of its own has no container to go on in: the focus stays.
    return !isWindow() && QWidget::focusNextPrevChild(next);
}
