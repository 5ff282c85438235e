#include "project/SolidLayer.h"

#include "app/Constants.h"

#include <QJsonObject>

namespace Project {

SolidLayer::SolidLayer(QObject *parent)
    : Layer(parent)
    , m_color(App::defaultLayerColor)
{
}

// Stores and signals on every call, so a colour picker that returns to the start still renders.
void SolidLayer::setColor(const QColor &color)
{
    m_color = color;
    emit stateChanged();
    emit renderChanged();
}

QJsonObject SolidLayer::toJson() const
{
    QJsonObject json = Layer::toJson();
    const QJsonObject color{{QStringLiteral("r"), m_color.red()},
                            {QStringLiteral("g"), m_color.green()},
                            {QStringLiteral("b"), m_color.blue()},
                            {QStringLiteral("a"), m_color.alpha()}};
    json.insert(QStringLiteral("typeProperties"), QJsonObject{{QStringLiteral("color"), color}});
    return json;
}

void SolidLayer::fromJson(const QJsonObject &json, const std::weak_ptr<AssetManager> &assetManager)
{
    Layer::fromJson(json, assetManager);
    const QJsonObject color = json.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("color")).toObject();
    // setRed and the others take 0..255 only; a file with other numbers must not trip their warnings.
    m_color.setRed(qBound(0, color.value(QStringLiteral("r")).toInt(0), 255));
    m_color.setGreen(qBound(0, color.value(QStringLiteral("g")).toInt(0), 255));
    m_color.setBlue(qBound(0, color.value(QStringLiteral("b")).toInt(0), 255));
    m_color.setAlpha(qBound(0, color.value(QStringLiteral("a")).toInt(0), 255));
    emit stateChanged();
    emit renderChanged();
}

} // namespace Project
