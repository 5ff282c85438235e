// Return in the program's dialogs, taken there with Tab as a user takes it: on a button it presses that
// button, as Space does, whatever kind of button it is; in a field it presses the button the dialog
// draws as its main action, once the field has taken its value. A button that is not auto-default
// passes Return on to the main action.
#include "project/SolidLayer.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/DestinationPrint.h"
#include "project/export/FormatJPEG.h"
#include "render/export/Batcher.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/CanvasSettingsDialog.h"
#include "ui/dialogs/DiagnosticsDialog.h"
#include "ui/dialogs/LogDialog.h"
#include "ui/dialogs/OptionsDialog.h"
#include "ui/export/BatchCompletedDialog.h"
#include "ui/export/BatchInterruptDialog.h"
#include "ui/export/CustomExportItemCreateDialog.h"
#include "ui/export/ExportSettingsDialog.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/shell/MissingFontsDialog.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/shell/RelinkImageDialog.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/DropdownBoxFrame.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using WindowMaker = std::function<QWidget *(Project::Project *project)>;

// What Return does with the keyboard on one widget of a window.
struct Press
{
    // The widget, by object name, or by its text when it has none.
    QString focus;
    // The button Return presses; none when the key opens the widget's own list.
    QString pressed;
    // The result a dialog closes with, or kStaysOpen; of a window that is no dialog, only whether it closes.
    int closesWith;
    // A button a click gives the keyboard, which Tab passes by.
    bool byClick = false;
};

constexpr int kStaysOpen = -1;

struct WindowCase
{
    QString name;
    WindowMaker make;
    QList<Press> presses;
    // Whether every button Tab reaches has its press listed.
    bool everyButtonListed = true;
};

QString nameOf(const QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    return button ? button->text().remove(QLatin1Char('&')) : QString();
}

QWidget *namedIn(QWidget *window, const QString &name)
{
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->window() == window && nameOf(widget) == name)
            return widget;
    }
    return nullptr;
}

bool inDropdown(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const DropdownBoxFrame *>(widget))
            return true;
    }
    return false;
}

// A button of the window, not a part of a field: a dropdown's parts or a check box, which toggles or
// passes the key on as a field does.
QAbstractButton *buttonOf(QWidget *window, QWidget *widget)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button || button->window() != window || inDropdown(button) || qobject_cast<QCheckBox *>(button))
        return nullptr;
    return button;
}

// Whether the keyboard is on the widget or on one of its parts.
bool hasKeyboard(const QWidget *widget)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

QDialog *messageDialog(QDialogButtonBox::StandardButtons buttons, QDialogButtonBox::StandardButton primary,
                       const QString &dontShowKey = QString())
{
    auto *dialog = new MessageDialog(nullptr, dontShowKey);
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

// The summary of a run that wrote into one folder: it offers to show the folder.
QDialog *batchCompletedDialog(Project::Project *project)
{
    project->addLayer(new Project::SolidLayer(project), 0);
    const QList<Project::Export::BatchOutput *> defaults = project->batchOutputs();
    project->removeBatchOutputs(defaults);
    qDeleteAll(defaults);
    auto *output = new Project::Export::BatchOutput(10, 10);
    qobject_cast<Project::Export::DestinationLocal *>(output->destination())->setDirectory(TestSupport::testRoot());
    project->addBatchOutput(output);
    // Without a render engine the job fails at once, so the run is over when process returns.
    Project::Export::Batcher batcher(project, nullptr, nullptr);
    batcher.process(true);
    return new BatchCompletedDialog(&batcher, 1500);
}

QDialog *printSettingsDialog(Project::Project *project)
{
    QJsonObject settings = project->printSettings()->toJson();
    settings.insert(QStringLiteral("printer"), PrintedPdfs::queueName());
    project->printSettings()->fromJson(settings);
    QPixmap canvas(400, 300);
    canvas.fill(Qt::darkCyan);
    return new PrintSettingsDialog(canvas, project);
}

QDialog *canvasSettingsDialog(Project::Project *project, int templateId)
{
    project->setTemplateId(templateId);
    return new CanvasSettingsDialog(project);
}

// The diagnostics once their report is in, which it takes to save it.
QDialog *diagnosticsDialog()
{
    auto *dialog = new DiagnosticsDialog;
    dialog->collectReport(TestSupport::programDir() + QStringLiteral("/resources/bin/sysprobe"));
    auto *save = dialog->findChild<QPushButton *>(QStringLiteral("btn_saveReport"));
    if (!TestLimits::waitFor([save] { return save->isEnabled(); }, "the diagnostic report"))
        qWarning("The diagnostic report did not come");
    return dialog;
}

QList<WindowCase> windowCases(const QStringList &pictureFiles)
{
    const int yes = QDialogButtonBox::Yes;
    const int no = QDialogButtonBox::No;
    const int cancel = QDialogButtonBox::Cancel;
    const int ok = QDialogButtonBox::Ok;
    const int rejected = QDialog::Rejected;
    const int accepted = QDialog::Accepted;
    return {
        {QStringLiteral("close question"),
         [](Project::Project *) {
             return messageDialog(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel,
                                  QDialogButtonBox::Yes);
         },
         {{"Yes", "Yes", yes}, {"No", "No", no}, {"Cancel", "Cancel", cancel}}},
        {QStringLiteral("canvas size mismatch"),
         [](Project::Project *) {
             return messageDialog(QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::Yes);
         },
         {{"Yes", "Yes", yes}, {"No", "No", no}}},
        // The question before a file is overwritten: its safe answer is the primary one.
        {QStringLiteral("overwrite question"),
         [](Project::Project *) {
             return messageDialog(QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No);
         },
         {{"Yes", "Yes", yes}, {"No", "No", no}}},
        // A check box is no button to press: Return on it goes to the main action, as from a field.
        {QStringLiteral("message told once"),
         [](Project::Project *) {
             return messageDialog(QDialogButtonBox::Ok, QDialogButtonBox::Ok, QStringLiteral("questions/returnKeyTest"));
         },
         {{"dontShowMe", "OK", ok}, {"OK", "OK", ok}}},
        {QStringLiteral("multiple image import"),
         [pictureFiles](Project::Project *project) { return new MultiImageImportDialog(pictureFiles, project); },
         {{"input_resizeToFit", "singleLayerButton", rejected},
          {"multipleLayerButton", "multipleLayerButton", rejected},
          {"singleLayerButton", "singleLayerButton", rejected}}},
        {QStringLiteral("relink images"),
         [](Project::Project *project) { return new RelinkImageDialog({}, project); },
         {{"inputCancel", "inputCancel", rejected}}},
        {QStringLiteral("missing fonts"),
         [](Project::Project *) {
             return new MissingFontsDialog({{QStringLiteral("Title"), QStringLiteral("Gone Sans")}});
         },
         {{"inputOk", "inputOk", accepted}}},
        {QStringLiteral("batch completed"), batchCompletedDialog,
         {{"Show in File Manager", "Show in File Manager", kStaysOpen},
          {"textarea_errors", "okButton", rejected},
          {"okButton", "okButton", rejected},
          {"closeButton", "closeButton", rejected}}},
        {QStringLiteral("batch interrupt"), [](Project::Project *) { return new BatchInterruptDialog; },
         {{"stopButton", "stopButton", accepted}, {"continueButton", "continueButton", rejected}}},
        // Cancel is not auto-default here: Return on it adds the item, as OK does.
        {QStringLiteral("add batch item"),
         [](Project::Project *project) { return new CustomExportItemCreateDialog(project); },
         {{"input_name", "btn_ok", rejected}, {"btn_cancel", "btn_ok", rejected}, {"btn_ok", "btn_ok", rejected}}},
        {QStringLiteral("export settings"), [](Project::Project *project) { return new ExportSettingsDialog(project); },
         {{"inputFormat", "", kStaysOpen},
          {"inputQuality", "applyButton", accepted},
          {"cancelButton", "cancelButton", rejected},
          {"applyButton", "applyButton", accepted}}},
        {QStringLiteral("print settings"), printSettingsDialog,
         // The orientation buttons are one stop, the chosen one; the arrow keys choose the other.
         {{"btn_printerSettings", "btn_printerSettings", kStaysOpen},
          {"btn_landscape", "btn_landscape", kStaysOpen},
          {"input_copies", "btn_print", accepted},
          {"btn_close2", "btn_close2", rejected},
          {"btn_print", "btn_print", accepted},
          {"zoomButton", "zoomButton", kStaysOpen, true}}},
        {QStringLiteral("canvas settings"), [](Project::Project *project) { return canvasSettingsDialog(project, 1000); },
         {{"sizeWidth", "applyButton", accepted},
          {"sizeLock", "sizeLock", kStaysOpen},
          {"cancelButton", "cancelButton", rejected},
          {"applyButton", "applyButton", accepted}}},
        {QStringLiteral("canvas settings of a print size"),
         [](Project::Project *project) { return canvasSettingsDialog(project, 2003); },
         {{"landscapeButton", "landscapeButton", kStaysOpen},
          {"cancelButton", "cancelButton", rejected},
          {"applyButton", "applyButton", accepted}}},
        // The buttons of the logo row, of the cache sections and Cancel are not auto-default: Return on
        // them saves, as Save does.
        {QStringLiteral("settings"), [](Project::Project *project) { return new OptionsDialog(project); },
         {{"tabGeneral", "tabGeneral", kStaysOpen},
          {"inputLogoChange", "applyButton", accepted},
          {"inputClearThumbnailCache", "applyButton", accepted},
          {"inputClearGPUCache", "applyButton", accepted},
          {"inputCreator", "applyButton", accepted},
          {"cancelButton", "applyButton", accepted},
          {"applyButton", "applyButton", accepted},
          {"closeButton", "closeButton", rejected},
          {"tabEdit", "tabEdit", kStaysOpen},
          {"tabShortcuts", "tabShortcuts", kStaysOpen}}},
        {QStringLiteral("diagnostics"), [](Project::Project *) { return diagnosticsDialog(); },
         {{"input_report", "okButton", rejected}, {"btn_saveReport", "btn_saveReport", kStaysOpen},
          {"okButton", "okButton", rejected}}},
        {QStringLiteral("log"), [](Project::Project *) { return new LogDialog; },
         {{"revealButton", "revealButton", kStaysOpen}, {"okButton", "okButton", rejected}}},
        {QStringLiteral("about"), [](Project::Project *) { return new AboutDialog; },
         {{"closeButton", "closeButton", rejected}}},
        {QStringLiteral("colour picker"), [](Project::Project *) { return new ColorPicker(Qt::darkCyan); },
         {{"btn_reset", "btn_reset", kStaysOpen}, {"btn_cancel", "btn_cancel", 0}, {"btn_accept", "btn_accept", 0}},
         // Return on its eye-dropper button takes the pointer of the whole screen.
         false},
    };
}

} // namespace

Q_DECLARE_METATYPE(WindowMaker)

class TestPrimaryButton : public QObject
{
    Q_OBJECT

private:
    // The window, shown and active, made over a project of its own.
    struct Shown
    {
        std::unique_ptr<Project::Project> project = std::make_unique<Project::Project>(QSize(400, 300));
        QPointer<QWidget> window;
        ~Shown() { delete window; }
    };

    void show(Shown &shown, const WindowMaker &make)
    {
        shown.project->setModified(false);
        shown.window = make(shown.project.get());
        TestSupport::showActive(shown.window);
    }

    // Presses Tab until the keyboard is on the widget; false when Tab goes round without reaching it.
    static bool tabTo(QWidget *widget)
    {
        for (int presses = 0; presses < 60 && !hasKeyboard(widget); ++presses) {
            if (!TestSupport::pressInFocus(Qt::Key_Tab))
                return false;
        }
        return hasKeyboard(widget);
    }

    // Presses Return where the keyboard is and tells which of the window's buttons it pressed. A window
    // that the key opens (a list, a file or printer dialog) is closed again.
    QStringList buttonsPressedByReturn(QWidget *window)
    {
        QList<std::shared_ptr<QSignalSpy>> spies;
        const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons)
            spies.append(std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked));
        const TestSupport::WindowWaiter opened(
            [window]() -> QWidget * {
                if (QWidget *popup = QApplication::activePopupWidget())
                    return popup;
                QWidget *modal = QApplication::activeModalWidget();
                return modal && modal != window ? modal : nullptr;
            },
            [](QWidget *opened) { opened->close(); });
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

public slots:
    // The folders the dialogs show go here rather than to the desktop's file manager.
    void showFolder(const QUrl &) {}

private slots:
    void initTestCase()
    {
        // The file dialogs that buttons open are Qt's own, which the test closes again.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        m_pictures = pictures();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "showFolder");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<WindowMaker>("make");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("closesWith");
        QTest::addColumn<bool>("byClick");
        const QList<WindowCase> cases = windowCases(m_pictures);
        for (const WindowCase &window : cases) {
            for (const Press &press : window.presses) {
                QTest::addRow("%s, %s", qPrintable(window.name), qPrintable(press.focus))
                    << window.make << press.focus << press.pressed << press.closesWith << press.byClick;
            }
        }
    }

    void returnPressesTheFocusedButton()
    {
        QFETCH(WindowMaker, make);
        QFETCH(QString, focus);
        QFETCH(QString, pressed);
        QFETCH(int, closesWith);
        QFETCH(bool, byClick);
        if (QByteArray(QTest::currentDataTag()).startsWith("print settings") && !PrintedPdfs::queueExists())
            QSKIP("The print service's PDF queue is missing: 'source tools/common.sh; ensure_print_queue' first.");

        Shown shown;
        show(shown, make);
        QWidget *target = namedIn(shown.window, focus);
        QVERIFY2(target, qPrintable(focus));
        if (byClick)
            target->setFocus(Qt::MouseFocusReason);
        else
            QVERIFY2(tabTo(target), qPrintable(QStringLiteral("Tab does not reach %1").arg(focus)));
        QVERIFY(hasKeyboard(target));

        QCOMPARE(buttonsPressedByReturn(shown.window), pressed.isEmpty() ? QStringList() : QStringList{pressed});
        if (closesWith == kStaysOpen) {
            QVERIFY(shown.window->isVisible());
            return;
        }
        BRELVO_TRY_VERIFY(!shown.window->isVisible());
        if (auto *dialog = qobject_cast<QDialog *>(shown.window.data()))
            QCOMPARE(dialog->result(), closesWith);
    }

    // Every button that Tab reaches in a window has its row above.
    void tabReachesTheListedButtons_data()
    {
        QTest::addColumn<WindowMaker>("make");
        QTest::addColumn<QStringList>("listed");
        const QList<WindowCase> cases = windowCases(m_pictures);
        for (const WindowCase &window : cases) {
            if (!window.everyButtonListed)
                continue;
            QStringList listed;
            for (const Press &press : window.presses) {
                if (!press.byClick)
                    listed.append(press.focus);
            }
            QTest::newRow(qPrintable(window.name)) << window.make << listed;
        }
    }

    void tabReachesTheListedButtons()
    {
        QFETCH(WindowMaker, make);
        QFETCH(QStringList, listed);
        if (QByteArray(QTest::currentDataTag()) == "print settings" && !PrintedPdfs::queueExists())
            QSKIP("The print service's PDF queue is missing: 'source tools/common.sh; ensure_print_queue' first.");

        Shown shown;
        show(shown, make);
        QStringList reached;
        QList<QWidget *> visited;
        // Round the whole chain, until the keyboard comes back where it was.
        while (QWidget *focus = QApplication::focusWidget()) {
            if (visited.contains(focus) || visited.size() > 60)
                break;
            visited.append(focus);
            if (QAbstractButton *button = buttonOf(shown.window, focus))
                reached.append(nameOf(button));
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        }
        QVERIFY2(!visited.isEmpty(), "no widget has the keyboard");
        for (const QString &name : listed) {
            QWidget *widget = namedIn(shown.window, name);
            QVERIFY2(widget, qPrintable(name));
            if (buttonOf(shown.window, widget))
                QVERIFY2(reached.contains(name), qPrintable(QStringLiteral("Tab does not reach %1").arg(name)));
        }
        for (const QString &name : qAsConst(reached))
            QVERIFY2(listed.contains(name), qPrintable(QStringLiteral("Tab reaches %1, which has no row").arg(name)));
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
