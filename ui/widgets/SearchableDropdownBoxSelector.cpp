/*
 * Runs the popup of the dropdown: typing narrows the list through its filter proxy, and a click or
 * Return picks an item. The search field and the list share one event filter, which passes
 * navigation keys from the field to the list and turns the list's shortcut overrides into choosing
 * or closing. A choice first hides the popup, emitting closed(), and then emits itemSelected()
 * with an index of the source model.
 */
#include "ui/widgets/SearchableDropdownBoxSelector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRegExp>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

// Takes over the given list as a child. Its model should already be set, and searching works only
// if that model is a QSortFilterProxyModel.
SearchableDropdownBoxSelector::SearchableDropdownBoxSelector(QListView *list, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_owner(parent)
    , m_search(new QLineEdit(this))
    , m_list(list)
{
    setProperty("type", "tlsearchabledropdownbox-selector");
    m_search->setProperty("type", "tlsearchabledropdownbox-search");
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->installEventFilter(this);

    m_list->setParent(this);
    m_list->setProperty("type", "tlsearchabledropdownbox-menu");
    m_list->setContentsMargins(0, 0, 0, 0);
    // With the size hints ignored, the list simply fills what the search field leaves of the
    // geometry given to the popup.
    m_list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // There is no horizontal scroll bar, so a text too wide for the popup loses its middle and
    // keeps both its start and its end readable.
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMargin(0);
    layout->setSpacing(5);
    layout->addWidget(m_search);
    layout->addWidget(m_list);

    connect(m_search, &QLineEdit::textEdited, this, &SearchableDropdownBoxSelector::searchChanged);
    connect(m_list, &QListView::clicked, this, &SearchableDropdownBoxSelector::itemWasSelected);
}

// QWidget::hide() is not virtual, so closed() is emitted only for calls made through this class,
// not when Qt closes the popup by itself.
void SearchableDropdownBoxSelector::hide()
{
    QFrame::hide();
    emit closed();
}

void SearchableDropdownBoxSelector::setSelectedItem(const QModelIndex &index)
{
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void SearchableDropdownBoxSelector::searchChanged(const QString &text)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_list->model());
    if (!proxy)
        return;
    proxy->setFilterKeyColumn(0);
    // FixedString takes the typed text literally, so "a.b" finds just those three characters in a
    // row and "(" is no syntax error. An empty text matches every row.
    proxy->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::FixedString));
    // When the filter removed the current item, the first match becomes current so that Return picks it.
    if (!m_list->currentIndex().isValid() && proxy->rowCount() > 0)
        setSelectedItem(proxy->index(0, 0));
}

// Handlers of itemSelected() run with the popup already hidden. The index is mapped because
// filtering shifts rows: the first visible row may be, say, row 7 of the source.
void SearchableDropdownBoxSelector::itemWasSelected(const QModelIndex &index)
{
    hide();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_list->model());
    emit itemSelected(proxy ? proxy->mapToSource(index) : index);
}

bool SearchableDropdownBoxSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            m_list->setFocus(Qt::OtherFocusReason);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
            // The copy makes the same key press that moves the focus also move the selection. It
            // passes this filter untouched, since for the list only shortcut overrides are
            // handled.
            QApplication::sendEvent(m_list, &copy);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The list chooses on the shortcut override that precedes a key press; a key press sent
            // straight to it would only be ignored there.
            QKeyEvent copy(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           key->count());
            // This comes back into this filter with the list as the watched object and ends in
            // itemWasSelected below.
            QApplication::sendEvent(m_list, &copy);
            return true;
        }
        default:
            break;
        }
    } else if (watched == m_list && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // When no row matches the search, the current index is invalid: the popup closes and
            // the dropdown ignores the index, keeping its selection.
            itemWasSelected(m_list->currentIndex());
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F4:
            hide();
            return true;
        case Qt::Key_Down:
            // Alt+Down closes the popup without choosing; a plain Down goes on to the list and
            // moves the selection.
            if (key->modifiers() & Qt::AltModifier) {
                hide();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
