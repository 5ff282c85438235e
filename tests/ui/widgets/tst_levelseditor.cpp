// Drags go through the window system layer, so moves carry the held button.
#define QTEST_QPA_MOUSE_HANDLING

#include "tests/support/DesktopWindows.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"

#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/LevelsEditor.h"
#include "ui/widgets/LevelsEditorHandle.h"
#include "ui/widgets/LevelsEditorHistogram.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>

// Runs while static objects are initialised, before main() builds the application. Qt reads
// AA_ShareOpenGLContexts when the application object is constructed, and without it
// QOpenGLContext::globalShareContext() would be null in histogramFollowsItsEffect(). The default
// format has to be in place just as early, so that the global share context and the widgets'
// contexts are made alike.
static const bool levelsEditorTestFormat = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    return true;
}();

namespace {

// Builds a complete stored value in which the four channels share one number per key. Tests that
// need a gap or an odd channel take this map and remove or replace a single entry, so what they
// check comes from that one difference.
QVariantMap levelsValue(const QString &view, double inputBlack, double inputWhite, double gamma, double outputBlack,
                        double outputWhite)
{
    auto all = [](double v) {
        return QVariantMap{{"all", v}, {"red", v}, {"green", v}, {"blue", v}};
    };
    return QVariantMap{{"channelView", view},
                       {"inputBlack", all(inputBlack)},
                       {"inputWhite", all(inputWhite)},
                       {"outputGamma", all(gamma)},
                       {"outputBlack", all(outputBlack)},
                       {"outputWhite", all(outputWhite)}};
}

// Reads one number out of the nested maps. A missing key gives an empty map and a missing channel
// an invalid variant, so both come back as 0.0 rather than as an error.
double entry(const QVariantMap &values, const char *key, const char *channel = "all")
{
    return values.value(QLatin1String(key)).toMap().value(QLatin1String(channel)).toDouble();
}

} // namespace

// The static helpers stand outside the slots section, so QtTest does not run them as tests. The
// test slots build their own editor, and those that use the mouse on the graph call show() first,
// because handle positions mean nothing until the view has its final size.
class TestLevelsEditor : public QObject
{
    Q_OBJECT

    static void show(LevelsEditor &editor, QGraphicsView **view)
    {
        // The size is fixed before showing because the tests drag by pixel counts such as 150 or
        // -300, and how far those carry a handle depends on the width of the graph.
        editor.resize(489, 413);
        editor.show();
        editor.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&editor));
        *view = editor.findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
        QVERIFY(*view);
        // Handle positions are turned into mouse positions through this view, so it must already
        // fill its container when the first drag starts.
        QCOMPARE((*view)->size(), editor.findChild<QWidget *>(QStringLiteral("container_graphs"))->size());
    }

    // Searches the scene by type and role, since it also holds items that are not handles. Gives
    // null when no handle has the role; callers use the result unchecked, so the roles they ask
    // for must exist in the scene.
    static LevelsEditorHandle *handle(QGraphicsView *view, LevelsEditorHandle::Role role)
    {
        for (QGraphicsItem *item : view->scene()->items())
            if (auto *h = dynamic_cast<LevelsEditorHandle *>(item))
                if (h->role() == role)
                    return h;
        return nullptr;
    }

    // A real drag on the viewport: press on the handle, move by dx, release.
    static void drag(QGraphicsView *view, LevelsEditorHandle *h, int dx)
    {
        // Taken afresh for each drag, as earlier drags or loaded values may have moved the handle.
        // The result is rounded to a whole viewport pixel, so a handle can end a fraction of a
        // pixel away from start + dx.
        const QPoint start = view->mapFromScene(h->pos());
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        // Two moves give the handle a position on the way as well as the last one. The halving is
        // integer division: a dx of 7 moves to 3 and then 7, a dx of -7 to -3 and then -7.
        QTest::mouseMove(view->viewport(), start + QPoint(dx / 2, 0));
        QTest::mouseMove(view->viewport(), start + QPoint(dx, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
    }

    // Works on the line edit inside the named spin box, as a user would. The old text is selected
    // first so that the typed text replaces it instead of being inserted into it, and Return ends
    // the entry so that the value is taken over before the caller reads it.
    static void typeInto(LevelsEditor &editor, const char *name, const QString &text)
    {
        auto *line = editor.findChild<DoubleSpinBox *>(QLatin1String(name))->findChild<QLineEdit *>();
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    // A real pick: the eye-dropper reads the screen under the cursor, which lies over a swatch.
    static void pickFrom(LevelsEditor &editor, QPushButton *button, const QColor &color)
    {
        // Lives until the helper returns, so the colour stays on the screen for the whole pick.
        QWidget swatch;
        // Without a frame the geometry below is the coloured area itself, with no title bar to
        // shift it.
        swatch.setWindowFlags(Qt::FramelessWindowHint);
        QPalette palette = swatch.palette();
        palette.setColor(QPalette::Window, color);
        swatch.setPalette(palette);
        swatch.setAutoFillBackground(true);
        // Covers x 1200 to 1499 and y 400 to 699, so the cursor position 1350, 550 used below is
        // its middle. The screen must be large enough to hold that point.
        swatch.setGeometry(1200, 400, 300, 300);
        swatch.show();
        QVERIFY(TestLimits::waitForWindowExposed(&swatch));
        QCursor::setPos(1350, 550);
        // An exposed window need not have its pixels on the screen yet, and the cursor move may
        // arrive late. Both are waited for, because the dropper reads the screen as soon as it
        // starts.
        QVERIFY(TestLimits::waitFor([&color] {
            return QCursor::pos() == QPoint(1350, 550) && TestSupport::screenShows(QPoint(1350, 550), color);
        }));
        // Created for this pick alone, so the count of 1 below does not include earlier picks.
        QSignalSpy picked(&editor, &LevelsEditor::pickedColor);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isChecked());
        // The dropper is a top-level window and not a child of the editor, so it is looked up
        // among the application's windows. Hidden ones are passed over, so that a dropper left
        // from an earlier pick is not mistaken for the running one.
        ColorExplorer *dropper = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<ColorExplorer *>(widget))
                if (candidate->isVisible())
                    dropper = candidate;
        // The dropper took the colour under the cursor as it started.
        QVERIFY(dropper);
        // The release ends the pick. It is sent to the dropper at the cursor's place, translated
        // into the dropper's own coordinates.
        QTest::mouseRelease(dropper, Qt::LeftButton, Qt::NoModifier, dropper->mapFromGlobal(QCursor::pos()));
        BRELVO_TRY_COMPARE(picked.count(), 1);
        QVERIFY(!button->isChecked());
        BRELVO_TRY_VERIFY(!dropper->isVisible());
    }

private slots:
    // The flag is true once its initialiser has run; what counts is the application attribute and
    // surface format set along the way.
    void initTestCase()
    {
        QVERIFY(levelsEditorTestFormat);
    }

    // What is loaded must come back equal, down to the nested maps. The numbers, such as 0.125,
    // 0.75 and 2.5, are sums of powers of two that float and double both hold exactly, so the
    // comparison needs no tolerance.
    void fullValueRoundTrips()
    {
        QVariantMap stored = levelsValue("blue", 0.125f, 0.75f, 2.5f, 0.0625f, 0.875f);
        QVariantMap gamma = stored.value("outputGamma").toMap();
        // One channel differs from the other three, so a mix-up between channels would show in the
        // comparison.
        gamma.insert("red", 0.5f);
        stored.insert("outputGamma", gamma);
        // keys() returns a list of its own, so replacing entries of the map inside the loop does
        // not disturb the iteration.
        for (const QString &key : stored.keys()) {
            if (key == "channelView")
                continue;
            // levelsValue() stores doubles; here they are replaced by float variants. toMap()
            // returns a copy, which is why the changed map has to be inserted again.
            QVariantMap perChannel = stored.value(key).toMap();
            for (const QString &channel : perChannel.keys())
                perChannel.insert(channel, perChannel.value(channel).toFloat());
            stored.insert(key, perChannel);
        }
        LevelsEditor editor;
        editor.setValues(stored);
        QCOMPARE(editor.values(), stored);
        QCOMPARE(editor.findChild<QPushButton *>("btn_channel_b")->isChecked(), true);
    }

    // The effect's histogram reaches the graph only when it is announced for this effect and property.
    void histogramFollowsItsEffect()
    {
        // This context plays the part of the code that renders the effect. It shares with the
        // global context, so a texture uploaded here can be drawn by the graph in a context of its
        // own.
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext publisher;
        publisher.setShareContext(QOpenGLContext::globalShareContext());
        QVERIFY(publisher.create());
        QVERIFY(publisher.makeCurrent(&surface));
        // 256 texels of four floats, one row of RGBA, with each value at half height.
        std::vector<float> bins(256 * 4, 0.5f);
        auto texture = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
        texture->setFormat(QOpenGLTexture::RGBA32F);
        texture->setSize(256, 1);
        texture->allocateStorage();
        texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::Float32, static_cast<const void *>(bins.data()));
        publisher.doneCurrent();

        {
            // The block ends the editor's life before the texture is released, which lets the
            // checks after it see what the editor leaves behind.
            LevelsEditor editor;
            const QUuid effect = QUuid::createUuid();
            editor.setProperty("effect-id", effect);
            editor.setProperty("effect-property", QStringLiteral("levels"));
            QGraphicsView *view = nullptr;
            show(editor, &view);
            auto *graph = editor.findChild<LevelsEditorHistogram *>("glGraph");
            QVERIFY(graph);
            // A pixel in the middle, five rows above the bottom edge: black while there is no
            // histogram, and partly green once one is drawn.
            const QPoint probe(graph->width() / 2, graph->height() - 5);
            // Two near misses: the right property of another effect, then another property of the
            // right effect. Accepting either would mean that only one half of the pair is
            // compared.
            editor.uiTextureChanged(QUuid::createUuid(), QStringLiteral("levels"), texture);
            editor.uiTextureChanged(effect, QStringLiteral("curves"), texture);
            // A count of 1 means that neither refused call kept a reference to the texture.
            QCOMPARE(texture.use_count(), 1L);
            // The mask drops the alpha byte, so only red, green and blue have to be zero.
            QCOMPARE(graph->grabFramebuffer().pixel(probe) & 0xffffff, 0u);
            editor.uiTextureChanged(effect, QStringLiteral("levels"), texture);
            QVERIFY(qGreen(graph->grabFramebuffer().pixel(probe)) > 0);
        }
        // Drawing the texture must not have destroyed it when the editor went away.
        QVERIFY(texture->isCreated());
        // Destroying the texture object frees an OpenGL name, which needs a current context from
        // the same share group.
        QVERIFY(publisher.makeCurrent(&surface));
        texture.reset();
        publisher.doneCurrent();
    }

    // The graph never scrolls: the wheel goes on to the panel around the editor.
    void wheelScrollsThePanel()
    {
        QScrollArea area;
        // Handed to the scroll area by setWidget(), which takes ownership; hence no delete here.
        auto *editor = new LevelsEditor;
        // Three times as high as the area around it, so that there is something to scroll.
        editor->setMinimumHeight(900);
        area.setWidget(editor);
        area.resize(520, 300);
        area.show();
        QVERIFY(TestLimits::waitForWindowExposed(&area));
        auto *view = editor->findChild<QGraphicsView *>("graphicsView");
        // An angle delta of -120 is one notch of a common wheel, turned downwards, so the scroll
        // bar must leave 0.
        QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // As if it came from the window system: only such wheel events travel on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // Goes through the application's notify(), where an unaccepted wheel event is passed from
        // a widget to its parent. Calling the view's handler directly would skip that step.
        qApp->notify(view->viewport(), &wheel);
        QVERIFY(area.verticalScrollBar()->value() > 0);
    }

    // Entries a stored value lacks, or holds as text or non-finite numbers, mean the levels effect's
    // own defaults; a gamma is never stored outside 0.01..5.
    void loadingFillsGapsWithDefaults_data()
    {
        // The five expected numbers follow the order of the key table in the test: input black,
        // input white, gamma, output black, output white.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("channelView");
        QTest::addColumn<QList<double>>("expected");

        // The empty map stands for no setValues() call at all, so this row checks what a new
        // editor holds.
        QTest::newRow("fresh editor") << QVariantMap() << "all" << QList<double>{0, 1, 1, 0, 1};
        QVariantMap noGamma = levelsValue("green", 0.1, 0.9, 2, 0.2, 0.8);
        noGamma.remove("outputGamma");
        QTest::newRow("no gamma") << noGamma << "green" << QList<double>{0.1, 0.9, 1, 0.2, 0.8};
        // Channel names are matched by case: "Red" is no channel, so the view falls back to "all",
        // while the numbers stored beside it are still used.
        QVariantMap capital = levelsValue("Red", 0.1, 0.9, 2, 0.2, 0.8);
        capital.remove("inputWhite");
        QTest::newRow("capital channel, missing white") << capital << "all" << QList<double>{0.1, 1, 2, 0.2, 0.8};
        // An infinite gamma counts as missing and becomes 1; it is not cut to the upper limit of
        // 5.
        QVariantMap textAndInfinity = levelsValue("blue", 0.2, 0.7, qInf(), 0.0, 1.0);
        // Puts text where a whole map of channels belongs, so the four channels of this key take
        // the default.
        textAndInfinity.insert("outputBlack", "dark");
        QTest::newRow("text and infinity") << textAndInfinity << "blue" << QList<double>{0.2, 0.7, 1, 0, 1};
        // A gamma of 0 is a finite number, so it is raised to the lower limit 0.01 instead of
        // being replaced by the default 1.
        QTest::newRow("gamma limits") << levelsValue("all", 0, 1, 0, 0, 1) << "all" << QList<double>{0, 1, 0.01, 0, 1};
    }

    void loadingFillsGapsWithDefaults()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, channelView);
        QFETCH(QList<double>, expected);
        LevelsEditor editor;
        QSignalSpy changed(&editor, &LevelsEditor::valuesChanged);
        if (!stored.isEmpty())
            editor.setValues(stored);
        // Loading is not an edit: a signal here would send the owner's own value back to it as a
        // change.
        QCOMPARE(changed.count(), 0);
        const QVariantMap values = editor.values();
        QCOMPARE(values.value("channelView").toString(), channelView);
        const char *const keys[5] = {"inputBlack", "inputWhite", "outputGamma", "outputBlack", "outputWhite"};
        for (int i = 0; i < 5; ++i)
            for (const char *channel : {"all", "red", "green", "blue"})
                QVERIFY2(std::abs(entry(values, keys[i], channel) - expected.at(i)) < 1e-6,
                         qPrintable(QString("%1 %2: %3").arg(keys[i], channel).arg(entry(values, keys[i], channel))));
        // The box may show the gamma rounded to two decimals, which can be 0.005 off; 0.006 leaves
        // room for that.
        const double shownGamma = editor.findChild<DoubleSpinBox *>("output_gamma")->value();
        QVERIFY(std::abs(shownGamma - expected.at(2)) < 0.006);
    }

    // Dragging the gamma handle reads the gamma from its place between the input handles, and the
    // input handles stop short of it, so black < grey < white always holds.
    void handlesKeepTheirOrder()
    {
        LevelsEditor editor;
        editor.setValues(levelsValue("all", 0, 1, 1, 0, 1));
        QGraphicsView *view = nullptr;
        show(editor, &view);
        LevelsEditorHandle *black = handle(view, LevelsEditorHandle::InputBlack);
        LevelsEditorHandle *grey = handle(view, LevelsEditorHandle::Gamma);
        LevelsEditorHandle *white = handle(view, LevelsEditorHandle::InputWhite);
        QSignalSpy changing(&editor, &LevelsEditor::valuesChanging);
        QSignalSpy changed(&editor, &LevelsEditor::valuesChanged);

        // The span is taken between whole pixels, and the gamma is read as a share of it. With t
        // as the grey handle's share of the way from black to white, gamma is 5 - 8t up to the
        // middle and 2 - 2t beyond it; both give 1 at t = 0.5.
        const double span = int(white->pos().x()) - int(black->pos().x());
        // The distance that takes the grey handle from its present place to a quarter of the span.
        const int quarter = int(black->pos().x() + span / 4.0) - int(grey->pos().x());
        drag(view, grey, quarter);
        // A drag reports valuesChanging while it runs and valuesChanged once, at its end.
        QVERIFY(changing.count() > 0);
        QCOMPARE(changed.count(), 1);
        const double expected = 5.0 - 8.0 * (grey->pos().x() - black->pos().x()) / span;
        QVERIFY2(std::abs(entry(editor.values(), "outputGamma") - expected) < 0.011,
                 qPrintable(QString::number(entry(editor.values(), "outputGamma"))));
        // Confirms that the handle really got to the quarter: 5 - 8 * 0.25 = 3.
        QVERIFY(std::abs(expected - 3.0) < 0.1);

        // The gamma handle keeps its gamma and so follows the input points it lies between.
        for (int dx : {int(grey->pos().x() - black->pos().x()) + 30, 150}) {
            // The first distance overshoots the grey handle by 30 pixels and the second pushes on
            // by 150. The black handle must stop at least 5 pixels short both times; the 1e-9 only
            // absorbs rounding.
            drag(view, black, dx);
            QVERIFY(black->pos().x() <= grey->pos().x() - 5.0 + 1e-9);
        }
        for (int dx : {-int(white->pos().x() - grey->pos().x()) - 30, -150}) {
            // The mirror image: the white handle is pushed left past the grey one and must stay 5
            // pixels to its right.
            drag(view, white, dx);
            QVERIFY(white->pos().x() >= grey->pos().x() + 5.0 - 1e-9);
        }
        // Far beyond the black handle, so the grey one ends exactly on its 5 pixel limit.
        drag(view, grey, -300);
        QCOMPARE(grey->pos().x(), black->pos().x() + 5.0);
        const double d = std::abs(int(white->pos().x()) - int(black->pos().x()));
        const double t = (grey->pos().x() - black->pos().x()) / d;
        const double gamma = entry(editor.values(), "outputGamma");
        // The drags above may have left little room, so either half of the scale can apply. With a
        // span of 100 the grey handle at 5 gives t = 0.05 and gamma 4.6; with a span of 8 it gives
        // t = 0.625 and gamma 0.75.
        QVERIFY2(std::abs(gamma - (t <= 0.5 ? 5.0 - 8.0 * t : 2.0 - 2.0 * t)) < 0.006, qPrintable(QString::number(gamma)));
        const QVariantMap values = editor.values();
        QVERIFY(entry(values, "inputBlack") < entry(values, "inputWhite"));
        QVERIFY(std::isfinite(entry(values, "outputGamma")));

        LevelsEditorHandle *outBlack = handle(view, LevelsEditorHandle::OutputBlack);
        LevelsEditorHandle *outWhite = handle(view, LevelsEditorHandle::OutputWhite);
        // Aims 30 pixels past the white output handle, so the black one has to be held back.
        drag(view, outBlack, int(outWhite->pos().x() - outBlack->pos().x()) + 30);
        // The handle lands on the value its input shows, rounded to two decimals.
        QVERIFY(std::abs(outBlack->pos().x() - (outWhite->pos().x() - 5.0)) < 0.01 * view->width());
        QVERIFY(entry(editor.values(), "outputBlack") < entry(editor.values(), "outputWhite"));

        // A value arriving during a drag is the owner's echo and changes nothing.
        const QPoint start = view->mapFromScene(outWhite->pos());
        // Pressed and moved but not yet released, so the drag is still open when setValues() is
        // called.
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(view->viewport(), start + QPoint(-3, 0));
        const QVariantMap during = editor.values();
        editor.setValues(levelsValue("all", 0.3, 0.6, 2, 0.1, 0.2));
        QCOMPARE(editor.values(), during);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(-3, 0));
        // The same value as before, now taken over because the release has ended the drag.
        editor.setValues(levelsValue("all", 0.3, 0.6, 2, 0.1, 0.2));
        QVERIFY(std::abs(entry(editor.values(), "inputBlack") - 0.3) < 1e-6);
    }

    // With black and white on one place there is no room to read a gamma from: it stays as it was.
    void coincidentInputPointsKeepGamma_data()
    {
        QTest::addColumn<double>("point");
        QTest::newRow("middle") << 0.5;
        QTest::newRow("black end") << 0.0;
        QTest::newRow("white end") << 1.0;
    }

    // With both input points on one place the span is 0, and reading a gamma from it would divide
    // by zero.
    void coincidentInputPointsKeepGamma()
    {
        QFETCH(double, point);
        LevelsEditor editor;
        editor.setValues(levelsValue("all", point, point, 2.5, 0, 1));
        QGraphicsView *view = nullptr;
        show(editor, &view);
        // At 1.0 the first drag goes left, since the handle already sits at the right end; the
        // other rows go right. The second drag turns back, so both directions are tried.
        drag(view, handle(view, LevelsEditorHandle::Gamma), point < 1.0 ? 7 : -7);
        drag(view, handle(view, LevelsEditorHandle::Gamma), point < 1.0 ? -20 : 3);
        const double gamma = entry(editor.values(), "outputGamma");
        QVERIFY(std::isfinite(gamma));
        QVERIFY2(gamma >= 0.01 && gamma <= 5.0, qPrintable(QString::number(gamma)));
        // The check that matters most: the loaded 2.5 has survived both drags.
        QVERIFY(std::abs(gamma - 2.5) < 1e-6);
    }

    void typedValuesKeepBlackBelowWhite()
    {
        LevelsEditor editor;
        editor.setValues(levelsValue("all", 0, 1, 1, 0, 1));
        QGraphicsView *view = nullptr;
        show(editor, &view);
        QSignalSpy changed(&editor, &LevelsEditor::valuesChanged);
        typeInto(editor, "input_black", "0.5");
        // Typing may report a change more than once, so only a lower bound is checked.
        QVERIFY(changed.count() >= 1);
        QVERIFY2(std::abs(entry(editor.values(), "inputBlack") - 0.5) < 1e-6,
                 qPrintable(QString::number(entry(editor.values(), "inputBlack"))));
        auto *inputWhite = editor.findChild<DoubleSpinBox *>("input_white");
        // The white box may not go below black plus one step: 0.5 + 0.01 = 0.51.
        QCOMPARE(inputWhite->spinBox()->minimum(), 0.51);
        // 0.3 lies below that minimum, so whatever the box makes of the text, white must stay at
        // 0.51 or above.
        typeInto(editor, "input_white", "0.3");
        QVERIFY(entry(editor.values(), "inputWhite") >= 0.51 - 1e-6);
        // White goes down first and black is then typed far above it, which tests the output pair
        // from the other side.
        typeInto(editor, "output_white", "0.2");
        typeInto(editor, "output_black", "0.9");
        const QVariantMap values = editor.values();
        QVERIFY(entry(values, "outputBlack") < entry(values, "outputWhite"));
        QVERIFY(handle(view, LevelsEditorHandle::InputBlack)->pos().x()
                < handle(view, LevelsEditorHandle::InputWhite)->pos().x());
        // Limits follow a loaded value rather than an earlier typed one.
        editor.setValues(levelsValue("all", 0.1, 0.3, 1, 0, 1));
        // Had the minimum of 0.51 from the typed black point remained, the loaded 0.3 would have
        // been raised to it.
        QCOMPARE(editor.findChild<DoubleSpinBox *>("input_white")->value(), 0.3);
    }

    void channelButtonsSwitchTables()
    {
        LevelsEditor editor;
        QVariantMap value = levelsValue("all", 0, 1, 1, 0, 1);
        QVariantMap black = value.value("inputBlack").toMap();
        // Only red has a black point of 0.25, so seeing that number in the box proves that red's
        // table is shown.
        black.insert("red", 0.25);
        value.insert("inputBlack", black);
        editor.setValues(value);
        QGraphicsView *view = nullptr;
        show(editor, &view);
        QSignalSpy changed(&editor, &LevelsEditor::valuesChanged);
        auto *red = editor.findChild<QPushButton *>("btn_channel_r");
        QTest::mouseClick(red, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        // The signal carries the whole value, with the new channel view already in it.
        QCOMPARE(changed.at(0).at(0).toMap().value("channelView").toString(), QString("red"));
        QCOMPARE(editor.findChild<DoubleSpinBox *>("input_black")->value(), 0.25);
        // The eye-droppers set the points of the combined view, so their buttons are off while a
        // single channel is shown.
        QVERIFY(!editor.findChild<QPushButton *>("btn_input_black")->isEnabled());
        QVERIFY(!editor.findChild<QPushButton *>("btn_input_white")->isEnabled());
        // A click on the channel already shown changes nothing and must not be reported.
        QTest::mouseClick(red, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QTest::mouseClick(editor.findChild<QPushButton *>("btn_channel_all"), Qt::LeftButton);
        QVERIFY(editor.findChild<QPushButton *>("btn_input_black")->isEnabled());
        // A number that is no channel is refused rather than read past the channel table.
        editor.setChannel(static_cast<LevelsEditor::Channel>(7));
        QCOMPARE(editor.values().value("channelView").toString(), QString("all"));
        editor.setChannel(LevelsEditor::Blue);
        QCOMPARE(editor.values().value("channelView").toString(), QString("blue"));
    }

    // A black point brighter than the white point lands just below it and a white point darker than
    // the black point just above it; Escape only ends the pick.
    void pickedPointsStayApart()
    {
        LevelsEditor editor;
        editor.setValues(levelsValue("all", 0.2, 0.6, 1, 0, 1));
        QGraphicsView *view = nullptr;
        show(editor, &view);
        QSignalSpy picking(&editor, &LevelsEditor::pickingColor);
        QSignalSpy picked(&editor, &LevelsEditor::pickedColor);
        auto *blackButton = editor.findChild<QPushButton *>("btn_input_black");
        auto *whiteButton = editor.findChild<QPushButton *>("btn_input_white");

        // Grey has equal red, green and blue, so it stands for one brightness. 230 / 255 is about
        // 0.90, above the white point 0.6, so black is held at 0.6 - 0.01 = 0.59.
        pickFrom(editor, blackButton, QColor(230, 230, 230));
        QCOMPARE(picking.count(), 1);
        QVERIFY2(std::abs(entry(editor.values(), "inputBlack") - 0.59) < 1e-6,
                 qPrintable(QString::number(entry(editor.values(), "inputBlack"))));
        // 20 / 255 is about 0.08, below the black point 0.59, so white lands at 0.59 + 0.01 =
        // 0.60.
        pickFrom(editor, whiteButton, QColor(20, 20, 20));
        QVERIFY(std::abs(entry(editor.values(), "inputWhite") - 0.60) < 1e-6);
        // 204 / 255 is 0.8, which is above black and taken as it is. The tolerance is about half
        // of one 8-bit step.
        pickFrom(editor, whiteButton, QColor(204, 204, 204));
        QVERIFY(std::abs(entry(editor.values(), "inputWhite") - 0.8) < 0.002);

        QTest::mouseClick(whiteButton, Qt::LeftButton);
        QVERIFY(whiteButton->isChecked());
        ColorExplorer *dropper = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<ColorExplorer *>(widget))
                if (candidate->isVisible())
                    dropper = candidate;
        QVERIFY(dropper);
        // The eye-dropper stands over the editor's window, which names it to the window manager.
        QCOMPARE(DesktopWindows::transientParentOf(dropper->winId()), editor.winId());
        QTest::keyClick(dropper, Qt::Key_Escape);
        QVERIFY(!whiteButton->isChecked());
        // Three finished picks and the one ended by Escape: cancelling emits pickedColor too, so a
        // listener learns that the pick is over, while the white point stays at 0.8.
        QCOMPARE(picked.count(), 4);
        QVERIFY(std::abs(entry(editor.values(), "inputWhite") - 0.8) < 0.002);
    }
};

// Widgets need a QApplication, not just a core application. The .moc file is included because the
// class with Q_OBJECT is declared in this source file.
BRELVO_TEST_MAIN_WITH(QApplication, TestLevelsEditor)
#include "tst_levelseditor.moc"
