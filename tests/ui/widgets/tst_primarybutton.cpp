// Return in each of the program's dialogs presses the button the dialog draws as its main action,
// wherever the keyboard is: where the dialog puts it, on any other button of the dialog, or in a
// field, whose value is taken first.
#include "project/export/DestinationPrint.h"
#include "project/export/FormatJPEG.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/dialogs/CanvasSettingsDialog.h"
#include "ui/dialogs/OptionsDialog.h"
#include "ui/export/BatchCompletedDialog.h"
#include "ui/export/BatchInterruptDialog.h"
#include "ui/export/CustomExportItemCreateDialog.h"
#include "ui/export/ExportSettingsDialog.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/shell/MissingFontsDialog.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/shell/RelinkImageDialog.h"
#include "ui/widgets/DropdownBoxFrame.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using DialogMaker = std::function<QDialog *(Project::Project *project)>;

QDialog *messageDialog(QDialogButtonBox::StandardButtons buttons, QDialogButtonBox::StandardButton primary)
{
    auto *dialog = new MessageDialog(nullptr, QStringLiteral("questions/primaryButtonTest"));
    dialog->setTitle(QStringLiteral("Question"));
    dialog->setMessage(QStringLiteral("Go on?"));
    dialog->setButtons(buttons);
    dialog->setPrimaryButton(primary);
    return dialog;
}

QStringList pictures()
{
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        paths.append(TestSupport::testRoot() + QStringLiteral("/picture-%1.png").arg(i));
        QImage picture(40 + 10 * i, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(paths.last());
    }
    return paths;
}

QPushButton *primaryButtonOf(QDialog *dialog)
{
    QPushButton *primary = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->property("primary").toBool()) {
            if (primary)
                return nullptr;
            primary = button;
        }
    }
    return primary;
}

// Return in a dropdown field opens its list.
bool inDropdown(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const DropdownBoxFrame *>(widget))
            return true;
    }
    return false;
}

// The dialog's buttons that a user can take the keyboard to with Tab, in whichever part of the dialog
// they are, but the parts of its dropdown fields.
QList<QPushButton *> buttonsWithinReach(QDialog *dialog)
{
    QList<QPushButton *> buttons;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->window() == dialog && button->isVisible() && button->isEnabled()
            && (button->focusPolicy() & Qt::TabFocus) && !inDropdown(button))
            buttons.append(button);
    }
    return buttons;
}

QString nameOf(const QPushButton *button)
{
    return button->objectName().isEmpty() ? button->text() : button->objectName();
}

} // namespace

Q_DECLARE_METATYPE(DialogMaker)

class TestPrimaryButton : public QObject
{
    Q_OBJECT

private:
    // The dialog, shown and active, made over a project of its own.
    struct Shown
    {
        std::unique_ptr<Project::Project> project = std::make_unique<Project::Project>(QSize(400, 300));
        QPointer<QDialog> dialog;
        ~Shown() { delete dialog; }
    };

    void show(Shown &shown, const DialogMaker &make)
    {
        shown.dialog = make(shown.project.get());
        TestSupport::showActive(shown.dialog);
    }

    // Presses Return where the keyboard is and tells which of the dialog's buttons it pressed. A window
    // that the key opens instead is closed again, so that a failing case ends.
    QStringList buttonsPressedByReturn(QDialog *dialog)
    {
        QList<std::shared_ptr<QSignalSpy>> spies;
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons)
            spies.append(std::make_shared<QSignalSpy>(button, &QAbstractButton::pressed));
        const TestSupport::WindowWaiter opened(
            [dialog]() -> QWidget * {
                if (QWidget *popup = QApplication::activePopupWidget())
                    return popup;
                QWidget *modal = QApplication::activeModalWidget();
                return modal && modal != dialog ? modal : nullptr;
            },
            [](QWidget *window) { window->close(); });
        if (!TestSupport::pressInFocus(Qt::Key_Return))
            return {QStringLiteral("(no widget has the keyboard)")};
        QStringList pressed;
        for (int i = 0; i < buttons.size(); ++i) {
            if (!spies.at(i)->isEmpty())
                pressed.append(nameOf(buttons.at(i)));
        }
        // The print dialog's main action prints: the page is taken from the queue.
        if (pressed.contains(QStringLiteral("btn_print")) && m_printed.waitForNext(QCoreApplication::applicationPid()).isEmpty())
            pressed.append(QStringLiteral("(nothing printed)"));
        return pressed;
    }

    PrintedPdfs m_printed;
    QStringList m_pictures;

private slots:
    void initTestCase()
    {
        m_pictures = pictures();
    }

    void returnPressesThePrimaryButton_data()
    {
        QTest::addColumn<DialogMaker>("make");
        const QStringList files = m_pictures;
        QTest::newRow("message, OK") << DialogMaker([](Project::Project *) {
            return messageDialog(QDialogButtonBox::Ok, QDialogButtonBox::Ok);
        });
        // The question before a file is overwritten: its safe answer is the primary one.
        QTest::newRow("message, Yes or No") << DialogMaker([](Project::Project *) {
            return messageDialog(QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No);
        });
        QTest::newRow("multiple image import") << DialogMaker([files](Project::Project *project) {
            return new MultiImageImportDialog(files, project);
        });
        QTest::newRow("relink images") << DialogMaker([](Project::Project *project) {
            return new RelinkImageDialog({}, project);
        });
        QTest::newRow("missing fonts") << DialogMaker([](Project::Project *) {
            return new MissingFontsDialog({{QStringLiteral("Title"), QStringLiteral("Gone Sans")}});
        });
        QTest::newRow("batch completed") << DialogMaker([](Project::Project *) {
            return new BatchCompletedDialog(nullptr, 1500);
        });
        QTest::newRow("batch interrupt") << DialogMaker([](Project::Project *) { return new BatchInterruptDialog; });
        QTest::newRow("add batch item") << DialogMaker([](Project::Project *project) {
            return new CustomExportItemCreateDialog(project);
        });
        QTest::newRow("export settings") << DialogMaker([](Project::Project *project) {
            return new ExportSettingsDialog(project);
        });
        QTest::newRow("print settings") << DialogMaker([](Project::Project *project) {
            QJsonObject settings = project->printSettings()->toJson();
            settings.insert(QStringLiteral("printer"), PrintedPdfs::queueName());
            project->printSettings()->fromJson(settings);
            QPixmap canvas(400, 300);
            canvas.fill(Qt::darkCyan);
            return new PrintSettingsDialog(canvas, project);
        });
        QTest::newRow("canvas settings") << DialogMaker([](Project::Project *project) {
            return new CanvasSettingsDialog(project);
        });
        QTest::newRow("settings") << DialogMaker([](Project::Project *project) { return new OptionsDialog(project); });
    }

    void returnPressesThePrimaryButton()
    {
        QFETCH(DialogMaker, make);
        if (QByteArray(QTest::currentDataTag()) == "print settings" && !PrintedPdfs::queueExists())
            QSKIP("The print service's PDF queue is missing: 'source tools/common.sh; ensure_print_queue' first.");

        // With the keyboard where the dialog puts it as it shows, unless that is a dropdown field.
        int reachable = 0;
        {
            Shown shown;
            show(shown, make);
            QPushButton *primary = primaryButtonOf(shown.dialog);
            QVERIFY2(primary, "the dialog has not exactly one primary button");
            reachable = buttonsWithinReach(shown.dialog).size();
            QVERIFY(buttonsWithinReach(shown.dialog).contains(primary));
            if (!inDropdown(QApplication::focusWidget()))
                QCOMPARE(buttonsPressedByReturn(shown.dialog), QStringList{nameOf(primary)});
        }
        // With the keyboard on each button a user can reach, the primary one included.
        for (int i = 0; i < reachable; ++i) {
            Shown shown;
            show(shown, make);
            QPushButton *button = buttonsWithinReach(shown.dialog).value(i);
            QVERIFY(button);
            TestSupport::showFocused(shown.dialog, button);
            QVERIFY2(button->hasFocus(), qPrintable(nameOf(button)));
            QCOMPARE(buttonsPressedByReturn(shown.dialog), QStringList{nameOf(primaryButtonOf(shown.dialog))});
        }
    }

    // Return in a number field takes the typed value, and then presses the primary button, which
    // applies it.
    void returnInAFieldAppliesTheTypedValue()
    {
        {
            Project::Project project(QSize(400, 300));
            ExportSettingsDialog dialog(&project);
            TestSupport::showActive(&dialog);
            QAbstractSpinBox *quality = dialog.qualityInput()->spinBox()->spinBox();
            QVERIFY(TestSupport::focusToReplace(quality));
            QTest::keyClicks(quality, QStringLiteral("40"));
            QTest::keyClick(quality, Qt::Key_Return);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(project.undoStack()->count(), 1);
            auto *applied = qobject_cast<Project::Export::FormatJPEG *>(project.exportFormat());
            QVERIFY(applied);
            QCOMPARE(applied->quality(), 40);
        }
        {
            Project::Project project(QSize(400, 300));
            CanvasSettingsDialog dialog(&project);
            TestSupport::showActive(&dialog);
            auto *width = dialog.findChild<SpinBox *>(QStringLiteral("sizeWidth"));
            QVERIFY(width);
            QVERIFY(TestSupport::focusToReplace(width->spinBox()));
            QTest::keyClicks(width->spinBox(), QStringLiteral("640"));
            QTest::keyClick(width->spinBox(), Qt::Key_Return);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(project.undoStack()->count(), 1);
            QCOMPARE(project.width(), 640);
        }
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestPrimaryButton)
#include "tst_primarybutton.moc"
