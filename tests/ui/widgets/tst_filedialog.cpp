#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/FileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest/QtTest>

class TestFileDialog : public QObject
{
    Q_OBJECT

private:
    static void writeFile(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }

private slots:
    // The dialog is driven as a user drives it, so it must be the framework's own.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    // A folder's path typed into an open dialog's name field, its completions showing, and Return:
    // the folder opens, the field is emptied, and no list of completions is left over the file types.
    void typedFolderOpensWithoutCompletionsLeftOver()
    {
        const QString root = TestSupport::testRoot() + QStringLiteral("/scratch/typed-folder");
        QDir(root).removeRecursively();
        const QString folder = root + QStringLiteral("/pictures");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(root + QStringLiteral("/start")));
        for (const char *name : {"beach.png", "harbour.png", "pier.png"})
            writeFile(folder + QLatin1Char('/') + QLatin1String(name));

        QWidget owner;
        TestSupport::showActive(&owner);
        FileDialog dialog(&owner);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(QStringLiteral("Supported types (*.png)"));
        dialog.setDirectory(root + QStringLiteral("/start"));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        QVERIFY(TestSupport::waitUntilActive(&dialog));
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        field->setFocus(Qt::OtherFocusReason);
        BRELVO_TRY_VERIFY(field->hasFocus());
        // Key by key, as typed: the completions come up for what is typed.
        for (const QChar key : folder) {
            QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field;
            QTest::keyClick(target, key.toLatin1());
        }
        BRELVO_TRY_VERIFY(field->completer()->popup()->isVisible());
        QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field;
        QTest::keyClick(target, Qt::Key_Return);

        // Once the list shows the folder's files, whatever its loading brings up is on screen.
        auto *list = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
        BRELVO_TRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
        QCOMPARE(dialog.directory().absolutePath(), folder);
        QVERIFY(dialog.isVisible());
        QCOMPARE(field->text(), QString());
        QStringList popups;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowType() == Qt::Popup)
                popups << QString::fromLatin1(window->metaObject()->className());
        }
        QCOMPARE(popups, QStringList());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestFileDialog)
#include "tst_filedialog.moc"
