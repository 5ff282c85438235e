/*
 * Drives a colour picker through its hex, channel, hue, alpha and board inputs and checks that
 * they agree on one colour, and that the signals tell its owner about changes and about how
 * picking ended. The helpers find the inputs by object name and type into the hex field; results
 * are read back from selectedColor() and from signal spies. Tests that follow the keyboard focus
 * wait for the window to become active, since focus reaches a field only then, while the others
 * need it merely exposed. Spies count from where they are created, so their place among the steps
 * is part of what is tested.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerBoard.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QWindow>
#include <QtTest/QtTest>

#include <cmath>

// Tests make their own pickers and share nothing through members. The one thing changed beyond a
// test's own widgets is the shared StyleHelper's scale, which that test puts back.
class TestColorPicker : public QObject
{
    Q_OBJECT

private:
    // Pointers to children that the picker owns, valid no longer than the picker. fieldsOf fills
    // the members by position, so their order here must match the order of its initialisers.
    struct Fields
    {
        QLineEdit *hex;
        SpinBox *r, *g, *b, *a;
        QSlider *hue, *alpha;
        ColorPickerBoard *board;
    };

    static Fields fieldsOf(ColorPicker &picker)
    {
        // findChild matches both type and object name and gives null when either differs, so
        // renaming an input in the picker makes the tests dereference a null pointer.
        return {picker.findChild<QLineEdit *>(QStringLiteral("input_hex")),
                picker.findChild<SpinBox *>(QStringLiteral("input_r")),
                picker.findChild<SpinBox *>(QStringLiteral("input_g")),
                picker.findChild<SpinBox *>(QStringLiteral("input_b")),
                picker.findChild<SpinBox *>(QStringLiteral("input_a")),
                picker.findChild<QSlider *>(QStringLiteral("input_hue")),
                picker.findChild<QSlider *>(QStringLiteral("input_alpha")),
                picker.findChild<ColorPickerBoard *>(QStringLiteral("colorBoard"))};
    }

    // Return applies the text but leaves the picker open, as the callers go on to use it. The
    // field is emptied by a key of its own, so an empty text really enters nothing: keyClicks then
    // sends no keys and Return meets an empty field.
    static void typeHex(ColorPicker &picker, const QString &text)
    {
        QLineEdit *hex = fieldsOf(picker).hex;
        hex->setFocus();
        hex->selectAll();
        QTest::keyClick(hex, Qt::Key_Backspace);
        QTest::keyClicks(hex, text);
        QTest::keyClick(hex, Qt::Key_Return);
    }

private slots:
    // Greys have no hue: QColor::hsvHue() gives -1 for them, while the slider and the board are
    // expected to show 0, so black and white list 0 outright. Alpha is in whole percent: 128 / 255
    // is 50.2 %, shown as 50.
    void fieldsFollowColor_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("alphaPercent");
        QTest::newRow("black") << QColor(0, 0, 0) << "000000" << 0 << 100;
        QTest::newRow("white") << QColor(255, 255, 255) << "FFFFFF" << 0 << 100;
        QTest::newRow("red") << QColor(255, 0, 0) << "FF0000" << 0 << 100;
        QTest::newRow("green") << QColor(0, 255, 0) << "00FF00" << 120 << 100;
        QTest::newRow("blue") << QColor(0, 0, 255) << "0000FF" << 240 << 100;
        QTest::newRow("magenta half") << QColor(255, 0, 255, 128) << "FF00FF" << 300 << 50;
        QTest::newRow("alpha 0") << QColor(10, 200, 30, 0) << "0AC81E" << QColor(10, 200, 30).hsvHue() << 0;
    }

    // Every field shows the selected colour, and the colour typed back through the hex field or the
    // channel fields is the same colour again.
    void fieldsFollowColor()
    {
        QFETCH(QColor, color);
        QFETCH(QString, hex);
        QFETCH(int, hue);
        QFETCH(int, alphaPercent);
        // A colour that is in no row, so setting the row's colour is a real change every time.
        ColorPicker picker(QColor(12, 34, 56));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        const Fields f = fieldsOf(picker);
        picker.setSelectedColor(color);
        QCOMPARE(f.hex->text(), hex);
        QCOMPARE(f.r->value(), color.red());
        QCOMPARE(f.g->value(), color.green());
        QCOMPARE(f.b->value(), color.blue());
        QCOMPARE(f.a->value(), alphaPercent);
        QCOMPARE(f.alpha->value(), alphaPercent);
        QCOMPARE(f.hue->value(), hue);
        QCOMPARE(f.board->hue(), hue);
        // The marker sits where the board would pick this saturation and value.
        QCOMPARE(f.board->markerPoint().x(), static_cast<int>(300.0f * color.hsvSaturation() / 255.0f));
        // Saturation runs from left to right over 300 px and value from top to bottom over 200 px.
        // Red, with both at 255, gives (300, 0), and black gives (0, 200). The cast drops the
        // fraction: a value of 200 gives 55 / 255 * 200 = 43.1, so y is 43.
        QCOMPARE(f.board->markerPoint().y(), static_cast<int>((255 - color.value()) / 255.0f * 200.0f));

        // Back to an unrelated opaque colour, so that the fields have to produce the row's colour
        // themselves. Alpha is entered before the hex text, which checks that six hex digits leave
        // it as it was.
        picker.setSelectedColor(QColor(1, 2, 3));
        f.a->setValue(alphaPercent);
        typeHex(picker, hex);
        QCOMPARE(picker.selectedColor().rgb(), color.rgb());
        // Compared in percent because the A field holds whole percents and cannot name each of the
        // 256 alpha steps. The comparison above uses rgb(), which leaves alpha out.
        QCOMPARE(qRound(picker.selectedColor().alphaF() * 100), alphaPercent);

        picker.setSelectedColor(QColor(1, 2, 3));
        // The channels are set one at a time, so the picker passes through mixed colours, and each
        // step has to keep the channels set before it.
        f.r->setValue(color.red());
        f.g->setValue(color.green());
        f.b->setValue(color.blue());
        f.a->setValue(alphaPercent);
        QCOMPARE(picker.selectedColor().rgb(), color.rgb());
        QCOMPARE(f.hex->text(), hex);
    }

    // As a user types a colour: a click into R, then each channel followed by one Tab, the keys going
    // through the picker's window to whichever field has the focus.
    void channelsTypedFieldAfterField()
    {
        ColorPicker picker(QColor(255, 255, 190));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        picker.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&picker));
        const Fields f = fieldsOf(picker);
        // The field holding the focus, by its name, or the class of whatever else holds it.
        const auto focused = [&f]() -> QString {
            const QList<QPair<QWidget *, QString>> fields{
                {f.hex, "hex"}, {f.r, "R"}, {f.g, "G"}, {f.b, "B"}, {f.a, "A"}};
            for (const auto &field : fields) {
                // Qt's hasFocus() follows a focus proxy, so a number field can report the focus
                // although the keys go to an editor inside it.
                if (field.first->hasFocus())
                    return field.second;
            }
            // No widget at all has the focus when the application is inactive, hence the null
            // check. The name returned makes a failed comparison say where the focus went.
            QWidget *other = QApplication::focusWidget();
            return other ? QString::fromLatin1(other->metaObject()->className()) : QStringLiteral("nothing");
        };
        auto *red = f.r->spinBox()->findChild<QLineEdit *>();
        QTest::mouseClick(red, Qt::LeftButton, Qt::NoModifier, red->rect().center());
        QCOMPARE(focused(), QStringLiteral("R"));
        QWindow *window = picker.windowHandle();
        // Sent to the window instead of a field, so that Qt picks the receiver and a wrong focus
        // shows up. A digit's Qt::Key equals its character code, but Tab's does not, so it is
        // mapped by hand.
        const auto type = [window](const QString &keys) {
            for (const QChar key : keys)
                QTest::keyClick(window, key == QLatin1Char('\t') ? Qt::Key_Tab : Qt::Key(key.unicode()));
        };
        // R starts at 255, so the 0 has to replace the old number: added to it, the digit could
        // not give the 0 expected below.
        type(QStringLiteral("0\t"));
        QCOMPARE(focused(), QStringLiteral("G"));
        // No Tab follows 255: the colour must be complete while B still has the focus. From (255,
        // 255, 190) the keys lead over R = 0 and G = 0 to (0, 0, 255).
        type(QStringLiteral("0\t255"));
        QCOMPARE(picker.selectedColor(), QColor(0, 0, 255));
        QCOMPARE(f.hex->text(), QStringLiteral("0000FF"));
        // Tab and Shift+Tab walk the fields in reading order and nothing else.
        type(QStringLiteral("\t"));
        QCOMPARE(focused(), QStringLiteral("A"));
        // Four steps back from A, with the focus checked after each.
        for (const char *name : {"B", "G", "R", "hex"}) {
            QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focused(), QString::fromLatin1(name));
        }
    }

    void hexAppliedWhenLeft_data()
    {
        QTest::addColumn<QString>("typed");
        // How the field is left: 0 by Tab, 1 by Shift+Tab, 2 by a click into R.
        QTest::addColumn<int>("way");
        QTest::newRow("Tab") << "3366cc" << 0;
        QTest::newRow("Shift+Tab") << "3366cc" << 1;
        QTest::newRow("click into R") << "3366cc" << 2;
        // Nothing is read back: a colour finer than the field's two digits a channel stays.
        QTest::newRow("passed through with Tab") << "" << 0;
    }

    // A hex value typed and left is applied as R, G and B are when they are left: the channels and
    // the board follow it.
    void hexAppliedWhenLeft()
    {
        QFETCH(QString, typed);
        QFETCH(int, way);
        // In 8 bits these are 51, 102 and 204, or 3366CC, the very digits the rows type. QColor
        // stores 16 bits a channel, so the fine colour still differs from QColor(0x33, 0x66,
        // 0xCC), and the test can tell an untouched colour from one read back out of the field.
        const QColor fine = QColor::fromRgbF(0.2002, 0.4004, 0.8006);
        ColorPicker picker(fine);
        picker.show();
        picker.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&picker));
        const Fields f = fieldsOf(picker);
        QSignalSpy changed(&picker, &ColorPicker::colorChanged);
        QTest::mouseClick(f.hex, Qt::LeftButton, Qt::NoModifier, f.hex->rect().center());
        if (!typed.isEmpty()) {
            // Selects the old digits so that the typed ones replace them.
            QTest::keyClick(f.hex, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f.hex, typed);
        }
        QWindow *window = picker.windowHandle();
        if (way == 0) {
            QTest::keyClick(window, Qt::Key_Tab);
        } else if (way == 1) {
            QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            auto *red = f.r->spinBox()->findChild<QLineEdit *>();
            QTest::mouseClick(red, Qt::LeftButton, Qt::NoModifier, red->rect().center());
        }
        QVERIFY(!f.hex->hasFocus());
        if (typed.isEmpty()) {
            // Passing through must neither round the colour nor report a change.
            QCOMPARE(picker.selectedColor(), fine);
            QCOMPARE(changed.count(), 0);
            return;
        }
        QCOMPARE(picker.selectedColor(), QColor(0x33, 0x66, 0xCC));
        // Leaving the field applies all three channels as one change, not as one per channel.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.hex->text(), QStringLiteral("3366CC"));
        QCOMPARE(QVector<int>({f.r->value(), f.g->value(), f.b->value()}), QVector<int>({0x33, 0x66, 0xCC}));
        QCOMPARE(f.board->hue(), QColor(0x33, 0x66, 0xCC).hsvHue());
    }

    void placementKeepsThePickerWhole_data()
    {
        // The owner window's place, the point asked for and where the picker's top-left corner lands,
        // relative to the top-left corner of the screen's free area; the picker is 320 x 370.
        QTest::addColumn<QRect>("owner");
        // The point asked for may lie outside both the window and the screen. In the bottom right
        // row 880 + 320 passes the window's 900, so x becomes 900 - 20 - 320 = 560, and y becomes
        // 700 - 40 - 370 = 290. That picker ends at (880, 660), so the row needs a free area at
        // least that large.
        QTest::addColumn<QPoint>("asked");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("room in the window") << QRect(0, 0, 900, 700) << QPoint(100, 100) << QPoint(100, 100);
        // 20 x 40 more than the picker stays free inside the window's right and bottom edges.
        QTest::newRow("window's bottom right") << QRect(0, 0, 900, 700) << QPoint(880, 690) << QPoint(560, 290);
        QTest::newRow("window reaching past the screen") << QRect(0, 0, 6000, 4000) << QPoint(5000, 3000)
                                                         << QPoint(-320, -370);
        QTest::newRow("left of and above the screen") << QRect(0, 0, 900, 700) << QPoint(-200, -50) << QPoint(0, 0);
    }

    // Near its window's right or bottom edge the picker moves into the window; it opens whole on the
    // screen in every case.
    void placementKeepsThePickerWhole()
    {
        QFETCH(QRect, owner);
        QFETCH(QPoint, asked);
        QFETCH(QPoint, expected);
        // The free area can start away from (0, 0), beside a panel for instance, so the window and
        // the point are both shifted by its corner.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Placed, not shown: the placement goes by the window's place and size alone.
        QWidget window;
        window.setGeometry(owner.translated(screen.topLeft()));
        // The window is the picker's parent, but the picker is declared later and so destroyed
        // first, which keeps the parent from deleting an object on the stack.
        ColorPicker picker(QColor(10, 20, 30), &window);
        picker.moveWithinWindow(screen.topLeft() + asked);
        // A negative expectation counts from the screen's bottom-right corner.
        const QPoint corner(expected.x() < 0 ? screen.right() + 1 + expected.x() : screen.left() + expected.x(),
                            expected.y() < 0 ? screen.bottom() + 1 + expected.y() : screen.top() + expected.y());
        // On a free area of 1920 x 1080 at the origin, (-320, -370) stands for (1600, 710).
        // QRect::right() is left + width - 1, which is why the corner adds 1.
        QCOMPARE(picker.pos(), corner);
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        QVERIFY(screen.contains(picker.frameGeometry()));
    }

    // A picker made before the window took its screen's scale is given the new style sheet when it
    // opens: every field, the number fields' inner editors too, then draws in the new sheet's size.
    void laterStyleSheetReachesEveryField()
    {
        const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
        const double scale = style->dpiScale();
        // The helper is shared by the whole process, and a failed check returns early, so a guard
        // puts the scale back on every way out.
        const auto restore = qScopeGuard([style, scale] { style->setDpiScale(scale); });
        ColorPicker picker(QColor(255, 255, 255));
        // Changed after the picker was built, and doubled so that a font left at the old size
        // cannot pass for the new one.
        style->setDpiScale(2 * scale);
        picker.setStyleSheet(style->styleSheet());
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        const Fields f = fieldsOf(picker);
        const int size = qRound(style->size(0.75));
        QCOMPARE(f.hex->font().pixelSize(), size);
        for (SpinBox *field : {f.r, f.g, f.b, f.a})
            QCOMPARE(field->spinBox()->findChild<QLineEdit *>()->font().pixelSize(), size);
    }

    // In each row the text is not six hex digits; the empty row reaches the field as deleted text
    // followed by Return.
    void invalidHexKeepsColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not hex") << "ZZ12QQ";
        QTest::newRow("leading hash") << "#00FF00";
        QTest::newRow("five digits") << "12345";
        QTest::newRow("empty") << "";
    }

    void invalidHexKeepsColor()
    {
        QFETCH(QString, text);
        ColorPicker picker(QColor(200, 100, 50));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        QSignalSpy changed(&picker, &ColorPicker::colorChanged);
        typeHex(picker, text);
        QCOMPARE(picker.selectedColor(), QColor(200, 100, 50));
        QVERIFY(picker.selectedColor().isValid());
        QCOMPARE(changed.count(), 0);
        // The rejected text gives way to the colour kept: 200, 100 and 50 are C8, 64 and 32.
        QCOMPARE(fieldsOf(picker).hex->text(), QStringLiteral("C86432"));
    }

    // Board, hue and hex picks keep the alpha of the A field; a grey stays grey when the hue moves.
    void picksKeepAlpha()
    {
        // 51 / 255 is exactly 20 %, so alpha survives the A field's whole percents without
        // rounding.
        ColorPicker picker(QColor(255, 0, 0, 51));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        const Fields f = fieldsOf(picker);
        QTest::mouseClick(f.board->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(299, 199));
        QCOMPARE(picker.selectedColor().alpha(), 51);
        // Integer division: 199 * 255 / 200 is 253, which leaves a value of 2, just short of black
        // at the last row of the board.
        QCOMPARE(picker.selectedColor().value(), 255 - 199 * 255 / 200);
        // Outside the 300 x 200 board on both axes: the marker is held at the nearest corner,
        // (300, 0), which is full saturation and value.
        QTest::mouseClick(f.board->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(500, -30));
        QCOMPARE(f.board->markerPoint(), QPoint(300, 0));
        QCOMPARE(picker.selectedColor(), [] { QColor c = QColor::fromHsv(0, 255, 255); c.setAlpha(51); return c; }());

        picker.setSelectedColor(QColor(128, 128, 128, 255));
        // The hue has no effect at saturation 0, so moving the slider must not tint the grey.
        f.hue->setValue(200);
        QCOMPARE(picker.selectedColor().hsvSaturation(), 0);
        QCOMPARE(picker.selectedColor().rgb(), QColor(128, 128, 128).rgb());
    }

    void cancelAndEscapeRestore()
    {
        ColorPicker picker(QColor(10, 20, 30));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        QSignalSpy changed(&picker, &ColorPicker::colorChanged);
        QSignalSpy cancelled(&picker, &ColorPicker::colorChangeCancelled);
        QSignalSpy ended(&picker, &ColorPicker::pickingEnded);
        picker.setSelectedColor(QColor(40, 50, 60));
        QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
        QCOMPARE(picker.selectedColor(), QColor(10, 20, 30));
        // One report for the colour set and two for the cancel, both with the colour returned to.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(1).at(0).value<QColor>(), QColor(10, 20, 30));
        QCOMPARE(changed.at(2).at(0).value<QColor>(), QColor(10, 20, 30));
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!picker.isVisible());

        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        picker.setSelectedColor(QColor(90, 90, 90));
        picker.activateWindow();
        QTest::keyClick(&picker, Qt::Key_Escape);
        // The first cancel left the colour to return to unchanged, so the second round ends on it
        // too. The spies run on, hence the total of 2 below.
        QCOMPARE(picker.selectedColor(), QColor(10, 20, 30));
        QCOMPARE(cancelled.count(), 2);
        QVERIFY(!picker.isVisible());
    }

    void closingIsReportedOnce_data()
    {
        // The text selects the branch in the test, and one that no comparison there knows falls
        // through to close(). Being hidden counts as accepting, the close button as cancelling.
        QTest::addColumn<QString>("closing");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK") << "OK" << true;
        QTest::newRow("Return in a field") << "Return in G" << true;
        QTest::newRow("hidden by its owner") << "hide" << true;
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("Return on Cancel") << "Return on Cancel" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("close button") << "close" << false;
    }

    // A picker that has the keyboard loses it while it closes itself, which is no click elsewhere:
    // however it closes, it says so once, as its owner makes each report a step of the history. The
    // colour accepted is the one a later Cancel returns to.
    void closingIsReportedOnce()
    {
        QFETCH(QString, closing);
        QFETCH(bool, accepted);
        ColorPicker picker(QColor(10, 20, 30));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        picker.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&picker));
        // Applies (200, 50, 50) before the spies exist, so they count what the closing reports and
        // nothing from the typing. It also leaves the focus in the hex field, from where two Tabs
        // lead over R to G.
        typeHex(picker, QStringLiteral("c83232"));
        QSignalSpy acceptedSpy(&picker, &ColorPicker::colorChangeAccepted);
        QSignalSpy cancelledSpy(&picker, &ColorPicker::colorChangeCancelled);
        QSignalSpy endedSpy(&picker, &ColorPicker::pickingEnded);
        auto *cancel = picker.findChild<QPushButton *>(QStringLiteral("btn_cancel"));
        if (closing == QLatin1String("OK")) {
            QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
        } else if (closing == QLatin1String("Return in G")) {
            QTest::keyClick(picker.windowHandle(), Qt::Key_Tab);
            QTest::keyClick(picker.windowHandle(), Qt::Key_Tab);
            // The focus sits on a widget inside G, so the field is checked as its ancestor. Return
            // there accepts the pick, whereas in the hex field it merely applied the text.
            BRELVO_TRY_VERIFY(fieldsOf(picker).g->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(picker.windowHandle(), Qt::Key_Return);
        } else if (closing == QLatin1String("Return on Cancel")) {
            // With Cancel focused, Return has to press that button instead of accepting.
            cancel->setFocus(Qt::TabFocusReason);
            QTest::keyClick(cancel, Qt::Key_Return);
        } else if (closing == QLatin1String("hide")) {
            picker.hide();
        } else if (closing == QLatin1String("Cancel")) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (closing == QLatin1String("Escape")) {
            QTest::keyClick(&picker, Qt::Key_Escape);
        } else {
            picker.close();
        }
        QVERIFY(!picker.isVisible());
        QCOMPARE(acceptedSpy.count(), accepted ? 1 : 0);
        QCOMPARE(cancelledSpy.count(), accepted ? 0 : 1);
        QCOMPARE(endedSpy.count(), 1);
        // An accepted colour becomes the new one to return to, so the second round, which changes
        // the colour and cancels, must end on the same colour as the first.
        const QColor kept = accepted ? QColor(0xc8, 0x32, 0x32) : QColor(10, 20, 30);
        QCOMPARE(picker.selectedColor(), kept);

        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        picker.setSelectedColor(QColor(1, 2, 3));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(picker.selectedColor(), kept);
        // One report from each of the two closings; opening the picker again adds none.
        QCOMPARE(acceptedSpy.count() + cancelledSpy.count(), 2);
    }

    void acceptWithoutLivePreview()
    {
        ColorPicker picker(QColor(10, 20, 30));
        // Without live preview a typed colour stays inside the picker: colorChanged remains
        // silent, and the owner learns the colour from colorChangeAccepted when OK is clicked.
        picker.setLivePreviewSupported(false);
        picker.setLivePreview(false);
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        QSignalSpy changed(&picker, &ColorPicker::colorChanged);
        QSignalSpy accepted(&picker, &ColorPicker::colorChangeAccepted);
        typeHex(picker, QStringLiteral("336699"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(accepted.count(), 0);
        QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.at(0).at(0).value<QColor>(), QColor(0x33, 0x66, 0x99));
        // Accepting also moves the colour a later Cancel would return to.
        QCOMPARE(picker.previousColor(), QColor(0x33, 0x66, 0x99));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestColorPicker)
#include "tst_colorpicker.moc"
