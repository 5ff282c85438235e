/*
 * Checks the table of program actions and the binding of QActions to them, with each test building
 * its own controller so that no binding carries over. An action is addressed by an id together
 * with a group, so one id can be bound once per group. Binding writes the id's default shortcuts
 * into the QAction, and the enable calls then reach that QAction through the same id and group.
 * The QActions belong to the tests, and the controller has to cope with one being deleted while
 * bound.
 */
#include "tests/support/TestSupport.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

class TestActionController : public QObject
{
    Q_OBJECT

private slots:
    void definitionsTable()
    {
        ActionController controller;
        // The flag adds six definitions to the table: 40 with it, 34 without it.
        QCOMPARE(controller.definitions(true).size(), 40);
        const auto visible = controller.definitions(false);
        QCOMPARE(visible.size(), 34);
        // Walks the enum by value, so it relies on the ids from ShowRenderTiming to RunBenchmark
        // being consecutive.
        for (int id = ActionController::ShowRenderTiming; id <= ActionController::RunBenchmark; ++id)
            QVERIFY(!visible.contains(id));
        QVERIFY(controller.shortcuts(ActionController::AddToExportList).isEmpty());
        // A number that stands for no action gives an empty name, as does an unknown group below.
        QCOMPARE(ActionController::actionIdentifier(61), QString());
        QCOMPARE(ActionController::actionIdentifier(ActionController::Insert_Image), QStringLiteral("Insert_Image"));
        QCOMPARE(ActionController::actionIdentifier(ActionController::RunBenchmark), QStringLiteral("RunBenchmark"));
        QCOMPARE(ActionController::groupName(ActionController::Output), QStringLiteral("Output"));
        QCOMPARE(ActionController::groupName(7), QString());
        QCOMPARE(controller.definitions(true).value(ActionController::Zoom100).name, QStringLiteral("Zoom to 100%"));
    }

    void bindingAppliesDefaultShortcuts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QList<QKeySequence>>("expected");
        QTest::newRow("cut") << int(ActionController::Cut) << (QList<QKeySequence>{QKeySequence(QKeySequence::Cut)});
        // The platform's Close key here is the Ctrl+W also given: one key, bound once.
        QTest::newRow("close") << int(ActionController::Close) << (QList<QKeySequence>{QKeySequence("Ctrl+W")});
        // The lists are compared in order, so Backspace has to come before Delete.
        QTest::newRow("delete") << int(ActionController::Delete)
                                << (QList<QKeySequence>{QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
        QTest::newRow("rename") << int(ActionController::Rename)
                                << (QList<QKeySequence>{QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return),
                                                        QKeySequence(Qt::Key_F2)});
        QTest::newRow("hidden history") << int(ActionController::ShowHistory)
                                        << (QList<QKeySequence>{QKeySequence("Ctrl+Shift+H")});
        QTest::newRow("add mask") << int(ActionController::AddMask)
                                  << (QList<QKeySequence>{QKeySequence(Qt::CTRL + Qt::Key_Backslash)});
    }

    void bindingAppliesDefaultShortcuts()
    {
        QFETCH(int, id);
        QFETCH(QList<QKeySequence>, expected);
        ActionController controller;
        QAction action;
        // Each row binds in the Layer group, so what differs between the rows comes from the id
        // alone.
        controller.bindAction(id, &action, ActionController::Layer);
        QCOMPARE(action.shortcuts(), expected);
    }

    void undefinedIdKeepsItsShortcut()
    {
        ActionController controller;
        QAction action;
        // Set before the binding, so that a binding which cleared or replaced the shortcut would
        // show.
        action.setShortcut(QKeySequence("Ctrl+K"));
        controller.bindAction(ActionController::Insert_Image, &action, ActionController::Project);
        QCOMPARE(action.shortcut(), QKeySequence("Ctrl+K"));
    }

    void duplicateBindingReplacesAndLookupFollows()
    {
        ActionController controller;
        // Declared after the controller and so destroyed before it: the controller outlives the
        // actions still bound to it.
        QAction first, second, third;
        QCOMPARE(controller.boundAction(ActionController::Cut, ActionController::Layer), nullptr);
        controller.bindAction(ActionController::Cut, &first, ActionController::Layer);
        // Reported as a critical log line, and not refused.
        controller.bindAction(ActionController::Cut, &second, ActionController::Layer);
        QCOMPARE(controller.boundAction(ActionController::Cut, ActionController::Layer), &second);
        controller.rebindAction(ActionController::Cut, &third, ActionController::Layer);
        QCOMPARE(controller.boundAction(ActionController::Cut, ActionController::Layer), &third);
        controller.unbindAction(ActionController::Cut, ActionController::Layer);
        QCOMPARE(controller.boundAction(ActionController::Cut, ActionController::Layer), nullptr);
    }

    void groupSwitchTouchesOnlyItsGroup()
    {
        ActionController controller;
        QAction layerCut, layerCopy, effectCut;
        controller.bindAction(ActionController::Cut, &layerCut, ActionController::Layer);
        controller.bindAction(ActionController::Copy, &layerCopy, ActionController::Layer);
        // The same id as layerCut in another group, which the switch of the Layer group must leave
        // alone.
        controller.bindAction(ActionController::Cut, &effectCut, ActionController::Effect);
        controller.setGroupDisabled(ActionController::Layer, true);
        QVERIFY(!layerCut.isEnabled());
        QVERIFY(!layerCopy.isEnabled());
        QVERIFY(effectCut.isEnabled());
        // Disabling a group is no lasting lock: one of its actions can be enabled again by itself.
        controller.setActionEnabled(ActionController::Cut, true, ActionController::Layer);
        QVERIFY(layerCut.isEnabled());
        controller.setActionDisabled(ActionController::Paste, true, ActionController::Layer); // unbound: no-op
    }

    void destroyedActionReadsAsUnbound()
    {
        ActionController controller;
        auto *action = new QAction;
        controller.bindAction(ActionController::Duplicate, action, ActionController::Mask);
        // Deleted while still bound. The lookup must then give null, not the old address.
        delete action;
        QCOMPARE(controller.boundAction(ActionController::Duplicate, ActionController::Mask), nullptr);
        // Nothing is compared here: the switch has to pass over the deleted action without
        // touching it.
        controller.setGroupEnabled(ActionController::Mask, false);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestActionController)
#include "tst_actioncontroller.moc"
