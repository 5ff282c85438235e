/*
 * Drives a widget list with synthetic clicks, key presses and drag events as well as direct calls,
 * then reads the outcome back through its count, row indexes, selection, visibility and signal
 * spies. Rows come from one factory that fixes their height, so a vertical offset decides which
 * part of a row a drop hits. Some effects are immediate and others need the event loop to run
 * first; the tests poll for the latter with BRELVO_TRY_VERIFY, and swapping such a check for a
 * plain QVERIFY would make it fail.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/WidgetList.h"
#include "ui/widgets/WidgetListItem.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// A list whose payload names a row of its own, as the panel lists do.
class TestWidgetListById : public WidgetList
{
public:
    using WidgetList::WidgetList;
    QString mimeType() const override { return QStringLiteral("application/x-test-row"); }
    QByteArray mimeData(int index) const override { return widgetAt(index)->uuid().toByteArray(); }
    // Hands back the row the list already holds instead of a new one, so a drop moves it:
    // dropsReorder still counts 3 rows afterwards. Bytes that match no uuid give null.
    WidgetListItem *widgetFromMimeData(const QByteArray &data) override
    {
        for (int i = 0; i < count(); ++i) {
            if (widgetAt(i)->uuid().toByteArray() == data)
                return widgetAt(i);
        }
        return nullptr;
    }
};

class TestWidgetList : public QObject
{
    Q_OBJECT

    static WidgetListItem *row()
    {
        auto *item = new WidgetListItem;
        // Drop offsets rely on this height: 5 lies near a row's top and 29 is its last pixel line.
        item->setFixedHeight(30);
        return item;
    }

    // Delivers drag enter and drop at y, as a drag from the list's own row `dragIndex` would.
    static void dropAt(WidgetList *list, const QByteArray &payload, int y, Qt::DropAction action = Qt::MoveAction)
    {
        // Both events point at this one object, so it has to outlive the second sendEvent.
        QMimeData data;
        data.setData(list->mimeType(), payload);
        QDragEnterEvent enter(QPoint(5, y), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(action);
        QApplication::sendEvent(list, &enter);
        // The drop repeats the position, payload and action of the enter event, which goes first
        // as in a real drag.
        QDropEvent drop(QPointF(5, y), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(action);
        QApplication::sendEvent(list, &drop);
    }

private slots:
    void visibilityFollowsRows()
    {
        WidgetList list;
        QVERIFY(list.isHidden());
        list.addWidgetAt(row(), 0);
        QVERIFY(!list.isHidden());
        // addWidgetAt shows the list at once, whereas addWidget leaves it hidden until the event
        // loop has run. Callers cannot count on visibility straight after addWidget.
        WidgetList later;
        later.addWidget(row());
        QVERIFY(later.isHidden());
        BRELVO_TRY_VERIFY(!later.isHidden());
    }

    void selectionRules()
    {
        WidgetList list;
        list.setSelectionMode(2);
        QList<WidgetListItem *> rows;
        for (int i = 0; i < 5; ++i) {
            rows << row();
            list.addWidget(rows.last());
        }
        // Five rows of 30 pixels take 150, so 250 leaves room for every row and its centre can be
        // clicked. The clicks below use row geometry, hence the wait for the list to show first.
        list.resize(200, 250);
        BRELVO_TRY_VERIFY(list.isVisible());
        QSignalSpy spy(&list, &WidgetList::selectionChanged);

        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, rows[4]->geometry().center());
        QCOMPARE(list.selectedWidgets(), QList<WidgetListItem *>{rows[4]});
        // Drops the signals of the click above, so the count below belongs to the next call alone.
        spy.clear();
        list.setWidgetSelectedAndFocused(rows[4]); // already the whole selection: nothing
        QCOMPARE(spy.count(), 0);

        // The plain click made row 4 the anchor, so the range grows upwards to row 1. The
        // selection is reported in list order, not from the anchor outwards.
        QTest::mouseClick(&list, Qt::LeftButton, Qt::ShiftModifier, rows[1]->geometry().center());
        QCOMPARE(list.selectedWidgets(), (QList<WidgetListItem *>{rows[1], rows[2], rows[3], rows[4]}));

        QTest::mouseClick(&list, Qt::LeftButton, Qt::ControlModifier, rows[2]->geometry().center());
        QVERIFY(rows[2]->isSelected()); // Ctrl never deselects

        // In mode 1 a Ctrl click replaces the selection with the clicked row, yet Ctrl+A still
        // selects all five rows.
        list.setSelectionMode(1);
        QTest::mouseClick(&list, Qt::LeftButton, Qt::ControlModifier, rows[0]->geometry().center());
        QCOMPARE(list.selectedWidgets(), QList<WidgetListItem *>{rows[0]});
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list.selectedWidgets().size(), 5);
    }

    void shiftClickAfterAnchorDeleted()
    {
        WidgetList list;
        list.setSelectionMode(2);
        QList<WidgetListItem *> rows;
        for (int i = 0; i < 3; ++i) {
            rows << row();
            list.addWidgetAt(rows.last(), i);
        }
        list.resize(200, 150);
        list.setWidgetSelectedAndFocused(rows[0]);
        list.deleteWidget(rows[0]); // the anchor
        QCOMPARE(list.count(), 2);
        // The count falls at once, but the indexes may lag behind, so this waits until the old
        // second row has moved up to 0.
        BRELVO_TRY_VERIFY(list.indexOf(rows[1]) == 0);
        QSignalSpy spy(&list, &WidgetList::selectionChanged);
        // The Shift range would start at the deleted row. The call must cope without that anchor
        // and still emit exactly one signal.
        list.setWidgetSelectedAndFocused(rows[2], true, Qt::ShiftModifier);
        QCOMPARE(spy.count(), 1);
    }

    void deletingTwiceAndDuringDeleteAllIsSafe()
    {
        WidgetList list;
        // A QPointer turns null when its object is destroyed, so the test can watch a delayed
        // deletion without touching freed memory.
        QPointer<WidgetListItem> a = row();
        QPointer<WidgetListItem> b = row();
        list.addWidgetAt(a, 0);
        list.addWidgetAt(b, 1);
        list.deleteWidget(a);
        list.deleteWidget(a); // no second delete
        list.deleteAllWidgets();
        // The list counts no rows immediately, even though the objects may still exist. Once the
        // first is seen to be gone, the second must be gone too, so it needs no wait of its own.
        QCOMPARE(list.count(), 0);
        BRELVO_TRY_VERIFY(a.isNull());
        QVERIFY(b.isNull());
        BRELVO_TRY_VERIFY(list.isHidden());
    }

    void negativeMoveGoesToTheTop()
    {
        WidgetList list;
        WidgetListItem *a = row();
        WidgetListItem *b = row();
        list.addWidgetAt(a, 0);
        list.addWidgetAt(b, 1);
        // The row starts at index 1, and a target of -3 puts it at 0 without losing a row.
        list.moveWidget(b, 1, -3);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.indexOf(b), 0);
    }

    void dropsReorder_data()
    {
        QTest::addColumn<int>("targetRow");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("expectedIndex");
        // The middle row of three is dragged.
        QTest::newRow("onto the first row") << 0 << 5 << 0;
        QTest::newRow("onto itself") << 1 << 5 << 1;
        // Offset 5 in the last row means "insert before it", which is where the middle row already
        // sits, so its index stays 1. Offset 29 means "insert after it", giving 2.
        QTest::newRow("inside the last row") << 2 << 5 << 1;
        QTest::newRow("at the last row's bottom edge") << 2 << 29 << 2;
    }

    void dropsReorder()
    {
        QFETCH(int, targetRow);
        QFETCH(int, offset);
        QFETCH(int, expectedIndex);
        TestWidgetListById list;
        list.setDragEnabled(true);
        QList<WidgetListItem *> rows;
        for (int i = 0; i < 3; ++i) {
            rows << row();
            list.addWidgetAt(rows.last(), i);
        }
        list.resize(200, list.sizeHint().height());
        list.show();
        QVERIFY(TestLimits::waitForWindowExposed(&list));
        // Arm the drag on the middle row as a press does.
        QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, rows[1]->geometry().center());
        // The release completes a click; the second press then leaves the button down while the
        // drop arrives.
        QTest::mouseRelease(&list, Qt::LeftButton, Qt::NoModifier, rows[1]->geometry().center());
        QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, rows[1]->geometry().center());
        dropAt(&list, rows[1]->uuid().toByteArray(), rows[targetRow]->geometry().top() + offset);
        QCOMPARE(list.indexOf(rows[1]), expectedIndex);
        QCOMPARE(list.count(), 3);
    }

    void payloadFromAnotherList()
    {
        // A plain WidgetList does not look the payload up among its own rows, so the drop adds a
        // row and the count goes from 2 to 3.
        WidgetList target;
        QList<WidgetListItem *> rows;
        for (int i = 0; i < 2; ++i) {
            rows << row();
            target.addWidgetAt(rows.last(), i);
        }
        target.resize(200, target.sizeHint().height());
        target.show();
        QVERIFY(TestLimits::waitForWindowExposed(&target));
        // Created after the two rows are added, so it counts only what the drop causes: one
        // signal.
        QSignalSpy items(&target, &WidgetList::itemsChanged);
        dropAt(&target, QByteArray(), rows[1]->geometry().top() + 2);
        QCOMPARE(target.count(), 3);
        QCOMPARE(target.widgetAt(2), rows[1]); // inserted before the last row
        QCOMPARE(items.count(), 1);

        // A payload of a different MIME type has to be refused at the enter event already.
        QMimeData other;
        other.setData(QStringLiteral("text/plain"), "x");
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QVERIFY(!enter.isAccepted());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestWidgetList)
#include "tst_widgetlist.moc"
