#include "ui/shell/HomeSidebarContainer.h"

#include "ui/shell/HomeSidebarWebView.h"

#include <QHBoxLayout>
#include <QTimer>

HomeSidebarContainer::HomeSidebarContainer(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout_9"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void HomeSidebarContainer::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // After this paint has reached the screen.
    if (!m_viewRequested) {
        m_viewRequested = true;
        QTimer::singleShot(0, this, &HomeSidebarContainer::createView);
    }
}

void HomeSidebarContainer::createView()
{
    m_view = new HomeSidebarWebView(this);
    m_view->setObjectName(QStringLiteral("widget"));
    layout()->addWidget(m_view);
}
