/*
 * Drives a file picker and a folder selector the way a user would, and checks the path they hold,
 * the text and "valid" property they show, and the signals they send. Files are made under the
 * test root as each test needs them, and drops are sent as events straight to the widget. File
 * dialogs and outgoing drags block the call that opens them, so a timer set up beforehand acts
 * from inside their event loop. Signal spies are attached before the step under test, so their
 * counts cover just that step.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/DirectorySelector.h"
#include "ui/widgets/FilePicker.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {
// Chooses how a row's items travel in the mime data: as a URL list or as plain text.
enum class PickerPayload { Urls, Text };
}
// Lets the enum be a test data column and be fetched from it. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PickerPayload)

class TestPickers : public QObject
{
    Q_OBJECT

private:
    // Acts on the modal file dialog from a timer while the static dialog call runs, until the dialog
    // has gone. The caller keeps the returned poll alive until the call returns.
    static std::unique_ptr<QTimer> whileFileDialogShows(const std::function<void(QFileDialog *)> &action)
    {
        // The timer repeats, so an action can run more than once on a dialog that is slow to
        // close, and has to bear that. Destroying the returned pointer stops the polling.
        auto poll = std::make_unique<QTimer>();
        poll->setInterval(20);
        QObject::connect(poll.get(), &QTimer::timeout, [action]() {
            // With no modal widget, or one of another type, the cast gives null and this tick does
            // nothing.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible())
                action(dialog);
        });
        poll->start();
        return poll;
    }

    // QFileDialog::selectFile leaves the name field alone while it has the focus, which it may get
    // at any moment on a live display; typing the name is what a user does anyway.
    static void typeFileName(QFileDialog *dialog, const QString &path)
    {
        // The name belongs to the line edit inside Qt's own widget dialog. A native dialog has no
        // such child and the lookup would give null, hence the attribute set in initTestCase.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    }

    // Creates a small file and any missing folders above it, and returns its absolute path, or an
    // empty string when the file can't be opened for writing.
    static QString makeFile(const QString &relativePath)
    {
        const QString path = TestSupport::testRoot() + QLatin1Char('/') + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("lut");
        return QFileInfo(path).absoluteFilePath();
    }

private slots:
    void initTestCase()
    {
        // The widget-based dialog can be driven from the test on any desktop.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // An empty expected path means that the picker must refuse the payload.
    void fileDrop_data()
    {
        QTest::addColumn<PickerPayload>("payload");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("expected");

        const QString lut = makeFile(QStringLiteral("looks/warm.cube"));
        // In a URL the percent sign is written %25, so this name comes back right only if the
        // picker decodes the URL to a local path.
        const QString spaced = makeFile(QStringLiteral("my looks/cool 100%.3DL"));
        const QString other = makeFile(QStringLiteral("looks/photo.png"));
        const QString lutUrl = QUrl::fromLocalFile(lut).toString();

        QTest::newRow("desktop file") << PickerPayload::Urls << QStringList{lutUrl} << lut;
        // The filter holds *.3dl in lower case, so .3DL passes only when case is ignored.
        QTest::newRow("upper-case extension, spaces and percent sign")
            << PickerPayload::Urls << QStringList{QUrl::fromLocalFile(spaced).toString()} << spaced;
        QTest::newRow("extension not in filter")
            << PickerPayload::Urls << QStringList{QUrl::fromLocalFile(other).toString()} << QString();
        QTest::newRow("remote URL") << PickerPayload::Urls << QStringList{"https://example.org/warm.cube"} << QString();
        // Both files would be taken alone, so it is their number that gets the drop refused.
        QTest::newRow("several files")
            << PickerPayload::Urls << QStringList{lutUrl, QUrl::fromLocalFile(spaced).toString()} << QString();
        QTest::newRow("file URL as text") << PickerPayload::Text << QStringList{lutUrl} << lut;
        // The same file as in the row above, but without the file scheme the text does not count
        // as a file.
        QTest::newRow("bare path as text") << PickerPayload::Text << QStringList{lut} << QString();
        QTest::newRow("other text") << PickerPayload::Text << QStringList{"hello.cube world"} << QString();
    }

    void fileDrop()
    {
        QFETCH(PickerPayload, payload);
        QFETCH(QStringList, items);
        QFETCH(QString, expected);

        FilePicker picker(QStringLiteral("*.cube *.3dl"));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        QSignalSpy selected(&picker, &FilePicker::fileSelected);

        QMimeData mime;
        if (payload == PickerPayload::Urls) {
            QList<QUrl> urls;
            for (const QString &item : items)
                urls.append(QUrl(item));
            mime.setUrls(urls);
        } else {
            mime.setText(items.join(QLatin1Char('\n')));
        }

        const QPoint centre = picker.rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted event can only be the work of the picker's handler.
        enter.setAccepted(false);
        QApplication::sendEvent(&picker, &enter);
        QCOMPARE(enter.isAccepted(), !expected.isEmpty());

        // Sent even when the enter event was refused, which a real drag would not do, so the
        // refusing rows also test the drop handler's own checks.
        QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(&picker, &drop);
        if (expected.isEmpty()) {
            QCOMPARE(selected.count(), 0);
            QVERIFY(picker.filePath().isEmpty());
            return;
        }
        QVERIFY(drop.isAccepted());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toString(), expected);
        QVERIFY(QDir::isAbsolutePath(picker.filePath()));
        QCOMPARE(picker.filePath(), expected);
        auto *lineEdit = picker.findChild<QLineEdit *>();
        // The field shows the bare name, such as warm.cube, while filePath() keeps the whole path.
        QCOMPARE(lineEdit->text(), QFileInfo(expected).fileName());
        QCOMPARE(lineEdit->property("valid"), QVariant(true));
    }

    void setFilePathShowsNameAndValidity_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<bool>("valid");
        const QString existing = makeFile(QStringLiteral("set/present.cube"));
        QTest::newRow("existing") << existing << QStringLiteral("present.cube") << true;
        QTest::newRow("missing") << QStringLiteral("/nowhere/gone.cube") << QStringLiteral("gone.cube") << false;
        // A back-slash is not taken as a separator here, so no folder part is cut off and the
        // whole string is shown.
        QTest::newRow("back-slashes only") << QStringLiteral("C:\\luts\\gone.cube")
                                           << QStringLiteral("C:\\luts\\gone.cube") << false;
    }

    void setFilePathShowsNameAndValidity()
    {
        QFETCH(QString, path);
        QFETCH(QString, shownName);
        QFETCH(bool, valid);
        FilePicker picker(QStringLiteral("*.cube"));
        QSignalSpy selected(&picker, &FilePicker::fileSelected);
        picker.setFilePath(path);
        auto *lineEdit = picker.findChild<QLineEdit *>();
        auto *button = picker.findChild<QPushButton *>();
        QCOMPARE(lineEdit->text(), shownName);
        // The tooltip gives the full path that the field shortens to a name, or the error when the
        // file is missing.
        QCOMPARE(lineEdit->toolTip(), valid ? path : QStringLiteral("File not found, please check and try again"));
        QCOMPARE(lineEdit->property("valid"), QVariant(valid));
        QCOMPARE(button->property("valid"), QVariant(valid));
        // The picker keeps the path even when the file is missing, and only user choices signal.
        QCOMPARE(picker.filePath(), path);
        QCOMPARE(selected.count(), 0);
    }

    // The field of a missing file takes no typing and shows no cursor: given the keys as Tab gives them,
    // its frame shows it holds them, and shows the error again once they leave.
    void missingFileFieldShowsItHoldsTheKeys()
    {
        const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
        QWidget window;
        // The colours compared below come from this style sheet, which the picker inherits from
        // the window.
        window.setStyleSheet(style->styleSheet());
        auto *row = new QHBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("Before"), &window);
        auto *picker = new FilePicker(QStringLiteral("*.cube"), &window);
        row->addWidget(before);
        row->addWidget(picker);
        picker->setFilePath(QStringLiteral("/nowhere/gone.cube"));
        auto *field = picker->findChild<QLineEdit *>();
        window.resize(400, 60);
        TestSupport::showFocused(&window, before);
        // Draws the field and reads the middle pixel of its top row, which lies on the frame and
        // away from the corners: an image 200 pixels wide is read at (100, 0).
        const auto frameColor = [field] {
            const QImage look = field->grab().toImage();
            return look.pixelColor(look.width() / 2, 0);
        };
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(field->hasFocus());
        QCOMPARE(frameColor(), style->color(StyleHelper::ColorKey::FocusBackground));
        before->setFocus(Qt::BacktabFocusReason);
        QVERIFY(before->hasFocus());
        // The path is still missing, so the error colour has to return once the focus has gone.
        QCOMPARE(frameColor(), style->color(StyleHelper::ColorKey::Error));
    }

    void dragOutCarriesTheFileUrl()
    {
        FilePicker picker(QStringLiteral("*.cube"));
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        auto *lineEdit = picker.findChild<QLineEdit *>();

        // Nothing to drag from an empty picker.
        QTest::mousePress(lineEdit, Qt::LeftButton);
        QVERIFY(picker.findChildren<QDrag *>().isEmpty());
        QTest::mouseRelease(lineEdit, Qt::LeftButton);

        const QString lut = makeFile(QStringLiteral("out/drag me.cube"));
        picker.setFilePath(lut);
        QList<QUrl> draggedUrls;
        QString draggedText;
        Qt::DropActions offered;
        // Set before the press, because the press does not return while the drag runs. The timer
        // fires inside the drag, copies what it carries while the QDrag still exists, then sends
        // Escape to end it.
        QTimer::singleShot(50, &picker, [&]() {
            const auto drags = picker.findChildren<QDrag *>();
            // Without exactly one drag the variables stay empty and the comparisons after the
            // press fail.
            if (drags.size() == 1) {
                draggedUrls = drags.first()->mimeData()->urls();
                draggedText = drags.first()->mimeData()->text();
                offered = drags.first()->supportedActions();
            }
            QTest::keyClick(lineEdit, Qt::Key_Escape);
        });
        QTest::mousePress(lineEdit, Qt::LeftButton);
        QCOMPARE(draggedUrls, QList<QUrl>{QUrl::fromLocalFile(lut)});
        QCOMPARE(draggedText, QUrl::fromLocalFile(lut).toString());
        // Three slashes: an empty host, then the absolute path.
        QVERIFY(draggedText.startsWith(QStringLiteral("file:///")));
        // With only a copy on offer, the receiving program is not invited to move the file away.
        QCOMPARE(offered, Qt::DropActions(Qt::CopyAction));
        // Qt may delete the drag object a little after the drag ends, so its going is waited for.
        BRELVO_TRY_VERIFY(picker.findChildren<QDrag *>().isEmpty());
    }

    void browseStartsInTheFileFolder()
    {
        const QString lut = makeFile(QStringLiteral("browse/first.cube"));
        const QString chosen = makeFile(QStringLiteral("browse/second.cube"));
        FilePicker picker(QStringLiteral("*.cube"));
        picker.setFilePath(lut);
        picker.show();
        QVERIFY(TestLimits::waitForWindowExposed(&picker));
        QSignalSpy selected(&picker, &FilePicker::fileSelected);

        QString startFolder;
        auto poll = whileFileDialogShows([&](QFileDialog *dialog) {
            // Only the first tick records the folder, since a later one could see the dialog after
            // it has moved on.
            if (startFolder.isEmpty())
                startFolder = dialog->directory().absolutePath();
            typeFileName(dialog, chosen);
            // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the
            // file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        // The click returns only when the dialog has closed, so the results can be read straight
        // after it.
        QTest::mouseClick(picker.findChild<QPushButton *>(), Qt::LeftButton);
        QCOMPARE(startFolder, QFileInfo(lut).absolutePath());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(picker.filePath(), chosen);

        // Assigning the new poll destroys the old one, which would otherwise accept this second
        // dialog.
        poll = whileFileDialogShows([](QFileDialog *dialog) { dialog->reject(); });
        QTest::mouseClick(picker.findChild<QPushButton *>(), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(picker.filePath(), chosen);
    }

    void directorySelectorPathAndValidity()
    {
        DirectorySelector selector;
        auto *lineEdit = selector.findChild<QLineEdit *>();
        auto *button = selector.findChild<QPushButton *>();
        // With no path set yet, both the field and the button start out invalid.
        QCOMPARE(lineEdit->property("valid"), QVariant(false));
        QCOMPARE(button->property("valid"), QVariant(false));
        QSignalSpy changed(&selector, &DirectorySelector::valueChanged);

        selector.setPath(QStringLiteral("/no/such/folder"));
        QCOMPARE(changed.count(), 1);
        // Whether the folder exists plays no part.
        QCOMPARE(lineEdit->property("valid"), QVariant(true));
        QCOMPARE(button->property("valid"), QVariant(true));
        // Setting the path it already has sends no second signal.
        selector.setPath(QStringLiteral("/no/such/folder"));
        QCOMPARE(changed.count(), 1);

        selector.show();
        QVERIFY(TestLimits::waitForWindowExposed(&selector));
        lineEdit->clear();
        QTest::keyClicks(lineEdit, QStringLiteral("/tmp"));
        // One signal from setPath and one for each of the four characters typed make 5; clear()
        // adds none, or the count would be 6.
        QCOMPARE(changed.count(), 5);
        QCOMPARE(selector.path(), QStringLiteral("/tmp"));
        QCOMPARE(lineEdit->text(), QStringLiteral("/tmp"));
    }

    void directorySelectorDialog()
    {
        // The file is made only so that its folder exists for the dialog to choose.
        const QString folder = QFileInfo(makeFile(QStringLiteral("exports/keep"))).absolutePath();
        DirectorySelector selector;
        selector.setPath(QStringLiteral("/start"));
        selector.show();
        QVERIFY(TestLimits::waitForWindowExposed(&selector));
        auto *lineEdit = selector.findChild<QLineEdit *>();
        QSignalSpy changed(&selector, &DirectorySelector::valueChanged);

        // Enter in the field opens the dialog; cancelling it changes nothing.
        bool opened = false;
        auto poll = whileFileDialogShows([&](QFileDialog *dialog) {
            opened = true;
            dialog->reject();
        });
        QTest::keyClick(lineEdit, Qt::Key_Return);
        QVERIFY(opened);
        QCOMPARE(selector.path(), QStringLiteral("/start"));
        QCOMPARE(changed.count(), 0);

        // Replaces the cancelling poll before the button opens the dialog again.
        poll = whileFileDialogShows([&](QFileDialog *dialog) {
            typeFileName(dialog, folder);
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(selector.findChild<QPushButton *>(), Qt::LeftButton);
        QCOMPARE(selector.path(), folder);
        QCOMPARE(lineEdit->text(), folder);
        // The cancelled dialog left the count at 0, so this single signal comes from the accepted
        // choice.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), folder);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestPickers)
#include "tst_pickers.moc"
