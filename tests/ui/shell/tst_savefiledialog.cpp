#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/shell/SaveFileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

// The save dialog answered from the keyboard, as a user answers it: the name typed over the one
// proposed, Return to accept.
class SaveFileDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void typedNameGetsTheFiltersExtension_data();
    void typedNameGetsTheFiltersExtension();
    void replacingIsAskedAboutTheFinalName_data();
    void replacingIsAskedAboutTheFinalName();
    void bareNameOfAnotherFileIsNotAskedAbout();
    void typedFolderOpensWithAnEmptyName_data();
    void typedFolderOpensWithAnEmptyName();

private:
    // Runs the dialog over a window, proposing "proposed" in the test's folder; `answer` acts on the
    // dialog once it shows. Returns what the dialog answered.
    QString ask(const QString &filter, const QString &defaultExtension, const std::function<void(QFileDialog *)> &answer)
    {
        QWidget owner;
        TestSupport::showActive(&owner);
        const auto waiter = TestSupport::whenModalOpens<QFileDialog>(answer);
        return SaveFileDialog::ask(&owner, QStringLiteral("Save"), m_folder + QStringLiteral("/proposed"), filter,
                                   defaultExtension);
    }
    // Selects the proposed name and types the name over it, then presses Return, in the focused name
    // field of the dialog as the active window, where a user's keys land.
    static void typeName(QFileDialog *dialog, const QString &name)
    {
        QApplication::setActiveWindow(dialog);
        BRELVO_TRY_VERIFY(dialog->isActiveWindow());
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        field->setFocus(Qt::OtherFocusReason);
        BRELVO_TRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile(const QString &name) const
    {
        QFile file(m_folder + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_folder;
};

namespace {
const QString projectFilter = QStringLiteral("Brelvo Pro (*.brelvo);;All Files (*)");
} // namespace

void SaveFileDialogTest::init()
{
    m_folder = TestSupport::testRoot() + QStringLiteral("/save-dialog");
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/my.pictures")));
}

void SaveFileDialogTest::typedNameGetsTheFiltersExtension_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("filterChosen");
    QTest::addColumn<QString>("defaultExtension");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("PNG") << QStringLiteral("(*.png)") << 0 << QStringLiteral("png") << QStringLiteral("holiday")
                         << QStringLiteral("holiday.png");
    QTest::newRow("JPEG") << QStringLiteral("(*.jpg *.jpeg)") << 0 << QStringLiteral("jpg") << QStringLiteral("holiday")
                          << QStringLiteral("holiday.jpg");
    QTest::newRow("TIFF") << QStringLiteral("(*.tiff *.tif)") << 0 << QStringLiteral("tiff") << QStringLiteral("holiday")
                          << QStringLiteral("holiday.tiff");
    QTest::newRow("project") << projectFilter << 0 << QStringLiteral("brelvo") << QStringLiteral("album")
                             << QStringLiteral("album.brelvo");
    QTest::newRow("project, all files") << projectFilter << 1 << QStringLiteral("brelvo") << QStringLiteral("album")
                                        << QStringLiteral("album.brelvo");
    // An extension that the chosen filter does not take is part of the name.
    QTest::newRow("other extension") << QStringLiteral("(*.png)") << 0 << QStringLiteral("png")
                                     << QStringLiteral("holiday.final") << QStringLiteral("holiday.final.png");
    QTest::newRow("project, other extension") << projectFilter << 0 << QStringLiteral("brelvo")
                                              << QStringLiteral("album.final") << QStringLiteral("album.final.brelvo");
    QTest::newRow("all files, other extension") << projectFilter << 1 << QStringLiteral("brelvo")
                                                << QStringLiteral("album.final") << QStringLiteral("album.final");
    // Any of the filter's extensions, in any case, is kept as typed.
    QTest::newRow("upper case") << QStringLiteral("(*.jpg *.jpeg)") << 0 << QStringLiteral("jpg")
                                << QStringLiteral("photo.JPG") << QStringLiteral("photo.JPG");
    QTest::newRow("second extension") << QStringLiteral("(*.jpg *.jpeg)") << 0 << QStringLiteral("jpg")
                                      << QStringLiteral("photo.jpeg") << QStringLiteral("photo.jpeg");
    QTest::newRow("trailing dot") << QStringLiteral("(*.png)") << 0 << QStringLiteral("png") << QStringLiteral("holiday.")
                                  << QStringLiteral("holiday.png");
    // The dot of a folder is not the name's.
    QTest::newRow("dotted folder") << QStringLiteral("(*.tiff *.tif)") << 0 << QStringLiteral("tiff")
                                   << QStringLiteral("my.pictures/holiday") << QStringLiteral("my.pictures/holiday.tiff");
}

void SaveFileDialogTest::typedNameGetsTheFiltersExtension()
{
    QFETCH(QString, filter);
    QFETCH(int, filterChosen);
    QFETCH(QString, defaultExtension);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    const QString answer = ask(filter, defaultExtension, [&](QFileDialog *dialog) {
        // Down in the file type box picks the next filter.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setFocus(Qt::OtherFocusReason);
        for (int step = 0; step < filterChosen; ++step)
            QTest::keyClick(types, Qt::Key_Down);
        typeName(dialog, typed);
    });
    QCOMPARE(answer, m_folder + QLatin1Char('/') + chosen);
}

void SaveFileDialogTest::replacingIsAskedAboutTheFinalName_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void SaveFileDialogTest::replacingIsAskedAboutTheFinalName()
{
    QFETCH(bool, replace);
    // No file of the typed name, one of the final name.
    writeFile(QStringLiteral("kept.png"), "kept");
    QString question;
    bool fileDialogStayed = false;
    const QString answer = ask(QStringLiteral("(*.png)"), QStringLiteral("png"), [&](QFileDialog *dialog) {
        const auto answering = DialogTest::whenMessageShows(
            [&](MessageDialog *box) {
                question = box->findChild<QLabel *>(QStringLiteral("title"))->text() + QStringLiteral(": ")
                           + box->findChild<QLabel *>(QStringLiteral("message"))->text();
                DialogTest::clickButton(box, replace ? QStringLiteral("Yes") : QStringLiteral("No"));
            });
        typeName(dialog, QStringLiteral("kept"));
        // After a No the user chooses another name in the same dialog.
        fileDialogStayed = dialog->isVisible();
        if (fileDialogStayed)
            typeName(dialog, QStringLiteral("other"));
    });
    QCOMPARE(question, QStringLiteral("File already exists: \"kept.png\" already exists. Do you want to replace it?"));
    QCOMPARE(fileDialogStayed, !replace);
    QCOMPARE(answer, m_folder + (replace ? QStringLiteral("/kept.png") : QStringLiteral("/other.png")));
    QCOMPARE(readFile(QStringLiteral("kept.png")), QByteArray("kept"));
}

void SaveFileDialogTest::bareNameOfAnotherFileIsNotAskedAbout()
{
    // A file of the typed name, none of the final name: nothing would be replaced.
    writeFile(QStringLiteral("plain"), "plain");
    // Whoever would ask, the program or the framework's dialog, asks in a modal box over the dialog.
    QString asked;
    const TestSupport::WindowWaiter watching(
        []() -> QWidget * {
            QWidget *modal = QApplication::activeModalWidget();
            return modal && !qobject_cast<QFileDialog *>(modal) ? modal : nullptr;
        },
        [&](QWidget *box) {
            asked = QString::fromLatin1(box->metaObject()->className());
            static_cast<QDialog *>(box)->reject();
        });
    const QString answer = ask(QStringLiteral("(*.png)"), QStringLiteral("png"),
                               [](QFileDialog *dialog) { typeName(dialog, QStringLiteral("plain")); });
    QCOMPARE(asked, QString());
    QCOMPARE(answer, m_folder + QStringLiteral("/plain.png"));
}

void SaveFileDialogTest::typedFolderOpensWithAnEmptyName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("name") << QStringLiteral("my.pictures");
    QTest::newRow("name with slash") << QStringLiteral("my.pictures/");
    QTest::newRow("whole path") << QStringLiteral("%1/my.pictures");
}

void SaveFileDialogTest::typedFolderOpensWithAnEmptyName()
{
    QFETCH(QString, typed);
    const QString folder = m_folder + QStringLiteral("/my.pictures");
    writeFile(QStringLiteral("my.pictures/beach.png"), "beach");
    QString shown;
    QString nameLeft;
    QStringList popupsShown;
    const QString answer = ask(QStringLiteral("(*.png)"), QStringLiteral("png"), [&](QFileDialog *dialog) {
        typeName(dialog, QString(typed).replace(QStringLiteral("%1"), m_folder));
        // Once the list shows the folder's file, whatever its loading brings up is on screen.
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        BRELVO_TRY_COMPARE(list->model()->rowCount(list->rootIndex()), 1);
        shown = dialog->directory().absolutePath();
        nameLeft = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowType() == Qt::Popup)
                popupsShown << QString::fromLatin1(window->metaObject()->className());
        }
        // The dialog goes on in the folder: a name typed now is saved there.
        typeName(dialog, QStringLiteral("holiday"));
    });
    QCOMPARE(shown, folder);
    QCOMPARE(popupsShown, QStringList());
    QCOMPARE(nameLeft, QString());
    QCOMPARE(answer, folder + QStringLiteral("/holiday.png"));
}

BRELVO_TEST_MAIN_WITH(QApplication, SaveFileDialogTest)
#include "tst_savefiledialog.moc"
