/*
 * Keeps one file path and shows it as a bare file name. A choice in the browse dialog and a drop
 * take the same way: the path is stored through setFilePath(), then fileSelected is emitted, so a
 * slot that asks filePath() already gets the new file. The two child widgets cover the picker, so
 * their events come through eventFilter(), which turns a press on the field into a drag of the
 * file. Validity and focus are dynamic properties for the style sheet to match, and a change of
 * either needs a repolish to show.
 */
#include "ui/widgets/FilePicker.h"

#include "ui/widgets/ModalFileChoice.h"
#include "ui/widgets/WidgetResources.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVariant>

namespace {
// Style sheet rules that match on a property are resolved when the widget is polished, so a
// changed "valid" or "focused" shows only after this round trip.
void filePickerRepolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
} // namespace

FilePicker::FilePicker(const QString &filter, QWidget *parent)
    : QWidget(parent)
    , m_filter(filter)
    , m_browseButton(new QPushButton(this))
    , m_lineEdit(new QLineEdit(this))
{
    m_browseButton->setProperty("type", QStringLiteral("tlfileinput-suffix"));
    m_browseButton->setDefault(false);
    // In a QDialog a push button is auto-default unless told otherwise, and Enter could then open
    // the file dialog.
    m_browseButton->setAutoDefault(false);
    m_browseButton->setFocusPolicy(Qt::StrongFocus);
    m_browseButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_browseButton->setToolTip(tr("Select file"));
    const QSize iconSize(16, 16);
    QIcon icon;
    registerWidgetResources();
    icon.addFile(QStringLiteral(":/images/icon/file-normal.png"), iconSize, QIcon::Normal);
    icon.addFile(QStringLiteral(":/images/icon/file-disabled.png"), iconSize, QIcon::Disabled);
    m_browseButton->setIcon(icon);
    m_browseButton->setIconSize(iconSize);
    m_browseButton->installEventFilter(this);

    m_lineEdit->setProperty("type", QStringLiteral("tlfileinput"));
    // The field shows less than the path held in m_filePath, so text typed here could not be
    // turned back into a file.
    m_lineEdit->setReadOnly(true);
    m_lineEdit->setPlaceholderText(tr("No file selected"));
    m_lineEdit->installEventFilter(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_browseButton);

    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_browseButton, &QPushButton::clicked, this, &FilePicker::openFileDialog);
}

// A path that does not exist is still stored and returned by filePath(); only the tooltip and the
// "valid" look differ. The check is made once, here, so a file deleted later keeps its valid look
// until the path is set again.
void FilePicker::setFilePath(const QString &path)
{
    m_filePath = path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // "/data/luts/warm.cube" has its last slash at 10 and shows as "warm.cube"; a path without a
    // slash gives -1 and shows whole.
    m_lineEdit->setText(slash < 0 ? path : path.mid(slash + 1));
    const bool exists = QFile::exists(path);
    m_lineEdit->setToolTip(exists ? path : tr("File not found, please check and try again"));
    m_lineEdit->setProperty("valid", exists);
    m_browseButton->setProperty("valid", exists);
    filePickerRepolish(m_lineEdit);
    filePickerRepolish(m_browseButton);
}

QString FilePicker::filePath() const
{
    return m_filePath;
}

void FilePicker::openFileDialog()
{
    // Browsing starts beside the current file, "/data/luts" for "/data/luts/warm.cube", or at home
    // when there is none.
    const QString folder = m_filePath.isEmpty() ? QDir::homePath() : QFileInfo(m_filePath).absolutePath();
    // value(0) gives an empty string for an empty list, and the picker then keeps its file and
    // emits nothing.
    const QString file = modalFileChoice(this, [&](QFileDialog &dialog) {
                             dialog.setFileMode(QFileDialog::ExistingFile);
                             dialog.setDirectory(folder);
                             dialog.setNameFilter(m_filter);
                         }).value(0);
    if (file.isEmpty())
        return;
    setFilePath(file);
    emit fileSelected(file);
}

QString FilePicker::droppedFile(const QMimeData *mimeData) const
{
    // Desktops offer dropped files as a URI list; a plain-text drag may carry one URL as text. In
    // both cases the path comes from the URL itself: stripping the "file://" prefix by hand loses
    // the leading slash of absolute paths and leaves percent-escapes in place.
    QList<QUrl> urls = mimeData->urls();
    if (urls.isEmpty() && mimeData->hasText())
        urls.append(QUrl(mimeData->text().trimmed()));
    // The picker holds one file; a drag of several has no single answer.
    if (urls.size() != 1 || !urls.first().isValid() || !urls.first().isLocalFile())
        return QString();

    const QString path = urls.first().toLocalFile();
    // The filter must be bare patterns parted by spaces: "*.cube *.3dl" gives the endings ".cube"
    // and ".3dl", and "Look.CUBE" matches the first since case is ignored. A lone "*" leaves an
    // empty ending, which is skipped, so it lets no drop in.
    const auto patterns = m_filter.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &pattern : patterns) {
        // "*.png" -> ".png"
        const QString suffix = pattern.mid(1);
        if (!suffix.isEmpty() && path.endsWith(suffix, Qt::CaseInsensitive))
            return path;
    }
    return QString();
}

void FilePicker::dragEnterEvent(QDragEnterEvent *event)
{
    // The same test as in dropEvent(), so the cursor promises a drop only where one would be
    // taken.
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void FilePicker::dropEvent(QDropEvent *event)
{
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    setFilePath(file);
    emit fileSelected(file);
    event->acceptProposedAction();
}

// Reached from the picker's own area and, through eventFilter(), from the field. The drag begins
// on the press itself, without waiting for the mouse to move.
void FilePicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_filePath.isEmpty())
        return;

    auto *mimeData = new QMimeData();
    const QUrl url = QUrl::fromLocalFile(m_filePath);
    mimeData->setUrls({url});
    // Targets that read only text get the same URL, the form droppedFile() also understands.
    mimeData->setText(url.toString());

    auto *drag = new QDrag(this);
    // The drag takes ownership of the MIME data.
    drag->setMimeData(mimeData);
    const QIcon fileIcon = QFileIconProvider().icon(QFileIconProvider::File);
    drag->setPixmap(fileIcon.pixmap(fileIcon.actualSize(QSize(32, 32))));
    // Blocks until the drag ends. Copy is the sole action offered, so a target is not invited to
    // move the file away.
    drag->exec(Qt::CopyAction);
    delete drag;
}

bool FilePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && event->type() == QEvent::MouseButtonPress) {
        mousePressEvent(static_cast<QMouseEvent *>(event));
        // Presses of every button stop here, even when no drag starts, so the field never places a
        // cursor or begins a selection.
        return true;
    }
    if (watched == m_browseButton && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The focus event is only observed: it goes on to the button, which still handles it.
        m_browseButton->setProperty("focused", event->type() == QEvent::FocusIn);
        filePickerRepolish(m_browseButton);
    }
    return QWidget::eventFilter(watched, event);
}
