#include "ui/dialogs/HistoryWindow.h"

#include "ui/widgets/StaysOnTopWindow.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>

HistoryWindow::HistoryWindow(QWidget *parent)
    : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_undoView = new QUndoView(this);
    m_undoView->setObjectName(QStringLiteral("undoView"));
    m_undoView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(m_undoView);
    resize(400, 300);
    setWindowTitle(tr("History"));
    StaysOnTopWindow::keep(this);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::setStack(QUndoStack *stack)
{
    m_undoView->setStack(stack);
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    // A dialog shows centred over its parent each time unless placed: the window manager's moves, the
    // user's, do not count as placing it.
    if (!event->spontaneous() && m_place)
        move(*m_place);
    QDialog::showEvent(event);
}

void HistoryWindow::hideEvent(QHideEvent *event)
{
    // Not as it is minimised, which keeps its place.
    if (!event->spontaneous())
        m_place = pos();
    QDialog::hideEvent(event);
}
