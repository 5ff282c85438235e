// Colour picks on the wells of the panels, made with the mouse and keys as a user makes them and ended
// in each way a pick ends: the document follows the live colours while the history holds nothing of them,
// each pick is one undo entry, and a Cancel afterwards goes back to the colour accepted last.
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/effects/Effect.h"
#include "render/plugin-host/EffectFactory.h"
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "tests/ui/panels/WindowHistoryKeys.h"
#include "ui/panels/EffectColorValue.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/TextControls.h"
#include "ui/panels/TransformControls.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QWindow>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

class TestColorWellPicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PanelTest::prepareRendering(); }
    void cleanup();
    void eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted_data();
    void eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted();
    void pickOpenAsItsPanelGoesIsOneEntry_data();
    void pickOpenAsItsPanelGoesIsOneEntry();
    void pickWithoutPreviewChangesTheDocumentAsItEnds_data();
    void pickWithoutPreviewChangesTheDocumentAsItEnds();

private:
    // Shows the panel that owns the well named, bound to a new white layer (or effect) of its own.
    void showWell(const QString &well);
    // Opens the picker with a click on the well, as a user does; null when it does not come up.
    ColorPicker *openPicker();
    // Shows the well and opens its picker; null, the test failed, when either could not be done.
    ColorPicker *openPickerOnWell(const QString &well);
    // The colour's red, green and blue in the document.
    QRgb documentColour() const;

    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<QWidget> m_window;
    ColorPickerWell *m_well = nullptr;
    std::function<QColor()> m_colour;
    // The colour's value as the document stores it.
    std::function<QVariant()> m_stored;
};

void TestColorWellPicks::cleanup()
{
    m_window.reset();
    m_well = nullptr;
    m_colour = nullptr;
    m_stored = nullptr;
    m_project.reset();
}

void TestColorWellPicks::showWell(const QString &well)
{
    m_project = std::make_unique<Project::Project>(QSize(400, 300));
    if (well == QLatin1String("solid")) {
        auto *solid = new Project::SolidLayer(m_project.get());
        m_project->addLayer(solid, 0);
        auto *panel = new TransformControls;
        panel->setProject(m_project.get());
        panel->updateSelectedLayer(solid);
        m_well = panel->findChild<ColorPickerWell *>(QStringLiteral("color"));
        m_colour = [solid] { return solid->color(); };
        m_stored = [solid] { return solid->property("color"); };
        m_window.reset(panel);
    } else if (well == QLatin1String("text")) {
        auto *text = new Project::TextLayer(QStringLiteral("Hello"), QFont(QStringLiteral("DejaVu Sans"), 32), m_project.get());
        m_project->addLayer(text, 0);
        auto *panel = new TextControls;
        panel->setProject(m_project.get());
        panel->updateSelectedLayer(text);
        m_well = panel->findChild<ColorPickerWell *>(QStringLiteral("fontColor"));
        m_colour = [text] { return text->color(); };
        m_stored = [text] { return text->property("color"); };
        m_window.reset(panel);
    } else {
        auto *solid = new Project::SolidLayer(m_project.get());
        m_project->addLayer(solid, 0);
        Project::Effects::Effect *effect = EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.OuterGlow"));
        QVERIFY(effect);
        solid->addEffect(effect, 0);
        m_window = std::make_unique<QWidget>();
        auto *row = new EffectItem(m_project.get(), effect, m_window.get());
        row->setGeometry(0, 0, 520, 600);
        for (auto *candidate : row->findChildren<ColorPickerWell *>())
            if (candidate->property("effect-property").toString() == QLatin1String("color"))
                m_well = candidate;
        m_colour = [effect] { return variantMapToColor(effect->value(QStringLiteral("color")).toMap()); };
        m_stored = [effect] { return effect->value(QStringLiteral("color")); };
    }
    QVERIFY(m_well);
    m_project->undoStack()->clear();
    m_window->resize(520, 600);
    TestSupport::showActive(m_window.get());
}

ColorPicker *TestColorWellPicks::openPicker()
{
    return PanelTest::openColorPicker(m_well);
}

ColorPicker *TestColorWellPicks::openPickerOnWell(const QString &well)
{
    showWell(well);
    return QTest::currentTestFailed() ? nullptr : openPicker();
}

QRgb TestColorWellPicks::documentColour() const
{
    return m_colour().rgb();
}

void TestColorWellPicks::eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted_data()
{
    QTest::addColumn<QString>("well");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("accepted");
    const QList<std::pair<QString, bool>> endings{
        {QStringLiteral("OK"), true},
        {QStringLiteral("Return in R"), true},
        {QStringLiteral("Tab to R, Return"), true},
        {QStringLiteral("a click elsewhere"), true},
        {QStringLiteral("the well clicked again"), true},
        {QStringLiteral("the panel hidden"), true},
        {QStringLiteral("Cancel"), false},
        {QStringLiteral("Escape"), false},
        {QStringLiteral("the close button"), false}};
    for (const QString &well : {QStringLiteral("solid"), QStringLiteral("text"), QStringLiteral("outer glow")}) {
        for (const auto &[ending, accepted] : endings)
            QTest::newRow(qPrintable(well + QStringLiteral(", ") + ending)) << well << ending << accepted;
    }
}

// A pick of #aa5500 typed into Hex and ended as the row says, then a pick of #0055aa typed into Hex and
// left with Cancel: while a pick is open the document shows its colour and the history is as before it;
// the first pick is one undo entry (none when it was not accepted), the Cancel puts back the colour the
// first pick ended on and adds nothing, and one Undo of the window gives back the white from before both
// as the document stored it.
void TestColorWellPicks::eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted()
{
    QFETCH(QString, well);
    QFETCH(QString, ending);
    QFETCH(bool, accepted);
    showWell(well);
    if (QTest::currentTestFailed())
        return;
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_window.get());
    QUndoStack *stack = m_project->undoStack();
    const QRgb white = QColor(Qt::white).rgb();
    const QRgb first = QColor(0xaa, 0x55, 0x00).rgb();
    const QVariant storedBefore = m_stored();

    ColorPicker *picker = openPicker();
    QVERIFY(picker);
    const bool tabbed = ending == QLatin1String("Tab to R, Return");
    // The canvas renders again whenever the document asks for it.
    QSignalSpy renders(m_project.get(), &Project::Project::renderChanged);
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("aa5500"), tabbed ? Qt::Key_Tab : Qt::Key_Return));
    QCOMPARE(documentColour(), first);
    QVERIFY(!renders.isEmpty());
    QCOMPARE(stack->count(), 0);
    if (ending == QLatin1String("OK")) {
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
    } else if (ending == QLatin1String("Return in R") || tabbed) {
        QLineEdit *red = picker->findChild<SpinBox *>(QStringLiteral("input_r"))->spinBox()->lineEdit();
        if (!tabbed)
            QTest::mouseClick(red, Qt::LeftButton);
        BRELVO_TRY_VERIFY(red->hasFocus());
        // Return closes the picker, and the keyboard comes back to the well's window while the key is
        // still down: the key is let go there.
        QTest::keyPress(picker->windowHandle(), Qt::Key_Return);
        QTest::keyRelease(m_window->windowHandle(), Qt::Key_Return);
    } else if (ending == QLatin1String("a click elsewhere")) {
        QVERIFY(TestSupport::waitUntilActive(m_window.get()));
    } else if (ending == QLatin1String("the well clicked again")) {
        QTest::mouseClick(m_well, Qt::LeftButton);
    } else if (ending == QLatin1String("the panel hidden")) {
        m_window->hide();
    } else if (ending == QLatin1String("Cancel")) {
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
    } else if (ending == QLatin1String("Escape")) {
        QTest::keyClick(picker->windowHandle(), Qt::Key_Escape);
    } else {
        picker->close();
    }
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QCOMPARE(documentColour(), accepted ? first : white);
    QCOMPARE(stack->count(), accepted ? 1 : 0);
    if (!m_window->isVisible())
        TestSupport::showActive(m_window.get());

    picker = openPicker();
    QVERIFY(picker);
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("0055aa"), Qt::Key_Return));
    QCOMPARE(documentColour(), QColor(0x00, 0x55, 0xaa).rgb());
    QCOMPARE(stack->count(), accepted ? 1 : 0);
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QCOMPARE(documentColour(), accepted ? first : white);
    QCOMPARE(stack->count(), accepted ? 1 : 0);

    if (!accepted)
        return;
    QVERIFY(TestSupport::waitUntilActive(m_window.get()));
    QTest::keySequence(m_window->windowHandle(), history.undo()->shortcut());
    QCOMPARE(documentColour(), white);
    QCOMPARE(m_stored(), storedBefore);
}

void TestColorWellPicks::pickOpenAsItsPanelGoesIsOneEntry_data()
{
    QTest::addColumn<QString>("well");
    for (const QString &well : {QStringLiteral("solid"), QStringLiteral("text"), QStringLiteral("outer glow")})
        QTest::newRow(qPrintable(well)) << well;
}

// A pick of #aa5500 still open as the panel (or effect row) of its well is taken down ends as a click
// elsewhere ends it: the colour stays, as one undo entry, which gives back the colour from before.
void TestColorWellPicks::pickOpenAsItsPanelGoesIsOneEntry()
{
    QFETCH(QString, well);
    ColorPicker *picker = openPickerOnWell(well);
    QVERIFY(picker);
    QUndoStack *stack = m_project->undoStack();
    const QVariant storedBefore = m_stored();
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("aa5500"), Qt::Key_Return));
    m_window.reset();
    QCOMPARE(documentColour(), QColor(0xaa, 0x55, 0x00).rgb());
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(m_stored(), storedBefore);
}

void TestColorWellPicks::pickWithoutPreviewChangesTheDocumentAsItEnds_data()
{
    pickOpenAsItsPanelGoesIsOneEntry_data();
}

// With the picker's Preview switched off, #aa5500 typed into Hex leaves the document as it was; OK gives it
// the colour as one undo entry, which gives back the colour from before.
void TestColorWellPicks::pickWithoutPreviewChangesTheDocumentAsItEnds()
{
    QFETCH(QString, well);
    ColorPicker *picker = openPickerOnWell(well);
    QVERIFY(picker);
    QUndoStack *stack = m_project->undoStack();
    const QVariant storedBefore = m_stored();
    auto *preview = picker->findChild<QCheckBox *>(QStringLiteral("input_livePreview"));
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, QPoint(5, preview->height() / 2));
    QVERIFY(!preview->isChecked());
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("aa5500"), Qt::Key_Return));
    QCOMPARE(m_stored(), storedBefore);
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QCOMPARE(documentColour(), QColor(0xaa, 0x55, 0x00).rgb());
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(m_stored(), storedBefore);
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestColorWellPicks)
#include "tst_colorwellpicks.moc"
