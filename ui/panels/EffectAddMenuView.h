#pragma once

#include <QTreeView>

// The effect picker's tree of categories and effects.
class EffectAddMenuView : public QTreeView
{
    Q_OBJECT

public:
    explicit EffectAddMenuView(QWidget *parent = nullptr);
};
