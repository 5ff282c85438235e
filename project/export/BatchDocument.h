#pragma once

#include "project/export/BatchItem.h"

#include <QList>

#include <memory>

namespace Project {

class Layer;
class Project;

namespace Export {

// The document as a batch run's start found it: a copy of the canvas and of every layer with its items,
// masks and effects, made through the layers' file form. The copy's pictures are the document's own
// assets, shared rather than read again. A run renders and names every job from it, so what the user
// edits or undoes while the run goes on reaches none of its files; nothing edits the copy. GUI thread.
class BatchDocument
{
public:
    explicit BatchDocument(const Project &source);
    ~BatchDocument();
    BatchDocument(const BatchDocument &) = delete;
    BatchDocument &operator=(const BatchDocument &) = delete;

    // The copy: canvas, colour settings and layers; its outputs and export list are not the document's.
    const Project &project() const { return *m_copy; }
    // Top layer first, as the document's list.
    const QList<Layer *> &layers() const;
    // The copy of the layer whose metadata exported files take over; null when there is none.
    Layer *copyMetaFrom() const { return m_copyMetaFrom; }
    // The entries of the copy's content variations, one list per combination.
    QList<QList<BatchItemEntry>> contentVariations() const;
    // The entries of each of the document's export items, pointed at the copy's layers; an entry whose
    // layer the copy lacks is left out.
    QList<QList<BatchItemEntry>> entriesOf(const QList<BatchItem *> &documentItems) const;

private:
    QList<BatchItemEntry> entriesOf(const QList<BatchItemEntry> &documentEntries) const;

    std::unique_ptr<Project> m_copy;
    Layer *m_copyMetaFrom = nullptr;
};

} // namespace Export
} // namespace Project
