/*
 * Keeps the options in an item model and shows them through a filter proxy in a popup list.
 * Choices made in code, with the arrow keys or in the popup meet in setCurrentIndex, which stores
 * the index, updates the button and emits the two change signals. The stored indexes belong to the
 * source model while the popup list works with proxy indexes, so showSelector maps the current one
 * before handing it over. Events of the button and the other parts arrive through eventFilter,
 * which steps through the options or opens the popup.
 */
#include "ui/widgets/SearchableDropdownBox.h"

#include "ui/widgets/PopupPlacement.h"
#include "ui/widgets/SearchableDropdownBoxSelector.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>
#include <stdexcept>

SearchableDropdownBox::SearchableDropdownBox(QWidget *parent)
    : DropdownBoxFrame(parent)
{
    m_model = new QStandardItemModel(this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);

    m_selectedItemButton = new QPushButton(this);
    m_selectedItemButton->setProperty("type", "tlsearchabledropdownbox-button");
    m_selectedItemButton->setProperty("qaid", "selected-item");
    m_selectedItemButton->setFocusPolicy(Qt::StrongFocus);
    m_selectedItemButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setParts(m_selectedItemButton, "tlsearchabledropdownbox-icon");

    // Created without a parent because the selector's constructor makes the list its own child.
    auto *list = new QListView;
    list->setModel(m_filter);
    m_selector = new SearchableDropdownBoxSelector(list, this);
    m_selector->setProperty("qaid", "items-menu");
    // The qualified call bypasses the selector's own hide(), which would also emit closed().
    m_selector->QWidget::hide();
    m_selector->installEventFilter(this);

    connect(m_selector, &SearchableDropdownBoxSelector::itemSelected, this, &SearchableDropdownBox::setCurrentIndex);
    connect(m_selector, &SearchableDropdownBoxSelector::closed, this, &SearchableDropdownBox::selectorWasHidden);
}

void SearchableDropdownBox::addOption(const QVariant &value, const QString &text)
{
    insertOption(m_model->rowCount(), value, text);
}

// The row may equal the row count, which appends. The model takes ownership of the item.
void SearchableDropdownBox::insertOption(int row, const QVariant &value, const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setData(value, Qt::UserRole);
    item->setEditable(false);
    m_model->insertRow(row, item);
}

void SearchableDropdownBox::insertOptionInOrder(const QVariant &value, const QString &text)
{
    int row = 0;
    // Stops at the first text that is equal or greater, ignoring case: with "Alpha" and "Gamma"
    // present, "beta" goes to row 1. An option with an equal text ends up before the existing one.
    // The scan relies on the rows already being in this order.
    while (row < m_model->rowCount() && QString::compare(m_model->item(row)->text(), text, Qt::CaseInsensitive) < 0)
        ++row;
    insertOption(row, value, text);
}

// Afterwards currentText() and currentValue() return empty results. Neither change signal is
// emitted.
void SearchableDropdownBox::clear()
{
    m_model->clear();
    m_currentIndex = QPersistentModelIndex();
    m_initialIndex = QPersistentModelIndex();
}

QString SearchableDropdownBox::currentText() const
{
    return m_currentIndex.isValid() ? m_currentIndex.data(Qt::DisplayRole).toString() : QString();
}

QVariant SearchableDropdownBox::currentValue() const
{
    return m_currentIndex.isValid() ? m_currentIndex.data(Qt::UserRole) : QVariant();
}

void SearchableDropdownBox::setPlaceholderText(const QString &text)
{
    m_selector->searchField()->setPlaceholderText(text);
}

void SearchableDropdownBox::setItemDelegate(QAbstractItemDelegate *delegate)
{
    m_selector->listView()->setItemDelegate(delegate);
}

// Returns a source model index, or an invalid one when nothing matches. Among duplicates the
// lowest row wins, since the search starts at row 0 and stops after one hit.
QModelIndex SearchableDropdownBox::findItem(const QVariant &value, int role) const
{
    if (m_model->rowCount() == 0)
        return QModelIndex();
    const QModelIndexList hits =
        m_model->match(m_model->index(0, 0), role, value, 1, Qt::MatchFlags(Qt::MatchExactly));
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void SearchableDropdownBox::reset()
{
    setCurrentIndex(m_initialIndex);
}

// Expects an index of the source model. An invalid index leaves the selection as it is, and
// choosing the current item again emits nothing. The index is kept as a persistent one, so it
// stays on the same item when options are inserted above it.
void SearchableDropdownBox::setCurrentIndex(const QModelIndex &index)
{
    if (!index.isValid() || index == m_currentIndex)
        return;
    m_currentIndex = index;
    const QString text = index.data(Qt::DisplayRole).toString();
    m_selectedItemButton->setText(text);
    emit valueChanged(index.data(Qt::UserRole));
    emit textChanged(text);
}

void SearchableDropdownBox::setCurrentValue(const QVariant &value)
{
    const QModelIndex index = findItem(value, Qt::UserRole);
    // The check comes before any change, so the previous selection survives the exception.
    if (!index.isValid()) {
        const QString message = unknownOptionMessage(QStringLiteral("SearchableDropdownBox::setCurrentValue"), value);
        throw std::runtime_error(message.toUtf8().toStdString());
    }
    setCurrentIndex(index);
}

void SearchableDropdownBox::setCurrentText(const QString &text)
{
    const QModelIndex index = findItem(text, Qt::DisplayRole);
    if (!index.isValid()) {
        const QString message = QStringLiteral("SearchableDropdownBox::setCurrentText Unknown dropdown value ") + text +
                                QStringLiteral(", ") + elementDescription();
        throw std::runtime_error(message.toUtf8().toStdString());
    }
    setCurrentIndex(index);
}

void SearchableDropdownBox::selectFirstValue()
{
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0, 0));
}

void SearchableDropdownBox::selectNextValue()
{
    // Steps through the unfiltered model and does not wrap: with three options and row 2 current,
    // 2 + 1 < 3 fails and nothing happens. Without a current item there is nothing to step from.
    if (m_currentIndex.isValid() && m_currentIndex.row() + 1 < m_model->rowCount())
        setCurrentIndex(m_model->index(m_currentIndex.row() + 1, 0));
}

void SearchableDropdownBox::selectPreviousValue()
{
    if (m_currentIndex.isValid() && m_currentIndex.row() > 0)
        setCurrentIndex(m_model->index(m_currentIndex.row() - 1, 0));
}

// Sizes the popup from its rows, places it below or above the button, and only then shows it. An
// empty model opens nothing.
void SearchableDropdownBox::showSelector()
{
    if (m_model->rowCount() == 0)
        return;
    QListView *list = m_selector->listView();
    const QAbstractItemModel *shown = list->model();
    // The list's model is the filter proxy, so only rows matching the search count. At most 15 of
    // them add to the height, but all are measured for the width, so that scrolling does not
    // reveal a wider row: 20 rows give 15 heights and the widest of 20.
    const int rows = std::min(shown->rowCount(), 15);
    int height = m_selector->searchField()->sizeHint().height() + 15;
    int width = 0;
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QSize rowSize = list->sizeHintForIndex(shown->index(row, 0));
        if (row < rows)
            height += rowSize.height();
        width = std::max(width, rowSize.width());
    }
    QWidget *topLevel = window();
    // The upper bound is applied last and wins over the box's own width: in a window of 1000 by
    // 800 the popup gets at most 250 by 400, even under a box 300 wide.
    const QSize size = QSize(this->width(), 50)
                           .expandedTo(QSize(width, height))
                           .boundedTo(QSize(static_cast<int>(topLevel->width() * 0.25),
                                            static_cast<int>(topLevel->height() * 0.5)));

    // Measured in the window, so the popup opens above the button when it would run past the window's
    // bottom edge wherever the window sits on the screen.
    const QPoint belowButton(0, m_selectedItemButton->height());
    QPoint position = m_selectedItemButton->mapToGlobal(belowButton);
    const int windowY = m_selectedItemButton->mapTo(topLevel, belowButton).y();
    // A selector with a fixed height keeps it whatever size is computed here, so the placement has
    // to reckon with that height.
    const int popupHeight = m_selector->minimumHeight() == m_selector->maximumHeight()
                                ? m_selector->maximumHeight()
                                : size.height();
    // For example, with a button 30 high whose lower edge is at 580 in a window 600 high, a popup
    // of 200 would end at 780; it moves up by 230, so its bottom meets the button's top.
    if (windowY + popupHeight > topLevel->height())
        position.ry() -= m_selectedItemButton->height() + popupHeight;

    // The mapped index is invalid when there is no current item or the search filters it out; the
    // list's own current row is then left alone.
    const QModelIndex shownCurrent = m_filter->mapFromSource(m_currentIndex);
    if (shownCurrent.isValid())
        m_selector->setSelectedItem(shownCurrent);

    // Wholly on the screen too: a window may reach past the screen's edges, and a list wider than its
    // button past the screen's right edge.
    const QRect button(m_selectedItemButton->mapToGlobal(QPoint(0, 0)), m_selectedItemButton->size());
    const QRect placed = PopupPlacement::onScreen(QRect(position, QSize(size.width(), popupHeight)), button);
    m_selector->setGeometry(QRect(placed.topLeft(), size));
    m_selector->raise();
    m_selector->show();
    list->setFocus(Qt::OtherFocusReason);
}

void SearchableDropdownBox::hideSelector()
{
    // The check keeps closed() from being emitted for a popup that is already hidden.
    if (m_selector->isVisible())
        m_selector->hide();
}

void SearchableDropdownBox::selectorWasHidden()
{
    forgetPopupClosingPress();
}

void SearchableDropdownBox::setError(const QString &message)
{
    setPartsState("valid", false);
    // A second error must not save the first error's text as the tooltip to restore.
    if (m_errorMessage.isEmpty())
        m_savedToolTip = toolTip();
    m_errorMessage = message;
    setToolTip(message);
}

void SearchableDropdownBox::clearError()
{
    // Without this return, a call with no error pending would replace the present tooltip with one
    // saved earlier.
    if (m_errorMessage.isEmpty())
        return;
    setPartsState("valid", true);
    m_errorMessage.clear();
    // A box without a tooltip of its own keeps none after the error is gone.
    setToolTip(m_savedToolTip);
}

bool SearchableDropdownBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_selector && event->type() == QEvent::MouseButtonPress) {
        // The press is only noted, for releaseOpensPopup to judge a later release; returning false
        // lets the selector still handle it.
        notePopupClosingPress(event);
        return false;
    }
    if (!isPart(watched))
        return QWidget::eventFilter(watched, event);
    followPartFocus(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
            // Returning true consumes the key, so the button does not also use the arrow to move
            // the focus.
            selectPreviousValue();
            return true;
        case Qt::Key_Down:
            selectNextValue();
            return true;
        default:
            break;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (releaseOpensPopup(event))
            showSelector();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Handles keys that reach the box itself. Page Up and Page Down move by a single option, like the
// arrows. Return and Enter open the popup only while it is hidden; otherwise they are passed on
// like other keys.
void SearchableDropdownBox::keyPressEvent(QKeyEvent *event)
{
    if (m_model->rowCount() == 0)
        return;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        selectNextValue();
        return;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        selectPreviousValue();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_selector->isVisible()) {
            showSelector();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
    QWidget::keyPressEvent(event);
}
