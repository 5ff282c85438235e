#include "tests/support/TestLimits.h"
#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "project/Project.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/export/ExportUiTestSupport.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/SpinBoxFrame.h"

#include <QAbstractSpinBox>
#include <QSignalBlocker>
#include <QtTest>

#include <memory>

// The print dialog's fields at both ratios: whole values, typing, and their places with the keyboard.

namespace {

// The print dialog as the window shows it, without the dialog's own event loop, on the PDF queue's A4.
std::unique_ptr<PrintSettingsDialog> openPrintDialog(const QPixmap &canvas, Project::Project *project, QWidget *window)
{
    auto dialog = std::make_unique<PrintSettingsDialog>(canvas, project, window);
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    TestSupport::showActive(dialog.get());
    TestSupport::chooseFromDropdown(dialog->printerInput(), PrintedPdfs::queueName());
    TestSupport::chooseFromDropdown(dialog->pageSizeInput(), QStringLiteral("A4"));
    return dialog;
}

const QSize unfittedCanvas(3000, 2000);

// The dialog over a canvas of unfittedCanvas's size with custom margins and Fit unchecked: the size
// fields can be typed into.
std::unique_ptr<PrintSettingsDialog> openUnfittedPrintDialog(Project::Project *project, QWidget *window)
{
    QPixmap canvas(unfittedCanvas);
    canvas.fill(Qt::darkCyan);
    auto dialog = openPrintDialog(canvas, project, window);
    TestSupport::chooseFromDropdown(dialog->marginModeInput(), QStringLiteral("Custom"));
    QTest::mouseClick(dialog->scaleToFitInput(), Qt::LeftButton);
    return dialog;
}

// Gives the field the focus as Tab does, which selects its text, types the keys one by one and
// ends with Tab; the texts the field showed after each key.
QStringList typeIntoField(DoubleSpinBox *field, const QString &keys)
{
    QStringList shown;
    ScrollBlockedDoubleSpinBox *box = field->spinBox();
    if (!TestSupport::focusToReplace(box)) {
        qWarning("%s", qPrintable(field->objectName() + QStringLiteral(" did not take the keyboard for typing: nothing typed")));
        return shown;
    }
    for (const QChar key : keys) {
        QTest::keyClick(box, key.toLatin1());
        shown << box->lineEdit()->text();
    }
    QTest::keyClick(box, Qt::Key_Tab);
    return shown;
}

} // namespace

class HidpiPrintDialogTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void printDialogFieldsShowTheirWholeValues();
    void printDialogKeepsTheValueTyped_data();
    void printDialogKeepsTheValueTyped();
    void printDialogFieldsKeepTheirPlaceWithFocus();
};

// The print dialog on A4, centred, shows every number whole beside its suffix: with Fit on and off, for
// a canvas printed so small that it sits near the page's middle, and at the ends of each field's range.
// Its width and height fields keep their width when Fit is switched off.
void HidpiPrintDialogTest::printDialogFieldsShowTheirWholeValues()
{
    QVERIFY2(PrintedPdfs::queueExists(), "the print service's PDF queue is missing");
    const QPixmap canvas = QPixmap::fromImage(QImage(TestSupport::testRoot() + QStringLiteral("/photo.png")));
    QVERIFY(!canvas.isNull());
    const auto dialog = openPrintDialog(canvas, project(), m_window.get());
    TestSupport::chooseFromDropdown(dialog->marginModeInput(), QStringLiteral("Custom"));
    QVERIFY(dialog->positionAutoInput()->isChecked() && dialog->scaleToFitInput()->isChecked());
    const QList<DoubleSpinBox *> fields{dialog->scalePercentInput(),      dialog->scaleWidthInput(),
                                       dialog->scaleHeightInput(),        dialog->positionXInput(),
                                       dialog->positionYInput(),          dialog->marginInput(Qt::TopEdge),
                                       dialog->marginInput(Qt::BottomEdge), dialog->marginInput(Qt::LeftEdge),
                                       dialog->marginInput(Qt::RightEdge)};
    const auto cutOffField = [this](SpinBoxFrame *field, QAbstractSpinBox *box) {
        const QStringList cutOff = numberFieldPartsCutOff(field, box, ratio());
        return cutOff.isEmpty() ? QString()
                                : field->objectName() + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "));
    };
    const auto cutOffFields = [&] {
        QApplication::processEvents();
        QStringList found{cutOffField(dialog->copiesInput(), dialog->copiesInput()->spinBox())};
        for (DoubleSpinBox *field : fields)
            found << cutOffField(field, field->spinBox());
        found.removeAll(QString());
        return found.join(QStringLiteral("; "));
    };
    QString cutOff = cutOffFields();
    QVERIFY2(cutOff.isEmpty(), qPrintable(QStringLiteral("with Fit on: ") + cutOff));

    const QSize widthField = dialog->scaleWidthInput()->size();
    const QSize heightField = dialog->scaleHeightInput()->size();
    QTest::mouseClick(dialog->scaleToFitInput(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(!dialog->scaleToFitInput()->isChecked() && dialog->scaleWidthInput()->isEnabled());
    QApplication::processEvents();
    QVERIFY2(dialog->scaleWidthInput()->size() == widthField && dialog->scaleHeightInput()->size() == heightField,
             qPrintable(QStringLiteral("width and height are %1 and %2 pixels wide with Fit on, %3 and %4 with Fit off")
                            .arg(widthField.width())
                            .arg(heightField.width())
                            .arg(dialog->scaleWidthInput()->width())
                            .arg(dialog->scaleHeightInput()->width())));

    // At 1 % the canvas prints a fraction of a millimetre wide, centred: x and y are above 100 mm.
    ScrollBlockedDoubleSpinBox *percent = dialog->scalePercentInput()->spinBox();
    QVERIFY(TestSupport::focusToReplace(percent));
    QTest::keyClicks(percent, QStringLiteral("1"));
    QTest::keyClick(percent, Qt::Key_Tab);
    BRELVO_TRY_VERIFY(dialog->positionXInput()->value() > 100 && dialog->positionYInput()->value() > 100);
    cutOff = cutOffFields();
    QVERIFY2(cutOff.isEmpty(), qPrintable(QStringLiteral("with Fit off at 1 %: ") + cutOff));

    QStringList atEnds;
    for (DoubleSpinBox *field : fields) {
        ScrollBlockedDoubleSpinBox *box = field->spinBox();
        const double value = box->value();
        for (const double end : {box->minimum(), box->maximum()}) {
            {
                const QSignalBlocker blocker(box);
                box->setValue(end);
            }
            QApplication::processEvents();
            atEnds << cutOffField(field, box);
        }
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
    atEnds.removeAll(QString());
    QVERIFY2(atEnds.isEmpty(), qPrintable(QStringLiteral("at the ends of their ranges: ") + atEnds.join(QStringLiteral("; "))));
}

void HidpiPrintDialogTest::printDialogKeepsTheValueTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("kept");
    QTest::newRow("width 200") << QStringLiteral("input_scaleWidth") << QStringLiteral("200") << 200.0;
    QTest::newRow("width 12.5") << QStringLiteral("input_scaleWidth") << QStringLiteral("12.5") << 12.5;
    QTest::newRow("height 381") << QStringLiteral("input_scaleHeight") << QStringLiteral("381") << 381.0;
    QTest::newRow("height 300") << QStringLiteral("input_scaleHeight") << QStringLiteral("300") << 300.0;
    QTest::newRow("scale 150 %") << QStringLiteral("input_scalePercent") << QStringLiteral("150") << 150.0;
    QTest::newRow("scale 2.5 %") << QStringLiteral("input_scalePercent") << QStringLiteral("2.5") << 2.5;
    QTest::newRow("x 12.5") << QStringLiteral("input_posX") << QStringLiteral("12.5") << 12.5;
    QTest::newRow("y 7.25") << QStringLiteral("input_posY") << QStringLiteral("7.25") << 7.25;
    QTest::newRow("top margin 12.5") << QStringLiteral("input_marginTop") << QStringLiteral("12.5") << 12.5;
}

// With Fit off, each size or scale typed is the one the dialog keeps: the field shows what was typed
// at every key and afterwards, the dialog's scale is the one it means, and the other size fields, the
// scale and the centred position follow it. Position and margins are kept as typed too.
void HidpiPrintDialogTest::printDialogKeepsTheValueTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(double, kept);
    QVERIFY2(PrintedPdfs::queueExists(), "the print service's PDF queue is missing");
    const auto dialog = openUnfittedPrintDialog(project(), m_window.get());
    const bool placedByHand = field == QLatin1String("input_posX") || field == QLatin1String("input_posY");
    if (placedByHand)
        QTest::mouseClick(dialog->positionAutoInput(), Qt::LeftButton);
    QVERIFY(!dialog->scaleToFitInput()->isChecked() && dialog->positionAutoInput()->isChecked() != placedByHand);
    QVERIFY(dialog->landscapeButton()->isChecked());

    auto *input = dialog->findChild<DoubleSpinBox *>(field);
    QVERIFY(input && input->isEnabled());
    const double scaleBefore = dialog->scale();
    const QStringList shown = typeIntoField(input, keys);
    QStringList typed;
    for (int i = 1; i <= keys.size(); ++i)
        typed << keys.left(i);
    QCOMPARE(shown, typed);
    QVERIFY(!input->spinBox()->hasFocus());
    QCOMPARE(input->value(), kept);
    QCOMPARE(input->spinBox()->lineEdit()->text(), QString::number(kept, 'f', 2));

    const double dpi = dialog->printer()->resolution();
    const QSizeF canvasMm(unfittedCanvas.width() / dpi * 25.4, unfittedCanvas.height() / dpi * 25.4);
    double scale = scaleBefore;
    if (field == QLatin1String("input_scaleWidth"))
        scale = kept / canvasMm.width();
    else if (field == QLatin1String("input_scaleHeight"))
        scale = kept / canvasMm.height();
    else if (field == QLatin1String("input_scalePercent"))
        scale = kept / 100;
    QVERIFY2(qAbs(dialog->scale() - scale) < 1e-9 * scale,
             qPrintable(QStringLiteral("scale %1, expected %2").arg(dialog->scale(), 0, 'g', 12).arg(scale, 0, 'g', 12)));
    const QSizeF printed = canvasMm * scale;
    const QMarginsF margins = dialog->margins();
    if (field == QLatin1String("input_marginTop"))
        QCOMPARE(margins.top(), kept);
    if (field == QLatin1String("input_posX"))
        QCOMPARE(dialog->position().x(), kept);
    if (field == QLatin1String("input_posY"))
        QCOMPARE(dialog->position().y(), kept);

    QStringList wrong;
    const auto expect = [&wrong](DoubleSpinBox *shown, double value, double tolerance) {
        if (qAbs(shown->value() - value) > tolerance)
            wrong << QStringLiteral("%1 shows %2 instead of %3").arg(shown->objectName()).arg(shown->value()).arg(value);
    };
    expect(dialog->scalePercentInput(), scale * 100, 0.005);
    expect(dialog->scaleWidthInput(), printed.width(), 0.005);
    expect(dialog->scaleHeightInput(), printed.height(), 0.005);
    if (!placedByHand) {
        // Centred inside the margins on A4 in landscape. The placement counts whole printer pixels:
        // the paper, each margin and the canvas's size.
        const double placementMm = 3 * 25.4 / dpi;
        expect(dialog->positionXInput(), margins.left() + (297 - margins.left() - margins.right() - printed.width()) / 2,
               0.005 + placementMm);
        expect(dialog->positionYInput(), margins.top() + (210 - margins.top() - margins.bottom() - printed.height()) / 2,
               0.005 + placementMm);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// Tab takes the focus from number field to number field: none of them changes its size or place, or
// the size it asks its row for (which the next layout of the dialog gives it), neither the one that
// gets the focus nor the one that loses it; the focused one shows its whole value.
void HidpiPrintDialogTest::printDialogFieldsKeepTheirPlaceWithFocus()
{
    QVERIFY2(PrintedPdfs::queueExists(), "the print service's PDF queue is missing");
    const auto dialog = openUnfittedPrintDialog(project(), m_window.get());
    QTest::mouseClick(dialog->positionAutoInput(), Qt::LeftButton);
    QVERIFY(!dialog->scaleToFitInput()->isChecked() && !dialog->positionAutoInput()->isChecked());
    typeIntoField(dialog->scaleWidthInput(), QStringLiteral("100.99"));
    QCOMPARE(dialog->scaleWidthInput()->value(), 100.99);

    const QList<SpinBoxFrame *> fields = dialog->findChildren<SpinBoxFrame *>();
    QCOMPARE(fields.size(), 10);
    const auto placeOf = [&dialog](SpinBoxFrame *field) {
        const QPoint corner = field->mapTo(dialog.get(), QPoint(0, 0));
        return QStringLiteral("%1,%2 %3x%4, asking for %5x%6")
            .arg(corner.x())
            .arg(corner.y())
            .arg(field->width())
            .arg(field->height())
            .arg(field->sizeHint().width())
            .arg(field->sizeHint().height());
    };
    QApplication::processEvents();
    QHash<SpinBoxFrame *, QString> atRest;
    for (SpinBoxFrame *field : fields)
        atRest.insert(field, placeOf(field));

    QVERIFY(TestSupport::waitUntilActive(dialog.get()));
    dialog->copiesInput()->spinBox()->setFocus(Qt::OtherFocusReason);
    BRELVO_TRY_VERIFY(dialog->copiesInput()->spinBox()->hasFocus());
    QStringList moved;
    QStringList cutOff;
    // From Copies to Show margins, every number field and the inputs between them.
    for (int step = 0; step < 14; ++step) {
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        auto *box = qobject_cast<QAbstractSpinBox *>(focus);
        auto *focused = box ? qobject_cast<SpinBoxFrame *>(box->parentWidget()) : nullptr;
        const QString when = (focused ? focused : focus)->objectName() + QStringLiteral(" focused");
        for (SpinBoxFrame *field : fields) {
            if (placeOf(field) != atRest.value(field))
                moved << QStringLiteral("%1 with %2: %3 instead of %4").arg(field->objectName(), when, placeOf(field), atRest.value(field));
        }
        if (focused) {
            const QStringList parts = numberFieldPartsCutOff(focused, box, ratio());
            if (!parts.isEmpty())
                cutOff << when + QStringLiteral(" shows ") + parts.join(QStringLiteral(", "));
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QVERIFY2(moved.isEmpty(), qPrintable(moved.join(QStringLiteral("; "))));
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(QStringLiteral("; "))));
}

BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiPrintDialogTest)

#include "tst_hidpiprintdialog.moc"
