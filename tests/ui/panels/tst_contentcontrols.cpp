#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/ColorManagement.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/CustomExportItemAdd.h"
#include "project/commands/LayerItemRemove.h"
#include "project/commands/LayerItemTextChange.h"
#include "project/export/BatchItem.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "tests/ui/panels/WindowHistoryKeys.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/ContentImageItem.h"
#include "ui/panels/ContentImageList.h"
#include "ui/panels/ContentTextItem.h"
#include "ui/panels/ContentTextList.h"
#include "ui/shell/ActionController.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/ExpandingTextEdit.h"
#include "ui/widgets/MessageDialog.h"

#include <FreeImage.h>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>
#include <lcms2.h>

#include <memory>

class TestContentControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panelFollowsTheLayerKind();
    void typingIsOneUndoEntryAndRendersInk();
    void textRowsSelectRemoveAndFollowUndo();
    void textEditorStepsTheDocumentHistoryWithTheWindowKeys();
    void lineBreakTypedIsPartOfTheTyping();
    void textLeftIsNotContinuedByAnotherEdit();
    void markAndEditorFollowTheCurrentItemThroughTheHistory_data();
    void markAndEditorFollowTheCurrentItemThroughTheHistory();
    void addingFilesSkipsTheDamagedOne();
    void imageRowsSelectAndDescribeTheirFile();
    void relinkEndsWhenItsRowGoesMeanwhile();
    void colorManagementToggleChangesTheRender();
    void undoingAndRedoingEveryStepGivesBackTheDocumentLeft();

private:
    QString m_fontFamily;
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<ContentControls> m_panel;
};

namespace {

int litPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

// A TIFF of one colour carrying the Adobe RGB (1998) profile.
QString writeAdobeRgbTiff(const QString &name, const QColor &color)
{
    FIBITMAP *bitmap = FreeImage_Allocate(16, 16, 24);
    for (unsigned y = 0; y < 16; ++y) {
        BYTE *row = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned x = 0; x < 16; ++x) {
            row[x * 3 + FI_RGBA_RED] = BYTE(color.red());
            row[x * 3 + FI_RGBA_GREEN] = BYTE(color.green());
            row[x * 3 + FI_RGBA_BLUE] = BYTE(color.blue());
        }
    }
    cmsHPROFILE adobe = ColorManagement::createAdobeRgbProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(adobe, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(adobe, bytes.data(), &size);
    cmsCloseProfile(adobe);
    FreeImage_CreateICCProfile(bitmap, bytes.data(), long(bytes.size()));
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name;
    FreeImage_Save(FIF_TIFF, bitmap, path.toLocal8Bit().constData(), TIFF_DEFAULT);
    FreeImage_Unload(bitmap);
    return path;
}

// Opens the row's menu with one press of its caret button, as a user does, and chooses the entry. The
// window becomes active again only some time after the menu closed: the keys typed next reach it then.
bool chooseFromRowMenu(ContentListItem *row, const QString &entry)
{
    bool chosen = false;
    const auto chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
        chosen = PanelTest::clickMenuEntry(qobject_cast<QMenu *>(popup), entry);
    });
    QWidget *window = row->window();
    QTest::mousePress(row->menuToggle(), Qt::LeftButton);
    QTest::mouseRelease(row->menuToggle(), Qt::LeftButton);
    return chosen && TestSupport::waitUntilActive(window);
}

// Adds a picture with the panel's add button, choosing the file in the dialog it opens.
void addWithTheAddButton(ContentControls *panel, const QString &file)
{
    const auto filePicker = TestSupport::whenModalOpens<QFileDialog>([&file](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mousePress(panel->addButton(), Qt::LeftButton);
    QTest::mouseRelease(panel->addButton(), Qt::LeftButton);
}

// An item's name as its row shows it: a text, or a picture's file name without its extension.
QString itemName(Project::LayerItem *item)
{
    if (auto *text = dynamic_cast<Project::TextLayerItem *>(item))
        return text->text();
    auto *picture = dynamic_cast<Project::ImageLayerItem *>(item);
    return picture ? QFileInfo(picture->fileName()).completeBaseName() : QString();
}

Project::LayerItem *rowItem(WidgetListItem *row)
{
    if (auto *text = qobject_cast<ContentTextItem *>(row))
        return text->item();
    auto *picture = qobject_cast<ContentImageItem *>(row);
    return picture ? picture->item() : nullptr;
}

// What the list shows of the layer: its current item, the rows marked, the rows whose editor is open
// and the row whose editor has the keyboard (text lists only).
QString shownState(ContentItemList *list, Project::MultiLayer *layer)
{
    QStringList marked;
    QStringList editors;
    QString keyboard = QStringLiteral("none");
    for (int i = 0; i < list->count(); ++i) {
        WidgetListItem *row = list->widgetAt(i);
        const QString name = itemName(rowItem(row));
        if (row->isSelected())
            marked << name;
        if (auto *textRow = qobject_cast<ContentTextItem *>(row)) {
            if (textRow->isEditorShown())
                editors << name;
            if (textRow->editor()->hasFocus())
                keyboard = name;
        }
    }
    QString state = QStringLiteral("current %1, marked %2").arg(itemName(layer->currentItem()), marked.join(QLatin1Char('+')));
    if (qobject_cast<ContentTextList *>(list))
        state += QStringLiteral(", editor %1, keyboard %2").arg(editors.join(QLatin1Char('+')), keyboard);
    return state;
}

QColor adobeToSrgb(const QColor &color)
{
    cmsHPROFILE adobe = ColorManagement::createAdobeRgbProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(adobe, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    const quint8 in[3] = {quint8(color.red()), quint8(color.green()), quint8(color.blue())};
    quint8 out[3] = {0, 0, 0};
    cmsDoTransform(transform, in, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);
    return QColor(out[0], out[1], out[2]);
}

} // namespace

void TestContentControls::initTestCase()
{
    PanelTest::prepareRendering();
    const int font = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QVERIFY2(font >= 0, "DejaVuSans.ttf (fonts-dejavu-core) is needed");
    m_fontFamily = QFontDatabase::applicationFontFamilies(font).value(0);
}

void TestContentControls::init()
{
    m_project = std::make_unique<Project::Project>(QSize(160, 80));
    m_project->setBackground(Qt::black);
    m_panel = std::make_unique<ContentControls>();
    m_panel->setProject(m_project.get());
    m_panel->resize(320, 240);
    TestSupport::showActive(m_panel.get());
}

void TestContentControls::cleanup()
{
    m_panel.reset();
    m_project.reset();
}

void TestContentControls::panelFollowsTheLayerKind()
{
    auto *text = new Project::TextLayer(QStringLiteral("One"), m_project.get());
    m_project->addLayer(text, 0);
    m_panel->updateSelectedLayer(text);
    QVERIFY(m_panel->textList() && !m_panel->imageList());
    QVERIFY(m_panel->addButton()->isVisible());
    QCOMPARE(m_panel->itemCount(), 1);
    ContentTextList *list = m_panel->textList();
    m_panel->updateSelectedLayer(text);
    QCOMPARE(m_panel->textList(), list);

    // The add button adds an item "Text" on press; Delete follows the row count while active.
    QSignalSpy activated(m_panel.get(), &ContentControls::activated);
    QTest::mousePress(m_panel->addButton(), Qt::LeftButton);
    QTest::mouseRelease(m_panel->addButton(), Qt::LeftButton);
    QCOMPARE(text->itemCount(), 2);
    QCOMPARE(static_cast<Project::TextLayerItem *>(text->item(1))->text(), QStringLiteral("Text"));
    BRELVO_TRY_COMPARE(m_panel->itemCount(), 2);
    QVERIFY(activated.count() >= 1);
    QVERIFY(m_panel->isActive());
    auto deleteAction = std::make_unique<QAction>(QStringLiteral("Delete"));
    ActionController::shared()->bindAction(ActionController::Delete, deleteAction.get(), ActionController::Project, true);
    m_panel->updateActions();
    QVERIFY(deleteAction->isEnabled());
    m_panel->deleteItems();
    BRELVO_TRY_COMPARE(m_panel->itemCount(), 1);
    BRELVO_TRY_VERIFY(!deleteAction->isEnabled());
    ActionController::shared()->unbindAction(ActionController::Delete, ActionController::Project);

    // Other kinds empty the panel.
    auto *solid = new Project::SolidLayer(m_project.get());
    m_project->addLayer(solid, 0);
    m_panel->updateSelectedLayer(solid);
    QVERIFY(!m_panel->textList() && !m_panel->addButton()->isVisible());
    QVERIFY(!m_panel->findChild<QWidget *>(QStringLiteral("contents"))->isVisible());
    m_panel->deleteItems();

    // The heading works like the toggle.
    m_panel->updateSelectedLayer(text);
    QWidget *contents = m_panel->findChild<QWidget *>(QStringLiteral("contents"));
    QVERIFY(contents->isVisible());
    QTest::mouseClick(m_panel->findChild<QLabel *>(QStringLiteral("label")), Qt::LeftButton);
    QVERIFY(!contents->isVisible());
}

void TestContentControls::typingIsOneUndoEntryAndRendersInk()
{
    auto *text = new Project::TextLayer(QStringLiteral("I"), QFont(m_fontFamily, 40), m_project.get());
    m_project->addLayer(text, 0);
    m_project->undoStack()->clear();
    m_panel->updateSelectedLayer(text);
    const int inkBefore = litPixels(PanelTest::renderProject(m_project.get()));
    QVERIFY(inkBefore > 0);

    auto *row = static_cast<ContentTextItem *>(m_panel->textList()->widgetAt(0));
    QVERIFY(row->isEditorShown());
    ExpandingTextEdit *editor = row->editor();
    // Tests running beside this one on the shared display may have taken the activation meanwhile.
    TestSupport::showActive(m_panel->window());
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(editor->viewport()->width() - 2, 5));
    BRELVO_TRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("WMW"));
    QCOMPARE(static_cast<Project::TextLayerItem *>(text->item(0))->text(), QStringLiteral("IWMW"));
    QCOMPARE(m_project->undoStack()->count(), 1);
    const int inkAfter = litPixels(PanelTest::renderProject(m_project.get()));
    QVERIFY2(inkAfter > inkBefore * 3, qPrintable(QStringLiteral("%1 -> %2").arg(inkBefore).arg(inkAfter)));

    // Undo restores the text; the label and the editor follow, also while the editor has the focus.
    m_project->undoStack()->undo();
    QCOMPARE(static_cast<Project::TextLayerItem *>(text->item(0))->text(), QStringLiteral("I"));
    QCOMPARE(row->label()->text(), QStringLiteral("I"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("I"));
    editor->clearFocus();
    m_project->undoStack()->redo();
    QCOMPARE(editor->toPlainText(), QStringLiteral("IWMW"));
    QCOMPARE(litPixels(PanelTest::renderProject(m_project.get())), inkAfter);

    // An empty text is pushed too and marks the row invalid.
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(static_cast<Project::TextLayerItem *>(text->item(0))->text(), QString());
    QCOMPARE(row->property("valid").toBool(), false);
}

void TestContentControls::textRowsSelectRemoveAndFollowUndo()
{
    auto *text = new Project::TextLayer(QStringLiteral("First"), m_project.get());
    text->appendItem(new Project::TextLayerItem(QStringLiteral("Second\nline"), text));
    text->setCurrentIndex(0);
    m_project->addLayer(text, 0);
    m_project->undoStack()->clear();
    m_panel->updateSelectedLayer(text);
    QCOMPARE(m_project->undoStack()->count(), 0);
    ContentTextList *list = m_panel->textList();
    auto *first = static_cast<ContentTextItem *>(list->widgetAt(0));
    auto *second = static_cast<ContentTextItem *>(list->widgetAt(1));
    QCOMPARE(second->label()->text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Second"));

    // Selecting the other row makes its item current with one command and moves the editor, which
    // takes the keys typed next, after the text.
    BRELVO_TRY_VERIFY(second->label()->isVisible());
    TestSupport::showActive(m_panel->window());
    QTest::mouseClick(second->label(), Qt::LeftButton);
    BRELVO_TRY_COMPARE(text->currentIndex(), 1);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QVERIFY(second->isEditorShown() && !first->isEditorShown());
    QTest::keyClick(m_panel->windowHandle(), '!');
    QCOMPARE(second->item()->text(), QStringLiteral("Second\nline!"));
    QCOMPARE(m_project->undoStack()->count(), 2);

    // Deactivating hides the editor; activating shows it again.
    m_panel->deactivate();
    QVERIFY(!second->isEditorShown());
    m_panel->activate();
    QVERIFY(second->isEditorShown());

    // Remove from the row's menu; then the last item cannot go.
    const auto chooser = TestSupport::whenPopupOpens([](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mousePress(first->menuToggle(), Qt::LeftButton);
    BRELVO_TRY_COMPARE(text->itemCount(), 1);
    QTest::mouseRelease(first->menuToggle(), Qt::LeftButton);
    BRELVO_TRY_COMPARE(list->count(), 1);
    auto *last = static_cast<ContentTextItem *>(list->widgetAt(0));
    last->deleteItem();
    QCOMPARE(text->itemCount(), 1);

    // Undo brings the removed item back in its own row.
    m_project->undoStack()->undo();
    BRELVO_TRY_COMPARE(list->count(), 2);
    QCOMPARE(static_cast<ContentTextItem *>(list->widgetAt(0))->item()->text(), QStringLiteral("First"));
}

// The window's Undo and Redo, as the shell hosts them, take their keys from the open text editor:
// each press steps the document's history once, the editor shows the text of each step with its cursor
// where the text changed, and the typing goes on there.
void TestContentControls::textEditorStepsTheDocumentHistoryWithTheWindowKeys()
{
    auto *text = new Project::TextLayer(QStringLiteral("Hello world"), m_project.get());
    m_project->addLayer(text, 0);
    QUndoStack *stack = m_project->undoStack();
    stack->clear();
    const PanelTest::WindowHistoryKeys history(stack, m_panel.get());
    QAction *undo = history.undo();
    QAction *redo = history.redo();
    m_panel->updateSelectedLayer(text);
    auto *row = static_cast<ContentTextItem *>(m_panel->textList()->widgetAt(0));
    ExpandingTextEdit *editor = row->editor();
    QVERIFY(row->isEditorShown());
    TestSupport::showActive(m_panel->window());
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(editor->viewport()->width() - 2, 5));
    BRELVO_TRY_VERIFY(editor->hasFocus());
    QWindow *keyboard = m_panel->windowHandle();
    QTest::keyClick(keyboard, Qt::Key_End);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(keyboard, Qt::Key_Left);
    for (const char key : QByteArrayLiteral("XYZ"))
        QTest::keyClick(keyboard, key);
    QCOMPARE(row->item()->text(), QStringLiteral("HelloXYZ world"));
    QCOMPARE(stack->index(), 1);

    // The editor's own menu offers no history of the editor's.
    QStringList entries;
    {
        const auto reader = TestSupport::whenPopupOpens([&entries](QWidget *popup) {
            for (QAction *entry : popup->actions()) {
                if (entry->isEnabled() && !entry->isSeparator())
                    entries << entry->text().section(QLatin1Char('\t'), 0, 0);
            }
            popup->close();
        });
        QTest::mouseClick(keyboard, Qt::RightButton, Qt::NoModifier,
                          editor->viewport()->mapTo(m_panel.get(), QPoint(5, 5)));
        BRELVO_TRY_VERIFY(!QApplication::activePopupWidget());
    }
    QVERIFY2(entries.contains(QLatin1String("Select All")) && !entries.contains(QLatin1String("&Undo")),
             qPrintable(entries.join(QLatin1String(", "))));

    // Each of the keys the window's Undo and Redo carry.
    for (const QKeySequence &undoKey : undo->shortcuts()) {
        for (const QKeySequence &redoKey : redo->shortcuts()) {
            const QString keys = undoKey.toString() + QLatin1Char('/') + redoKey.toString();
            QTest::keySequence(keyboard, undoKey);
            QVERIFY2(stack->index() == 0 && editor->toPlainText() == QLatin1String("Hello world"), qPrintable(keys));
            QVERIFY2(editor->textCursor().position() == 5 && editor->hasFocus(), qPrintable(keys));
            QTest::keySequence(keyboard, redoKey);
            QVERIFY2(stack->index() == 1 && editor->toPlainText() == QLatin1String("HelloXYZ world"), qPrintable(keys));
            QVERIFY2(editor->textCursor().position() == 8 && editor->hasFocus(), qPrintable(keys));
        }
    }
    QTest::keySequence(keyboard, undo->shortcut());
    QTest::keyClick(keyboard, '!');
    QCOMPARE(editor->toPlainText(), QStringLiteral("Hello! world"));
    QCOMPARE(stack->index(), 1);
}

// Return in a text row's editor types a line break: the text typed around it, across lines, is one
// undo entry, and one press of the window's Undo takes all of it back.
void TestContentControls::lineBreakTypedIsPartOfTheTyping()
{
    auto *text = new Project::TextLayer(QStringLiteral("First"), m_project.get());
    text->appendItem(new Project::TextLayerItem(QStringLiteral("Second"), text));
    text->setCurrentIndex(0);
    m_project->addLayer(text, 0);
    QUndoStack *stack = m_project->undoStack();
    stack->clear();
    const PanelTest::WindowHistoryKeys history(stack, m_panel.get());
    m_panel->updateSelectedLayer(text);
    auto *second = static_cast<ContentTextItem *>(m_panel->textList()->widgetAt(1));
    BRELVO_TRY_VERIFY(second->label()->isVisible());
    TestSupport::showActive(m_panel->window());
    QTest::mouseClick(second->label(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(second->editor()->hasFocus());
    QCOMPARE(stack->count(), 1);

    QWindow *keyboard = m_panel->windowHandle();
    QTest::keyClick(keyboard, 'a');
    QTest::keyClick(keyboard, Qt::Key_Return);
    QTest::keyClick(keyboard, 'b');
    QCOMPARE(second->item()->text(), QStringLiteral("Seconda\nb"));
    QCOMPARE(stack->count(), 2);
    QTest::keySequence(keyboard, history.undo()->shortcut());
    QCOMPARE(second->item()->text(), QStringLiteral("Second"));
    QCOMPARE(second->editor()->toPlainText(), QStringLiteral("Second"));
    QCOMPARE(text->currentIndex(), 1);
}

// The text typed in a row is finished when the user leaves the row's editor, here for another panel: a
// text accepted after that in the on-canvas editor, which pushes its whole text as one closing change,
// is an undo entry of its own, and Ctrl+Z takes back that one only.
void TestContentControls::textLeftIsNotContinuedByAnotherEdit()
{
    auto *text = new Project::TextLayer(QStringLiteral("Hello"), m_project.get());
    m_project->addLayer(text, 0);
    QUndoStack *stack = m_project->undoStack();
    stack->clear();
    const PanelTest::WindowHistoryKeys history(stack, m_panel.get());
    m_panel->updateSelectedLayer(text);
    auto *row = static_cast<ContentTextItem *>(m_panel->textList()->widgetAt(0));
    ExpandingTextEdit *editor = row->editor();
    TestSupport::showActive(m_panel->window());
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(editor->viewport()->width() - 2, 5));
    BRELVO_TRY_VERIFY(editor->hasFocus());
    QWindow *keyboard = m_panel->windowHandle();
    QTest::keyClick(keyboard, Qt::Key_End);
    QTest::keyClick(keyboard, 'X');
    // As the window does when the user goes on in another panel.
    m_panel->deactivate();
    QVERIFY(!editor->hasFocus());
    BRELVO_TRY_VERIFY(static_cast<const Project::Commands::Command *>(stack->command(0))->isClosing());
    QCOMPARE(stack->count(), 1);

    stack->push(new Project::Commands::LayerItemTextChange(text, row->item(), QStringLiteral("HelloXY"), true));
    QCOMPARE(stack->count(), 2);
    QTest::keySequence(keyboard, history.undo()->shortcut());
    QCOMPARE(row->item()->text(), QStringLiteral("HelloX"));
}

void TestContentControls::markAndEditorFollowTheCurrentItemThroughTheHistory_data()
{
    QTest::addColumn<bool>("textLayer");
    // The layer's items, the index of the one shown, and the user's gesture on the list.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("gesture");
    // The item current after the gesture, then after Ctrl+Z, Ctrl+Shift+Z and Ctrl+Z again.
    QTest::addColumn<QStringList>("currents");
    // Whether the keyboard stays in the current item's editor throughout (text lists).
    QTest::addColumn<bool>("keyboardFollows");
    const QStringList two{QStringLiteral("A"), QStringLiteral("B")};
    const QStringList three{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (const bool textLayer : {true, false}) {
        const char *kind = textLayer ? "text" : "picture";
        QTest::addRow("%s: a click on another row", kind)
            << textLayer << two << 1 << QStringLiteral("click A") << QStringList{"A", "B", "A", "B"} << textLayer;
        // The add button makes a text "Text", whose editor takes the keyboard; the picture added is named
        // so too.
        QTest::addRow("%s: an item added", kind)
            << textLayer << two << 0 << QStringLiteral("add") << QStringList{"Text", "A", "Text", "A"} << textLayer;
        // An item in front of the current one goes: the next one is shown. Undo puts it back where it
        // was, and the item shown before is shown again.
        QTest::addRow("%s: the item before the current one removed", kind)
            << textLayer << three << 1 << QStringLiteral("remove A") << QStringList{"C", "B", "C", "B"} << textLayer;
        QTest::addRow("%s: the current item removed", kind)
            << textLayer << three << 1 << QStringLiteral("remove B") << QStringList{"C", "B", "C", "B"} << textLayer;
    }
}

// However the current item changes, by the user's gesture or by the history's keys, exactly its row is
// marked; in a text list only its row has the editor open, and the keyboard that was in the editor
// goes along, so the typing reaches the item shown and no other.
void TestContentControls::markAndEditorFollowTheCurrentItemThroughTheHistory()
{
    QFETCH(bool, textLayer);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(QString, gesture);
    QFETCH(QStringList, currents);
    QFETCH(bool, keyboardFollows);

    Project::MultiLayer *layer = nullptr;
    if (textLayer) {
        auto *text = new Project::TextLayer(items.first(), m_project.get());
        for (const QString &name : items.mid(1))
            text->appendItem(new Project::TextLayerItem(name, text));
        layer = text;
    } else {
        std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
        const auto picture = [&assets](const QString &name) {
            return assets->assetForFile(PanelTest::writeImageFile(name + QStringLiteral(".png"), QSize(8, 6), Qt::gray));
        };
        auto *image = new Project::ImageLayer(picture(items.first()), m_project.get());
        for (const QString &name : items.mid(1))
            image->addItem(picture(name));
        layer = image;
    }
    layer->setCurrentIndex(current);
    m_project->addLayer(layer, 0);
    QUndoStack *stack = m_project->undoStack();
    stack->clear();
    const PanelTest::WindowHistoryKeys history(stack, m_panel.get());
    m_panel->updateSelectedLayer(layer);
    ContentItemList *list = m_panel->textList();
    if (!textLayer)
        list = m_panel->imageList();
    const auto rowOf = [list](const QString &name) -> WidgetListItem * {
        for (int i = 0; i < list->count(); ++i) {
            if (itemName(rowItem(list->widgetAt(i))) == name)
                return list->widgetAt(i);
        }
        return nullptr;
    };
    const auto expected = [textLayer](const QString &name, bool keyboard) {
        QString state = QStringLiteral("current %1, marked %1").arg(name);
        if (textLayer)
            state += QStringLiteral(", editor %1, keyboard %2").arg(name, keyboard ? name : QStringLiteral("none"));
        return state;
    };
    BRELVO_TRY_VERIFY(list->isVisible() && list->updatesEnabled());
    TestSupport::showActive(m_panel->window());
    QWindow *keyboard = m_panel->windowHandle();
    // In a text list the user is typing into the current item's editor.
    if (textLayer) {
        ExpandingTextEdit *editor = static_cast<ContentTextItem *>(rowOf(items.at(current)))->editor();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(editor->viewport()->width() - 2, 5));
        BRELVO_TRY_VERIFY(editor->hasFocus());
    }
    QCOMPARE(shownState(list, layer), expected(items.at(current), textLayer));

    if (gesture == QLatin1String("click A")) {
        WidgetListItem *row = rowOf(QStringLiteral("A"));
        QWidget *name = textLayer ? static_cast<QWidget *>(static_cast<ContentTextItem *>(row)->label())
                                  : static_cast<ContentImageItem *>(row)->fileNameLabel();
        QTest::mouseClick(name, Qt::LeftButton);
    } else if (gesture == QLatin1String("add")) {
        addWithTheAddButton(m_panel.get(), PanelTest::writeImageFile(QStringLiteral("Text.png"), QSize(8, 6), Qt::gray));
    } else {
        QVERIFY(chooseFromRowMenu(static_cast<ContentListItem *>(rowOf(gesture.section(QLatin1Char(' '), 1))),
                                  QStringLiteral("Remove")));
    }
    BRELVO_TRY_COMPARE(stack->count(), 1);
    QCOMPARE(shownState(list, layer), expected(currents.at(0), keyboardFollows));

    const QList<QKeySequence> steps{history.undo()->shortcut(), history.redo()->shortcut(), history.undo()->shortcut()};
    for (int step = 0; step < steps.size(); ++step) {
        QTest::keySequence(keyboard, steps.at(step));
        QVERIFY2(shownState(list, layer) == expected(currents.at(step + 1), keyboardFollows),
                 qPrintable(QStringLiteral("after %1: %2").arg(steps.at(step).toString(), shownState(list, layer))));
    }

    // The keys typed now change the text shown, when they reach a text at all, and no other.
    if (textLayer) {
        QStringList texts;
        for (Project::LayerItem *item : layer->items())
            texts << itemName(item);
        texts[layer->currentIndex()] += keyboardFollows ? QStringLiteral("X") : QString();
        QTest::keyClick(keyboard, 'X');
        QStringList typed;
        for (Project::LayerItem *item : layer->items())
            typed << itemName(item);
        QCOMPARE(typed, texts);
    }
}

void TestContentControls::addingFilesSkipsTheDamagedOne()
{
    const QString first = PanelTest::writeImageFile(QStringLiteral("first.png"), QSize(8, 6), Qt::red);
    const QString third = PanelTest::writeImageFile(QStringLiteral("third.png"), QSize(9, 7), Qt::blue);
    const QString damaged = TestSupport::testRoot() + QStringLiteral("/damaged.png");
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(40, '\x7f'));
    }
    auto *image = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(first), m_project.get());
    m_project->addLayer(image, 0);
    m_project->undoStack()->clear();
    m_panel->updateSelectedLayer(image);
    const int itemsBefore = image->itemCount();

    // The user picks the three files in the dialog the add button opens.
    const auto filePicker = TestSupport::whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QVERIFY(dialog->nameFilters().first().startsWith(QStringLiteral("Supported types (*.")));
        auto *names = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(names);
        names->setText(QStringLiteral("\"first.png\" \"damaged.png\" \"third.png\""));
        QTest::keyClick(names, Qt::Key_Return);
    });
    int errorBoxes = 0;
    QString errorText;
    const auto errorReader = TestSupport::whenModalOpens<MessageDialog>([&](MessageDialog *box) {
        ++errorBoxes;
        errorText = box->findChildren<QLabel *>().isEmpty() ? QString() : box->windowTitle();
        box->accept();
    });
    QTest::mousePress(m_panel->addButton(), Qt::LeftButton);
    QTest::mouseRelease(m_panel->addButton(), Qt::LeftButton);
    BRELVO_TRY_COMPARE(errorBoxes, 1);
    QCOMPARE(image->itemCount(), itemsBefore + 2);
    QCOMPARE(m_project->undoStack()->count(), 2);
    QCOMPARE(static_cast<Project::ImageLayerItem *>(image->item(itemsBefore + 1))->width(), 9);
    BRELVO_TRY_COMPARE(m_panel->itemCount(), itemsBefore + 2);
}

void TestContentControls::imageRowsSelectAndDescribeTheirFile()
{
    const QString a = PanelTest::writeImageFile(QStringLiteral("a.jpg"), QSize(4000, 3000), Qt::gray);
    const QString b = PanelTest::writeImageFile(QStringLiteral("b.png"), QSize(1, 1), Qt::gray);
    std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
    auto *image = new Project::ImageLayer(assets->assetForFile(a), m_project.get());
    image->addItem(assets->assetForFile(b));
    image->setCurrentIndex(0);
    m_project->addLayer(image, 0);
    m_project->undoStack()->clear();
    m_panel->updateSelectedLayer(image);
    ContentImageList *list = m_panel->imageList();
    QCOMPARE(list->count(), 2);
    auto *rowA = static_cast<ContentImageItem *>(list->widgetAt(0));
    auto *rowB = static_cast<ContentImageItem *>(list->widgetAt(1));
    QVERIFY(rowA->fileNameLabel()->toolTip().endsWith(QStringLiteral("4000 x 3000\n12.00 MP")));
    QVERIFY(rowB->fileNameLabel()->toolTip().endsWith(QStringLiteral("1 x 1\n0.00 MP")));
    QVERIFY(rowA->isSelected());

    QSignalSpy activated(list, &ContentImageList::activated);
    BRELVO_TRY_VERIFY(rowB->fileNameLabel()->isVisible());
    QTest::mouseClick(rowB->fileNameLabel(), Qt::LeftButton);
    BRELVO_TRY_COMPARE(image->currentIndex(), 1);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QVERIFY(activated.count() >= 1);
    // The row of the current item again: no command, still activated.
    activated.clear();
    QTest::mouseClick(rowB->fileNameLabel(), Qt::LeftButton);
    QCOMPARE(m_project->undoStack()->count(), 1);

    QStringList entries;
    for (QAction *entry : rowA->menu()->actions())
        entries << entry->text();
    QCOMPARE(entries, (QStringList{QStringLiteral("Relink"), QStringLiteral("Remove"),
                                   QStringLiteral("Show in File Manager"), QStringLiteral("Enable color management")}));
    // A PNG has no embedded profile: its colour entry stays off.
    QVERIFY(rowA->colorAction());
    QVERIFY(!rowA->colorAction()->isEnabled());
    QCOMPARE(rowA->colorAction()->text(), QStringLiteral("Enable color management"));
}

// The item leaves the layer while the relink dialog is up (as when its adding is undone) and its row
// goes, taking the dialog along: the relink stops there and relinks nothing.
void TestContentControls::relinkEndsWhenItsRowGoesMeanwhile()
{
    const QString kept = PanelTest::writeImageFile(QStringLiteral("kept.png"), QSize(8, 6), Qt::red);
    const QString moved = PanelTest::writeImageFile(QStringLiteral("moved.png"), QSize(9, 7), Qt::green);
    const QString found = PanelTest::writeImageFile(QStringLiteral("found.png"), QSize(9, 7), Qt::blue);
    std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
    auto *image = new Project::ImageLayer(assets->assetForFile(kept), m_project.get());
    image->addItem(assets->assetForFile(moved));
    m_project->addLayer(image, 0);
    m_panel->updateSelectedLayer(image);
    QVERIFY(QFile::remove(moved));
    const Project::AssetItemPtr movedAsset = assets->assetForFile(moved);
    movedAsset->updateOnlineState(true);

    QPointer<ContentImageItem> row = static_cast<ContentImageItem *>(m_panel->imageList()->widgetAt(1));
    QPointer<QFileDialog> fileDialog;
    const auto filePicker = TestSupport::whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        fileDialog = dialog;
        m_project->undoStack()->push(new Project::Commands::LayerItemRemove(image, row->item()));
        // Should the dialog outlive the row, the user picks a file in it.
        QTimer::singleShot(2000, dialog, [dialog, found] {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(found);
            QTest::keyClick(name, Qt::Key_Return);
        });
    });
    row->relinkItem();
    QVERIFY(!row);
    QVERIFY(!fileDialog);
    QCOMPARE(movedAsset->fileName(), moved);
    QVERIFY(!movedAsset->isOnline());
    QCOMPARE(image->itemCount(), 1);
}

void TestContentControls::colorManagementToggleChangesTheRender()
{
    const QColor stored(200, 60, 30);
    const QString path = writeAdobeRgbTiff(QStringLiteral("adobe.tif"), stored);
    auto *image = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path), m_project.get());
    image->setFillMode(Project::ImageLayer::Fill);
    m_project->addLayer(image, 0);
    m_panel->updateSelectedLayer(image);
    const QColor managed = PanelTest::renderProject(m_project.get()).pixelColor(80, 40);
    QVERIFY2(PanelTest::near(managed, adobeToSrgb(stored), 3),
             qPrintable(QStringLiteral("%1 %2 %3").arg(managed.red()).arg(managed.green()).arg(managed.blue())));

    auto *row = static_cast<ContentImageItem *>(m_panel->imageList()->widgetAt(0));
    QCOMPARE(row->colorAction()->text(), QStringLiteral("Disable color management"));
    QVERIFY(chooseFromRowMenu(row, QStringLiteral("Disable color management")));
    BRELVO_TRY_COMPARE(row->colorAction()->text(), QStringLiteral("Enable color management"));
    const QColor unmanaged = PanelTest::renderProject(m_project.get()).pixelColor(80, 40);
    QVERIFY2(PanelTest::near(unmanaged, stored, 3),
             qPrintable(QStringLiteral("%1 %2 %3").arg(unmanaged.red()).arg(unmanaged.green()).arg(unmanaged.blue())));
    QCOMPARE(m_project->undoStack()->count(), 0);
}

// Undoing every step back to the document opened and redoing them all gives back the document the
// user left, also after an item removed and brought back by an undo: the items in their order, the
// one shown and the export items that name them.
void TestContentControls::undoingAndRedoingEveryStepGivesBackTheDocumentLeft()
{
    std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
    auto *image = new Project::ImageLayer(
        assets->assetForFile(PanelTest::writeImageFile(QStringLiteral("green.png"), QSize(8, 6), Qt::green)), m_project.get());
    m_project->addLayer(image, 0);
    QUndoStack *stack = m_project->undoStack();
    stack->clear();
    const PanelTest::WindowHistoryKeys history(stack, m_panel.get());
    m_panel->updateSelectedLayer(image);
    ContentItemList *list = m_panel->imageList();
    BRELVO_TRY_VERIFY(list->isVisible() && list->updatesEnabled());
    TestSupport::showActive(m_panel->window());
    QWindow *keyboard = m_panel->windowHandle();
    const auto rowOf = [list](const QString &name) -> ContentListItem * {
        for (int i = 0; i < list->count(); ++i) {
            if (itemName(rowItem(list->widgetAt(i))) == name)
                return static_cast<ContentListItem *>(list->widgetAt(i));
        }
        return nullptr;
    };
    const auto documentState = [&] {
        QStringList items;
        for (Project::LayerItem *item : image->items())
            items << itemName(item);
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << itemName(rowItem(list->widgetAt(i)));
        return QStringLiteral("items %1, shown %2, rows %3, export items %4")
            .arg(items.join(QLatin1Char('+')), itemName(image->currentItem()), rows.join(QLatin1Char('+')))
            .arg(m_project->batchItems().size());
    };

    for (const auto &[name, color] : {std::make_pair("red", Qt::red), std::make_pair("blue", Qt::blue)}) {
        addWithTheAddButton(m_panel.get(),
                            PanelTest::writeImageFile(QLatin1String(name) + QStringLiteral(".png"), QSize(8, 6), color));
        BRELVO_TRY_VERIFY(rowOf(QLatin1String(name)));
    }
    // An export item naming the red picture, as the batch tab makes it.
    stack->push(new Project::Commands::CustomExportItemAdd(
        new Project::Export::BatchItem({{image, image->item(1)->id()}}, QStringLiteral("red one"), m_project.get()),
        m_project.get()));
    QCOMPARE(documentState(), QStringLiteral("items green+red+blue, shown blue, rows green+red+blue, export items 1"));

    QVERIFY(chooseFromRowMenu(rowOf(QStringLiteral("red")), QStringLiteral("Remove")));
    BRELVO_TRY_COMPARE(documentState(), QStringLiteral("items green+blue, shown blue, rows green+blue, export items 0"));
    QTest::keySequence(keyboard, history.undo()->shortcut());
    QCOMPARE(documentState(), QStringLiteral("items green+red+blue, shown blue, rows green+red+blue, export items 1"));

    // Further edits: the user shows green, then red.
    for (const char *name : {"green", "red"}) {
        QTest::mouseClick(static_cast<ContentImageItem *>(rowOf(QLatin1String(name)))->fileNameLabel(), Qt::LeftButton);
        BRELVO_TRY_COMPARE(itemName(image->currentItem()), QLatin1String(name));
    }
    const QString left = documentState();
    const int steps = stack->index();
    QCOMPARE(steps, 5);
    for (int step = 0; step < steps; ++step)
        QTest::keySequence(keyboard, history.undo()->shortcut());
    QCOMPARE(stack->index(), 0);
    QCOMPARE(documentState(), QStringLiteral("items green, shown green, rows green, export items 0"));
    for (int step = 0; step < steps; ++step)
        QTest::keySequence(keyboard, history.redo()->shortcut());
    QCOMPARE(documentState(), left);
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestContentControls)
#include "tst_contentcontrols.moc"
