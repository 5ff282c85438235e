#pragma once

#include "ui/widgets/ToneRowHandle.h"

class CurvesEditor;

// The black or white point handle under the curves graph; it drives the first or last point.
class CurvesEditorToneHandle : public ToneRowHandle
{
    Q_OBJECT

public:
    enum Role { WhitePoint = 0, BlackPoint = 1 };
    Q_ENUM(Role)

    CurvesEditorToneHandle(Role role, CurvesEditor *editor);

    Role role() const { return m_role; }

signals:
    void movedTo(CurvesEditorToneHandle::Role role, QPointF pos);

protected:
    std::optional<std::pair<double, double>> dragRange() const override;
    QPointF defaultPos() const override;
    void reportMove(const QPointF &pos) override;

private:
    CurvesEditor *m_editor;
    Role m_role;
};
