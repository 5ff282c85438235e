/*
 * Checks the images and the style sheet that the program carries as Qt resources, against the
 * registered resource tree and against source files read from disk. The resource sets are
 * registered first, because the image and sheet checks read ":/" paths. Image paths are scraped
 * from source text and the processed sheet, while the check for double-size renditions walks the
 * whole resource tree once the plug-ins are loaded. The sheet is tested as text, through the
 * warnings a message handler gathers in file-level state, and by the pixels of a shown window.
 * Tests that scan also assert that enough was found, so an empty scan cannot pass.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/StyleHelper.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

// Resources of a static library are registered by name from the global namespace.
static void registerAllResources()
{
    Q_INIT_RESOURCE(shell);
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(panels);
    Q_INIT_RESOURCE(export);
    Q_INIT_RESOURCE(dialogs);
    Q_INIT_RESOURCE(cursors);
    Q_INIT_RESOURCE(hud);
    Q_INIT_RESOURCE(widgets);
}

namespace {

// Empty when the variable is not set; initTestCase() fails on that, and Qt Test then skips the
// other tests, so the scans can append "/ui" and the like without a check of their own.
QString sourceDir()
{
    return qEnvironmentVariable("BRELVO_SOURCE_DIR");
}

// Every complete ":/..." image literal of the program's sources (paths built with arguments are checked where
// they are built) and every url(...) of the style sheet.
QSet<QString> imageLiterals(const QString &processedSheet)
{
    QSet<QString> paths;
    // The closing quote must follow ".png" directly and "%" is excluded, so ":/images/icon/%1.png"
    // is passed over while a complete path is captured without its quotes.
    static const QRegularExpression literal(QStringLiteral("\"(:/[^\"%<>\\\\]+\\.png)\""));
    for (const char *area : {"ui/shell", "ui/panels", "ui/export", "ui/dialogs", "ui/canvas", "app", "project"}) {
        QDirIterator it(sourceDir() + QLatin1Char('/') + QLatin1String(area), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be opened only contributes no paths; the caller's minimum count
            // catches a scan that found too little.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = literal.globalMatch(text); match.hasNext();)
                paths.insert(match.next().captured(1));
        }
    }
    // Takes unquoted resource urls of any file type, up to the closing bracket: url(:/a/b.png)
    // gives ":/a/b.png".
    static const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    for (auto match = url.globalMatch(processedSheet); match.hasNext();)
        paths.insert(match.next().captured(1));
    return paths;
}

// Reads only the line on which the heading first occurs, from the heading to the line break. Order
// and duplicates are kept, so the caller's size checks count entries rather than distinct names.
QStringList quotedValues(const QString &text, const QString &heading)
{
    const int start = text.indexOf(heading);
    const int end = text.indexOf(QLatin1Char('\n'), start);
    QStringList values;
    // Commas and spaces are not in the character class, so the gap between two values is never
    // taken for a value: "a", "b" gives a and b.
    static const QRegularExpression quoted(QStringLiteral("\"([A-Za-z0-9_-]+)\""));
    for (auto match = quoted.globalMatch(text.mid(start, end - start)); match.hasNext();)
        values << match.next().captured(1);
    return values;
}

// Loads every plug-in of the program's plug-in folder, which registers the resources compiled into it; returns
// the ones that failed to load.
QStringList loadPlugins(int *loaded)
{
    // The counter is added to and never reset, so the caller starts it at zero. A folder that does
    // not exist lists no names and gives no failures, which is why the caller also checks the
    // count.
    QStringList failures;
    const QDir folder(TestSupport::programDir() + QStringLiteral("/plugins"));
    for (const QString &name : folder.entryList({QStringLiteral("*.so")}, QDir::Files)) {
        // Destroying the loader does not unload the library, so the plug-in's resources stay
        // registered after the loop has moved on.
        QPluginLoader loader(folder.absoluteFilePath(name));
        if (loader.load())
            ++*loaded;
        else
            failures << loader.errorString();
    }
    return failures;
}

QString doubleSizeName(const QString &path)
{
    QString doubled = path;
    return doubled.insert(doubled.size() - 4, QStringLiteral("@2x"));
}

// A message handler is a plain function that cannot capture anything, so the handler it forwards
// to and the list it fills live at file level.
QtMessageHandler previousHandler = nullptr;
QStringList styleWarnings;

void collectStyleWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Warnings, critical and fatal messages are recorded; debug and info output is not a fault of
    // the sheet.
    if (type != QtDebugMsg && type != QtInfoMsg)
        styleWarnings << message;
    // Passing the message on keeps it in the test log. The pointer must have been set by the test
    // that installs this handler.
    previousHandler(type, context, message);
}

} // namespace

// Qt Test runs the slots in the order of their declaration. The check of named images thus comes
// before the plug-ins are loaded, and the tests after the rendition check run with the plug-ins'
// resources registered as well.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerAllResources();
        QVERIFY2(!sourceDir().isEmpty(), "BRELVO_SOURCE_DIR is not set");
    }

    void everyNamedImageExistsAtItsSize()
    {
        StyleHelper helper(StyleHelper::defaultStyleSheetPath);
        const QSet<QString> paths = imageLiterals(helper.styleSheet());
        // A floor rather than an exact count: images can be added freely, but a wrong source
        // folder or a pattern that stopped matching fails here.
        QVERIFY(paths.size() > 40);
        QStringList faults;
        for (const QString &path : paths) {
            const QImage image(path);
            // An image is null when the file is absent and also when it cannot be decoded. There
            // is no size to compare then, so the remaining checks are skipped.
            if (image.isNull()) {
                faults << path + QStringLiteral(" is missing");
                continue;
            }
            // Only the width is checked here: 32 pixels for a name with "@2x", 16 for one without.
            if (path.startsWith(QLatin1String(":/images/cursors/")) && image.width() != (path.contains(QLatin1String("@2x")) ? 32 : 16))
                faults << path + QStringLiteral(" is not a cursor of the size it names");
            QString twice = path;
            twice.replace(QLatin1String(".png"), QLatin1String("@2x.png"));
            const QImage large(twice);
            // A missing rendition is no fault here, as the next test reports those. Sizes are in
            // pixels, so a 16x16 image needs a 32x32 one; a path that already names an "@2x" file
            // has no further double.
            if (!path.contains(QLatin1String("@2x")) && !large.isNull() && large.size() != image.size() * 2)
                faults << twice + QStringLiteral(" is not twice ") + path;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // At a device pixel ratio of 2 an image is drawn from its "@2x" file, found by the 1x name; without one it is
    // drawn upscaled and blurred. Patterns that only tile are drawn at their own size at any ratio, the toolkit's
    // own images are not the program's, and the media placeholders stand in for a layer's pixels at the image's
    // own size.
    void everyInterfaceImageHasADoubleSizeRendition()
    {
        int plugins = 0;
        const QStringList pluginFailures = loadPlugins(&plugins);
        QVERIFY2(pluginFailures.isEmpty(), qPrintable(pluginFailures.join(QStringLiteral("; "))));
        QVERIFY(plugins > 0);

        const QSet<QString> mediaPlaceholders = {QStringLiteral(":/missing-media.png"), QStringLiteral(":/unsupported-media.png")};
        QStringList faults;
        int images = 0;
        // Walks all that is registered at this moment, so the plug-ins must be loaded before it
        // for their images to be included.
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String("@2x.png")) || path.endsWith(QLatin1String("-tile.png"))
                || path.startsWith(QLatin1String(":/qt-project.org/")) || mediaPlaceholders.contains(path))
                continue;
            ++images;
            // QImageReader reports the size without the pixels being decoded, which keeps the walk
            // over the whole tree cheap. A file that is missing or unreadable gives an invalid
            // size.
            const QSize size = QImageReader(path).size();
            const QSize doubleSize = QImageReader(doubleSizeName(path)).size();
            if (!doubleSize.isValid())
                faults << path + QStringLiteral(" has no @2x");
            else if (doubleSize != size * 2)
                faults << QStringLiteral("%1 is %2x%3, @2x %4x%5").arg(path).arg(size.width()).arg(size.height())
                              .arg(doubleSize.width()).arg(doubleSize.height());
        }
        QVERIFY(images > 150);
        // Sorting makes the failure message independent of the order in which the tree was walked.
        faults.sort();
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" faults: ") + faults.join(QStringLiteral("; "))));
    }

    // The layer row places its icons at their natural sizes.
    void layerRowIconsHaveTheirSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // The row name is also the file's stem, so a failing row names its icon.
        for (const char *name : {"visible-normal", "visible-active", "visible-disabled-light", "locked-normal", "locked-disabled"})
            QTest::newRow(name) << QStringLiteral(":/images/icon/%1.png").arg(QLatin1String(name)) << QSize(10, 10);
        for (const char *name : {"text-layer-normal", "adjustment-layer-normal", "missing-layer-normal"})
            QTest::newRow(name) << QStringLiteral(":/images/icon/%1.png").arg(QLatin1String(name)) << QSize(16, 16);
    }

    void layerRowIconsHaveTheirSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // A missing icon gives an invalid size, which differs from the expected one, so this also
        // covers existence. A 10x10 icon needs a 20x20 rendition on the next line.
        QCOMPARE(QImageReader(path).size(), size);
        QCOMPARE(QImageReader(doubleSizeName(path)).size(), size * 2);
    }

    // Two resource files naming one path leave it to the link order which image the program shows.
    void everyResourcePathHasOneOwner()
    {
        QHash<QString, QString> owners;
        QStringList shared;
        // The lazy match ends at the first closing tag; a greedy one would run several sections
        // together under the first prefix. The dot has to match line breaks because a section
        // spans lines.
        static const QRegularExpression section(QStringLiteral("<qresource prefix=\"([^\"]*)\">(.*?)</qresource>"),
                                                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression entry(QStringLiteral("<file(?: alias=\"([^\"]*)\")?>([^<]*)</file>"));
        for (const char *area : {"ui", "project", "app"}) {
            QDirIterator it(sourceDir() + QLatin1Char('/') + QLatin1String(area), {QStringLiteral("*.qrc")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                for (auto sections = section.globalMatch(text); sections.hasNext();) {
                    const auto block = sections.next();
                    QString prefix = block.captured(1);
                    // With the slash ensured, prefix "/" and file "a.png" give ":/a.png", and
                    // prefix "/images" gives ":/images/a.png". An alias, where there is one, takes
                    // the place of the file name.
                    if (!prefix.endsWith(QLatin1Char('/')))
                        prefix += QLatin1Char('/');
                    for (auto files = entry.globalMatch(block.captured(2)); files.hasNext();) {
                        const auto match = files.next();
                        const QString path = QLatin1Char(':') + prefix + (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
                        // A path listed twice within one file is reported too, with that file
                        // named twice. As the insert below replaces the owner, a third claim is
                        // reported against the second.
                        if (owners.contains(path))
                            shared << path + QStringLiteral(" (") + owners.value(path) + QStringLiteral(", ") + file.fileName() + QLatin1Char(')');
                        owners.insert(path, file.fileName());
                    }
                }
            }
        }
        // A path known to exist proves that the patterns still read the resource files; otherwise
        // an empty map would pass the check for shared paths.
        QVERIFY(owners.contains(QStringLiteral(":/preview-checkerboard-tile.png")));
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QStringLiteral("; "))));
    }

    void everyTypeAndObjectNameOfTheThemeHasARule()
    {
        QFile spec(sourceDir() + QStringLiteral("/tests/ui/shell/data/styled-names.txt"));
        QVERIFY(spec.open(QIODevice::ReadOnly));
        const QString names = QString::fromUtf8(spec.readAll());
        const QStringList types = quotedValues(names, QStringLiteral("types:"));
        const QStringList objectNames = quotedValues(names, QStringLiteral("object names:"));
        // The exact counts catch names lost in reading the list, so adding or removing a name in
        // the text file means changing the number here.
        QCOMPARE(types.size(), 82);
        QCOMPARE(objectNames.size(), 41);

        StyleHelper helper(StyleHelper::defaultStyleSheetPath);
        const QString sheet = helper.styleSheet();
        QStringList unstyled;
        for (const QString &type : types) {
            if (!sheet.contains(QStringLiteral("[type=\"%1\"]").arg(type)))
                unstyled << type;
        }
        for (const QString &name : objectNames) {
            // The word boundary keeps a longer name from standing in for a shorter one:
            // "#homeProjectList" does not count as a rule for "home".
            if (!sheet.contains(QRegularExpression(QStringLiteral("#%1\\b").arg(name))))
                unstyled << name;
        }
        QVERIFY2(unstyled.isEmpty(), qPrintable(unstyled.join(QStringLiteral(", "))));
    }

    // Qt reports a sheet it cannot parse only when a widget is polished with it; every unprocessed token is a
    // critical line of the helper.
    void sheetProcessesAndAppliesWithoutWarnings()
    {
        // The list is shared file-level state, so leftovers of an earlier use would count as
        // warnings of this sheet.
        styleWarnings.clear();
        // Installed before the helper is created, so that messages from processing the sheet are
        // collected along with those from applying it.
        previousHandler = qInstallMessageHandler(collectStyleWarnings);
        StyleHelper helper(StyleHelper::defaultStyleSheetPath);
        QWidget window;
        window.setStyleSheet(helper.styleSheet());
        auto *list = new QListView(&window);
        list->setObjectName(QStringLiteral("homeProjectList"));
        // The window is never shown, so polishing has to be forced for the sheet to be parsed and
        // applied.
        window.ensurePolished();
        list->ensurePolished();
        // Restored before the check, because a failing QVERIFY2 returns at once and would leave
        // the collector installed for later tests.
        qInstallMessageHandler(previousHandler);
        QVERIFY2(styleWarnings.isEmpty(), qPrintable(styleWarnings.join(QLatin1Char('\n'))));
    }

    // The theme is dark throughout: the home page's project list and the side columns take the window colour of
    // the theme, never the platform's light palette.
    void widgetsTakeTheColoursOfTheirRules()
    {
        StyleHelper helper(StyleHelper::defaultStyleSheetPath);
        QWidget window;
        window.setObjectName(QStringLiteral("home"));
        window.setStyleSheet(helper.styleSheet());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *projects = new QListView(&window);
        projects->setObjectName(QStringLiteral("homeProjectList"));
        auto *layers = new QWidget(&window);
        layers->setObjectName(QStringLiteral("layerWidget"));
        auto *header = new QWidget(&window);
        // The property is set before the window is shown, since selectors on properties are
        // evaluated when the widget is polished and a later change would not restyle it by itself.
        header->setProperty("type", QStringLiteral("tldialog-header"));
        header->setAttribute(Qt::WA_StyledBackground);
        // The cast gives the braced list a single element type; a QListView pointer beside QWidget
        // pointers could not be deduced.
        for (QWidget *widget : {static_cast<QWidget *>(projects), layers, header}) {
            // Plain empty widgets have no size hint, so without a minimum the list could take the
            // room and leave them no pixels to sample. Three times 40 fits the window's height of
            // 200.
            widget->setMinimumHeight(40);
            layout->addWidget(widget);
        }
        window.resize(200, 200);
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        const auto centreOf = [&](QWidget *widget) {
            // The widgets are direct children of the window, so their geometry is in the grab's
            // coordinates, but in logical units: at a ratio of 2 the point (100, 20) is pixel
            // (200, 40). The list has no model, so its centre shows bare background.
            return image.pixelColor(widget->geometry().center() * image.devicePixelRatio());
        };
        QCOMPARE(centreOf(projects), helper.color(StyleHelper::ColorKey::WindowBackgroundLight));
        QCOMPARE(centreOf(layers), helper.color(StyleHelper::ColorKey::WindowBackgroundLight));
        QCOMPARE(centreOf(header), helper.color(StyleHelper::ColorKey::WindowBackgroundDark));
    }
};

// The class is declared in a .cpp file, so the moc output included below has to come after its
// definition.
BRELVO_TEST_MAIN_WITH(QApplication, TestResources)
#include "tst_resources.moc"
