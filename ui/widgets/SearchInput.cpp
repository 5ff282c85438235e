/*
 * Builds a search field from an icon button and a line edit laid side by side. Text and keyboard
 * focus belong to the line edit: the focus proxy and the icon button both lead focus to it, and
 * its signals are re-emitted under the same names. An event filter on the line edit copies its
 * focus state to the button, so that a style sheet can draw both parts alike.
 */
#include "ui/widgets/SearchInput.h"

#include "ui/widgets/WidgetResources.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

SearchInput::SearchInput(QWidget *parent)
    : QWidget(parent)
    , m_lineEdit(new QLineEdit(this))
    , m_prefixButton(new QPushButton(this))
{
    m_lineEdit->setProperty("type", QStringLiteral("tlsearchinput"));
    m_lineEdit->setProperty("qaid", QStringLiteral("text-input"));
    m_lineEdit->installEventFilter(this);

    m_prefixButton->setProperty("type", QStringLiteral("tlsearchinput-prefix"));
    m_prefixButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QSize iconSize(14, 14);
    QIcon icon;
    // The ":/" paths point into Qt's resource system, so the registration comes before the icon
    // files are added.
    registerWidgetResources();
    icon.addFile(QStringLiteral(":/images/icon/search-normal.png"), iconSize, QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/icon/search-disabled.png"), iconSize, QIcon::Disabled);
    m_prefixButton->setIcon(icon);
    m_prefixButton->setIconSize(iconSize);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_prefixButton);
    layout->addWidget(m_lineEdit);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusProxy(m_lineEdit);

    connect(m_lineEdit, &QLineEdit::editingFinished, this, &SearchInput::editingFinished);
    connect(m_lineEdit, &QLineEdit::returnPressed, this, &SearchInput::returnPressed);
    connect(m_lineEdit, &QLineEdit::selectionChanged, this, &SearchInput::selectionChanged);
    connect(m_lineEdit, &QLineEdit::textChanged, this, &SearchInput::textChanged);
    connect(m_lineEdit, &QLineEdit::textEdited, this, &SearchInput::textEdited);
    // The focus proxy set above turns this call into focus for the line edit.
    connect(m_prefixButton, &QPushButton::released, this, [this]() { setFocus(Qt::OtherFocusReason); });
}

QString SearchInput::text() const
{
    return m_lineEdit->text();
}

void SearchInput::setPlaceholderText(const QString &text)
{
    m_lineEdit->setPlaceholderText(text);
}

void SearchInput::setText(const QString &text)
{
    m_lineEdit->setText(text);
    // QLineEdit reports only real changes; this signal also goes out when the new text equals the
    // old one.
    emit textChanged(text);
}

void SearchInput::clear()
{
    m_lineEdit->clear();
    emit textChanged(QString());
}

bool SearchInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_prefixButton->setProperty("focused", event->type() == QEvent::FocusIn);
        // Qt does not re-evaluate a style sheet when a dynamic property changes, so the button is
        // unpolished and polished again to show its new state.
        m_prefixButton->style()->unpolish(m_prefixButton);
        m_prefixButton->style()->polish(m_prefixButton);
    }
    return QWidget::eventFilter(watched, event);
}
