#include "ui/dialogs/HistoryWindow.h"

#include "ui/widgets/StaysOnTopWindow.h"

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
