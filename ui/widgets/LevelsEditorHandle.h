#pragma once

#include "ui/widgets/ToneRowHandle.h"

class LevelsEditor;

// One of the five triangles-with-a-base of the levels graph: three on the input row below the
// histogram (black, gamma, white), two on the output row above it.
class LevelsEditorHandle : public ToneRowHandle
{
    Q_OBJECT

public:
    enum Role { InputWhite = 0, InputBlack = 1, Gamma = 2, OutputWhite = 3, OutputBlack = 4 };
    Q_ENUM(Role)

    LevelsEditorHandle(Role role, LevelsEditor *editor);

    Role role() const { return m_role; }

signals:
    void movedTo(LevelsEditorHandle::Role role, QPointF pos);

protected:
    std::optional<std::pair<double, double>> dragRange() const override;
    QPointF defaultPos() const override;
    void reportMove(const QPointF &pos) override;

private:
    static QColor fillOf(Role role);

    LevelsEditor *m_editor;
    Role m_role;
};
