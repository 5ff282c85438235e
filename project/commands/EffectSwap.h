/*
 * Declares the undoable reorder of a layer's effects, with both orders kept in full rather than as
 * a single move.
 */
#pragma once

#include "project/Layer.h"
#include "project/commands/Command.h"
#include "project/effects/Effect.h"

#include <QList>
#include <QPointer>

namespace Project {
namespace Commands {

// Puts a layer's effects into a new order.
class EffectSwap : public Command
{
public:
    EffectSwap(Layer *layer, const QList<EffectPtr> &newOrder);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::EffectSwap); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    // Shared by both directions: passes the layer those effects of the order that still exist.
    void apply(const QList<QPointer<Effects::Effect>> &order);

    QPointer<Layer> m_layer;
    // Guarded pointers, so an entry may outlast effects it lists.
    QList<QPointer<Effects::Effect>> m_oldOrder;
    QList<QPointer<Effects::Effect>> m_newOrder;
};

} // namespace Commands
} // namespace Project
