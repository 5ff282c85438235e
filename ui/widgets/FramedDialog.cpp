#include "ui/widgets/FramedDialog.h"

#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/HeaderDrag.h"
#include "ui/widgets/WidgetResources.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

FramedDialog::FramedDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dialog"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->setProperty("type", QStringLiteral("tldialog-header"));
    auto *header = new QHBoxLayout(m_header);
    header->setObjectName(QStringLiteral("horizontalLayout_2"));
    header->setContentsMargins(10, 5, 5, 5);
    header->setSpacing(0);
    m_title = new QLabel(QStringLiteral("Title"), m_header);
    m_title->setObjectName(QStringLiteral("title"));
    header->addWidget(m_title);
    header->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new QPushButton(m_header);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_closeButton->setFlat(true);
    registerWidgetResources();
    m_closeButton->setIcon(QIcon(QStringLiteral(":/images/icon/close-normal.png")));
    header->addWidget(m_closeButton);
    verticalLayout->addWidget(m_header);
    HeaderDrag::install(m_header);

    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    auto *contents = new QVBoxLayout(m_contents);
    contents->setObjectName(QStringLiteral("verticalLayout_2"));
    contents->setContentsMargins(10, 10, 10, 10);
    contents->setSpacing(5);
    m_message = new QLabel(QStringLiteral("TextLabel"), m_contents);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setWordWrap(true);
    contents->addWidget(m_message);
    verticalLayout->addWidget(m_contents);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_footer->setProperty("type", QStringLiteral("tldialog-footer"));
    auto *footer = new QHBoxLayout(m_footer);
    footer->setObjectName(QStringLiteral("horizontalLayout"));
    footer->setContentsMargins(10, 5, 5, 5);
    footer->setSpacing(0);
    verticalLayout->addWidget(m_footer);

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &FramedDialog::updateLayout);
}

FramedDialog::~FramedDialog() = default;

QDialogButtonBox *FramedDialog::addActions(QDialogButtonBox::StandardButtons buttons)
{
    m_actions = new QDialogButtonBox(buttons, m_footer);
    m_actions->setObjectName(QStringLiteral("actions"));
    footerLayout()->addWidget(m_actions);
    return m_actions;
}

QHBoxLayout *FramedDialog::headerLayout() const
{
    return static_cast<QHBoxLayout *>(m_header->layout());
}

QVBoxLayout *FramedDialog::contentsLayout() const
{
    return static_cast<QVBoxLayout *>(m_contents->layout());
}

QHBoxLayout *FramedDialog::footerLayout() const
{
    return static_cast<QHBoxLayout *>(m_footer->layout());
}

void FramedDialog::setTitle(const QString &title)
{
    m_title->setText(title);
    if (title.isEmpty()) {
        m_header->hide();
        adjustSize();
    }
}

void FramedDialog::setMessage(const QString &message)
{
    m_message->setText(message);
    fitMessageWidth();
    fitToContents();
}

void FramedDialog::showEvent(QShowEvent *event)
{
    // The style sheet gives the message its font as the dialog shows: the width follows it, before
    // the dialog takes its place.
    if (fitMessageWidth())
        fitToContents();
    QDialog::showEvent(event);
}

void FramedDialog::fitToContents()
{
    // The contents lay out their new message at once: the dialog's size follows the message, not
    // the size the contents had.
    contentsLayout()->activate();
    adjustSize();
}

bool FramedDialog::fitMessageWidth()
{
    // The framework's word wrap breaks a short text into two lines to look balanced, in the middle
    // of "2560 x 1600" for instance. A message that fits on one line of the width a wrapped text may
    // take (eighty characters, and no more than the dialog allows) keeps that line; a longer one
    // wraps at that width. The label itself tells the height of its text at a width, indents and
    // style included.
    const QMargins margins = contentsLayout()->contentsMargins();
    const int widest = std::min(m_message->fontMetrics().averageCharWidth() * 80,
                                maximumWidth() - margins.left() - margins.right());
    // The label reckons with no less than its minimum width: the one given before goes first.
    const int previous = m_message->minimumWidth();
    m_message->setMinimumWidth(0);
    const int unwrapped = m_message->heightForWidth(1 << 20);
    int width = widest;
    if (m_message->heightForWidth(widest) == unwrapped) {
        // The narrowest width that keeps the lines the message has unwrapped.
        int tooNarrow = 0;
        while (width - tooNarrow > 1) {
            const int middle = (tooNarrow + width) / 2;
            if (m_message->heightForWidth(middle) == unwrapped)
                width = middle;
            else
                tooNarrow = middle;
        }
    }
    m_message->setMinimumWidth(width);
    return width != previous;
}

void FramedDialog::updateLayout()
{
    const int side = static_cast<int>(StyleHelper::shared()->size(0.75));
    m_closeButton->setIconSize(QSize(side, side));
}
