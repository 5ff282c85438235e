/*
 * Gives the generic tone row handle its levels behaviour: a colour by role, a home position and a
 * drag range. Both positions are worked out from the editor's current scene width and neighbouring
 * handles, so the editor must outlive its handles. Moves go back to the editor as movedTo with the
 * role attached.
 */
#include "ui/widgets/LevelsEditorHandle.h"

#include "ui/widgets/LevelsEditor.h"

LevelsEditorHandle::LevelsEditorHandle(Role role, LevelsEditor *editor)
    : ToneRowHandle(fillOf(role), role == InputWhite || role == InputBlack || role == Gamma)
    , m_editor(editor)
    , m_role(role)
{
}

QColor LevelsEditorHandle::fillOf(Role role)
{
    switch (role) {
    case InputWhite:
    case OutputWhite:
        return Qt::white;
    case InputBlack:
    case OutputBlack:
        return Qt::black;
    case Gamma:
        break;
    }
    return QColor(124, 124, 124);
}

QPointF LevelsEditorHandle::defaultPos() const
{
    const double width = m_editor->sceneWidth();
    double x = 5.0;
    if (m_role == InputWhite || m_role == OutputWhite)
        x = width - 5.0;
    else if (m_role == Gamma)
        x = width / 2.0;
    // Only x is reset; the handle stays on the row where the editor placed it.
    return QPointF(x, pos().y());
}

// Between the row's ends, short of the neighbouring handles on the same row.
std::optional<std::pair<double, double>> LevelsEditorHandle::dragRange() const
{
    const double width = m_editor->sceneWidth();
    double lower = 5.0;
    double upper = width - 5.0;
    switch (m_role) {
    case InputWhite:
        lower = m_editor->handleX(Gamma) + 5.0;
        break;
    case InputBlack:
        upper = m_editor->handleX(Gamma) - 5.0;
        break;
    case Gamma:
        // With black at 55 and white at 155, gamma can travel from 60 to 150.
        lower = m_editor->handleX(InputBlack) + 5.0;
        upper = m_editor->handleX(InputWhite) - 5.0;
        break;
    case OutputWhite:
        lower = m_editor->handleX(OutputBlack) + 5.0;
        break;
    case OutputBlack:
        upper = m_editor->handleX(OutputWhite) - 5.0;
        break;
    }
    return std::make_pair(lower, upper);
}

void LevelsEditorHandle::reportMove(const QPointF &pos)
{
    emit movedTo(m_role, pos);
}
