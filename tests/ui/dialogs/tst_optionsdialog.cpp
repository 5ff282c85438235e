/*
 * Drives the options dialog with simulated clicks and keys and checks both what its controls show
 * and what reaches the user layer of the settings. A typical test puts values into that layer,
 * opens a dialog of its own, finds controls by object name, acts on them and reads the settings
 * back. The order matters: stored values have to be in place before the dialog is made, and a
 * handler for a message box has to be waiting before the click that opens it. All tests share the
 * one Settings instance, which is emptied before each of them so that defaults show unless a test
 * stores something.
 */
#include "app/ImageCache.h"
#include "app/Settings.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/OptionsDialog.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DirectorySelector.h"
#include "ui/widgets/DoubleClickLabel.h"
#include "ui/widgets/FittedPixmapLabel.h"
#include "ui/widgets/IntSliderSpinBox.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

// QtTest runs the private slots as tests, so the helpers stay in the plain private section. A slot
// whose name ends in _data supplies the rows for the slot of the same name, which then runs once
// for each row.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private:
    App::Settings &settings() { return App::Settings::instance(); }

    template <typename T> T *child(QWidget *dialog, const char *name)
    {
        // The lookup matches the type as well as the name, so a control whose class has changed is
        // reported as missing too. The warning puts the name in the test log, which a null pointer
        // alone would not.
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }

    // A dialog of its own for each test, shown and active.
    std::unique_ptr<OptionsDialog> openDialog(quint64 gpuMemory = 0)
    {
        auto dialog = std::make_unique<OptionsDialog>(nullptr);
        // Set before the dialog is shown. The default of 0 stands for unknown memory, with which
        // saving a large canvas asks no question.
        dialog->setAvailableGpuMemory(gpuMemory);
        TestSupport::showActive(dialog.get());
        return dialog;
    }

    // Runs the layout passes that a change of size hints posts, each layout asking the one around it.
    static void settleLayouts()
    {
        // A null receiver takes the layout requests of every widget, while events of other types
        // stay in the queue. The fixed count keeps the loop finite, and a pass with nothing
        // pending does nothing.
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // The folder must exist already, since opening a file does not create it. A failed QVERIFY
    // returns from this helper only: the test is marked as failed, but its caller goes on.
    void makeFile(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private slots:
    // The file dialogs are driven as a user drives them, so they must be the framework's own.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    // Runs before every data row as well as before every plain test, so nothing a row has saved is
    // seen by the next one.
    void init() { settings().clearUserSettings(); }

    // Reads the result through a separate QSettings object instead of settings(), which shows that
    // Save has brought the values to the store itself and not just to the running program's copy.
    void saveStoresSettingsTheImageCacheUses()
    {
        const QString folder = TestSupport::testRoot() + QStringLiteral("/scratch/thumbnails");
        QVERIFY(QDir().mkpath(folder));
        auto dialog = openDialog();
        DialogTest::typeNumber(child<IntSliderSpinBox>(dialog.get(), "inputCacheSizeLimit")->spinBox(), 123);
        auto *folderEdit = child<DirectorySelector>(dialog.get(), "inputThumbnailCache")->findChild<QLineEdit *>();
        QTest::mouseClick(folderEdit, Qt::LeftButton);
        // Selects the path already in the field, so that the typed folder replaces it instead of
        // being inserted into it.
        QTest::keyClick(folderEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(folderEdit, folder);
        QTest::keyClicks(child<QLineEdit>(dialog.get(), "inputCreator"), QStringLiteral("Ann Example"));
        QTest::mouseClick(child<QPushButton>(dialog.get(), "applyButton"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));

        // The user's store, as the program opens it.
        QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tallux"), QStringLiteral("BrelvoPro"));
        // The control counts in millions of bytes: 123 in the field becomes 123000000 in the
        // store.
        QCOMPARE(stored.value(QStringLiteral("cache/maxSize")).toLongLong(), 123000000LL);
        QCOMPARE(stored.value(QStringLiteral("cache/dir")).toString(), folder);
        QCOMPARE(stored.value(QStringLiteral("metadata/creator")).toString(), QStringLiteral("Ann Example"));
        // Every key is written, changed or not.
        QCOMPARE(stored.value(QStringLiteral("canvas/defaultWidth")).toInt(), 1200);
        QVERIFY(stored.contains(QStringLiteral("hud/gridGuideColor")));

        // Made after Save, so that it starts from the stored size and folder. Both folders are
        // compared by way of QDir, which keeps a trailing slash from counting as a difference.
        App::ImageCache cache;
        QCOMPARE(cache.maxSize(), 123000000LL);
        QCOMPARE(QDir(cache.cacheDir()).absolutePath(), QDir(folder).absolutePath());
    }

    // Typed into the field as a user types, a digit at a time: every size of the range goes in whole,
    // and one past an end becomes that end as Tab leaves the field, in sight, and is what Save stores.
    // Each digit stays in sight as it is typed, also those of a size with more digits than the maximum.
    void cacheSizeLimitTakesTypedSizesAndShowsItsEnds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shown");
        QTest::newRow("in the range") << "250" << 250;
        QTest::newRow("the maximum") << "500" << 500;
        QTest::newRow("above the range") << "700" << 500;
        QTest::newRow("a digit more than the maximum") << "1234" << 500;
        QTest::newRow("below the range") << "5" << 10;
    }

    void cacheSizeLimitTakesTypedSizesAndShowsItsEnds()
    {
        QFETCH(QString, typed);
        QFETCH(int, shown);
        auto dialog = openDialog();
        // Fonts and margins decide whether the digits fit, so the width of the field is tested
        // under the program's own style sheet.
        dialog->setStyleSheet(StyleHelper::shared()->styleSheet());
        auto *limit = child<IntSliderSpinBox>(dialog.get(), "inputCacheSizeLimit");
        QLineEdit *edit = limit->spinBox()->spinBox()->lineEdit();
        // The old number has to give way to the first key: the loop below expects the text to be
        // that one digit and nothing else.
        QVERIFY(TestSupport::clickToReplace(edit));
        for (int digits = 1; digits <= typed.size(); ++digits) {
            QTest::keyClick(edit, typed.at(digits - 1).toLatin1());
            // The field may not correct or refuse a number while it is being typed. For "1234" the
            // texts expected are 1, 12, 123 and 1234, although the last is beyond the maximum of
            // 500; only leaving the field turns it into 500.
            QCOMPARE(edit->text(), typed.left(digits));
            BRELVO_TRY_VERIFY2(DialogTest::showsWholeText(edit), qPrintable(QStringLiteral("\"%1\" does not show whole in a field %2 pixels wide")
                                                                                .arg(edit->text()).arg(edit->width())));
        }
        QTest::keyClick(edit, Qt::Key_Tab);
        // Makes sure the focus has moved on to the folder control, so the number compared next is
        // the one left after editing has ended.
        QVERIFY(child<DirectorySelector>(dialog.get(), "inputThumbnailCache")->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(limit->value(), shown);
        QCOMPARE(edit->text(), QString::number(shown));
        QCOMPARE(limit->slider()->value(), shown);
        QTest::mouseClick(child<QPushButton>(dialog.get(), "applyButton"), Qt::LeftButton);
        // What is stored is the corrected number, not the typed one. For the row that types 5 the
        // field shows 10, and 10000000 is stored.
        QCOMPARE(settings().value(QStringLiteral("cache/maxSize"), App::User, QVariant()).toLongLong(),
                 qint64(shown) * 1000000);
    }

    // The shown column is the number in the control, the saved column what an untouched Save
    // writes back. A width of 0 shows the default of 1200 and not the nearest allowed number. A
    // cache size of 123456789 shows as 123, and the rest below a million is lost on saving, which
    // leaves 123000000. Sizes outside 10 to 500 million end at the nearer limit.
    void storedValuesShowAsTheControlsAllow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QVariant>("saved");
        QTest::newRow("zero width") << "canvas/defaultWidth" << QVariant(0) << "defaultCanvasWidth" << 1200 << QVariant(1200);
        QTest::newRow("zero height") << "canvas/defaultHeight" << QVariant(0) << "defaultCanvasHeight" << 1800 << QVariant(1800);
        QTest::newRow("odd cache size") << "cache/maxSize" << QVariant(123456789) << "inputCacheSizeLimit" << 123
                                        << QVariant(123000000);
        QTest::newRow("tiny cache") << "cache/maxSize" << QVariant(10) << "inputCacheSizeLimit" << 10 << QVariant(10000000);
        QTest::newRow("huge cache") << "cache/maxSize" << QVariant(900000000) << "inputCacheSizeLimit" << 500
                                    << QVariant(500000000);
    }

    void storedValuesShowAsTheControlsAllow()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, control);
        QFETCH(int, shown);
        QFETCH(QVariant, saved);
        // Stored before the dialog is made, so that the dialog finds the value when it fills its
        // controls.
        settings().setValue(key, stored, App::User);
        auto dialog = openDialog();
        QWidget *widget = dialog->findChild<QWidget *>(control);
        // The rows name controls of two classes, and qobject_cast gives null for the one that does
        // not match. A new row has to name a SpinBox or an IntSliderSpinBox, because the second
        // cast is used without a check.
        const int value = qobject_cast<SpinBox *>(widget) ? qobject_cast<SpinBox *>(widget)->value()
                                                          : qobject_cast<IntSliderSpinBox *>(widget)->value();
        QCOMPARE(value, shown);
        QTest::mouseClick(child<QPushButton>(dialog.get(), "applyButton"), Qt::LeftButton);
        QCOMPARE(settings().value(key, App::User, QVariant()).toLongLong(), saved.toLongLong());
    }

    void resetAllEmptiesTheUserLayer()
    {
        settings().setValue(QStringLiteral("metadata/creator"), QStringLiteral("Someone"), App::User);
        // A key that belongs to none of the controls used here: the reset has to empty the whole
        // user layer, not just the values on the pages.
        settings().setValue(QStringLiteral("some/dialog/dontShowAgain"), true, App::User);
        auto dialog = openDialog();
        // Leaves the page the dialog opens on, so that index 0 after the reset shows that the
        // dialog has gone back to the first page.
        QTest::mouseClick(child<QPushButton>(dialog.get(), "tabEdit"), Qt::LeftButton);
        auto *creator = child<QLineEdit>(dialog.get(), "inputCreator");
        QCOMPARE(creator->text(), QStringLiteral("Someone"));

        QTest::mouseClick(child<QPushButton>(dialog.get(), "resetAll"), Qt::LeftButton);
        QCOMPARE(creator->text(), QString());
        QCOMPARE(child<QStackedWidget>(dialog.get(), "pages")->currentIndex(), 0);
        QVERIFY(!settings().contains(QStringLiteral("metadata/creator"), App::User));
        QVERIFY(!settings().contains(QStringLiteral("some/dialog/dontShowAgain"), App::User));

        // The reset has already taken effect in the settings, unlike ordinary edits, which wait
        // for Save. Cancel therefore must not bring the old creator back.
        QTest::mouseClick(child<QPushButton>(dialog.get(), "cancelButton"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!settings().contains(QStringLiteral("metadata/creator"), App::User));
    }

    void doubleClickedLabelsResetTheirControls()
    {
        settings().setValue(QStringLiteral("canvas/defaultSizeUsePrevious"), true, App::User);
        settings().setValue(QStringLiteral("canvas/defaultWidth"), 640, App::User);
        settings().setValue(QStringLiteral("metadata/copyright"), QStringLiteral("(c) me"), App::User);
        auto dialog = openDialog();
        QTest::mouseClick(child<QPushButton>(dialog.get(), "tabEdit"), Qt::LeftButton);
        auto *width = child<SpinBox>(dialog.get(), "defaultCanvasWidth");
        // The stored "use previous" setting disables the size fields. The first double click has
        // to change the number from 640 to 1200 without enabling the field; the second clears the
        // check box, and that enables it.
        QVERIFY(!width->isEnabled());

        QTest::mouseDClick(child<DoubleClickLabel>(dialog.get(), "labelDimensions"), Qt::LeftButton);
        QCOMPARE(width->value(), 1200);
        QVERIFY(!width->isEnabled());
        QTest::mouseDClick(child<DoubleClickLabel>(dialog.get(), "labelPreviousSize"), Qt::LeftButton);
        QVERIFY(!child<CheckBox>(dialog.get(), "defaultCanvasSizeUsePrevious")->isChecked());
        QVERIFY(width->isEnabled());

        QTest::mouseClick(child<QPushButton>(dialog.get(), "tabGeneral"), Qt::LeftButton);
        QTest::mouseDClick(child<DoubleClickLabel>(dialog.get(), "labelCopyright"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(dialog.get(), "inputCopyright")->text(), QString());
        // Nothing is stored before Save.
        QCOMPARE(settings().value(QStringLiteral("metadata/copyright"), App::User, QVariant()).toString(),
                 QStringLiteral("(c) me"));
    }

    void clearingTheResourceCacheRemovesOnlyItsFiles()
    {
        const QString folder = TestSupport::testRoot() + QStringLiteral("/scratch/programs");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/nested")));
        // Two files have to go: one named with a number, a dash and 40 hex digits, and one with a
        // dot and six more characters after that. Each of the other two differs in a single point:
        // notes.txt has another kind of name, and the nested file has a fitting name but lies in a
        // subfolder.
        const QString cacheFile = folder + QStringLiteral("/1234567-0123456789abcdef0123456789abcdef01234567");
        const QString unfinishedSave = cacheFile + QStringLiteral(".aB3dE9");
        const QString foreign = folder + QStringLiteral("/notes.txt");
        const QString nested = folder + QStringLiteral("/nested/1-0123456789abcdef0123456789abcdef01234567");
        for (const QString &path : {cacheFile, unfinishedSave, foreign, nested})
            makeFile(path);
        settings().setValue(QStringLiteral("render/programCacheDir"), folder, App::User);

        auto dialog = openDialog();
        QString message;
        // Set up before the click, because the message text is compared as soon as the click
        // returns.
        const auto answerer = DialogTest::whenMessageShows(
            [](MessageDialog *info) { DialogTest::clickButton(info, QStringLiteral("OK")); }, &message);
        QTest::mouseClick(child<QPushButton>(dialog.get(), "inputClearGPUCache"), Qt::LeftButton);
        QCOMPARE(message, QStringLiteral("The resource cache has been cleared."));
        QVERIFY(!QFile::exists(cacheFile));
        QVERIFY(!QFile::exists(unfinishedSave));
        QVERIFY(QFile::exists(foreign));
        QVERIFY(QFile::exists(nested));
        QVERIFY(dialog->isVisible());
    }

    void aRelativeResourceCacheFolderIsRefused_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "programs";
    }

    void aRelativeResourceCacheFolderIsRefused()
    {
        QFETCH(QString, setting);
        const QString workingFolder = TestSupport::testRoot() + QStringLiteral("/scratch/working");
        QVERIFY(QDir().mkpath(workingFolder + QStringLiteral("/programs")));
        // Each file lies where one of the rows would lead if its setting were resolved against the
        // working folder: the empty one to the folder itself, "programs" to the subfolder. Their
        // names are of the kind that clearing removes from a proper cache folder, so their
        // survival shows that the setting was refused.
        const QString victims[] = {workingFolder + QStringLiteral("/1-0123456789abcdef0123456789abcdef01234567"),
                                   workingFolder + QStringLiteral("/programs/1-0123456789abcdef0123456789abcdef01234567")};
        for (const QString &path : victims)
            makeFile(path);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(workingFolder);
        settings().setValue(QStringLiteral("render/programCacheDir"), setting, App::User);

        auto dialog = openDialog();
        QString message;
        const auto answerer = DialogTest::whenMessageShows(
            [](MessageDialog *info) { DialogTest::clickButton(info, QStringLiteral("OK")); }, &message);
        QTest::mouseClick(child<QPushButton>(dialog.get(), "inputClearGPUCache"), Qt::LeftButton);
        // The working folder belongs to the whole process. It is put back before the checks, since
        // a failing one returns from the function at once.
        QDir::setCurrent(previous);
        QVERIFY2(message.contains(QStringLiteral("nothing was removed")), qPrintable(message));
        for (const QString &path : victims)
            QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    void clearingTheThumbnailCacheEmptiesIt()
    {
        auto cache = std::make_shared<App::ImageCache>();
        // The dialog clears the shared cache, so the test's own cache has to take that place
        // before the click.
        App::ImageCache::setShared(cache);
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        cache->store(image, QStringLiteral("some picture"), 1, QSize(8, 8));
        // Storing is finished by a worker. Without the wait, the picture might not be there yet
        // for the check that follows, and without that check a null pixmap at the end would prove
        // nothing.
        cache->waitForWorker();
        QVERIFY(!cache->pixmap(QStringLiteral("some picture"), QSize(8, 8), App::ImageCache::Exact).isNull());

        auto dialog = openDialog();
        QString message;
        const auto answerer = DialogTest::whenMessageShows(
            [](MessageDialog *info) { DialogTest::clickButton(info, QStringLiteral("OK")); }, &message);
        QTest::mouseClick(child<QPushButton>(dialog.get(), "inputClearThumbnailCache"), Qt::LeftButton);
        QCOMPARE(message, QStringLiteral("The thumbnail cache has been cleared."));
        // Waits again, so that work still queued cannot change the outcome after the check.
        cache->waitForWorker();
        QVERIFY(cache->pixmap(QStringLiteral("some picture"), QSize(8, 8), App::ImageCache::Exact).isNull());
        App::ImageCache::setShared(nullptr);
    }

    void defaultCanvasSizeQuestion_data()
    {
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<QString>("answer"); // empty: no question
        QTest::addColumn<QSize>("stored");
        // The proposed 8192 x 8192 is 67108864 pixels, a sixteenth of the 1073741824 bytes given
        // as memory. The typed 9999 x 9999 is 99980001 pixels, which is over that. Cancel turns
        // down the proposal only: the dialog still saves the typed size and closes as accepted.
        QTest::newRow("yes takes the proposal") << quint64(1073741824) << "Yes" << QSize(8192, 8192);
        QTest::newRow("cancel still saves") << quint64(1073741824) << "Cancel" << QSize(9999, 9999);
        QTest::newRow("unknown memory asks nothing") << quint64(0) << "" << QSize(9999, 9999);
    }

    void defaultCanvasSizeQuestion()
    {
        QFETCH(quint64, memory);
        QFETCH(QString, answer);
        QFETCH(QSize, stored);
        auto dialog = openDialog(memory);
        QTest::mouseClick(child<QPushButton>(dialog.get(), "tabEdit"), Qt::LeftButton);
        DialogTest::typeNumber(child<SpinBox>(dialog.get(), "defaultCanvasWidth"), 9999);
        DialogTest::typeNumber(child<SpinBox>(dialog.get(), "defaultCanvasHeight"), 9999);
        QString message;
        // Declared outside the condition so that it lives on until the click on Save. It stays
        // empty in the row that expects no question, where the message stays empty as well and the
        // comparison below is false on both sides.
        std::optional<TestSupport::WindowWaiter> answerer;
        if (!answer.isEmpty()) {
            answerer = DialogTest::whenMessageShows(
                [answer](MessageDialog *question) { DialogTest::clickButton(question, answer); }, &message);
        }
        QTest::mouseClick(child<QPushButton>(dialog.get(), "applyButton"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(message.contains(QStringLiteral("(8192x8192)")), !answer.isEmpty());
        QCOMPARE(QSize(settings().value(QStringLiteral("canvas/defaultWidth"), App::User, QVariant()).toInt(),
                       settings().value(QStringLiteral("canvas/defaultHeight"), App::User, QVariant()).toInt()),
                 stored);
    }

    void shortcutsListTheVisibleActions()
    {
        auto dialog = openDialog();
        QTest::mouseClick(child<QPushButton>(dialog.get(), "tabShortcuts"), Qt::LeftButton);
        auto *table = child<QTableView>(dialog.get(), "shortcutsTable");
        QVERIFY(table->isVisible());
        // A QMap is walked in ascending order of its keys, so the loop also fixes the order of the
        // rows in the table.
        const QMap<int, ActionController::ActionInfo> visible = ActionController::shared()->definitions(false);
        QAbstractItemModel *model = table->model();
        QCOMPARE(model->rowCount(), visible.size());
        int row = 0;
        for (const ActionController::ActionInfo &info : visible) {
            QCOMPARE(model->index(row, 0).data().toString(), info.name);
            const QString keys = model->index(row, 1).data().toString();
            QCOMPARE(keys.isEmpty(), info.shortcuts.isEmpty());
            // Each key once.
            const QStringList listed = keys.split(QStringLiteral(", "));
            // An action without shortcuts passes too: splitting an empty text gives a list with
            // one empty entry, so both sizes are 1.
            QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
            if (info.name == QLatin1String("Close project"))
                QCOMPARE(keys, QStringLiteral("Ctrl+W"));
            ++row;
        }
    }

    // The logo chosen as a user chooses it: the file dialog's name field, Return.
    void aLogoAsWideAsAllowedShowsWholeInTheDialogsWidth()
    {
        const QString path = TestSupport::testRoot() + QStringLiteral("/scratch/wide-logo.png");
        // Ten times as wide as it is high, which makes the proportions easy to check after
        // scaling.
        QImage wide(640, 64, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()) && wide.save(path));

        // Not made by openDialog(), which shows the dialog before a style sheet could be set. The
        // width noted below has to be that of the styled dialog.
        auto dialog = std::make_unique<OptionsDialog>(nullptr);
        // In the program's look, whose margins and fonts the widths come from.
        dialog->setStyleSheet(StyleHelper::shared()->styleSheet());
        TestSupport::showActive(dialog.get());
        const int width = dialog->width();
        const auto chooser = TestSupport::whenModalOpens<QFileDialog>(
            [path](QFileDialog *files) {
                // This is the object name of the name field in Qt's own file dialog. A native
                // dialog would have no such child.
                auto *field = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QApplication::setActiveWindow(files);
                field->setFocus(Qt::OtherFocusReason);
                QTest::keyClicks(field, path);
                QTest::keyClick(field, Qt::Key_Return);
            });
        QTest::mouseClick(child<QPushButton>(dialog.get(), "inputLogoChange"), Qt::LeftButton);
        // The path is awaited in the user layer without a click on Save, so choosing a logo stores
        // it directly.
        BRELVO_TRY_COMPARE(settings().value(QStringLiteral("home/logo"), App::User, QVariant()).toString(), path);
        settleLayouts();
        QCOMPARE(dialog->width(), width);

        auto *preview = child<FittedPixmapLabel>(dialog.get(), "displayLogo");
        const QRect shown = preview->pictureRect();
        QVERIFY2(preview->contentsRect().contains(shown), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                                    .arg(shown.width()).arg(shown.height())
                                                                    .arg(shown.x()).arg(shown.y())));
        QVERIFY(shown.width() < 640);
        // Heights are whole pixels, and one pixel of height stands for ten of width. A width of
        // 415 calls for a height of 41.5; with 41 the difference is 5, and rounding alone never
        // takes it past 10.
        QVERIFY(qAbs(shown.width() - shown.height() * 10) <= 10);
        // The logo rests inside the dialog's frame.
        QVERIFY(dialog->rect().contains(QRect(preview->mapTo(dialog.get(), shown.topLeft()), shown.size())));

        // Taking the logo away again must not change the width either, nor leave a minimum width
        // greater than the present one.
        QTest::mouseClick(child<QPushButton>(dialog.get(), "resetAll"), Qt::LeftButton);
        settleLayouts();
        QCOMPARE(dialog->width(), width);
        QCOMPARE(dialog->minimumSizeHint().width() <= width, true);
    }

    // Tab from the last field walks Cancel, Save and the close button, each showing it has the focus.
    void tabShowsTheFocusOnTheFooterAndTheCloseButton()
    {
        auto dialog = std::make_unique<OptionsDialog>(nullptr);
        dialog->setStyleSheet(StyleHelper::shared()->styleSheet());
        TestSupport::showActive(dialog.get());
        const QColor mark = StyleHelper::shared()->color(StyleHelper::ColorKey::FocusBackground);
        const QColor primaryMark = StyleHelper::shared()->color(StyleHelper::ColorKey::FocusForeground);
        // Puts the focus in the last field before the footer, the starting point for the walk.
        QTest::mouseClick(child<QLineEdit>(dialog.get(), "inputCopyright"), Qt::LeftButton);
        // The list is in Tab order, and each turn starts from the button the turn before left in
        // focus. The Save button is drawn with a different focus colour from the other two.
        for (const auto &[name, colour] : {std::pair<const char *, QColor>{"cancelButton", mark},
                                           {"applyButton", primaryMark},
                                           {"closeButton", mark}}) {
            auto *button = child<QPushButton>(dialog.get(), name);
            const QImage before = button->grab().toImage();
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
            BRELVO_TRY_VERIFY2(button->hasFocus(), name);
            const QImage focused = button->grab().toImage();
            // Counts only pixels that took on the focus colour with the focus, so a button that
            // already contains that colour gains nothing from it. The number asked for is about
            // half of a frame one pixel thick: on a button of 100 x 30 such a frame has 256
            // pixels, and 130 are enough.
            int marked = 0;
            for (int y = 0; y < focused.height(); ++y) {
                for (int x = 0; x < focused.width(); ++x) {
                    if (focused.pixelColor(x, y) == colour && before.pixelColor(x, y) != colour)
                        ++marked;
                }
            }
            // A frame of the focus colour around the button.
            QVERIFY2(marked >= focused.width() + focused.height(),
                     qPrintable(QStringLiteral("%1: %2 pixels of the focus colour").arg(QLatin1String(name)).arg(marked)));
        }
    }

    void tabStaysInTheDialog()
    {
        auto dialog = openDialog();
        auto *logoRemove = child<QPushButton>(dialog.get(), "inputLogoRemove");
        // With no logo stored there is nothing to remove. The disabled button is passed over by
        // Tab, which is why the next stop after the change button is the cache size.
        QVERIFY(!logoRemove->isEnabled());
        BRELVO_TRY_VERIFY(child<QPushButton>(dialog.get(), "inputLogoChange")->hasFocus());
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QVERIFY(child<IntSliderSpinBox>(dialog.get(), "inputCacheSizeLimit")->isAncestorOf(QApplication::focusWidget()));
        // From inside the composite control Tab goes on to the folder.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        // isAncestorOf() is false for the widget itself, so focus on the selector as a whole needs
        // the second condition.
        QVERIFY(child<DirectorySelector>(dialog.get(), "inputThumbnailCache")->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == dialog->findChild<DirectorySelector *>());

        // Past the close button Tab starts over at the top, on tabEdit and not on tabGeneral,
        // whose page is open. Going backwards from tabGeneral leads to tabShortcuts, so neither
        // direction leaves the dialog.
        child<QPushButton>(dialog.get(), "closeButton")->setFocus(Qt::OtherFocusReason);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QVERIFY(child<QPushButton>(dialog.get(), "tabEdit")->hasFocus());
        child<QPushButton>(dialog.get(), "tabGeneral")->setFocus(Qt::OtherFocusReason);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab));
        QVERIFY(child<QPushButton>(dialog.get(), "tabShortcuts")->hasFocus());
    }
};

// The tests need a QApplication because they show widgets. The class with Q_OBJECT is defined in a
// source file, so the code moc generates for it has to be included here, after the class.
BRELVO_TEST_MAIN_WITH(QApplication, TestOptionsDialog)
#include "tst_optionsdialog.moc"
