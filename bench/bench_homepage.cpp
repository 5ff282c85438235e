// The home page's project browser over a projects folder of 1,000 saved project files beside the
// same with 10 in the same run: opening the page (the index reloaded, the cards' model filled, the
// grid laid out and painted), a search keystroke typed into the search field and a change of sort
// order, each with the repaint it causes. The cards' thumbnails are cached first, as they are once
// the page has been shown. A frame at 60 Hz is 16.7 ms.

#include "app/Application.h"
#include "app/ImageCache.h"
#include "app/ProjectCache.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/ProjectList.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int homeBenchRounds = 15;
const double homeBenchFrame = 16.7;

struct HomeBenchFigures
{
    double open = 0.0;
    double search = 0.0;
    // One median per sort order, in the order of the sort menu.
    std::vector<double> sorts;
};

double homeBenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Waits for the work of the event loop, the worker threads and the image cache's file writes.
bool homeBenchWaitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 300000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

App::Application *homeBenchApplication()
{
    return static_cast<App::Application *>(QCoreApplication::instance());
}

// Saves projects first .. count - 1 into the folder, each a canvas with a solid layer and a
// thumbnail of its own colour, named so that searches narrow step by step and dated a minute
// apart so the date orders differ from the name orders. Saving records each in the project index.
bool homeBenchSaveProjects(const QString &folder, int first, int count)
{
    static const char *const words[] = {"Holiday", "Studio", "Wedding", "Portrait", "Catalogue", "Poster"};
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = first; i < count; ++i) {
        Project::Project project(QSize(1200, 800));
        auto *solid = new Project::SolidLayer(&project);
        const QColor color = QColor::fromHsv((i * 37) % 360, 160, 200);
        solid->setColor(color);
        project.addLayer(solid, 0);
        QImage thumbnail(400, 267, QImage::Format_ARGB32_Premultiplied);
        thumbnail.fill(color);
        project.setThumbnail(QPixmap::fromImage(thumbnail));
        const QString path = folder + QStringLiteral("/%1 %2.brelvo").arg(QLatin1String(words[(i * 7) % 6])).arg(i, 4, 10, QLatin1Char('0'));
        if (!project.save(path, QVariantMap())) {
            std::fprintf(stderr, "Cannot save %s\n", qPrintable(path));
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(start.addSecs(((i * 611) % count) * 60), QFileDevice::FileModificationTime)) {
            std::fprintf(stderr, "Cannot date %s\n", qPrintable(path));
            return false;
        }
    }
    App::ProjectCache *cache = homeBenchApplication()->projectCache();
    // The index is written by the cache's worker and read back when it has been.
    return homeBenchWaitFor([cache, count] { return cache->entries().size() == count; });
}

// Milliseconds of one operation and of the layout and repaint it causes.
template <typename Operation> double homeBenchTimed(QWidget &window, Operation operation)
{
    QElapsedTimer timer;
    timer.start();
    operation();
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1.0e6;
}

// Scrolls the grid through every card, so each has painted once and its card-sized thumbnail is in
// the image cache.
void homeBenchPaintEveryCard(QWidget &window, QListView *view)
{
    QScrollBar *bar = view->verticalScrollBar();
    for (int position = 0; position <= bar->maximum(); position += std::max(1, view->viewport()->height() / 2)) {
        bar->setValue(position);
        window.repaint();
    }
    bar->setValue(0);
    window.repaint();
}

HomeBenchFigures homeBenchRun(ProjectList &list, QStackedWidget &window, QWidget &editor)
{
    QListView *view = list.listView();
    QLineEdit *field = list.findChild<QWidget *>(QStringLiteral("searchProjectsInput"))->findChild<QLineEdit *>();
    QMenu *sortMenu = nullptr;
    for (QMenu *menu : list.findChildren<QMenu *>()) {
        if (menu->property("qaid").toString() == QLatin1String("home-page__project-list__sort-menu"))
            sortMenu = menu;
    }
    const QList<QAction *> sortActions = sortMenu ? sortMenu->actions() : QList<QAction *>();
    auto *settingsWriter = list.findChild<QThreadPool *>();

    // The editor page is shown, then the home page opens as the main window opens it.
    const auto openPage = [&] {
        window.setCurrentWidget(&editor);
        QCoreApplication::processEvents();
        return homeBenchTimed(window, [&] {
            window.setCurrentWidget(&list);
            list.refreshProjects();
        });
    };
    openPage();
    homeBenchPaintEveryCard(window, view);
    field->setFocus(Qt::OtherFocusReason);

    HomeBenchFigures figures;
    std::vector<double> opens, searches;
    std::vector<std::vector<double>> sorts(size_t(sortActions.size()));
    // Typed as a user narrows the list and widens it again; every step matches a different set.
    const QString typed = QStringLiteral("studio 01");
    for (int round = 0; round < homeBenchRounds; ++round) {
        opens.push_back(openPage());
        field->setFocus(Qt::OtherFocusReason);
        for (const QChar character : typed)
            searches.push_back(homeBenchTimed(window, [&] { QTest::keyClicks(field, QString(character)); }));
        for (int i = 0; i < typed.size(); ++i)
            searches.push_back(homeBenchTimed(window, [&] { QTest::keyClick(field, Qt::Key_Backspace); }));
        for (int order = 0; order < sortActions.size(); ++order) {
            // The order chosen is saved in the background; a user's next choice, a menu away,
            // comes long after that save has finished.
            if (settingsWriter)
                settingsWriter->waitForDone();
            sorts[size_t(order)].push_back(homeBenchTimed(window, [&] { sortActions.at(order)->trigger(); }));
        }
    }
    figures.open = homeBenchMedian(opens);
    figures.search = homeBenchMedian(searches);
    for (const std::vector<double> &order : sorts)
        figures.sorts.push_back(homeBenchMedian(order));
    return figures;
}

// QTest's options and this program's own stay out of the application's command-line parser.
int homeBenchArgc = 1;

} // namespace

int main(int, char *argv[])
{
    TestSupport::prepareEnvironment();
    // The cache's folder scans look in the home folder: it is the benchmark's own.
    const QString home = TestSupport::testRoot() + QStringLiteral("/home");
    const QString folder = home + QStringLiteral("/Projects");
    QDir().mkpath(folder);
    qputenv("HOME", QFile::encodeName(home));
    int result = 1;
    {
        App::Application application(homeBenchArgc, argv);

        QStackedWidget window;
        window.resize(1269, 721);
        auto *list = new ProjectList;
        auto *editor = new QWidget;
        window.addWidget(editor);
        window.addWidget(list);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "The window was not shown\n");

        std::printf("home page project browser, %d x %d, medians of %d rounds after a discarded one (frame budget %.1f ms)\n",
                    window.width(), window.height(), homeBenchRounds, homeBenchFrame);
        QElapsedTimer saving;
        saving.start();
        HomeBenchFigures small, large;
        bool saved = homeBenchSaveProjects(folder, 0, 10);
        if (saved) {
            homeBenchRun(*list, window, *editor); // discarded: first paints, fonts, icons and the sort menu
            small = homeBenchRun(*list, window, *editor);
            saved = homeBenchSaveProjects(folder, 10, 1000);
        }
        if (saved) {
            std::printf("(1,000 projects saved in %.1f s)\n", saving.elapsed() / 1000.0);
            large = homeBenchRun(*list, window, *editor);
            if (list->listView()->model()->rowCount() != 1000) {
                std::fprintf(stderr, "The grid shows %d cards, not 1000\n", list->listView()->model()->rowCount());
                saved = false;
            }
        }
        if (saved) {
            std::printf("%-34s %12s %12s\n", "operation", "10 projects", "1,000");
            std::printf("%-34s %9.2f ms %9.2f ms\n", "opening the page", small.open, large.open);
            std::printf("%-34s %9.2f ms %9.2f ms\n", "search keystroke", small.search, large.search);
            bool withinFrame = large.open < homeBenchFrame && large.search < homeBenchFrame;
            for (size_t order = 0; order < large.sorts.size(); ++order) {
                const QString name = QStringLiteral("sort: ") + ProjectListProxyModel::sortOptionText(int(order));
                std::printf("%-34s %9.2f ms %9.2f ms\n", qPrintable(name), small.sorts[order], large.sorts[order]);
                withinFrame = withinFrame && large.sorts[order] < homeBenchFrame;
            }
            std::printf("1,000 projects within a frame: %s\n", withinFrame ? "yes" : "no");
            result = withinFrame && large.sorts.size() == 5 ? 0 : 1;
        }
        application.imageCache()->waitForWorker();
    }
    QDir(TestSupport::testRoot()).removeRecursively();
    return result;
}
