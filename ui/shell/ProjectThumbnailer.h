#pragma once

#include "render/RenderResult.h"
#include "render/RenderTree.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUuid>

#include <memory>

class RenderEngine;
class SharedTextureReader;

// The thumbnail of each saved project file is a picture of the state that file holds. A save takes it
// from the canvas's picture when the canvas shows that state; otherwise the file is saved without one
// and owes it: it is put into the file once the canvas's redraw of that state lands, or, when the canvas
// will not show that state (it changed again before the redraw, or its picture cannot be used), once
// the state saved has been rendered on its own. A save never waits for a render. GUI thread only.
class ProjectThumbnailer : public QObject
{
    Q_OBJECT

public:
    explicit ProjectThumbnailer(RenderEngine *engine, QObject *parent = nullptr);
    ~ProjectThumbnailer() override;

    // The thumbnail of the state from the canvas's picture; null when the canvas does not show that
    // state yet, or its picture cannot be read.
    QPixmap thumbnailNow(const RenderTree &state);
    // The file at path was saved from state, with a thumbnail or, when withThumbnail is false, owing
    // one. A thumbnail still owed to the file by an earlier save is given up: that state is no longer
    // the file's.
    void saved(const QString &path, const RenderTree &state, bool withThumbnail);
    // Gives up every thumbnail still owed: the project they were saved from is closed or replaced, and
    // its redraws will not come. Their files keep no thumbnail until they are saved again.
    void forgetOwed();

signals:
    // The file saved without a thumbnail will not get one; reason says why.
    void thumbnailNotMade(const QString &path, const QString &reason);

private:
    struct Owed
    {
        QString path;
        RenderTree state;
        // The canvas's redraw whose answer may bring a picture of the state.
        QUuid redraw;
        // The render of the state on its own, once asked for.
        QUuid render;
    };

    void screenRequestAnswered();
    void renderFinished(const RenderResultPtr &result);
    void renderAlone(Owed &owed);
    void write(const Owed &owed, const QImage &thumbnail);
    // The thumbnail of the screen's picture, read from its texture; null, logged, when its pixels
    // cannot be read.
    QImage screenThumbnail(const RenderResult &picture);

    RenderEngine *m_engine;
    std::unique_ptr<SharedTextureReader> m_reader;
    QList<Owed> m_owed;
};
