/*
 * Turns requests from the delegate's painting into cached previews. A request marks its key as
 * pending and queues a render on the pool; the result comes back through a future watcher to the
 * GUI thread, which caches it and repaints the row. The render reads only its arguments and the
 * colours copied in the constructor, so those must not change while renders run.
 */
#include "ui/widgets/FontDropdownBox.h"

#include "app/Log.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/FontDisplayDelegate.h"
#include "ui/widgets/SearchableDropdownBoxSelector.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

FontDropdownBox::FontDropdownBox(QWidget *parent)
    : SearchableDropdownBox(parent)
    , m_previewPool(new QThreadPool)
{
    m_previewPool->setMaxThreadCount(1);
    // The delegate must have this box as its parent: it finds the box through parent() to request
    // previews.
    setItemDelegate(new FontDisplayDelegate(this));
    connect(this, &SearchableDropdownBox::valueChanged, this, &SearchableDropdownBox::clearError);
    selector()->setFixedHeight(500);
    const std::shared_ptr<StyleHelper> styleHelper = StyleHelper::shared();
    m_selectionColor = styleHelper->color(StyleHelper::ColorKey::MenuSelection);
    m_backgroundColor = styleHelper->color(StyleHelper::ColorKey::MenuBackground);
    m_textColor = styleHelper->color(StyleHelper::ColorKey::MenuForeground);
}

FontDropdownBox::~FontDropdownBox()
{
    // Renders call into this object, so queued ones are dropped and a running one is awaited, with
    // no time limit, before the members go.
    m_previewPool->clear();
    m_previewPool->waitForDone(-1);
    m_previewPool->deleteLater();
}

QString FontDropdownBox::previewKey(const QString &family, bool selected)
{
    // "Arial" gives "tl_fontdd_Arial" and "tl_fontdd_Arial_selected". One arg() call fills both
    // places, so a "%2" inside a family name is left alone.
    return QStringLiteral("tl_fontdd_%1%2").arg(family, selected ? QStringLiteral("_selected") : QString());
}

void FontDropdownBox::setCurrentFont(const QString &family)
{
    try {
        setCurrentText(family);
        // The box shows a family found now, whatever it could not find before; a box whose signals are
        // blocked while it is set does not hear its own change of value.
        clearError();
    } catch (const std::runtime_error &error) {
        LOG_WARNING("ui_fontdropdown") << QString::fromUtf8(error.what());
        setError(tr("Font %1 not found, default font selected.").arg(family));
        selectFirstValue();
    }
}

void FontDropdownBox::requestPreviews(const QString &family, const QSize &size, const QModelIndex &index)
{
    if (size.isEmpty())
        return;
    // The list may be filtered or refilled before the render ends; a persistent index follows its
    // row or turns invalid.
    const QPersistentModelIndex row(index);
    for (bool selected : {false, true}) {
        const QString key = previewKey(family, selected);
        // Every paint of a row without its preview asks again; one render per key is enough.
        if (m_pendingPreviews.contains(key))
            continue;
        m_pendingPreviews.insert(key);
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Connected before the future is set, so a quick render cannot finish unheard.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, row] {
            watcher->deleteLater();
            // Released even for a null image, so a failed preview, or one the cache has since
            // evicted, can be requested again.
            m_pendingPreviews.remove(key);
            const QImage image = watcher->result();
            if (image.isNull())
                return;
            QPixmapCache::insert(key, QPixmap::fromImage(image));
            QListView *list = selector()->listView();
            if (row.isValid())
                list->update(row);
            else
                list->viewport()->update();
        });
        watcher->setFuture(QtConcurrent::run(m_previewPool, [this, family, size, selected] {
            return renderPreview(family, size, selected);
        }));
    }
}

QImage FontDropdownBox::renderPreview(const QString &family, const QSize &size, bool selected) const
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(selected ? m_selectionColor : m_backgroundColor);
    QPainter painter(&image);
    painter.setPen(m_textColor);
    const QRect area = QRect(QPoint(0, 0), size).adjusted(6, 4, 0, 0);
    QFont font;
    // A 40 pixel row leaves an area 36 high and a font of 23 pixels (23.76 cut). The floor of 1 is
    // there because a pixel size must be above zero.
    font.setPixelSize(qMax(1, static_cast<int>(area.height() * 0.66)));
    font.setFamily(family);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Some typefaces claim an ascent taller than the row, and centring by their metrics would push
    // the name out of place. The inked height is centred instead: ink of 20 in an area of 36
    // starting at 4 puts the baseline at 4 + 28 = 32.
    if (metrics.ascent() > area.height()) {
        const int baseline =
            area.top() + static_cast<int>((metrics.tightBoundingRect(family).height() + area.height()) * 0.5);
        painter.drawText(QPoint(area.left(), baseline), family);
    } else {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, family);
    }
    return image;
}
