#pragma once

#include "automation/DelayedResponse.h"

#include <QPoint>
#include <QPointer>

class ObjectRegister;
class QWidget;

// "drag_n_drop": a press on the source, moves across the screen and a release on the destination,
// spread over the application's start-drag time so that drag detection sees a real drag.
class DragNDropResponse : public DelayedResponse
{
public:
    DragNDropResponse(ObjectRegister *objectRegister, JsonClient *client, const QtJson::JsonObject &command);
    ~DragNDropResponse() override;

protected:
    void step(int call) override;

private:
    void postMoves();

    QString m_sourceId;
    QString m_destinationId;
    QPointer<QWidget> m_source;
    QPointer<QWidget> m_destination;
    QPoint m_sourcePosition;
    QPoint m_sourceScreenPosition;
    QPoint m_destinationPosition;
    QPoint m_destinationScreenPosition;
    bool m_pressPending = false;
};
