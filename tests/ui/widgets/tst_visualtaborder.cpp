#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/VisualTabOrder.h"
#include "ui/widgets/WidgetListItem.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QtTest>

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

} // namespace

// The order Tab walks in a region is the order the layouts show: a grid row by row whatever the order its
// cells were filled in, a box laid out right to left from the right; a control is one stop however it is
// made, a list row is a stop before its own controls, and what is hidden, disabled or hands its focus to
// the widget around it is no stop.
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

    void focusOutsideTheRegionIsNotMoved()
    {
        QLineEdit outside;
        TestSupport::showFocused(&outside, &outside);
        QVERIFY(!VisualTabOrder::step(m_region, true));
        QVERIFY(outside.hasFocus());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestVisualTabOrder)
#include "tst_visualtaborder.moc"
