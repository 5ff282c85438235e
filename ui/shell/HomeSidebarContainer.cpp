#include "ui/shell/HomeSidebarContainer.h"

#include "ui/shell/HomeSidebarWebView.h"

#include <QHBoxLayout>
#include <QTimer>

namespace {

// Starting the web engine holds the GUI thread for a few hundred milliseconds: the window's first
// requests, a user's or the automation client's, are answered before it.
const int homeSidebarViewDelayMs = 1000;

} // namespace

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
    if (!m_viewRequested) {
        m_viewRequested = true;
        QTimer::singleShot(homeSidebarViewDelayMs, this, &HomeSidebarContainer::createView);
    }
}

void HomeSidebarContainer::createView()
{
    // The home page was left meanwhile: the view waits for it to be painted again.
    if (!isVisible()) {
        m_viewRequested = false;
        return;
    }
    m_view = new HomeSidebarWebView(this);
    m_view->setObjectName(QStringLiteral("widget"));
    layout()->addWidget(m_view);
}
