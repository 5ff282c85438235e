/*
 * Drives the project browser with clicks, keys and menus, and checks what its grid shows against
 * the project cache, the settings and the files on disk. The cases share one browser, one folder
 * of project files and the application's cache. Projects go into the cache, which rewrites and
 * reloads its index in its own time, so a check on the grid after such a change usually polls
 * until the cards have caught up. Popups and dialogs are met by callbacks that are set up before
 * the click that opens them.
 */
#include "app/Application.h"
#include "tests/support/ProgramTestApplication.h"
#include "app/ProjectCache.h"
#include "app/Settings.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/ProjectList.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/MessageDialog.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QtTest>

#include <memory>
#include <optional>

// Qt Test runs these slots in the order they are declared, and the cases lean on it: the first one
// counts exactly the thirty projects of initTestCase, later ones add more, and the last one wrecks
// the index they all read.
class ProjectListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedProjectsShowAsCardsAndSearchIgnoresCase();
    void sortOrderIsRememberedAcrossARestart_data();
    void sortOrderIsRememberedAcrossARestart();
    void projectsOpenedOnOneSecondShowTheLastOpenedFirst();
    void hiddenProjectsLeaveTheGridUntilShown();
    void deletingAsksAndOnlyYesDeletesOrSilencesTheQuestion_data();
    void deletingAsksAndOnlyYesDeletesOrSilencesTheQuestion();
    void cardMenuOpensLeftOfTheClick();
    void tabShowsTheFocusOnTheShowHiddenBox();
    void damagedProjectIndexShowsTheEmptyState();

private:
    // A second browser in the program's look, shown and active.
    std::unique_ptr<ProjectList> styledList();
    // Sorted by name, for checks on which cards are there; shownNames keeps the grid's own order.
    QStringList visibleNames() const;
    QStringList shownNames(ProjectList *list) const;
    QString addProject(const QString &name);
    QModelIndex cardNamed(const QString &name) const;
    static QStringList hiddenInCache();
    QStringList cardMenuEntries(const QString &name);
    // The entries of the browser's sort menu that show a mark.
    static QStringList checkedSortEntries(ProjectList *list);
    void chooseFromCardMenu(const QString &name, const QString &entry);

    // Set in initTestCase, and the folder that addProject writes to. Cache keys are derived from
    // paths below it, so cases build those paths from this same string.
    QString m_folder;
    // Created in initTestCase and used from then on, so its search text, sort order and tick box
    // carry over from one case to the next.
    ProjectList *m_list = nullptr;
};

void ProjectListTest::initTestCase()
{
    m_folder = TestSupport::testRoot() + QStringLiteral("/scratch/projects");
    QDir().mkpath(m_folder);
    App::ProjectCache *cache = static_cast<App::Application *>(QCoreApplication::instance())->projectCache();
    QVERIFY(cache);
    for (int i = 1; i <= 30; ++i) {
        // Odd numbers become "Holiday", even ones "Studio": fifteen of each, such as "Holiday 1"
        // and "Studio 2". Later cases name cards by this rule, so "Studio 4" exists and "Holiday
        // 4" does not.
        const QString name = i % 2 ? QStringLiteral("Holiday %1").arg(i) : QStringLiteral("Studio %1").arg(i);
        QFile file(m_folder + QLatin1Char('/') + name + QStringLiteral(".brelvo"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("project");
        file.close();
        cache->upsert(file.fileName(), name, QPixmap());
    }
    m_list = new ProjectList;
    m_list->resize(1269, 721);
    TestSupport::showActive(m_list);
}

// Reads the rows of the view's model, so a card scrolled out of sight still counts, while one that
// the search or the hiding filters out does not.
QStringList ProjectListTest::visibleNames() const
{
    QStringList names;
    QAbstractItemModel *model = m_list->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    names.sort();
    return names;
}

void ProjectListTest::savedProjectsShowAsCardsAndSearchIgnoresCase()
{
    BRELVO_TRY_COMPARE(m_list->listView()->model()->rowCount(), 30);
    auto *search = m_list->findChild<QWidget *>(QStringLiteral("searchProjectsInput"));
    QLineEdit *field = search->findChild<QLineEdit *>();
    QVERIFY(field);
    QTest::mouseClick(field, Qt::LeftButton);
    // Fixed text, not a pattern: "y 1" matches "Holiday 1", "Holiday 11", ... but "." matches nothing.
    QTest::keyClicks(field, QStringLiteral("HOLIDAY 1"));
    // Of the names with a number starting with 1, those from 10 to 18 that are even are "Studio"
    // projects, which leaves 1, 11, 13, 15, 17 and 19.
    BRELVO_TRY_COMPARE(visibleNames(), (QStringList{QStringLiteral("Holiday 1"), QStringLiteral("Holiday 11"), QStringLiteral("Holiday 13"),
                                                    QStringLiteral("Holiday 15"), QStringLiteral("Holiday 17"), QStringLiteral("Holiday 19")}));
    // Selects the old text so that the next key replaces it instead of adding to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("."));
    // Each project's path contains a "." before its extension, so an empty grid also shows that
    // the search looks at the name and not at the path.
    BRELVO_TRY_VERIFY(visibleNames().isEmpty());
    // Empties the field. Besides checking that all cards return, this leaves the shared browser
    // unfiltered for the cases that follow.
    QTest::keyClick(field, Qt::Key_Backspace);
    BRELVO_TRY_COMPARE(visibleNames().size(), 30);
}

// Takes the browser as an argument so that a second one can be read next to the shared one.
QStringList ProjectListTest::shownNames(ProjectList *list) const
{
    QStringList names;
    QAbstractItemModel *model = list->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

// Writes the file and enters it in the cache, then returns its path, or an empty string when the
// file can't be opened. The card is not there yet on return: callers poll cardNamed for it.
// QVERIFY can't be used in here, as it returns without a value.
QString ProjectListTest::addProject(const QString &name)
{
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".brelvo");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("project");
    file.close();
    static_cast<App::Application *>(QCoreApplication::instance())->projectCache()->upsert(path, name, QPixmap());
    return path;
}

// Looks in the shared browser only, for the exact name with its case. An invalid index means that
// no such card is in the grid, which is how the cases check that one is gone. Fetch the index
// again after any change to the model, since a plain QModelIndex does not follow it.
QModelIndex ProjectListTest::cardNamed(const QString &name) const
{
    QAbstractItemModel *model = m_list->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == name)
            return model->index(row, 0);
    }
    return QModelIndex();
}

// Asks the cache rather than the grid, so it tells whether a project is marked as hidden even
// while hidden ones are being shown.
QStringList ProjectListTest::hiddenInCache()
{
    QStringList names;
    for (const App::ProjectCacheEntry &entry : static_cast<App::Application *>(QCoreApplication::instance())->projectCache()->entries()) {
        if (entry.hidden)
            names.append(entry.filename);
    }
    return names;
}

// Right-clicks the card and reads its menu's entries.
QStringList ProjectListTest::cardMenuEntries(const QString &name)
{
    QStringList entries;
    // Has to be in place before the click: the entries are returned straight after
    // chooseFromCardMenu, with no wait of their own.
    const auto reader = TestSupport::whenPopupOpens([&entries](QWidget *popup) {
        for (QAction *action : popup->actions())
            entries.append(action->text());
        popup->close();
    });
    // With an empty entry no chooser is set up in there, so the reader above is the one that
    // handles the menu.
    chooseFromCardMenu(name, QString());
    return entries;
}

// Right-clicks the card, as a user does, and picks `entry` from its menu (none when empty; the
// caller then handles the menu itself).
void ProjectListTest::chooseFromCardMenu(const QString &name, const QString &entry)
{
    const QModelIndex card = cardNamed(name);
    // A failed check leaves this function only. The calling case runs on, already marked as
    // failed.
    QVERIFY2(card.isValid(), qPrintable(name));
    QListView *view = m_list->listView();
    // A card outside the viewport would have its centre outside it too, and the click would miss.
    view->scrollTo(card);
    const QPoint at = view->visualRect(card).center();
    // Declared outside the branch so that the waiter lives until the clicks at the end of the
    // function.
    std::optional<TestSupport::WindowWaiter> chooser;
    if (!entry.isEmpty()) {
        chooser = TestSupport::whenPopupOpens([entry](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            for (QAction *action : popup->actions()) {
                if (action->text() == entry)
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
        });
    }
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    // The right press sent by QTest brings no context menu event with it, so one is sent by hand,
    // with the position both in the viewport and on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
}

// Finds the sort menu among all the browser's menus by its "qaid" property. Returning a list lets
// the caller catch two marked entries, or none, as well as a wrong one.
QStringList ProjectListTest::checkedSortEntries(ProjectList *list)
{
    QStringList checked;
    for (QMenu *menu : list->findChildren<QMenu *>()) {
        if (menu->property("qaid").toString() != QLatin1String("home-page__project-list__sort-menu"))
            continue;
        for (QAction *action : menu->actions()) {
            if (action->isCheckable() && action->isChecked())
                checked.append(action->text());
        }
    }
    return checked;
}

void ProjectListTest::sortOrderIsRememberedAcrossARestart_data()
{
    // The entry is both the position in the sort menu and the number expected in the settings. A
    // dateRole of -1 stands for an order by name, where there is no date to compare.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dateRole");
    QTest::newRow("opened") << 0 << "Opened recently" << int(ProjectListProxyModel::OpenedRole);
    QTest::newRow("modified") << 1 << "Modified recently" << int(ProjectListProxyModel::ModifiedRole);
    QTest::newRow("created") << 2 << "Created recently" << int(ProjectListProxyModel::CreatedRole);
    QTest::newRow("a-z") << 3 << "Project name A-Z" << -1;
    QTest::newRow("z-a") << 4 << "Project name Z-A" << -1;
}

void ProjectListTest::sortOrderIsRememberedAcrossARestart()
{
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(int, dateRole);
    App::ProjectCache *cache = static_cast<App::Application *>(QCoreApplication::instance())->projectCache();
    // Only the first row to run adds these projects; the rows after it find them in place. "Zebra"
    // and "apple" are a pair whose order depends on case: "Z" sorts before "a" only when case
    // counts.
    if (!cardNamed(QStringLiteral("Zebra")).isValid()) {
        QVERIFY(!addProject(QStringLiteral("Zebra")).isEmpty());
        QVERIFY(!addProject(QStringLiteral("apple")).isEmpty());
        // Later than any other project's opening, so "Holiday 3" must lead the order by opening.
        // The check below goes by day, so it does not matter that the index drops fractions of a
        // second.
        const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
        cache->setOpened(App::ProjectCache::keyForPath(m_folder + QStringLiteral("/Holiday 3.brelvo")), tomorrow);
        BRELVO_TRY_VERIFY(cardNamed(QStringLiteral("apple")).isValid());
        // The cache writes its index and reloads it in its own time: the cards come back from it.
        BRELVO_TRY_VERIFY(cardNamed(QStringLiteral("Holiday 3")).data(ProjectListProxyModel::OpenedRole).toDateTime().daysTo(tomorrow) == 0);
    }

    auto *sort = m_list->findChild<QPushButton *>(QStringLiteral("sortButton"));
    // Picks by position, not by text, so a new entry or separator in the menu shifts the numbers
    // in the data rows.
    const auto chooser = TestSupport::whenPopupOpens([entry](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(entry)).center());
    });
    QTest::mouseClick(sort, Qt::LeftButton);
    BRELVO_TRY_COMPARE(sort->text(), QStringLiteral("SORT: ") + text);
    // The fallback of -1 is no entry's number, so a setting that was never written fails for entry
    // 0 too.
    QCOMPARE(App::Settings::instance().value(QStringLiteral("home/sortOrder"), -1).toInt(), entry);
    QCOMPARE(checkedSortEntries(m_list), QStringList{text});

    // A new browser, as at the next start, comes back in the order chosen, and its menu marks it.
    ProjectList restarted;
    // Built after the choice was stored. The checks on it don't poll, so the order has to be in
    // place once the constructor is done.
    restarted.resize(1269, 721);
    QCOMPARE(restarted.findChild<QPushButton *>(QStringLiteral("sortButton"))->text(), QStringLiteral("SORT: ") + text);
    QCOMPARE(checkedSortEntries(&restarted), QStringList{text});
    const QStringList names = shownNames(&restarted);
    // Both lists are sorted before they are compared: the new browser must hold the same projects,
    // none lost or doubled, whatever their order.
    QStringList before = shownNames(m_list);
    QStringList after = names;
    before.sort();
    after.sort();
    QCOMPARE(after, before);
    if (dateRole < 0) {
        // Names compare case-sensitively: upper case sorts before lower case.
        const int zebra = names.indexOf(QStringLiteral("Zebra"));
        const int apple = names.indexOf(QStringLiteral("apple"));
        QVERIFY(entry == 3 ? zebra < apple : apple < zebra);
        // Plain string order, with digits compared one by one: "Holiday 11" comes before "Holiday
        // 3". The names are all different, so reversing the list gives exactly one Z-A order.
        QStringList expected = names;
        std::sort(expected.begin(), expected.end());
        if (entry == 4)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(names, expected);
    } else {
        QAbstractItemModel *model = restarted.listView()->model();
        for (int row = 1; row < model->rowCount(); ++row) {
            // Equal dates are allowed next to each other, since many projects are entered within
            // the same second.
            QVERIFY2(model->index(row - 1, 0).data(dateRole).toDateTime() >= model->index(row, 0).data(dateRole).toDateTime(),
                     qPrintable(names.at(row)));
        }
        if (entry == 0)
            QCOMPARE(names.first(), QStringLiteral("Holiday 3"));
    }
}

// The index keeps dates to the second: a project opened on the same second as another, after it,
// still comes first, also once a thumbnail of the other is written late.
void ProjectListTest::projectsOpenedOnOneSecondShowTheLastOpenedFirst()
{
    App::ProjectCache *cache = static_cast<App::Application *>(QCoreApplication::instance())->projectCache();
    auto *sort = m_list->findChild<QPushButton *>(QStringLiteral("sortButton"));
    // The sort case ends on its Z-A row and leaves the shared browser in that order, so this case
    // chooses the order by opening itself.
    const auto chooser = TestSupport::whenPopupOpens([](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(0)).center());
    });
    QTest::mouseClick(sort, Qt::LeftButton);
    BRELVO_TRY_COMPARE(sort->text(), QStringLiteral("SORT: Opened recently"));

    const QString first = m_folder + QStringLiteral("/Studio 8.brelvo");
    const QString second = m_folder + QStringLiteral("/Holiday 9.brelvo");
    // A whole second three days ahead, 259200 seconds from now. That is past the one day given to
    // "Holiday 3" in the sort case, so the two projects here take the first two places.
    const QDateTime sameSecond = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3 * 86400);
    // Waits for the cache to finish with the first opening before it gets the second, and returns
    // false if that takes too long. Both get the same date, so only the turn in which they come
    // can tell them apart.
    const auto openInTurn = [&](const QString &earlier, const QString &later) {
        cache->setOpened(App::ProjectCache::keyForPath(earlier), sameSecond);
        const bool written = cache->waitUntilIdle(TestLimits::waitMs());
        cache->setOpened(App::ProjectCache::keyForPath(later), sameSecond);
        return written;
    };
    QVERIFY(openInTurn(first, second));
    BRELVO_TRY_COMPARE(shownNames(m_list).mid(0, 2), (QStringList{QStringLiteral("Holiday 9"), QStringLiteral("Studio 8")}));
    // Created before the thumbnail is handed over, so that the update it causes can't be missed.
    QSignalSpy reloaded(cache, &App::ProjectCache::cacheUpdated);
    QPixmap thumbnail(30, 20);
    thumbnail.fill(Qt::green);
    cache->thumbnailWritten(first, QStringLiteral("Studio 8"), thumbnail);
    // The order checked next was already right before the thumbnail, so polling for it would pass
    // at once and prove nothing. Waiting for the cache's update makes the check look at the
    // reloaded list.
    QVERIFY(reloaded.wait(TestLimits::waitMs()));
    QCOMPARE(shownNames(m_list).mid(0, 2), (QStringList{QStringLiteral("Holiday 9"), QStringLiteral("Studio 8")}));
    // The same two in the other turn. The first result alone would also come from breaking the tie
    // by name, as "Holiday 9" sorts before "Studio 8".
    QVERIFY(openInTurn(second, first));
    BRELVO_TRY_COMPARE(shownNames(m_list).mid(0, 2), (QStringList{QStringLiteral("Studio 8"), QStringLiteral("Holiday 9")}));
}

void ProjectListTest::hiddenProjectsLeaveTheGridUntilShown()
{
    const QString name = QStringLiteral("Studio 4");
    BRELVO_TRY_VERIFY(cardNamed(name).isValid());
    QCOMPARE(cardMenuEntries(name), (QStringList{QStringLiteral("Open"), QStringLiteral("Delete project"),
                                                 QStringLiteral("Hide"), QStringLiteral("Show in File Manager")}));
    chooseFromCardMenu(name, QStringLiteral("Hide"));
    BRELVO_TRY_VERIFY(!cardNamed(name).isValid());
    BRELVO_TRY_COMPARE(hiddenInCache(), QStringList{name});

    auto *showHidden = m_list->findChild<QCheckBox *>(QStringLiteral("showHiddenProjectsCheckbox"));
    QTest::mouseClick(showHidden, Qt::LeftButton, {}, showHidden->rect().center());
    BRELVO_TRY_VERIFY(cardNamed(name).isValid());
    // The third entry, where "Hide" stood, is the one that changes with the project's state.
    QCOMPARE(cardMenuEntries(name).at(2), QStringLiteral("Unhide"));
    chooseFromCardMenu(name, QStringLiteral("Unhide"));
    // Unticks the box again, so that the card has to stay because the project is no longer hidden
    // and not because hidden ones are shown. It also puts the shared browser back as it was.
    QTest::mouseClick(showHidden, Qt::LeftButton, {}, showHidden->rect().center());
    BRELVO_TRY_VERIFY(!showHidden->isChecked());
    BRELVO_TRY_VERIFY(cardNamed(name).isValid());
    BRELVO_TRY_VERIFY(hiddenInCache().isEmpty());
}

namespace {

// How the question is answered: a click on a button, or a key.
constexpr int answerEscape = -1;
// Both are negative, so neither can equal a button of QDialogButtonBox, whose values are positive;
// one int column can then carry either kind of answer.
constexpr int answerReturn = -2;

} // namespace

void ProjectListTest::deletingAsksAndOnlyYesDeletesOrSilencesTheQuestion_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("no") << false << int(QDialogButtonBox::No) << false;
    // Ticking the box while refusing must neither delete the project nor turn the question off.
    QTest::newRow("ticked no") << true << int(QDialogButtonBox::No) << false;
    QTest::newRow("ticked close") << true << answerEscape << false;
    // The default button keeps the file.
    QTest::newRow("return") << false << answerReturn << false;
    QTest::newRow("yes") << false << int(QDialogButtonBox::Yes) << true;
    QTest::newRow("ticked yes") << true << int(QDialogButtonBox::Yes) << true;
}

void ProjectListTest::deletingAsksAndOnlyYesDeletesOrSilencesTheQuestion()
{
    QFETCH(bool, tick);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    // An earlier row may have left the question turned off, also by failing before its own
    // clean-up at the end.
    App::Settings::instance().unset(QStringLiteral("delete-project-from-list"), App::User);
    // Each row gets its own project, such as "Doomed ticked no", so one kept by an earlier row
    // can't be taken for this row's.
    const QString name = QStringLiteral("Doomed ") + QTest::currentDataTag();
    const QString path = addProject(name);
    QVERIFY(!path.isEmpty());
    BRELVO_TRY_VERIFY(cardNamed(name).isValid());

    // Two flags, so that a question that never opened fails differently from one that opened but
    // could not be answered.
    bool asked = false;
    bool answered = false;
    QString message;
    int gapBeforeYes = -1;
    const auto answerer = TestSupport::whenModalOpens<MessageDialog>([&, tick, answer](MessageDialog *dialog) {
        asked = true;
        message = dialog->findChild<QLabel *>(QStringLiteral("message"))->text();
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("dontShowMe"));
        QPushButton *yes = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Yes);
        // From the end of the box's text to the Yes button.
        gapBeforeYes = yes->mapTo(dialog, QPoint(0, 0)).x() - (box->mapTo(dialog, QPoint(0, 0)).x() + box->sizeHint().width());
        if (tick)
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        if (answer == answerEscape || answer == answerReturn) {
            // A key reaches the control that has the keyboard, as the user's would: the question takes the
            // keyboard only some time after it opens (when its window becomes the active one).
            const auto focused = [dialog] {
                return dialog->isActiveWindow() && dialog->focusWidget() && dialog->focusWidget()->hasFocus();
            };
            // Returning here leaves `answered` false, and the check after the menu click then
            // reports that the keyboard never came.
            if (!TestLimits::waitFor(focused))
                return;
            // Return goes to whichever control has the focus on opening, so the "return" row tests
            // what the dialog offers by default and not a button chosen here.
            QTest::keyClick(dialog->focusWidget(), answer == answerEscape ? Qt::Key_Escape : Qt::Key_Return);
        } else {
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::StandardButton(answer)),
                              Qt::LeftButton);
        }
        answered = true;
    });
    chooseFromCardMenu(name, QStringLiteral("Delete project"));
    BRELVO_TRY_VERIFY(asked);
    BRELVO_TRY_VERIFY2(answered, "the question never took the keyboard");
    QVERIFY2(message.contains(QStringLiteral("\"%1\"").arg(name)), qPrintable(message));
    QVERIFY2(gapBeforeYes >= 10, qPrintable(QStringLiteral("%1 pixels between the box and Yes").arg(gapBeforeYes)));
    // The grid, the file and the cache must agree. Where the project is kept, this passes at once,
    // and the two checks after it show that nothing was removed behind the grid.
    BRELVO_TRY_COMPARE(!cardNamed(name).isValid(), deleted);
    QCOMPARE(!QFile::exists(path), deleted);
    App::ProjectCache *cache = static_cast<App::Application *>(QCoreApplication::instance())->projectCache();
    bool listed = false;
    for (const App::ProjectCacheEntry &entry : cache->entries())
        listed = listed || entry.path == path;
    QCOMPARE(!listed, deleted);
    // Only a ticked Yes turns the question off: the next delete then goes ahead without one.
    const bool silenced = tick && answer == QDialogButtonBox::Yes;
    // Looks at whether the setting exists at the user's level, not at its value: any answer but a
    // ticked Yes must leave no trace there.
    QCOMPARE(App::Settings::instance().contains(QStringLiteral("delete-project-from-list"), App::User), silenced);
    if (silenced) {
        const QString next = addProject(QStringLiteral("Doomed without asking"));
        BRELVO_TRY_VERIFY(cardNamed(QStringLiteral("Doomed without asking")).isValid());
        asked = false;
        chooseFromCardMenu(QStringLiteral("Doomed without asking"), QStringLiteral("Delete project"));
        BRELVO_TRY_VERIFY(!QFile::exists(next));
        QVERIFY(!asked);
        BRELVO_TRY_VERIFY(!cardNamed(QStringLiteral("Doomed without asking")).isValid());
    }
    // The "ticked yes" row has stored the user's choice by now; removed, so that later deletions
    // ask again.
    App::Settings::instance().unset(QStringLiteral("delete-project-from-list"), App::User);
}

// The caller owns the browser, which goes away at the end of its case. The style sheet is set
// before the window is shown, because the cases that use this measure positions and colours.
// Helpers such as cardNamed don't look at it, as they read the shared browser.
std::unique_ptr<ProjectList> ProjectListTest::styledList()
{
    auto list = std::make_unique<ProjectList>();
    list->setStyleSheet(StyleHelper::shared()->styleSheet());
    list->resize(1269, 721);
    TestSupport::showActive(list.get());
    return list;
}

// A right click on a card opens its menu with the menu's right edge at the click, its top at the
// click's height, whatever the width of its longest entry.
void ProjectListTest::cardMenuOpensLeftOfTheClick()
{
    const std::unique_ptr<ProjectList> list = styledList();
    QListView *view = list->listView();
    // The card used below is at row 2, so at least three have to be there.
    BRELVO_TRY_VERIFY(view->model()->rowCount() > 2);
    // A card of the third column, with room for the menu on its left.
    const QModelIndex card = view->model()->index(2, 0);
    const QPoint at = view->visualRect(card).center();
    const QPoint global = view->viewport()->mapToGlobal(at);
    QVERIFY(view->viewport()->mapTo(list.get(), at).x() > 400);
    QRect opened;
    QStringList entries;
    // The geometry is taken while the menu is open. `opened` starts as an invalid rectangle, so a
    // valid one shows that the menu came up and was read.
    const auto reader = TestSupport::whenPopupOpens([&](QWidget *popup) {
        opened = popup->geometry();
        for (QAction *action : popup->actions())
            entries << action->text();
        popup->close();
    });
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, global);
    QApplication::sendEvent(view->viewport(), &event);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    BRELVO_TRY_VERIFY(opened.isValid());
    QCOMPARE(entries.size(), 4);
    // Adds x and width because QRect::right() is one pixel less: a menu 180 wide at x 520 ends at
    // 700, the click, while right() gives 699.
    QCOMPARE(opened.x() + opened.width(), global.x());
    QCOMPARE(opened.y(), global.y());
}

// Tab from the search field, as a user walks the tool bar, reaches the box, which shows it has the focus.
void ProjectListTest::tabShowsTheFocusOnTheShowHiddenBox()
{
    const std::unique_ptr<ProjectList> list = styledList();
    auto *box = list->findChild<QCheckBox *>(QStringLiteral("showHiddenProjectsCheckbox"));
    // Taken before any key or click, as the look without focus that the later picture is compared
    // with.
    const QImage before = box->grab().toImage();
    QLineEdit *search = list->findChild<QWidget *>(QStringLiteral("searchProjectsInput"))->findChild<QLineEdit *>();
    QTest::mouseClick(search, Qt::LeftButton);
    // Tab is pressed twice because another control takes the focus between the search field and
    // the box. A change to the tool bar's tab order changes the count.
    QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
    QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
    BRELVO_TRY_VERIFY(box->hasFocus());
    const QImage focused = box->grab().toImage();
    // The loop reads both pictures at the same coordinates, which only makes sense when they are
    // equally large.
    QCOMPARE(focused.size(), before.size());
    // The focus colour rings the box: most of a line of it on each side.
    const QColor mark = StyleHelper::shared()->color(StyleHelper::ColorKey::FocusBackground);
    int marked = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            // Counts only pixels that have newly taken the colour, so any that had it without the
            // focus don't help the test pass.
            if (focused.pixelColor(x, y) == mark && before.pixelColor(x, y) != mark)
                ++marked;
        }
    }
    // The side in the picture's own pixels: were size(0.875) to give 14 on a screen with a ratio
    // of 1.5, it would be 21, and at least 63 marked pixels would be needed. Three sides' worth
    // out of four leaves room for corners that are rounded or blended.
    const int side = qRound(StyleHelper::shared()->size(0.875) * focused.devicePixelRatioF());
    QVERIFY2(marked >= 3 * side, qPrintable(QStringLiteral("%1 pixels of the focus colour").arg(marked)));
}

void ProjectListTest::damagedProjectIndexShowsTheEmptyState()
{
    App::ProjectCache *cache = static_cast<App::Application *>(QCoreApplication::instance())->projectCache();
    // The cache's worker writes the index of the earlier cases' changes whenever it gets to them, on a
    // loaded machine after the damage below unless they are written first.
    QVERIFY(cache->waitUntilIdle(TestLimits::waitMs()));
    QFile index(App::ProjectCache::filePath());
    QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // JSON that breaks off in the middle of an entry, so the index can't be parsed at all.
    index.write("{\"entries\": [ {\"key\": ");
    index.close();
    // The two checks after this don't poll: the damaged index must have been read, and the grid
    // emptied, by the time the call returns.
    m_list->refreshProjects();
    QCOMPARE(m_list->listView()->model()->rowCount(), 0);
    QVERIFY(cache->entries().isEmpty());
    QLabel *shown = nullptr;
    // Searches by text among the browser's direct children, which finds the label whether it is
    // shown or not; its visibility is checked separately, here and once a project is back.
    for (QLabel *label : m_list->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->text().startsWith(QStringLiteral("You don't have any projects yet.")))
            shown = label;
    }
    QVERIFY(shown);
    BRELVO_TRY_VERIFY(shown->isVisible());
    // The browser keeps working: a project saved afterwards appears.
    QVERIFY(!addProject(QStringLiteral("After the damage")).isEmpty());
    BRELVO_TRY_VERIFY(cardNamed(QStringLiteral("After the damage")).isValid());
    BRELVO_TRY_VERIFY(!shown->isVisible());
}

// The cases cast QCoreApplication::instance() to App::Application to reach the cache, so the
// application class named here has to be one.
BRELVO_TEST_MAIN_WITH(ProgramTestApplication, ProjectListTest)
#include "tst_projectlist.moc"
