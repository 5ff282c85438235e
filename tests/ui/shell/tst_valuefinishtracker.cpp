#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/commands/LayerPropertyChange.h"
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

class TestValueFinishTracker : public QObject
{
    Q_OBJECT

private slots:
    void returnFinishesUnlessTheEditorTypesIt_data();
    void returnFinishesUnlessTheEditorTypesIt();
    void movingToAnotherFieldFinishes_data();
    void movingToAnotherFieldFinishes();
};

namespace {

// The control the keyboard is in when Return comes, in a window of its own.
QWidget *makeEditor(const QString &kind, QWidget *window)
{
    auto *layout = new QVBoxLayout(window);
    if (kind == QLatin1String("text edit in a view")) {
        auto *view = new QGraphicsView(new QGraphicsScene(window), window);
        layout->addWidget(view);
        auto *edit = new QTextEdit;
        view->scene()->addWidget(edit);
        return edit;
    }
    QWidget *editor = nullptr;
    if (kind == QLatin1String("line edit")) {
        editor = new QLineEdit(window);
    } else if (kind == QLatin1String("text edit") || kind == QLatin1String("read-only text edit")) {
        auto *edit = new QTextEdit(window);
        edit->setReadOnly(kind != QLatin1String("text edit"));
        editor = edit;
    } else if (kind == QLatin1String("plain text edit")) {
        editor = new QPlainTextEdit(window);
    } else {
        // A control of its own that takes text over several lines says so through its input method hints.
        editor = new QWidget(window);
        editor->setAttribute(Qt::WA_InputMethodEnabled);
        editor->setInputMethodHints(Qt::ImhMultiLine);
        editor->setFocusPolicy(Qt::StrongFocus);
    }
    layout->addWidget(editor);
    return editor;
}

// A solid layer's opacity set as a control sets it while the user changes the value, in a project whose
// history starts empty: whether two sets make one entry or two tells whether the value was finished
// between them.
class OpacityEdits
{
public:
    OpacityEdits()
        : m_project(QSize(40, 20))
        , m_layer(new Project::SolidLayer(&m_project))
    {
        m_project.addLayer(m_layer, 0);
        m_project.undoStack()->clear();
    }

    void setOpacity(float opacity)
    {
        m_project.undoStack()->push(
            new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("opacity"), opacity, false));
    }
    int entries() const { return m_project.undoStack()->count(); }
    float opacityAfterOneUndo()
    {
        m_project.undoStack()->undo();
        return m_layer->opacity();
    }

private:
    Project::Project m_project;
    Project::SolidLayer *m_layer;
};

// The editor takes the keyboard, through the view when it is embedded in one.
void giveKeyboard(QWidget *editor)
{
    if (QGraphicsProxyWidget *proxy = editor->graphicsProxyWidget())
        proxy->scene()->views().constFirst()->setFocus();
    editor->setFocus();
}

} // namespace

void TestValueFinishTracker::returnFinishesUnlessTheEditorTypesIt_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("typed");
    QTest::newRow("line edit, Return") << "line edit" << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("line edit, keypad Enter") << "line edit" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("text edit, Return") << "text edit" << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("text edit, Shift+Return") << "text edit" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    QTest::newRow("text edit, keypad Enter") << "text edit" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("plain text edit, Return") << "plain text edit" << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("read-only text edit, Return") << "read-only text edit" << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("control taking lines, Return") << "control taking lines" << int(Qt::Key_Return) << 0 << true;
    // The key reaches the view first, then the editor embedded in its scene.
    QTest::newRow("text edit in a view, Return") << "text edit in a view" << int(Qt::Key_Return) << 0 << true;
}

// Return or Enter, pressed as a user does, between two open edits of one value: where the control with
// the keyboard takes it as a line break it is typing and the edits stay one undo entry, and everywhere
// else it finishes the value and the second edit begins an entry of its own.
void TestValueFinishTracker::returnFinishesUnlessTheEditorTypesIt()
{
    QFETCH(QString, editor);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, typed);
    OpacityEdits edits;

    QWidget window;
    window.resize(300, 200);
    QWidget *keyboard = makeEditor(editor, &window);
    TestSupport::showActive(&window);
    giveKeyboard(keyboard);
    BRELVO_TRY_VERIFY(keyboard->hasFocus());

    edits.setOpacity(0.5f);
    QTest::keyClick(window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    edits.setOpacity(0.6f);
    QCOMPARE(edits.entries(), typed ? 1 : 2);
    QCOMPARE(edits.opacityAfterOneUndo(), typed ? 1.0f : 0.5f);
}

void TestValueFinishTracker::movingToAnotherFieldFinishes_data()
{
    QTest::addColumn<QString>("input");
    for (const QString &input : {QStringLiteral("Return"), QStringLiteral("Tab"), QStringLiteral("click")})
        QTest::newRow(qPrintable(input)) << input;
}

// Return, Tab and a click from one field to the other, made between two open edits of one value in a
// window of two fields: each finishes the value, so the second edit begins an entry of its own.
void TestValueFinishTracker::movingToAnotherFieldFinishes()
{
    QFETCH(QString, input);
    OpacityEdits edits;

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit(&window);
    auto *second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    TestSupport::showFocused(&window, first);

    edits.setOpacity(0.5f);
    if (input == QLatin1String("click")) {
        QTest::mouseClick(second, Qt::LeftButton);
    } else {
        QTest::keyClick(window.windowHandle(), input == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Return);
    }
    edits.setOpacity(0.6f);
    QCOMPARE(edits.entries(), 2);
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestValueFinishTracker)
#include "tst_valuefinishtracker.moc"
