/*
 * Checks that image and shader resources used by the widgets can be found and decoded. One test
 * scans the widget sources for quoted resource paths, then looks each one up and loads the PNG
 * files among them. The other covers names the scan cannot resolve, by asking the origin picker's
 * buttons for their icons. The scan reads the source tree at run time, so BRELVO_SOURCE_DIR has to
 * point at it.
 */
#include "tests/support/TestSupport.h"
#include "ui/widgets/ApplicationLogo.h"
#include "ui/widgets/GraphGLSupport.h"
#include "ui/widgets/PositionOrigin.h"
#include "ui/widgets/WidgetResources.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QtTest>

// Every resource the widget library names is compiled into it and loads.
class TestWidgetResources : public QObject
{
    Q_OBJECT

private:
    // The ":/..." literals of the widget library's sources, each with the file that names it.
    static QMap<QString, QString> namedResources()
    {
        // Keyed by resource path, so a path named in several files appears once, with the file
        // read last.
        QMap<QString, QString> found;
        const QString folder = QString::fromLocal8Bit(qgetenv("BRELVO_SOURCE_DIR")) + QStringLiteral("/ui/widgets");
        const QRegularExpression literal(QStringLiteral("\"(:/[^\"]*)\""));
        // Without the Subdirectories flag only the folder itself is scanned, not folders below it.
        QDirIterator files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = literal.globalMatch(text); match.hasNext();)
                found.insert(match.next().captured(1), QFileInfo(file).fileName());
        }
        return found;
    }

private slots:
    // The picker's image names are put together per anchor, so they are checked through its buttons.
    void originPickerHasBothImagesOfEveryAnchor()
    {
        PositionOrigin popup;
        const QList<QPushButton *> buttons = popup.findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 9);
        for (QPushButton *button : buttons) {
            const QIcon icon = button->icon();
            for (const auto &[mode, state] : {std::pair{QIcon::Normal, QIcon::Off}, std::pair{QIcon::Normal, QIcon::On},
                                              std::pair{QIcon::Disabled, QIcon::Off}}) {
                // QIcon does not enlarge a pixmap to the requested size, so an image smaller than
                // 16 by 16 fails the size comparison below.
                const QImage image = icon.pixmap(QSize(16, 16), mode, state).toImage();
                QVERIFY2(!image.isNull(), qPrintable(button->objectName()));
                QCOMPARE(image.size(), QSize(16, 16));
            }
            // Checked and unchecked must be told apart.
            QVERIFY2(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::On).toImage() !=
                         icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage(),
                     qPrintable(button->objectName()));
        }
    }

    void everyNamedResourceLoads()
    {
        // Registration comes before the lookups, since QFile::exists finds only resources that are
        // registered.
        registerWidgetResources();
        GraphGLSupport::registerShaders();
        QVERIFY(!applicationLogo(1.0).isNull());

        const QMap<QString, QString> named = namedResources();
        // A wrong or unset source folder yields an empty map, and the loop below would then pass
        // without checking anything.
        QVERIFY(named.size() > 20);
        QStringList missing;
        int images = 0;
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            const QString &path = it.key();
            // Names put together at run time are checked through their widgets; "..." is a comment's.
            if (path.contains(QLatin1Char('%')) || path.endsWith(QLatin1String("...")))
                continue;
            if (!QFile::exists(path)) {
                // Missing paths are collected so that one run can report them all with the files
                // naming them. An image that fails to decode ends the test earlier, before this
                // list is shown.
                missing.append(path + QStringLiteral(" (") + it.value() + QLatin1Char(')'));
                continue;
            }
            if (!path.endsWith(QLatin1String(".png")))
                continue;
            ++images;
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QString doubled = path;
            doubled.insert(doubled.size() - 4, QStringLiteral("@2x"));
            if (path.contains(QLatin1String("@2x")) || !QFile::exists(doubled))
                continue;
            // A high-resolution twin must be exactly twice as large each way, so a 16 by 16 image
            // needs one of 32 by 32.
            QCOMPARE(QImage(doubled).size(), image.size() * 2);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        // Guards against a scan that finds paths but hardly any PNG among them.
        QVERIFY(images > 20);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestWidgetResources)
#include "tst_widgetresources.moc"
