/*
 * Exercises four windows through synthetic mouse and key input and reads the outcome back from the
 * widgets, the logger, the settings or the undo stack. Test slots that open a window show it with
 * TestSupport::showActive and look up its children by object name, so those names are part of the
 * contract: findChild returns null for a renamed child. The logging test works on two process-wide
 * singletons and therefore sets their state itself before opening its dialog. The width test needs
 * no window and takes its cases from the slot with the _data suffix.
 */
#include "app/LoggerThread.h"
#include "app/Settings.h"
#include "render/Benchmark.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/BenchmarkResults.h"
#include "ui/dialogs/HistoryWindow.h"
#include "ui/dialogs/LogDialog.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/CheckBox.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUndoStack>
#include <QUndoView>
#include <QtTest/QtTest>

// The log, about, history and benchmark results windows.
class TestSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    // The rows agree with nine tenths of the available width held between 800 and 1200: 1920 gives
    // 1728 and is cut to 1200, 800 gives 720 and is raised to 800, 1200 gives 1080 and stays.
    void logDialogWidthFollowsTheScreen_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("width");
        QTest::newRow("wide screen") << 1920 << 1200;
        QTest::newRow("narrow screen") << 800 << 800;
        QTest::newRow("in between") << 1200 << 1080;
    }

    void logDialogWidthFollowsTheScreen()
    {
        QFETCH(int, available);
        QFETCH(int, width);
        QCOMPARE(LogDialog::widthForAvailableWidth(available), width);
    }

    void logDialogSwitchesLogging()
    {
        App::LoggerThread &logger = App::LoggerThread::instance();
        App::Settings &settings = App::Settings::instance();
        // Start with no stored user value, so that the contains() check below can tell whether
        // merely opening the dialog writes one.
        settings.unset(QStringLiteral("logging/enabled"), App::User);
        logger.setEnabled(true);
        qInfo("a line the dialog shows");
        // The message text is read once below, without waiting, so the line has to be through the
        // logger before the dialog is built.
        logger.flush();

        LogDialog dialog;
        TestSupport::showActive(&dialog);
        auto *enable = dialog.findChild<CheckBox *>(QStringLiteral("input_enableLogging"));
        QVERIFY(enable->isChecked());
        // The box is already checked to match the logger, yet nothing may be stored: setting its
        // first state must not count as the user's choice.
        QVERIFY(!settings.contains(QStringLiteral("logging/enabled"), App::User));
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("label_showOnDebug"))->isVisible());
        QVERIFY(dialog.findChild<QPlainTextEdit *>(QStringLiteral("input_logMessages"))
                    ->toPlainText()
                    .contains(QStringLiteral("a line the dialog shows")));

        // A click has to change both the running logger and the stored user value. The fallback is
        // an invalid QVariant, so a missing key would not pass for false.
        QTest::mouseClick(enable, Qt::LeftButton);
        QVERIFY(!logger.enabled());
        QCOMPARE(settings.value(QStringLiteral("logging/enabled"), App::User, QVariant()), QVariant(false));
        QTest::mouseClick(enable, Qt::LeftButton);
        QVERIFY(logger.enabled());
        QCOMPARE(settings.value(QStringLiteral("logging/enabled"), App::User, QVariant()), QVariant(true));
    }

    void aboutDialogShowsVersionAndLicenceAndClosesOnClick()
    {
        AboutDialog dialog;
        // In the program's look, over a window of the same background: the dialog draws its own frame.
        const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
        dialog.setStyleSheet(style->styleSheet());
        TestSupport::showActive(&dialog);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_version"))->text(), QStringLiteral("1.2.0"));
        auto *legal = dialog.findChild<QPlainTextEdit *>(QStringLiteral("text_legal"));
        QVERIFY(legal->toPlainText().contains(QStringLiteral("License Agreement")));
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("label_logo"))->pixmap(Qt::ReturnByValue).isNull());
        const QImage shown = dialog.grab().toImage();
        const QColor inside = style->color(StyleHelper::ColorKey::WindowBackgroundLight);
        // Sample the middle of the four sides. Columns and rows count from 0, so the far edges are
        // at width - 1 and height - 1.
        for (const QPoint &edge : {QPoint(0, shown.height() / 2), QPoint(shown.width() - 1, shown.height() / 2),
                                   QPoint(shown.width() / 2, 0), QPoint(shown.width() / 2, shown.height() - 1)}) {
            QVERIFY2(shown.pixelColor(edge) != inside, qPrintable(QStringLiteral("no frame at %1, %2").arg(edge.x()).arg(edge.y())));
        }
        // The counterpart of the edge checks: five columns in, the background colour is back, so
        // the left frame lies within columns 0 to 4 and the edges did not differ just because of a
        // wrong reference colour.
        QCOMPARE(shown.pixelColor(5, shown.height() / 2), inside);
        // The close button sits in the top right corner, inside the frame.
        const QRect close = dialog.findChild<QPushButton *>(QStringLiteral("closeButton"))->geometry();
        // QRect::right() is the last column covered, not the one after it. In a dialog 500 wide
        // the button would end at column 494, leaving 495 to 499, five columns, free.
        QCOMPARE(close.right(), dialog.width() - 1 - 5);
        QCOMPARE(close.top(), 5);

        // A text edit takes its mouse input on the viewport, so the click is sent there. It must
        // leave the dialog open, while the click on the version label closes it.
        QTest::mouseClick(legal->viewport(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.findChild<QLabel *>(QStringLiteral("label_version")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    void historyFollowsTheStack()
    {
        QUndoStack stack;
        int value = 0;
        // QUndoStack::push() takes ownership of a command and calls redo() at once, so the three
        // pushes below bring value to 1 + 2 + 4 = 7.
        struct Add : QUndoCommand
        {
            Add(int *target, int amount) : target(target), amount(amount) { setText(QStringLiteral("Add %1").arg(amount)); }
            void redo() override { *target += amount; }
            void undo() override { *target -= amount; }
            int *target;
            int amount;
        };
        // Declared after the stack, so the window and its view are destroyed before the stack they
        // show.
        HistoryWindow window;
        window.setStack(&stack);
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(window.windowTitle(), QStringLiteral("History"));
        TestSupport::showActive(&window);
        for (int amount : {1, 2, 4})
            stack.push(new Add(&value, amount));
        auto *view = window.findChild<QUndoView *>(QStringLiteral("undoView"));
        // QUndoView puts a row for the empty state ahead of the commands. Three commands make four
        // rows, and the current row equals the stack's index: 3 now, 2 after one undo.
        QCOMPARE(view->model()->rowCount(), 4);
        QCOMPARE(view->currentIndex().row(), 3);
        stack.undo();
        QCOMPARE(view->currentIndex().row(), 2);

        // Choosing the empty entry undoes everything.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(0, 0)).center());
        // From index 2, where value is 3, the jump to row 0 undoes the 2 and then the 1, which
        // leaves 0.
        QCOMPARE(stack.index(), 0);
        QCOMPARE(value, 0);
    }

    void benchmarkResultsShowTheFiguresReadOnly()
    {
        // Means worked out by hand: (10 + 20) / 2, (1.5 + 2.5) / 2, 1 / 3 to six significant digits.
        const QList<BenchmarkTestResult> results{
            {QStringLiteral("8MP"),
             {{QStringLiteral("Add image layer"), {{10.0, 1.5}, {20.0, 2.5}}, 0},
              {QStringLiteral("Move layer"), {{1.0 / 3.0, 1024.0}}, 0}}}};
        // The group's label comes first, then a line for each test with its name and the two
        // means, then an empty line that closes the group.
        const QString expected = QStringLiteral("8MP\nAdd image layer,15,2\nMove layer,0.333333,1024\n\n");

        QWidget owner;
        // On the heap because WA_DeleteOnClose deletes the dialog when it closes. The owner still
        // cleans it up if a check returns from the slot early.
        auto *dialog = new BenchmarkResults(Benchmark::resultsText(results), &owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<BenchmarkResults> alive(dialog);
        TestSupport::showActive(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Benchmark Results"));
        QCOMPARE(dialog->size(), QSize(400, 479));
        QVERIFY(!dialog->isModal());
        auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("results"));
        QCOMPARE(text->toPlainText(), expected);

        // The figures can be selected and copied but not changed.
        QTest::mouseClick(text->viewport(), Qt::LeftButton);
        // With the whole text selected, a typed character or Backspace would wipe it out if the
        // field accepted edits, so the last comparison is a strict one.
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        // QTextCursor::selectedText() separates blocks with U+2029 instead of a newline, so it is
        // translated back before comparing.
        QCOMPARE(text->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), expected);
        QTest::keyClicks(text, QStringLiteral("x"));
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(text->toPlainText(), expected);

        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->buttons().size(), 1);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
        // Closing schedules the deletion through the event loop, so the pointer clears a little
        // later than the click returns.
        BRELVO_TRY_VERIFY(alive.isNull());
    }
};

// Widgets need a full QApplication. The moc include that follows is required because the Q_OBJECT
// class is defined in a source file.
BRELVO_TEST_MAIN_WITH(QApplication, TestSmallDialogs)
#include "tst_smalldialogs.moc"
