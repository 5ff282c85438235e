#include "ui/widgets/FramedDialog.h"

#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/WidgetResources.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>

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
    // wraps at that width.
    QTextDocument layout;
    layout.setDocumentMargin(0);
    layout.setDefaultFont(m_message->font());
    const QString message = m_message->text();
    if (Qt::mightBeRichText(message))
        layout.setHtml(message);
    else
        layout.setPlainText(message);
    const QMargins margins = contentsLayout()->contentsMargins();
    const int widest = std::min(m_message->fontMetrics().averageCharWidth() * 80,
                                maximumWidth() - margins.left() - margins.right());
    const int width = std::min(static_cast<int>(std::ceil(layout.idealWidth())), widest);
    if (width == m_message->minimumWidth())
        return false;
    m_message->setMinimumWidth(width);
    return true;
}

void FramedDialog::updateLayout()
{
    const int side = static_cast<int>(StyleHelper::shared()->size(0.75));
    m_closeButton->setIconSize(QSize(side, side));
}
