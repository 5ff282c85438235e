/*
 * Keeps a folder path in step with a line edit and a browse button. Typed text and the folder
 * dialog's result both go through setPath(), which stores the path, refreshes the valid look and
 * emits valueChanged only on a real change. An event filter on the line edit passes its focus
 * state to the button's look and opens the dialog on Return. Typed paths are not checked for
 * existence; only a folder picked in the dialog is.
 */
#include "ui/widgets/DirectorySelector.h"

#include "ui/widgets/ModalFileChoice.h"
#include "ui/widgets/WidgetResources.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>

namespace {
// A style sheet does not re-evaluate its property selectors when a dynamic property changes, so
// the widget is polished afresh after each change.
void directorySelectorRepolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
} // namespace

DirectorySelector::DirectorySelector(QWidget *parent)
    : QWidget(parent)
    , m_lineEdit(new QLineEdit(this))
    , m_browseButton(new QPushButton(this))
{
    m_lineEdit->setProperty("type", QStringLiteral("tldirectoryinput"));
    m_lineEdit->installEventFilter(this);

    m_browseButton->setProperty("type", QStringLiteral("tldirectoryinput-suffix"));
    m_browseButton->setDefault(false);
    m_browseButton->setAutoDefault(false);
    m_browseButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QSize iconSize(16, 16);
    QIcon icon;
    registerWidgetResources();
    icon.addFile(QStringLiteral(":/images/icon/group-layer-normal.png"), iconSize, QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/icon/group-layer-disabled.png"), iconSize, QIcon::Disabled);
    m_browseButton->setIcon(icon);
    m_browseButton->setIconSize(iconSize);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_browseButton);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_lineEdit);

    // textEdited fires for the user's edits only, so the setText() in setPath() does not call back
    // into setPath().
    connect(m_lineEdit, &QLineEdit::textEdited, this, &DirectorySelector::setPath);
    connect(m_browseButton, &QPushButton::clicked, this, &DirectorySelector::triggerSelector);
    // The path is still empty, so the field starts out with valid set to false.
    validate();
}

void DirectorySelector::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Typing lands here too: only replace the text when it differs, so the cursor stays put.
    if (m_lineEdit->text() != m_path)
        m_lineEdit->setText(m_path);
    // Runs before the signal, so receivers find the path and the valid property already updated.
    validate();
    emit valueChanged(m_path);
}

QString DirectorySelector::path() const
{
    return m_path;
}

int DirectorySelector::widthShowingPath() const
{
    // As the editor reckons its own size, with the path's text in place of its usual seventeen
    // letters: the text and a cursor, the editor's inner margins of two pixels a side and its text
    // margins, and what the style adds around them.
    QStyleOptionFrame option;
    option.initFrom(m_lineEdit);
    option.lineWidth = m_lineEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_lineEdit);
    const QMargins text = m_lineEdit->textMargins();
    const QMargins contents = m_lineEdit->contentsMargins();
    // A path 200 pixels wide with no extra margins asks for 200 + 1 + 4 = 205 pixels before the
    // style adds its frame. The height is needed only to complete the size; the result uses the
    // width alone.
    const QSize contentsSize(m_lineEdit->fontMetrics().horizontalAdvance(m_path) + 1 + 4 + text.left() + text.right()
                                 + contents.left() + contents.right(),
                             m_lineEdit->sizeHint().height());
    const QSize editor = m_lineEdit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contentsSize, m_lineEdit);
    // The layout has no margins or spacing, so the two widths add up to the whole.
    return editor.width() + m_browseButton->sizeHint().width();
}

void DirectorySelector::triggerSelector()
{
    // The dialog starts in the current path. If nothing is chosen, value(0) gives an empty string,
    // and the test below leaves the path as it was.
    const QString folder = modalFileChoice(window(), [&](QFileDialog &dialog) {
                               dialog.setWindowTitle(tr("Select folder"));
                               dialog.setFileMode(QFileDialog::Directory);
                               dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
                               dialog.setDirectory(m_path);
                           }).value(0);
    if (folder.isEmpty() || !QDir(folder).exists())
        return;
    setPath(folder);
    m_lineEdit->setText(folder);
    // If the field had the focus, the resulting FocusOut passes through eventFilter(), which
    // clears the button's focused look.
    m_lineEdit->clearFocus();
}

void DirectorySelector::validate()
{
    const bool valid = !m_path.isEmpty();
    m_lineEdit->setProperty("valid", valid);
    m_browseButton->setProperty("valid", valid);
    directorySelectorRepolish(m_lineEdit);
    directorySelectorRepolish(m_browseButton);
}

bool DirectorySelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The button never sees the line edit's focus events, so the state is copied to it as
            // a property.
            m_browseButton->setProperty("focused", event->type() == QEvent::FocusIn);
            directorySelectorRepolish(m_browseButton);
            break;
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                triggerSelector();
            break;
        }
        default:
            break;
        }
    }
    // The events handled above are only observed: they go on to the line edit as usual.
    return QWidget::eventFilter(watched, event);
}
