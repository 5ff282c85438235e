#include "app/Application.h"
#include "app/ProjectCache.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/ProjectList.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QtTest>


namespace {

// QTest's own options stay out of the program's command-line parser.
int projectListTestArgc = 1;

} // namespace

class ProjectListTestApplication : public App::Application
{
public:
    ProjectListTestApplication(int &, char **argv)
        : App::Application(projectListTestArgc, argv)
    {
    }
};

class ProjectListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedProjectsShowAsCardsAndSearchIgnoresCase();

private:
    QStringList visibleNames() const;

    QString m_folder;
    ProjectList *m_list = nullptr;
};

void ProjectListTest::initTestCase()
{
    m_folder = TestSupport::testRoot() + QStringLiteral("/scratch/projects");
    QDir().mkpath(m_folder);
    App::ProjectCache *cache = static_cast<App::Application *>(QCoreApplication::instance())->projectCache();
    QVERIFY(cache);
    for (int i = 1; i <= 30; ++i) {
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
    QTRY_COMPARE(m_list->listView()->model()->rowCount(), 30);
    auto *search = m_list->findChild<QWidget *>(QStringLiteral("searchProjectsInput"));
    QLineEdit *field = search->findChild<QLineEdit *>();
    QVERIFY(field);
    QTest::mouseClick(field, Qt::LeftButton);
    // Fixed text, not a pattern: "y 1" matches "Holiday 1", "Holiday 11", ... but "." matches nothing.
    QTest::keyClicks(field, QStringLiteral("HOLIDAY 1"));
    QTRY_COMPARE(visibleNames(), (QStringList{QStringLiteral("Holiday 1"), QStringLiteral("Holiday 11"), QStringLiteral("Holiday 13"),
                                              QStringLiteral("Holiday 15"), QStringLiteral("Holiday 17"), QStringLiteral("Holiday 19")}));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("."));
    QTRY_VERIFY(visibleNames().isEmpty());
    QTest::keyClick(field, Qt::Key_Backspace);
    QTRY_COMPARE(visibleNames().size(), 30);
}

BRELVO_TEST_MAIN_WITH(ProjectListTestApplication, ProjectListTest)
#include "tst_projectlist.moc"
