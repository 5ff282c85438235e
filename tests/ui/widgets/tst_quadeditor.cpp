/*
 * Checks a QuadEditor from both of its sides: values that a program loads into it and values that
 * a user types. A quad travels as a map from corner name to a map with "left" and "right". Loading
 * fills the spin boxes without a final signal, while Return in a spin box sends the complete quad
 * back through valuesChanged. Each test builds its own editor, so limits and values set in one do
 * not reach another. The tests that use keys or the mouse show the editor first and wait for its
 * window.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DoubleSpinBoxPair.h"
#include "ui/widgets/QuadEditor.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

class TestQuadEditor : public QObject
{
    Q_OBJECT

    static QVariantMap pairValue(const QVariant &left, const QVariant &right)
    {
        // The sides stay variants, so one helper can build maps of ints, doubles or texts, as the
        // loading rows need.
        return QVariantMap{{"left", left}, {"right", right}};
    }

private slots:
    void loadingFollowsTheStoredMap_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap fullCorners{{"topLeft", pairValue(10, 20)},
                                      {"topRight", pairValue(30.5, 40)},
                                      {"bottomLeft", pairValue(50, 60)},
                                      {"bottomRight", pairValue(70, 80)}};
        QVariantMap doubles;
        // Converts every side of the full map, so 10 is expected back as 10.0 and the later rows
        // can start from this result.
        for (auto it = fullCorners.constBegin(); it != fullCorners.constEnd(); ++it) {
            const QVariantMap corner = it.value().toMap();
            doubles.insert(it.key(), pairValue(corner.value("left").toDouble(), corner.value("right").toDouble()));
        }
        QTest::newRow("all corners, ints become doubles") << fullCorners << doubles;

        // A corner that the stored map lacks is expected as 0.0 on both sides, not as what the
        // editor held before.
        QVariantMap missingCorner = fullCorners;
        missingCorner.remove("bottomRight");
        QVariantMap zeroCorner = doubles;
        zeroCorner.insert("bottomRight", pairValue(0.0, 0.0));
        QTest::newRow("missing corner") << missingCorner << zeroCorner;

        QVariantMap texts = fullCorners;
        // A text that reads as a number counts as that number, so "12.5" gives 12.5; other text
        // gives 0.0. A side without a key also gives 0.0, here the left of topRight.
        texts.insert("topLeft", pairValue(QStringLiteral("12.5"), QStringLiteral("not a number")));
        texts.insert("topRight", QVariantMap{{"right", 5}});
        QVariantMap textsRead = doubles;
        textsRead.insert("topLeft", pairValue(12.5, 0.0));
        textsRead.insert("topRight", pairValue(0.0, 5.0));
        QTest::newRow("texts and a missing side") << texts << textsRead;
    }

    void loadingFollowsTheStoredMap()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, expected);
        QuadEditor editor;
        // The range has to hold both the -1 loaded first and the largest stored value, 80, and one
        // decimal keeps 30.5 and 12.5 exact.
        editor.setMinimum(-100, QuadEditor::ALL, DoubleSpinBoxPair::BOTH);
        editor.setMaximum(100, QuadEditor::ALL, DoubleSpinBoxPair::BOTH);
        editor.setDecimals(1, QuadEditor::ALL, DoubleSpinBoxPair::BOTH);
        // Fills every side with -1 first. A load that skipped missing corners or sides would leave
        // -1 there and fail the comparison with 0.0.
        editor.setValues(QVariantMap{{"topLeft", pairValue(-1, -1)},
                                     {"topRight", pairValue(-1, -1)},
                                     {"bottomLeft", pairValue(-1, -1)},
                                     {"bottomRight", pairValue(-1, -1)}});
        QSignalSpy finals(&editor, &QuadEditor::valuesChanged);
        editor.setValues(stored);
        const QVariantMap values = editor.values();
        QCOMPARE(values, expected);
        for (const QVariant &corner : values) {
            QCOMPARE(corner.toMap().keys(), (QStringList{"left", "right"}));
            // Comparing variants converts between number types, so 10 equals 10.0 above; the
            // stored type needs its own check.
            QCOMPARE(int(corner.toMap().value("left").type()), int(QVariant::Double));
        }
        QCOMPARE(finals.count(), 0);
    }

    void returnInACornerReportsTheWholeQuadOnce()
    {
        QuadEditor editor;
        editor.setDecimals(1, QuadEditor::ALL, DoubleSpinBoxPair::BOTH);
        editor.setMaximum(500, QuadEditor::ALL, DoubleSpinBoxPair::BOTH);
        // The narrow limit comes after the wide one, which would otherwise overwrite it. It must
        // reach the last input, index 7, and leave its neighbour at 6 on 500.
        editor.setMaximum(50, QuadEditor::BOTTOM_RIGHT, DoubleSpinBoxPair::RIGHT);
        QCOMPARE(editor.inputWidgets().size(), 8);
        QCOMPARE(editor.inputWidgets().at(7)->spinBox()->maximum(), 50.0);
        QCOMPARE(editor.inputWidgets().at(6)->spinBox()->maximum(), 500.0);
        editor.show();
        editor.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&editor));
        QSignalSpy changing(&editor, &QuadEditor::valuesChanging);
        QSignalSpy finals(&editor, &QuadEditor::valuesChanged);
        DoubleSpinBox *topRightX = editor.widget(QuadEditor::TOP_RIGHT)->inputWidgets().at(0);
        QLineEdit *edit = topRightX->spinBox()->lineEdit();
        // The click gives the field the keyboard, and selecting all makes 320 replace the shown
        // value instead of being inserted into it.
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("320"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(changing.count() >= 1);
        QCOMPARE(finals.count(), 1);
        // The signal carries all four corners though one side changed. The keys come in
        // alphabetical order because the map sorts them.
        const QVariantMap quad = finals.at(0).at(0).toMap();
        QCOMPARE(quad.keys(), (QStringList{"bottomLeft", "bottomRight", "topLeft", "topRight"}));
        QCOMPARE(quad.value("topRight").toMap(), pairValue(320.0, 0.0));
        // The value has not changed since the last report, so a second Return must not report it
        // again.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(finals.count(), 1);
    }

    void doubleClickOnALabelAsksForAReset()
    {
        QuadEditor editor;
        editor.setValues(QVariantMap{{"bottomLeft", pairValue(3, 4)}});
        editor.show();
        QVERIFY(TestLimits::waitForWindowExposed(&editor));
        QLabel *label = nullptr;
        for (QLabel *candidate : editor.findChildren<QLabel *>()) {
            if (candidate->text() == QStringLiteral("Bottom left"))
                label = candidate;
        }
        QVERIFY(label);
        QCOMPARE(label->property("type").toString(), QStringLiteral("tlpropertylabel"));
        // The double click only asks for a reset and names the corner by its map key. The editor
        // keeps 3 and 4, so resetting is left to whoever receives the signal.
        QSignalSpy resets(&editor, &QuadEditor::resetValue);
        QTest::mouseDClick(label, Qt::LeftButton);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(resets.at(0).at(0).toString(), QStringLiteral("bottomLeft"));
        QCOMPARE(editor.values().value("bottomLeft").toMap(), pairValue(3.0, 4.0));
    }

    void widgetForAllCornersIsAnError()
    {
        QuadEditor editor;
        try {
            editor.widget(QuadEditor::ALL);
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("It never makes sense to use QuadEditor::widget with the value ALL."));
        }
        // A number that matches no corner gives a null pointer, whereas ALL throws.
        QVERIFY(editor.widget(QuadEditor::Corner(7)) == nullptr);
        QVERIFY(editor.widget(QuadEditor::BOTTOM_RIGHT) != nullptr);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestQuadEditor)
#include "tst_quadeditor.moc"
