#pragma once

#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariant>

// One effect instance's settings as a plug-in sees them: copied into every call, never shared.
struct EffectParams
{
    QUuid effectId;
    // Every property value by name, including "maskDisplayMode".
    QMap<QString, QVariant> values;
    // The property in watch mode; empty when none.
    QString watchProperty;
    // 0 when the effects panel builds the record for a control update.
    qint32 renderFlags = 0;
};
