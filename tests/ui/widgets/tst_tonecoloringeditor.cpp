// Drags go through the window system layer, so moves carry the held button.
#define QTEST_QPA_MOUSE_HANDLING

#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/ToneColoringEditor.h"
#include "ui/widgets/ToneColoringHandle.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <cmath>

// Drives a ToneColoringEditor from outside and checks that its value map, number fields and board
// handles tell the same story. Hues run from 0 to 1 in the map and from 0 to 359 in the fields;
// shifts run from -1 to 1 in the map and from -100 to 100 in the fields. Values go in through the
// constructor, setValues(), typed numbers or the mouse, and come out through values(), the fields
// and the two signals. Tests that use the mouse or measure widths show the editor first, so that
// its layout is real, and then find its parts by object name.
class TestToneColoringEditor : public QObject
{
    Q_OBJECT

    static void show(ToneColoringEditor &editor)
    {
        editor.resize(363, 237);
        editor.show();
        editor.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&editor));
    }

    // Graphics items are not QObjects, so findChild() cannot reach a handle; the board's scene is
    // searched by type and role instead. Gives null when no handle has the role, and callers use
    // the result unchecked.
    static ToneColoringHandle *handle(ToneColoringEditor &editor, ToneColoringHandle::Role role)
    {
        for (QGraphicsItem *item : editor.findChild<QGraphicsView *>("colorBoard")->scene()->items())
            if (auto *h = dynamic_cast<ToneColoringHandle *>(item))
                if (h->role() == role)
                    return h;
        return nullptr;
    }

    // The name must be that of an existing SpinBox in the editor, since the lookup is not checked
    // for null.
    static int shown(ToneColoringEditor &editor, const char *name)
    {
        return editor.findChild<SpinBox *>(QLatin1String(name))->value();
    }

private slots:
    void defaultsAndPartialLoads_data()
    {
        QTest::addColumn<QVariantMap>("initial");
        QTest::addColumn<QVariantMap>("load");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QList<int>>("hueInputs");

        // The default hues stand at fifths of the scale, and no range has an amount.
        const QVariantMap defaults{{"globalHue", 0.2},         {"globalAdjustment", 0.0},
                                   {"shadowsHue", 0.4},        {"shadowsAdjustment", 0.0},
                                   {"midtonesHue", 0.6},       {"midtonesAdjustment", 0.0},
                                   {"highlightsHue", 0.8},     {"highlightsAdjustment", 0.0}};
        // A field shows the hue times 359, rounded: 0.2 gives 71.8 and so 72, 0.4 gives 143.6 and
        // so 144, 0.6 gives 215.4 and so 215.
        QTest::newRow("empty") << QVariantMap() << QVariantMap() << defaults << QList<int>{72, 144, 215, 287};
        QVariantMap onlyGlobal = defaults;
        onlyGlobal.insert("globalHue", 1.0);
        // The load is an integer, not a double, and must still be read as hue 1.0, the last field
        // value of 359. The keys it leaves out keep their values.
        QTest::newRow("only the global hue") << QVariantMap() << QVariantMap{{"globalHue", 1}} << onlyGlobal
                                             << QList<int>{359, 144, 215, 287};
        QVariantMap initial = defaults;
        initial.insert("shadowsHue", 0.5);
        initial.insert("shadowsAdjustment", -0.25);
        QVariantMap text = initial;
        text.insert("midtonesAdjustment", 0.0);
        // Text that is no number counts as 0. The shadows keep the 0.5 and -0.25 of the initial
        // map, which shows that a partial load starts from the current values and not from the
        // defaults.
        QTest::newRow("initial map, text entry") << initial << QVariantMap{{"midtonesAdjustment", "much"}} << text
                                                 << QList<int>{72, 180, 215, 287};
    }

    void defaultsAndPartialLoads()
    {
        QFETCH(QVariantMap, initial);
        QFETCH(QVariantMap, load);
        QFETCH(QVariantMap, expected);
        QFETCH(QList<int>, hueInputs);
        ToneColoringEditor editor(initial);
        QSignalSpy changing(&editor, &ToneColoringEditor::valuesChanging);
        QSignalSpy changed(&editor, &ToneColoringEditor::valuesChanged);
        // The "empty" row makes no load, so it checks what the constructor alone sets up.
        if (!load.isEmpty())
            editor.setValues(load);
        // Loading values is silent: a signal here would make a load look like an edit by the user.
        QCOMPARE(changing.count() + changed.count(), 0);
        const QVariantMap values = editor.values();
        // A QVariantMap keeps its keys sorted, so this compares the set of keys whatever the order
        // of insertion.
        QCOMPARE(values.keys(), expected.keys());
        for (const QString &key : expected.keys())
            QVERIFY2(std::abs(values.value(key).toDouble() - expected.value(key).toDouble()) < 1e-6, qPrintable(key));
        // The inner parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE((QList<int>{shown(editor, "hue_global"), shown(editor, "hue_shadows"), shown(editor, "hue_midtones"),
                             shown(editor, "hue_highlights")}),
                 hueInputs);
    }

    // Typed numbers move the handles; dragged handles set the numbers and stop at the board's edges.
    void inputsAndHandlesAgree()
    {
        ToneColoringEditor editor;
        show(editor);
        auto *view = editor.findChild<QGraphicsView *>("colorBoard");
        const QRectF board = view->scene()->sceneRect();
        QSignalSpy changing(&editor, &ToneColoringEditor::valuesChanging);
        QSignalSpy changed(&editor, &ToneColoringEditor::valuesChanged);

        // A handle's x is its hue times the board's width, so the last hue stands exactly on the
        // right edge.
        editor.findChild<SpinBox *>("hue_midtones")->setValue(359);
        QCOMPARE(handle(editor, ToneColoringHandle::Midtones)->pos().x(), board.width());
        editor.findChild<SpinBox *>("hue_midtones")->setValue(100);
        QVERIFY(std::abs(editor.values().value("midtonesHue").toDouble() - 100.0 / 359.0) < 1e-9);
        // One valuesChanging for each of the two numbers set.
        QCOMPARE(changing.count(), 2);

        // This pointer is used again after the setValues() below, so a load has to move the
        // existing handles rather than replace them.
        ToneColoringHandle *shadows = handle(editor, ToneColoringHandle::Shadows);
        const QPoint start = view->mapFromScene(shadows->pos());
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(view->viewport(), start + QPoint(10, -30));
        QTest::mouseMove(view->viewport(), QPoint(start.x() + 20, 1));
        // Two signals came from the numbers set above; anything beyond them comes from the drag.
        const int during = changing.count();
        QVERIFY(during > 2);
        // A load in the middle of a drag must not end it: -1.0 would put the handle at the bottom,
        // yet the next move has to bring it back to the top.
        editor.setValues(QVariantMap{{"shadowsAdjustment", -1.0}});
        QTest::mouseMove(view->viewport(), QPoint(start.x() + 20, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(start.x() + 20, 0));
        // The whole drag gives a single valuesChanged; the numbers set and the load before it
        // added none.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(editor.values().value("shadowsAdjustment").toDouble(), 1.0);
        QCOMPARE(shown(editor, "shift_shadows"), 100);
        // The top edge is y 0 and stands for a shift of 1.0. A fuzzy comparison with zero leaves
        // no tolerance, so the handle must stop exactly there.
        QCOMPARE(shadows->pos().y(), 0.0);
        QVERIFY(std::abs(editor.values().value("shadowsHue").toDouble() - shadows->pos().x() / board.width()) < 1e-9);

        const QPoint top = view->mapFromScene(shadows->pos());
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, top);
        QTest::mouseMove(view->viewport(), top + QPoint(0, 60));
        // The view's height is at least that of its viewport, so this point lies on or below the
        // last visible row.
        QTest::mouseMove(view->viewport(), QPoint(top.x(), view->height() - 1));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(top.x(), view->height() - 1));
        QCOMPARE(editor.values().value("shadowsAdjustment").toDouble(), -1.0);
        QCOMPARE(shown(editor, "shift_shadows"), -100);
    }

    // Each number field is as wide as its widest value needs in the window's font: a full negative
    // shift and the last hue show whole.
    void numberFieldsShowTheirWidestValues()
    {
        // The extremes give the longest texts, 359 for a hue and -100 for a shift.
        ToneColoringEditor editor(QVariantMap{{"globalHue", 1.0},
                                              {"globalAdjustment", -1.0},
                                              {"shadowsHue", 1.0},
                                              {"shadowsAdjustment", -1.0},
                                              {"midtonesHue", 1.0},
                                              {"midtonesAdjustment", -1.0},
                                              {"highlightsHue", 1.0},
                                              {"highlightsAdjustment", -1.0}});
        // Set before the window shows, so that the layout and the size hints below use the
        // program's style.
        editor.setStyleSheet(StyleHelper::shared()->styleSheet());
        show(editor);
        const QList<SpinBox *> fields = editor.findChildren<SpinBox *>();
        // Four ranges with a hue and a shift each; the count also keeps the loop from passing on
        // an empty list.
        QCOMPARE(fields.size(), 8);
        for (SpinBox *field : fields) {
            QVERIFY2(field->width() >= field->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 shows %2 in %3 pixels of the %4 it needs")
                                    .arg(field->objectName())
                                    .arg(field->value())
                                    .arg(field->width())
                                    .arg(field->sizeHint().width())));
        }
    }

    // A label double-click puts its range back to the range's default hue and no amount; a handle
    // double-click goes back to the value the editor was built with.
    void resets()
    {
        ToneColoringEditor editor(QVariantMap{{"shadowsAdjustment", 0.5}, {"globalHue", 0.1}});
        show(editor);
        editor.setValues(QVariantMap{{"shadowsHue", 0.9}, {"shadowsAdjustment", -0.5}});
        QSignalSpy changed(&editor, &ToneColoringEditor::valuesChanged);
        auto *view = editor.findChild<QGraphicsView *>("colorBoard");
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                           view->mapFromScene(handle(editor, ToneColoringHandle::Shadows)->pos()));
        // The constructor's map had no shadows hue, so the handle goes back to the default 0.4,
        // while its amount goes back to the 0.5 that was given.
        QVERIFY(std::abs(editor.values().value("shadowsHue").toDouble() - 0.4) < 1e-9);
        QCOMPARE(editor.values().value("shadowsAdjustment").toDouble(), 0.5);

        // Moved away again so that the label has something to reset; its amount must become 0.0,
        // not the 0.5 of the handle's reset.
        editor.setValues(QVariantMap{{"shadowsHue", 0.9}, {"shadowsAdjustment", -0.5}});
        // Drops what the handle's double-click reported, so that the count below belongs to the
        // label.
        changed.clear();
        QTest::mouseDClick(editor.findChild<QLabel *>("label_shadows"), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        const QVariantMap reset = changed.at(0).at(0).toMap();
        QCOMPARE(reset.value("shadowsHue").toDouble(), 0.4);
        QCOMPARE(reset.value("shadowsAdjustment").toDouble(), 0.0);
        // The signal carries the whole map, and the global range is untouched. Its hue has passed
        // through a float, so it equals 0.1f widened to double, about 1.5e-9 above 0.1.
        QCOMPARE(reset.value("globalHue").toDouble(), double(0.1f));
        QCOMPARE(shown(editor, "hue_shadows"), 144);

        ToneColoringEditor plain;
        show(plain);
        plain.setValues(QVariantMap{{"highlightsHue", 0.3}});
        auto *plainView = plain.findChild<QGraphicsView *>("colorBoard");
        QTest::mouseDClick(plainView->viewport(), Qt::LeftButton, Qt::NoModifier,
                           plainView->mapFromScene(handle(plain, ToneColoringHandle::Highlights)->pos()));
        // An editor built without a map has no value of its own to go back to: the double-click
        // leaves the loaded 0.3 and does not bring back the default 0.8. The wider tolerance
        // allows for float rounding.
        QVERIFY(std::abs(plain.values().value("highlightsHue").toDouble() - 0.3) < 1e-6);
    }
};

// Widgets need a QApplication. The moc file is included after it because the Q_OBJECT class is
// declared in this source file and not in a header.
BRELVO_TEST_MAIN_WITH(QApplication, TestToneColoringEditor)
#include "tst_tonecoloringeditor.moc"
