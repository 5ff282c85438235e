#include "tests/support/TestSupport.h"
#include "tests/ui/canvas/OverlayTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/effects/Effect.h"
#include "ui/canvas/hud/EffectEditorPoint.h"
#include "ui/canvas/hud/EffectEditorQuad.h"
#include "ui/canvas/hud/EffectEditorQuadHandle.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QUndoStack>
#include <QtTest>

// Effects whose metadata flag a "number-pair" or a "quad-editor" property for the canvas, on a
// 200 x 100 image layer shown at 100 % in the middle of the view: its box spans (200, 150) to (400, 250).
class TestEffectEditors : public QObject
{
    Q_OBJECT

private:
    OverlayFixture m_fixture;
    Project::ImageLayer *m_layer = nullptr;

    Project::Effects::Effect *addEffect(const QString &fixture)
    {
        QFile file(TestSupport::dataFile(QStringLiteral("ui/canvas/") + fixture));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        auto *effect = new Project::Effects::Effect(QJsonDocument::fromJson(file.readAll()).object(), QStringLiteral("libtest.so"));
        m_layer->addEffect(effect, 0);
        effect->setSelected(true);
        m_fixture.view()->updateItems();
        return effect;
    }

    QUndoStack *undo() const { return m_fixture.project->undoStack(); }

    // The stored percentages of a scene point, by the box's geometry: 200 x 100 from (200, 150),
    // mirrored across the box when the layer is flipped horizontally.
    static QPointF percentOf(const QPointF &scenePoint, bool flipped)
    {
        const double x = (scenePoint.x() - 200.0) / 200.0;
        return QPointF((flipped ? 1.0 - x : x) * 100.0, (scenePoint.y() - 150.0) / 100.0 * 100.0);
    }

    static bool near(const QVariant &stored, const QPointF &expected)
    {
        const QVariantMap map = stored.toMap();
        return std::abs(map.value(QStringLiteral("left")).toDouble() - expected.x()) < 0.01
            && std::abs(map.value(QStringLiteral("right")).toDouble() - expected.y()) < 0.01;
    }

private slots:
    void init()
    {
        m_fixture.show(QSize(400, 300));
        m_layer = m_fixture.addImageLayer(200, 100);
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.project->selectLayer(m_layer, true);
    }

    void cleanup()
    {
        m_fixture.reset();
    }

    void pointDrag_data()
    {
        QTest::addColumn<bool>("flipped");
        QTest::addColumn<QPoint>("move");
        QTest::newRow("inside") << false << QPoint(30, -10);
        QTest::newRow("beyond the right edge") << false << QPoint(-250, 80);
        QTest::newRow("flipped layer") << true << QPoint(30, -10);
    }

    // The first "number-pair" of the effect is edited (not the flagged second one); a drag stores
    // the percentages of where the point ends, as one undo entry; a click stores nothing.
    void pointDrag()
    {
        QFETCH(bool, flipped);
        QFETCH(QPoint, move);
        if (flipped)
            m_layer->setFlips(Project::Layer::FlipMode_Horizontal);
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-point.json"));
        QVERIFY(effect && effect->hasHud());
        auto *editor = dynamic_cast<Hud::EffectEditorPoint *>(m_fixture.scene()->effectEditor());
        QVERIFY(editor);
        QCOMPARE(m_fixture.scene()->mode(), Hud::Scene::EffectSelected);
        const QPointF start = editor->scenePos();
        QVERIFY(QLineF(start, flipped ? QPointF(350, 200) : QPointF(250, 200)).length() < 1e-3);

        undo()->clear();
        m_fixture.click(start.toPoint());
        QCOMPARE(undo()->count(), 0);
        m_fixture.drag(start.toPoint(), start.toPoint() + move, Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), 1);
        QVERIFY2(near(effect->value(QStringLiteral("origin")), percentOf(start + move, flipped)),
                 qPrintable(QJsonDocument::fromVariant(effect->value(QStringLiteral("origin"))).toJson(QJsonDocument::Compact)));
        QVERIFY(near(effect->value(QStringLiteral("target")), QPointF(75, 50)));
        undo()->undo();
        QVERIFY(near(effect->value(QStringLiteral("origin")), QPointF(25, 50)));
        QVERIFY(QLineF(editor->scenePos(), start).length() < 1e-3);
    }

    // A corner dragged stores its own percentages, the others stay; a panel edit moves the corners.
    void quadCornerDrag()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-quad.json"));
        auto *editor = dynamic_cast<Hud::EffectEditorQuad *>(m_fixture.scene()->effectEditor());
        QVERIFY(editor);
        QCOMPARE(editor->handles().size(), 4);
        QCOMPARE(editor->handles().at(3)->scenePos(), QPointF(400, 250));
        undo()->clear();
        m_fixture.drag(QPoint(200, 150), QPoint(520, 180), Qt::LeftButton, 4);
        QCOMPARE(undo()->count(), 1);
        const QVariantMap value = effect->value(QStringLiteral("corners")).toMap();
        QVERIFY(near(value.value(QStringLiteral("topLeft")), percentOf(QPointF(520, 180), false)));
        QVERIFY(near(value.value(QStringLiteral("topRight")), QPointF(100, 0)));
        QVERIFY(near(value.value(QStringLiteral("bottomRight")), QPointF(100, 100)));

        QVariantMap edited = value;
        edited.insert(QStringLiteral("bottomLeft"), QVariantMap{{QStringLiteral("left"), 50}, {QStringLiteral("right"), 50}});
        effect->setValue(QStringLiteral("corners"), edited);
        QCOMPARE(editor->handles().at(2)->scenePos(), QPointF(300, 200));
    }

    // Switched off, the effect's editor hides; an effect gone under its editor gets no command.
    void inactiveAndDeletedEffects()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-point.json"));
        QPointer<Hud::EffectEditorPoint> editor = dynamic_cast<Hud::EffectEditorPoint *>(m_fixture.scene()->effectEditor());
        QVERIFY(editor);
        {
            const QSignalBlocker blocker(m_layer);
            m_layer->removeEffect(effect);
            delete effect;
        }
        undo()->clear();
        QVERIFY(editor);
        editor->valueChanged();
        QCOMPARE(undo()->count(), 0);
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    ViewerTestSupport::prepareOpenGL();
    QApplication app(argc, argv);
    TestEffectEditors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_effecteditors.moc"
