/*
 * Supplies the limits, resting place and move report of the black and white handles through the
 * virtual methods of ToneRowHandle. The role given at construction picks the side in each of them.
 * The limits are worked out from the editor's current points at each call, so they follow points
 * that are added, moved or deleted.
 */
#include "ui/widgets/CurvesEditorToneHandle.h"

#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/CurvesEditorGraphPoint.h"

#include <QGraphicsScene>

#include <algorithm>

CurvesEditorToneHandle::CurvesEditorToneHandle(Role role, CurvesEditor *editor)
    : ToneRowHandle(role == BlackPoint ? Qt::black : Qt::white, true)
    , m_editor(editor)
    , m_role(role)
{
    setFlag(ItemSendsGeometryChanges);
}

// Between the screen edges, short of the point next to the one the handle drives.
std::optional<std::pair<double, double>> CurvesEditorToneHandle::dragRange() const
{
    if (!scene())
        return std::nullopt;
    const QList<CurvesEditorGraphPoint *> &points = m_editor->currentPoints();
    double left = 7;
    double right = scene()->sceneRect().width() - 5;
    // Relies on the points being ordered by x. With points at 10, 80 and 200 and the handle at 10,
    // none lies strictly left of it, so the second point sets the limit: 80 - 5 = 75.
    if (m_role == BlackPoint && !points.isEmpty()) {
        int found = -1;
        for (int i = points.size() - 1; i >= 0; --i) {
            if (points.at(i)->x() < x()) {
                found = i;
                break;
            }
        }
        if (found >= 0)
            right = points.at(std::min(found + 1, static_cast<int>(points.size()) - 1))->x() - 5;
        else
            right = points.at(std::min(1, static_cast<int>(points.size()) - 1))->x() - 5;
    } else if (m_role == WhitePoint && !points.isEmpty()) {
        // The mirror case: with the same points and the handle at 200, the last but one sets the
        // limit, 80 + 5 = 85.
        int found = -1;
        for (int i = 0; i < points.size(); ++i) {
            if (points.at(i)->x() > x()) {
                found = i;
                break;
            }
        }
        if (found >= 0)
            left = points.at(std::max(found - 1, 0))->x() + 5;
        else
            left = points.at(std::max(static_cast<int>(points.size()) - 2, 0))->x() + 5;
    }
    return std::make_pair(left, right);
}

QPointF CurvesEditorToneHandle::defaultPos() const
{
    // Needs the handle to be in a scene. The cast drops a fraction of a pixel.
    const double handleY = static_cast<int>(scene()->sceneRect().height() - 15);
    return QPointF(m_role == BlackPoint ? 7 : scene()->sceneRect().width() - 5, handleY);
}

void CurvesEditorToneHandle::reportMove(const QPointF &pos)
{
    emit movedTo(m_role, pos);
}
