/*
 * Builds a dialog's header, contents and footer in one pass and keeps plain pointers to the parts.
 * The widgets are children of the dialog, which deletes them, so the pointers must not be used
 * after it is gone. Footer buttons are added after construction, and updateLayout() has to be
 * called to give the close icon its size.
 */
#include "ui/widgets/DialogFrame.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/HeaderDrag.h"
#include "ui/widgets/PrimaryButton.h"
#include "ui/widgets/WidgetResources.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

DialogFrame::DialogFrame(QDialog *dialog, const QString &titleText, QBoxLayout *contentsLayout)
{
    // Comes before the close icon is loaded from its resource path below.
    registerWidgetResources();
    // The window title is this fixed text; the caller's title appears only in the header's label.
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    // Installs itself as the dialog's layout, so the dialog must not have one already.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header = new QWidget(dialog);
    header->setObjectName(QStringLiteral("header"));
    header->setProperty("type", QStringLiteral("tldialog-header"));
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *headerLayout = new QHBoxLayout(header);
    // The title starts where the contents do.
    headerLayout->setContentsMargins(10, 5, 0, 5);
    headerLayout->setSpacing(0);
    title = new QLabel(titleText, header);
    title->setObjectName(QStringLiteral("title"));
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    closeButton = new QPushButton(header);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFlat(true);
    closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setIcon(QIcon(QStringLiteral(":/images/icon/close-normal.png")));
    headerLayout->addWidget(closeButton);
    layout->addWidget(header);
    HeaderDrag::install(header);

    contents = new QWidget(dialog);
    contents->setObjectName(QStringLiteral("contents"));
    contents->setProperty("type", QStringLiteral("tldialog-contents"));
    // The contents widget takes ownership of the caller's layout, which must not be installed on
    // another widget. The margins and spacing set next replace the caller's.
    contents->setLayout(contentsLayout);
    contentsLayout->setContentsMargins(10, 10, 10, 10);
    contentsLayout->setSpacing(10);
    layout->addWidget(contents);

    footer = new QWidget(dialog);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setProperty("type", QStringLiteral("tldialog-footer"));
    footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 10, 10, 10);
    footerLayout->setSpacing(10);
    // Added before any button, so that buttons appended later are pushed to the right, in the
    // order of the calls.
    footerLayout->addStretch();
    layout->addWidget(footer);

    QObject::connect(closeButton, &QPushButton::released, dialog, &QDialog::close);
}

QPushButton *DialogFrame::addFooterButton(const QString &objectName, const QString &text, bool primary)
{
    auto *button = new QPushButton(text, footer);
    button->setObjectName(objectName);
    footerLayout->addWidget(button);
    if (primary)
        PrimaryButton::mark(button);
    return button;
}

void DialogFrame::updateLayout()
{
    // Truncated to whole pixels: 11.25 gives an icon 11 pixels wide and high.
    const int side = int(StyleHelper::shared()->size(0.75));
    closeButton->setIconSize(QSize(side, side));
}
