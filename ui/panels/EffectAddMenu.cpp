/*
 * Shows a popup with a search field above a tree of effects grouped under categories, and reports
 * the chosen one through itemSelected(). The tree displays a proxy narrowed by search text and
 * layer type, so its indexes belong to the proxy and are mapped to the source model before they
 * are emitted. Typing goes through searchChanged(), which filters, unfolds the tree and marks a
 * row. Clicks and the Return key both end in itemWasSelected(), and eventFilter() handles the keys
 * of the field and the tree.
 */
#include "ui/panels/EffectAddMenu.h"

#include "ui/panels/EffectAddMenuItemDelegate.h"
#include "ui/panels/EffectAddMenuProxyModel.h"
#include "ui/panels/EffectAddMenuView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

EffectAddMenu::EffectAddMenu(QAbstractItemModel *sourceModel, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_sourceModel(sourceModel)
{
    m_proxy = new EffectAddMenuProxyModel(this);
    m_proxy->setSourceModel(sourceModel);
    setProperty("type", QStringLiteral("effectsmenu-selector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    m_search = new QLineEdit(this);
    m_search->setProperty("type", QStringLiteral("effectsmenu-search"));
    m_search->setProperty("qaid", QStringLiteral("effect-add-menu__search"));
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->setPlaceholderText(tr("Search effects"));
    m_search->installEventFilter(this);
    // textEdited is emitted for the user's typing only, so clearing the field from code does not
    // call searchChanged(). That is why clearSearch() resets the proxy itself.
    connect(m_search, &QLineEdit::textEdited, this, &EffectAddMenu::searchChanged);
    layout->addWidget(m_search);

    m_proxy->sort(0, Qt::AscendingOrder);

    m_view = new EffectAddMenuView(this);
    m_view->setProperty("type", QStringLiteral("effectsmenu-view"));
    m_view->setProperty("qaid", QStringLiteral("effect-add-menu__view"));
    m_view->setContentsMargins(0, 0, 0, 0);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->hide();
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setIndentation(0);
    // This stops the user from folding categories; expandAll() still works from code.
    m_view->setItemsExpandable(false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The height hint follows the rows, which lets adjustSize() fit the popup to the list, while
    // the ignored horizontal policy keeps the tree's width hint from setting the popup's width.
    m_view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_view->setModel(m_proxy);
    m_view->setItemDelegate(new EffectAddMenuItemDelegate(m_view));
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_view, &QTreeView::clicked, this, &EffectAddMenu::itemWasSelected);
    layout->addWidget(m_view);

    m_emptyLabel = new QLabel(tr("No matching effects."), this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->hide();
    layout->addWidget(m_emptyLabel);
}

void EffectAddMenu::fitToContents()
{
    m_view->expandAll();
    // The layout keeps the view's last size hint, taken while the categories may have been folded.
    m_view->updateGeometry();
    adjustSize();
}

// QWidget::show() is not virtual, so this preparation runs only when the call is made on an
// EffectAddMenu. The earlier search text and its filter stay in place, and selecting the text lets
// the first key typed replace it.
void EffectAddMenu::show()
{
    // Nothing is marked until a search finds something: Return adds no effect of an earlier search.
    m_view->setCurrentIndex(QModelIndex());
    m_view->clearSelection();
    // A popup shown again keeps its last size: the list may have changed since.
    fitToContents();
    QFrame::show();
    m_search->setFocus(Qt::OtherFocusReason);
    m_search->selectAll();
}

void EffectAddMenu::clearSearch()
{
    m_search->clear();
    m_proxy->setSearchText(QString());
    m_view->show();
    m_emptyLabel->hide();
}

// The search goes with the old type, so hasEffects() asked right afterwards counts all rows for
// the new type and not just those matching some text.
void EffectAddMenu::setLayerType(const QString &layerType)
{
    m_proxy->setLayerType(layerType);
    m_search->clear();
    clearSearch();
}

bool EffectAddMenu::hasEffects() const
{
    return m_proxy->rowCount() > 0;
}

void EffectAddMenu::showViewOrEmpty()
{
    const bool any = m_proxy->rowCount() > 0;
    m_view->setVisible(any);
    m_emptyLabel->setVisible(!any);
}

void EffectAddMenu::searchChanged(const QString &value)
{
    if (value.isEmpty())
        clearSearch();
    else
        m_proxy->setSearchText(value);
    showViewOrEmpty();
    // Unfolding has to come after filtering and before firstEffectShown(), which steps through
    // visible rows only and would pass over the effects of a folded category.
    m_view->expandAll();
    // A search marks the first effect it found, which Return in the search field adds; with no search
    // nothing is marked.
    if (value.isEmpty())
        m_view->setCurrentIndex(QModelIndex());
    else
        m_view->setCurrentIndex(firstEffectShown());
}

// A row without a parent is a category and cannot be chosen. An invalid index, as when Return is
// pressed with nothing marked, is ignored too, and the popup stays open.
void EffectAddMenu::itemWasSelected(const QModelIndex &index)
{
    if (!index.isValid() || !index.parent().isValid())
        return;
    // Hidden before the signal, so the receiver runs with the popup already closed.
    hide();
    emit itemSelected(m_proxy->mapToSource(index));
}

// Starts at the first top row and steps down past rows that have children: with category A holding
// A1, it goes from A to A1 and returns A1. An empty proxy gives an invalid index.
QModelIndex EffectAddMenu::firstEffectShown() const
{
    QModelIndex row = m_proxy->index(0, 0);
    while (row.isValid() && m_proxy->hasChildren(row))
        row = m_view->indexBelow(row);
    return row;
}

bool EffectAddMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The effect the search marked is added, as choosing it in the list does.
            itemWasSelected(m_view->currentIndex());
            return true;
        case Qt::Key_Down: {
            m_view->setFocus(Qt::OtherFocusReason);
            const QModelIndex first = firstEffectShown();
            if (first.isValid())
                m_view->setCurrentIndex(first);
            m_view->viewport()->update();
            return true;
        }
        default:
            break;
        }
    }
    // ShortcutOverride reaches the tree before the key press itself, so these keys are handled
    // ahead of any shortcut bound to them.
    if (watched == m_view && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            itemWasSelected(m_view->currentIndex());
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F4:
            hide();
            return true;
        case Qt::Key_Down: {
            if (key->modifiers() & Qt::AltModifier) {
                hide();
                return true;
            }
            // Moves the mark over category headings. With A1 current and category B holding B1
            // below it, the loop finds B1, the current row becomes B, and the view's own handling
            // of the key press then steps from B to B1.
            QModelIndex below = m_view->indexBelow(m_view->currentIndex());
            if (below.isValid() && m_proxy->hasChildren(below)) {
                while (below.isValid() && m_proxy->hasChildren(below))
                    below = m_view->indexBelow(below);
                const QModelIndex above = below.isValid() ? m_view->indexAbove(below) : QModelIndex();
                if (above.isValid())
                    m_view->setCurrentIndex(above);
            }
            break;
        }
        case Qt::Key_Up: {
            // The same idea upwards: from B1 the current row becomes category B, and the view's
            // own step then lands on A1 above it.
            const QModelIndex above = m_view->indexAbove(m_view->currentIndex());
            if (above.isValid() && m_proxy->hasChildren(above))
                m_view->setCurrentIndex(above);
            break;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
