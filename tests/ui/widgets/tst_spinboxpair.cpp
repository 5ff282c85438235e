/*
 * Checks how a pair of number fields reports its two values as one map with the keys "left" and
 * "right". Typing, key steps and setters give changes in progress, while Return gives a final
 * value if there is something new to report. Tests reach the single fields through inputWidgets(),
 * where index 0 is the left one and 1 the right one. The typing test needs an active window, since
 * keys and focus depend on it; the setter test works on a pair that is not shown.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DoubleSpinBoxPair.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

class TestSpinBoxPair : public QObject
{
    Q_OBJECT

    static void typeAndReturn(DoubleSpinBox *field, const QString &text)
    {
        QLineEdit *edit = field->spinBox()->lineEdit();
        // The click gives the field the focus, and selecting everything makes the typed text
        // replace the old number instead of being inserted into it.
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    void returnReportsTheWholeValueOnce()
    {
        DoubleSpinBoxPair pair;
        pair.setDecimals(1, DoubleSpinBoxPair::BOTH);
        pair.setMaximum(100, DoubleSpinBoxPair::BOTH);
        pair.show();
        pair.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&pair));
        const QList<DoubleSpinBox *> fields = pair.inputWidgets();
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.at(0)->property("qaid").toString(), QStringLiteral("left-spinner"));
        QCOMPARE(fields.at(1)->property("qaid").toString(), QStringLiteral("right-spinner"));
        QSignalSpy changing(&pair, &DoubleSpinBoxPair::valueChanging);
        QSignalSpy finals(&pair, &DoubleSpinBoxPair::valueChanged);

        // The first Return after construction reports even an unchanged value.
        QTest::mouseClick(fields.at(0)->spinBox()->lineEdit(), Qt::LeftButton);
        QTest::keyClick(fields.at(0)->spinBox()->lineEdit(), Qt::Key_Return);
        QCOMPARE(finals.count(), 1);
        QCOMPARE(finals.at(0).at(0).toMap(), (QVariantMap{{"left", 0.0}, {"right", 0.0}}));

        // Only the right field is typed into, yet the report carries both sides. Leaving the left
        // field by the click adds no final value of its own, so the count rises by just one.
        typeAndReturn(fields.at(1), QStringLiteral("12.5"));
        QCOMPARE(finals.count(), 2);
        QCOMPARE(finals.last().at(0).toMap(), (QVariantMap{{"left", 0.0}, {"right", 12.5}}));
        QVERIFY(changing.count() >= 1);
        // The last change in progress already held the value that Return then made final.
        QCOMPARE(changing.last().at(0).toMap(), finals.last().at(0).toMap());
        QTest::keyClick(fields.at(1)->spinBox()->lineEdit(), Qt::Key_Return);
        // Unlike the first Return after construction, this one has nothing new to report.
        QCOMPARE(finals.count(), 2);

        // Key steps are only changes in progress.
        changing.clear();
        fields.at(0)->spinBox()->setFocus(Qt::OtherFocusReason);
        BRELVO_TRY_VERIFY(fields.at(0)->spinBox()->hasFocus());
        QTest::keyClick(fields.at(0)->spinBox(), Qt::Key_Up);
        QCOMPARE(changing.count(), 1);
        // A key step adds 1.0 even with one decimal set, so left goes from 0 to 1.
        QCOMPARE(changing.at(0).at(0).toMap().value("left").toDouble(), 1.0);
        QCOMPARE(finals.count(), 2);
    }

    void settersApplyToTheirSide()
    {
        DoubleSpinBoxPair pair;
        pair.setDecimals(3, DoubleSpinBoxPair::RIGHT);
        // The left field keeps its two decimals, which a new pair starts with.
        QCOMPARE(pair.inputWidgets().at(0)->spinBox()->decimals(), 2);
        QCOMPARE(pair.inputWidgets().at(1)->spinBox()->decimals(), 3);
        pair.setDecimals(1, DoubleSpinBoxPair::BOTH);
        QCOMPARE(pair.inputWidgets().at(0)->spinBox()->decimals(), 1);
        QCOMPARE(pair.inputWidgets().at(1)->spinBox()->decimals(), 1);
        pair.setMaximum(50, DoubleSpinBoxPair::LEFT);

        // Loading a value reports changes in progress, never a final value; under BOTH only the right
        // field's change is reported.
        QSignalSpy changing(&pair, &DoubleSpinBoxPair::valueChanging);
        QSignalSpy finals(&pair, &DoubleSpinBoxPair::valueChanged);
        pair.setValue(70, DoubleSpinBoxPair::BOTH);
        // The limit of 50 was set for the left side alone, so 70 is held at 50 there and stays 70
        // on the right.
        QCOMPARE(pair.values(), (QVariantMap{{"left", 50.0}, {"right", 70.0}}));
        QCOMPARE(changing.count(), 1);
        pair.setValue(70, DoubleSpinBoxPair::RIGHT); // unchanged
        QCOMPARE(changing.count(), 1);
        pair.setValue(-3, DoubleSpinBoxPair::LEFT);
        QCOMPARE(changing.count(), 2);
        // -3 is held at the minimum of 0; left still moved from 50 to 0, which is why a change was
        // reported.
        QCOMPARE(pair.values().value("left").toDouble(), 0.0);
        QCOMPARE(finals.count(), 0);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestSpinBoxPair)
#include "tst_spinboxpair.moc"
