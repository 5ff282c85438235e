#include "ui/widgets/ProgressBox.h"

#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

ProgressBox::ProgressBox(QWidget *parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProgressBox"));
    resize(303, 109);
    setWindowTitle(QStringLiteral("Dialog"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->setProperty("type", QStringLiteral("tldialog-header"));
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    headerLayout->setContentsMargins(10, 5, 5, 5);
    headerLayout->setSpacing(0);
    m_title = new QLabel(QStringLiteral("Title"), m_header);
    m_title->setObjectName(QStringLiteral("title"));
    headerLayout->addWidget(m_title);
    headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new QPushButton(m_header);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_closeButton->setFlat(true);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/images/icon/close-normal.png")));
    headerLayout->addWidget(m_closeButton);
    verticalLayout->addWidget(m_header);

    auto *contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("contents"));
    auto *contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    contentsLayout->setContentsMargins(10, 10, 10, 10);
    contentsLayout->setSpacing(5);
    m_message = new QLabel(QStringLiteral("TextLabel"), contents);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setWordWrap(true);
    contentsLayout->addWidget(m_message);
    m_progressBar = new QProgressBar(contents);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    contentsLayout->addWidget(m_progressBar);
    verticalLayout->addWidget(contents);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_footer->setProperty("type", QStringLiteral("tldialog-footer"));
    auto *footerLayout = new QHBoxLayout(m_footer);
    footerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    footerLayout->setContentsMargins(10, 5, 5, 5);
    footerLayout->setSpacing(0);
    m_actions = new QDialogButtonBox(QDialogButtonBox::Cancel, m_footer);
    m_actions->setObjectName(QStringLiteral("actions"));
    footerLayout->addWidget(m_actions);
    verticalLayout->addWidget(m_footer);

    connect(m_closeButton, &QPushButton::released, this, &QDialog::reject);
    connect(m_actions, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &ProgressBox::updateLayout);
}

ProgressBox::~ProgressBox() = default;

void ProgressBox::setTitle(const QString &title)
{
    m_title->setText(title);
    if (title.isEmpty()) {
        m_header->hide();
        adjustSize();
    }
}

void ProgressBox::setMessage(const QString &message)
{
    m_message->setText(message);
    adjustSize();
}

void ProgressBox::setCancelable(bool cancelable)
{
    if (cancelable) {
        m_actions->setStandardButtons(QDialogButtonBox::Cancel);
        m_footer->show();
        m_closeButton->show();
    } else {
        m_footer->hide();
        m_closeButton->hide();
    }
    adjustSize();
}

void ProgressBox::setRange(int minimum, int maximum)
{
    m_progressBar->setRange(minimum, maximum);
}

void ProgressBox::setValue(int value)
{
    m_progressBar->setValue(value);
}

void ProgressBox::updateLayout()
{
    const int side = static_cast<int>(StyleHelper::shared()->size(0.75));
    m_closeButton->setIconSize(QSize(side, side));
}
