#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/masks/GradientMask.h"
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "ui/dialogs/CanvasSettingsDialog.h"
#include "ui/export/BatchControls.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/panels/MaskItem.h"
#include "ui/panels/TextControls.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/LevelsEditor.h"
#include "ui/widgets/TabButtons.h"
#include "ui/widgets/VisualTabOrder.h"
#include "ui/widgets/WidgetListItem.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QPixmap>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

namespace {

// A row of a list that, as a text row with its editor open, hands the focus on to its editor.
class EditorRow : public WidgetListItem
{
public:
    explicit EditorRow(QWidget *parent) : WidgetListItem(parent), m_editor(new QLineEdit(this))
    {
        m_editor->setObjectName(QStringLiteral("rowEditor"));
        (new QHBoxLayout(this))->addWidget(m_editor);
    }

protected:
    void focusInEvent(QFocusEvent *) override { m_editor->setFocus(Qt::OtherFocusReason); }

private:
    QLineEdit *m_editor;
};

QPushButton *button(QWidget *parent, const char *name)
{
    auto *widget = new QPushButton(QString::fromLatin1(name), parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QStringList names(const QList<QWidget *> &widgets)
{
    QStringList all;
    for (QWidget *widget : widgets)
        all << widget->objectName();
    return all;
}

// A window of the program that holds an exclusive group of buttons, with the project it shows, and the
// controls from which Tab and Shift+Tab walk to the group (one control where the window's walk wraps
// around).
struct GroupHolder
{
    std::unique_ptr<Project::Project> project;
    std::unique_ptr<QWidget> window;
    QButtonGroup *group = nullptr;
    QWidget *before = nullptr;
    QWidget *after = nullptr;
};

// A panel in the column of panels, between a button before it and one after it, as a window holds it.
void putInColumn(GroupHolder &holder, QWidget *panel)
{
    auto host = std::make_unique<KeyboardWalk::ColumnHost>();
    host->addPanel(panel);
    host->resize(460, 600);
    holder.before = host->before();
    holder.after = host->after();
    holder.window = std::move(host);
}

GroupHolder holderOf(const QString &name)
{
    GroupHolder holder;
    holder.project = std::make_unique<Project::Project>(QSize(600, 400));
    Project::Project *project = holder.project.get();
    if (name == QLatin1String("canvas tools")) {
        auto window = std::make_unique<MainWindow>();
        window->newProject();
        holder.group = window->findChild<QButtonGroup *>(QStringLiteral("hudMode"));
        holder.before = holder.after = window->findChild<QWidget *>(QStringLiteral("homeScreenButton"));
        holder.window = std::move(window);
    } else if (name.startsWith(QLatin1String("text "))) {
        auto *layer = new Project::TextLayer(QStringLiteral("Hello"), QFont(QStringLiteral("DejaVu Sans"), 32), project);
        // A text box of a fixed size: its text is aligned vertically as well.
        layer->setSizeRestricted(true);
        project->addLayer(layer, 0);
        auto *panel = new TextControls;
        panel->setProject(project);
        panel->updateSelectedLayer(layer);
        const QString groupName = name == QLatin1String("text alignment")      ? QStringLiteral("hAlignBtns")
                                  : name == QLatin1String("text capitalisation") ? QStringLiteral("fontCapitalisationBtns")
                                                                                 : QStringLiteral("vAlignBtns");
        holder.group = panel->findChild<QButtonGroup *>(groupName);
        putInColumn(holder, panel);
    } else if (name == QLatin1String("mask modes")) {
        auto *layer = new Project::SolidLayer(project);
        project->addLayer(layer, 0);
        auto *mask = new Project::Masks::GradientMask;
        layer->addMask(mask, 0);
        auto *row = new MaskItem(project, layer, mask);
        holder.group = row->findChild<QButtonGroup *>(QStringLiteral("mode"));
        putInColumn(holder, row);
    } else if (name == QLatin1String("batch modes")) {
        auto *panel = new BatchControls;
        holder.group = panel->contentVariationsButton()->group();
        putInColumn(holder, panel);
    } else if (name == QLatin1String("print orientation")) {
        QPixmap canvas(60, 40);
        canvas.fill(Qt::gray);
        holder.window = std::make_unique<PrintSettingsDialog>(canvas, project);
        holder.group = holder.window->findChild<QPushButton *>(QStringLiteral("btn_portrait"))->group();
        holder.before = holder.after = holder.window->findChild<QWidget *>(QStringLiteral("input_printer"));
    } else if (name == QLatin1String("canvas orientation")) {
        // A print size: its canvas can be turned.
        project->setTemplateId(2003);
        holder.window = std::make_unique<CanvasSettingsDialog>(project);
        holder.group = holder.window->findChild<QPushButton *>(QStringLiteral("landscapeButton"))->group();
        holder.before = holder.after = holder.window->findChild<QWidget *>(QStringLiteral("templateId"));
    } else if (name == QLatin1String("curves channels") || name == QLatin1String("levels channels")) {
        if (name.startsWith(QLatin1String("curves")))
            holder.window = std::make_unique<CurvesEditor>();
        else
            holder.window = std::make_unique<LevelsEditor>();
        holder.group = holder.window->findChild<QButtonGroup *>(QStringLiteral("btns_channels"));
        // The editor walks around: any control of its own that Tab reaches will do.
        for (QWidget *widget = holder.window->nextInFocusChain(); widget != holder.window.get() && !holder.before;
             widget = widget->nextInFocusChain()) {
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !(button && button->group() == holder.group))
                holder.before = holder.after = widget;
        }
    } else if (name == QLatin1String("effect tabs")) {
        // A row of an effect's controls: a field before the tabs and one after.
        holder.window = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(holder.window.get());
        holder.before = holder.after = new QLineEdit(holder.window.get());
        row->addWidget(holder.before);
        auto *tabs = new TabButtons(holder.window.get());
        for (const char *value : {"near", "middle", "far"})
            tabs->addButton(QLatin1String(value), QLatin1String(value), QString(), qstrcmp(value, "middle") == 0);
        row->addWidget(tabs);
        row->addWidget(new QLineEdit(holder.window.get()));
        holder.group = tabs->findChild<QButtonGroup *>();
    }
    return holder;
}

QString described(const QWidget *widget)
{
    return widget ? QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                  : QStringLiteral("nothing");
}

// Presses Tab, or Shift+Tab, until the keys land on a button of the group: that button, or null when
// they do not within the window's stops.
QAbstractButton *walkInto(QButtonGroup *group, bool forwards)
{
    for (int step = 0; step < 200; ++step) {
        if (!TestSupport::pressInFocus(forwards ? Qt::Key_Tab : Qt::Key_Backtab, forwards ? Qt::NoModifier : Qt::ShiftModifier))
            return nullptr;
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button && button->group() == group)
            return button;
    }
    return nullptr;
}

// From the group's button that holds the keys, Tab leaves the group and Shift+Tab comes back to that
// button; what went otherwise.
QString tabLeavesTheGroupAndComesBack(QButtonGroup *group)
{
    QWidget *stop = QApplication::focusWidget();
    if (!TestSupport::pressInFocus(Qt::Key_Tab))
        return QStringLiteral("no widget has the keys for Tab");
    QWidget *after = QApplication::focusWidget();
    auto *button = qobject_cast<QAbstractButton *>(after);
    if (button && button->group() == group)
        return QStringLiteral("Tab went on from %1 to %2 in the same group").arg(described(stop), described(after));
    if (!TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier))
        return QStringLiteral("no widget has the keys for Shift+Tab");
    if (QApplication::focusWidget() != stop)
        return QStringLiteral("Shift+Tab from %1 came back to %2, not to %3")
            .arg(described(after), described(QApplication::focusWidget()), described(stop));
    return QString();
}

} // namespace

// The order Tab walks in a region is the order the layouts show: a grid row by row whatever the order its
// cells were filled in, a box laid out right to left from the right; a control is one stop however it is
// made, a list row is a stop before its own controls, an exclusive group of buttons is one stop, and what
// is hidden, disabled or hands its focus to the widget around it is no stop.
class TestVisualTabOrder : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QScrollArea> m_window;
    QWidget *m_region = nullptr;

private slots:
    void init()
    {
        m_window = std::make_unique<QScrollArea>();
        m_window->setWidgetResizable(true);
        m_region = new QWidget;
        m_region->setObjectName(QStringLiteral("region"));
        auto *column = new QVBoxLayout(m_region);

        auto *grid = new QGridLayout;
        grid->addWidget(button(m_region, "gridBelow"), 1, 0);
        grid->addWidget(button(m_region, "gridRight"), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("label"), m_region), 0, 0);
        grid->addWidget(button(m_region, "gridLeft"), 1, 1);
        column->addLayout(grid);

        auto *rightToLeft = new QBoxLayout(QBoxLayout::RightToLeft);
        rightToLeft->addWidget(button(m_region, "boxRightmost"));
        rightToLeft->addWidget(button(m_region, "boxLeftmost"));
        column->addLayout(rightToLeft);

        auto *hidden = button(m_region, "hidden");
        hidden->hide();
        column->addWidget(hidden);
        auto *disabled = button(m_region, "disabled");
        disabled->setEnabled(false);
        column->addWidget(disabled);

        // A control made of parts: the frame takes the focus for its field.
        auto *composite = new QWidget(m_region);
        composite->setObjectName(QStringLiteral("composite"));
        auto *field = new QLineEdit(composite);
        field->setObjectName(QStringLiteral("compositeField"));
        (new QHBoxLayout(composite))->addWidget(field);
        composite->setFocusProxy(field);
        composite->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(composite);

        // A picture whose inner part hands its focus to the picture, which takes none.
        auto *picture = new QWidget(m_region);
        auto *inner = new QWidget(picture);
        inner->setObjectName(QStringLiteral("pictureInner"));
        inner->setFocusPolicy(Qt::StrongFocus);
        inner->setFocusProxy(picture);
        (new QHBoxLayout(picture))->addWidget(inner);
        column->addWidget(picture);

        auto *row = new WidgetListItem(m_region);
        row->setObjectName(QStringLiteral("row"));
        (new QHBoxLayout(row))->addWidget(button(row, "rowButton"));
        column->addWidget(row);
        auto *editorRow = new EditorRow(m_region);
        editorRow->setObjectName(QStringLiteral("editorRow"));
        column->addWidget(editorRow);
        column->addWidget(button(m_region, "last"));

        m_window->setWidget(m_region);
        m_window->resize(300, 150);
        TestSupport::showActive(m_window.get());
    }

    void cleanup() { m_window.reset(); }

    void stopsFollowTheLayouts()
    {
        QCOMPARE(names(VisualTabOrder::stops(m_region)),
                 (QStringList{"gridRight", "gridBelow", "gridLeft", "boxLeftmost", "boxRightmost", "composite", "row",
                              "rowButton", "editorRow", "rowEditor", "last"}));
    }

    // Each step gives the next stop the keys and scrolls it into the view; past the ends the focus stays
    // and the step says so. Going back, the row that hands the focus on to its editor is passed over.
    // A walk ends within as many steps as the region has stops: one that goes on walks in a circle.
    void stepsWalkTheStopsInSight()
    {
        const QList<QWidget *> stops = VisualTabOrder::stops(m_region);
        const auto shown = [this](QWidget *widget) {
            const QRect inView(widget->mapTo(m_window->viewport(), QPoint(0, 0)), widget->size());
            return m_window->viewport()->rect().contains(inView);
        };
        const auto endless = [&stops](const char *keys, const QStringList &walked) {
            return QStringLiteral("%1 went on past the region's %2 stops: %3")
                .arg(QLatin1String(keys)).arg(stops.size()).arg(walked.join(QStringLiteral(", ")));
        };
        QVERIFY(VisualTabOrder::enter(m_region, true));
        QCOMPARE(QApplication::focusWidget(), stops.first());
        QStringList forwards{stops.first()->objectName()};
        while (VisualTabOrder::step(m_region, true)) {
            QWidget *focus = QApplication::focusWidget();
            forwards << focus->objectName();
            QVERIFY2(shown(focus), qPrintable(focus->objectName()));
            QVERIFY2(forwards.size() <= stops.size(), qPrintable(endless("Tab", forwards)));
        }
        QCOMPARE(forwards, (QStringList{"gridRight", "gridBelow", "gridLeft", "boxLeftmost", "boxRightmost",
                                        "compositeField", "row", "rowButton", "rowEditor", "last"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("last"));
        const int scrolledDown = m_window->verticalScrollBar()->value();
        QVERIFY(scrolledDown > 0);

        QStringList backwards;
        while (VisualTabOrder::step(m_region, false)) {
            QWidget *focus = QApplication::focusWidget();
            backwards << focus->objectName();
            QVERIFY2(shown(focus), qPrintable(focus->objectName()));
            QVERIFY2(backwards.size() < stops.size(), qPrintable(endless("Shift+Tab", backwards)));
        }
        QCOMPARE(backwards, (QStringList{"rowEditor", "rowButton", "row", "compositeField", "boxRightmost",
                                         "boxLeftmost", "gridLeft", "gridBelow", "gridRight"}));
        QVERIFY(m_window->verticalScrollBar()->value() < scrolledDown);
    }

    void exclusiveGroupsAreOneStop_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("forwards");
        for (const char *group : {"canvas tools", "text alignment", "text capitalisation", "text vertical alignment",
                                  "mask modes", "batch modes", "print orientation", "canvas orientation",
                                  "curves channels", "levels channels", "effect tabs"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, Tab").arg(QLatin1String(group)))) << QString::fromLatin1(group) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, Shift+Tab").arg(QLatin1String(group)))) << QString::fromLatin1(group) << false;
        }
    }

    // Every exclusive group of the program is one stop, as a group of radio buttons is: Tab and Shift+Tab
    // reach the button chosen (the first while none is) and go on past the others, an arrow chooses the
    // button beside it and takes the keys along, and so does a click; the keys come back to the button
    // chosen last.
    void exclusiveGroupsAreOneStop()
    {
        QFETCH(QString, group);
        QFETCH(bool, forwards);
        const GroupHolder holder = holderOf(group);
        QVERIFY(holder.group && holder.group->exclusive() && holder.group->buttons().size() >= 2);
        QVERIFY(holder.before && holder.after);
        TestSupport::showActive(holder.window.get());
        const QList<QAbstractButton *> buttons = holder.group->buttons();
        QVERIFY(std::all_of(buttons.begin(), buttons.end(), [](QAbstractButton *button) { return button->isVisible(); }));
        const bool chosen = holder.group->checkedButton();
        QAbstractButton *stop = chosen ? holder.group->checkedButton() : buttons.first();
        QWidget *start = forwards ? holder.before : holder.after;
        start->setFocus(Qt::OtherFocusReason);
        BRELVO_TRY_VERIFY(start->hasFocus());
        QAbstractButton *entered = walkInto(holder.group, forwards);
        QVERIFY2(entered == stop, qPrintable(QStringLiteral("the keys came to %1, not to %2").arg(described(entered), described(stop))));
        QString fault = tabLeavesTheGroupAndComesBack(holder.group);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // An arrow steps to the button beside, choosing it when the group had a choice.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Right));
        if (QApplication::focusWidget() == stop)
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Left));
        auto *stepped = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        QVERIFY2(stepped && stepped != stop && buttons.contains(stepped), qPrintable(described(QApplication::focusWidget())));
        QCOMPARE(stepped->isChecked(), chosen);
        fault = tabLeavesTheGroupAndComesBack(holder.group);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // A click chooses a button and gives it the keys.
        QAbstractButton *clicked = buttons.first() == stepped ? buttons.last() : buttons.first();
        QTest::mouseClick(clicked, Qt::LeftButton);
        BRELVO_TRY_VERIFY(clicked->isChecked());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(clicked));
        fault = tabLeavesTheGroupAndComesBack(holder.group);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void focusOutsideTheRegionIsNotMoved()
    {
        QLineEdit outside;
        TestSupport::showFocused(&outside, &outside);
        QVERIFY(!VisualTabOrder::step(m_region, true));
        QVERIFY(outside.hasFocus());
    }
};

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestVisualTabOrder)
#include "tst_visualtaborder.moc"
