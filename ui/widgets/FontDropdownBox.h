#pragma once

#include "ui/widgets/SearchableDropdownBox.h"

#include <QColor>
#include <QImage>
#include <QSet>

class QThreadPool;

// The font family field: a searchable dropdown whose list shows each family in its own typeface.
// Previews are rendered one at a time on a private pool as images and enter the process-wide pixmap
// cache on the GUI thread (pixmaps and their cache are GUI-thread only).
class FontDropdownBox : public SearchableDropdownBox
{
public:
    explicit FontDropdownBox(QWidget *parent = nullptr);
    ~FontDropdownBox() override;

    // Shows the family; an unknown family shows the error state and selects the first family.
    void setCurrentFont(const QString &family);

    // Queues the unselected and the selected preview of a family at a size in device pixels, unless
    // they are cached or already queued; the row repaints when each arrives.
    void requestPreviews(const QString &family, const QSize &size, const QModelIndex &index);

    // Draws a preview; runs on the preview pool. A null image when the application is shutting down.
    QImage renderPreview(const QString &family, const QSize &size, bool selected) const;

    static QString previewKey(const QString &family, bool selected);

private:
    QThreadPool *m_previewPool;
    QColor m_selectionColor;
    QColor m_backgroundColor;
    QColor m_textColor;
    QSet<QString> m_pendingPreviews;
};
