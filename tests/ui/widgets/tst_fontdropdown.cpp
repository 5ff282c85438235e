/*
 * Tests the dropdown with a searchable popup and the font dropdown derived from it, from signals
 * and key steps to popup placement and rendered previews. Options enter through addOption(); a
 * choice made by call or key then shows on the button, in currentValue() and currentText() and in
 * the signals, while the popup lists a filtered view of the same options. The font tests add the
 * fallback for unknown families and the previews, which are rendered asynchronously and reach the
 * test through the global QPixmapCache. Results that arrive later are awaited with the BRELVO_TRY
 * macros.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/FontDropdownBox.h"
#include "ui/widgets/SearchableDropdownBox.h"
#include "ui/widgets/SearchableDropdownBoxSelector.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <stdexcept>

// The helpers stand ahead of the private slots section because Qt Test looks there for the
// functions it runs as tests.
class TestFontDropdown : public QObject
{
    Q_OBJECT

    static QString thrownMessage(const std::function<void()> &call)
    {
        // An empty result means that the call returned normally, so comparing it with an expected
        // message fails when nothing was thrown. Exceptions of types not derived from
        // std::runtime_error pass through to the caller.
        try {
            call();
        } catch (const std::runtime_error &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

    // Reads the model behind the popup's list, which holds the rows that the search text lets
    // through, in the order shown. The full set of options in the box can be larger.
    static QStringList visibleTexts(SearchableDropdownBox &box)
    {
        QStringList texts;
        const QAbstractItemModel *model = box.selector()->listView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    }

    // Gives the x of the rightmost pixel that differs from background, or -1 if there is none.
    // Alpha is compared too, so the image has to be opaque, as Format_RGB32 is, and background has
    // to come from QColor::rgb(), which sets alpha to 255.
    static int largestColumnDifferentFrom(const QImage &image, QRgb background)
    {
        int last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background)
                    last = qMax(last, x);
            }
        }
        return last;
    }

private slots:
    // Runs before each test function and each data row. The pixmap cache belongs to the whole
    // process, so previews left by one test could satisfy another test's wait before anything was
    // rendered; emptying it prevents that.
    void init()
    {
        QCursor::setPos(0, 0);
        QPixmapCache::clear();
    }

    // Rows stay in the order added, Charlie, Alpha, Bravo, sorted neither by value nor by text.
    // From Alpha, Down therefore reaches Bravo and PageUp reaches Charlie, and PageDown on the
    // last row stays there instead of wrapping round.
    void selectionFollowsInsertionOrder()
    {
        SearchableDropdownBox box;
        box.addOption(3, QStringLiteral("Charlie"));
        box.addOption(1, QStringLiteral("Alpha"));
        box.addOption(2, QStringLiteral("Bravo"));
        QSignalSpy values(&box, &SearchableDropdownBox::valueChanged);
        QStringList order;
        // Both slots append to one list, which shows that valueChanged comes before textChanged.
        // Two separate spies could not tell that order.
        connect(&box, &SearchableDropdownBox::valueChanged, this, [&order](const QVariant &v) { order << v.toString(); });
        connect(&box, &SearchableDropdownBox::textChanged, this, [&order](const QString &t) { order << t; });
        box.selectNextValue(); // nothing is current yet
        box.selectPreviousValue();
        box.reset(); // there is no initial item
        QCOMPARE(values.count(), 0);

        box.setCurrentValue(1);
        box.setCurrentValue(1); // the current item again: nothing
        QCOMPARE(order, (QStringList{"1", "Alpha"}));
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Alpha"));
        QCOMPARE(box.selectedItemButton()->property("qaid").toString(), QStringLiteral("selected-item"));

        TestSupport::showActive(&box);
        box.selectedItemButton()->setFocus();
        BRELVO_TRY_VERIFY(box.selectedItemButton()->hasFocus());
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Down);
        QCOMPARE(box.currentText(), QStringLiteral("Bravo"));
        QTest::keyClick(box.selectedItemButton(), Qt::Key_PageDown); // the last row
        QCOMPARE(box.currentText(), QStringLiteral("Bravo"));
        QTest::keyClick(box.arrowButton(), Qt::Key_Up);
        QTest::keyClick(box.selectedItemButton(), Qt::Key_PageUp);
        QCOMPARE(box.currentValue(), QVariant(3));
        QCOMPARE(box.currentText(), QStringLiteral("Charlie"));
        box.setCurrentText(QStringLiteral("Bravo"));
        QCOMPARE(box.currentValue(), QVariant(2));

        values.clear();
        // clear() empties the current text without a signal, yet the button goes on showing Bravo.
        // After a clear, the button's text is therefore no measure of what is current.
        box.clear();
        QCOMPARE(values.count(), 0);
        QCOMPARE(box.currentText(), QString());
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Bravo"));
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Return); // no rows: no popup
        QVERIFY(!box.selector()->isVisible());
    }

    // The messages name the box and its parent by object name, so both names are set first. The
    // spy starts after Alpha was chosen, so its count of 0 covers just the calls that throw.
    void unknownValuesThrowAndChangeNothing()
    {
        QWidget panel;
        panel.setObjectName(QStringLiteral("textPanel"));
        auto *box = new SearchableDropdownBox(&panel);
        box->setObjectName(QStringLiteral("family"));
        box->addOption(QStringLiteral("a"), QStringLiteral("Alpha"));
        box->setCurrentValue(QStringLiteral("a"));
        QSignalSpy values(box, &SearchableDropdownBox::valueChanged);
        QCOMPARE(thrownMessage([box] { box->setCurrentValue(5); }),
                 QStringLiteral("SearchableDropdownBox::setCurrentValue Unknown dropdown option 5 [type int], element "
                                "family in textPanel."));
        QCOMPARE(thrownMessage([box] { box->setCurrentText(QStringLiteral("Zeta")); }),
                 QStringLiteral("SearchableDropdownBox::setCurrentText Unknown dropdown value Zeta, element family in "
                                "textPanel."));
        // This box has neither a name nor a parent: the empty name leaves two spaces in a row in
        // the message, and [no parent] takes the place of the panel's name.
        SearchableDropdownBox orphan;
        QCOMPARE(thrownMessage([&orphan] { orphan.setCurrentText(QStringLiteral("Zeta")); }),
                 QStringLiteral("SearchableDropdownBox::setCurrentText Unknown dropdown value Zeta, element  in "
                                "[no parent]."));
        QCOMPARE(values.count(), 0);
        QCOMPARE(box->currentText(), QStringLiteral("Alpha"));
    }

    void searchFiltersAndChoosesWithKeys()
    {
        QWidget window;
        window.resize(800, 800);
        auto *boxInWindow = new SearchableDropdownBox(&window);
        SearchableDropdownBox &box = *boxInWindow;
        // The letters "ar" occur in Garamond, Arial, Charter and MARLBORO but not in Bodoni or
        // Futura, so the search has to match inside a word and without regard to case. Values are
        // the lower-case names, which keeps a value from being mistaken for a text in the checks.
        const QStringList names{"Garamond", "Bodoni", "Arial", "Futura", "Charter", "MARLBORO"};
        for (const QString &name : names)
            box.addOption(name.toLower(), name);
        box.setPlaceholderText(QStringLiteral("Search fonts"));
        box.setCurrentValue(QStringLiteral("bodoni"));
        box.setGeometry(10, 10, 200, 30);
        TestSupport::showActive(&window);

        QTest::mouseClick(box.selectedItemButton(), Qt::LeftButton);
        BRELVO_TRY_VERIFY(box.selector()->isVisible());
        QListView *list = box.selector()->listView();
        BRELVO_TRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Bodoni"));
        QLineEdit *search = box.selector()->searchField();
        QCOMPARE(search->placeholderText(), QStringLiteral("Search fonts"));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("ar"));
        QCOMPARE(visibleTexts(box), (QStringList{"Garamond", "Arial", "Charter", "MARLBORO"}));

        // Down moves from the search field into the list; Return there chooses.
        QSignalSpy texts(&box, &SearchableDropdownBox::textChanged);
        QTest::keyClick(search, Qt::Key_Down);
        QVERIFY(list->hasFocus());
        // Bodoni, the current option, is filtered out, so the test does not assume which match
        // Down lands on. It reads that row before Return closes the popup and compares the choice
        // with it afterwards.
        const QString chosen = list->currentIndex().data().toString();
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!box.selector()->isVisible());
        QCOMPARE(texts.count(), 1);
        QCOMPARE(box.currentText(), chosen);
        QVERIFY(chosen.contains(QStringLiteral("ar"), Qt::CaseInsensitive));

        // The filter stays for the next opening; stepping keys still follow the whole list.
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Return);
        BRELVO_TRY_VERIFY(box.selector()->isVisible());
        QCOMPARE(search->text(), QStringLiteral("ar"));
        QCOMPARE(visibleTexts(box).size(), 4);
        search->setFocus();
        // These keys extend the kept "ar" to "arial", which works as long as giving the field
        // focus neither clears nor selects its text.
        QTest::keyClicks(search, QStringLiteral("ial"));
        QCOMPARE(visibleTexts(box), QStringList{"Arial"});
        QTest::keyClick(search, Qt::Key_Return); // the only match is chosen from the search field
        QVERIFY(!box.selector()->isVisible());
        QCOMPARE(box.currentValue(), QVariant(QStringLiteral("arial")));
        // The search text still lets just one row through, but stepping goes by the order of
        // insertion, where Futura follows Arial.
        box.selectNextValue();
        QCOMPARE(box.currentText(), QStringLiteral("Futura"));

        // Escape closes without a choice.
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Return);
        BRELVO_TRY_VERIFY(box.selector()->isVisible());
        QSignalSpy closed(box.selector(), &SearchableDropdownBoxSelector::closed);
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!box.selector()->isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(box.currentText(), QStringLiteral("Futura"));
    }

    void clickOnTheButtonOfAnOpenPopupClosesIt()
    {
        QWidget window;
        window.resize(600, 600);
        auto *box = new SearchableDropdownBox(&window);
        box->setGeometry(10, 10, 200, 30);
        box->addOption(1, QStringLiteral("One"));
        box->addOption(2, QStringLiteral("Two"));
        TestSupport::showActive(&window);
        QPushButton *button = box->selectedItemButton();
        const QPoint onButton = button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, onButton);
        BRELVO_TRY_VERIFY(box->selector()->isVisible());
        // As the window system does it: the press reaches the popup, which closes, and is then passed on
        // to the button under the mouse, where the release follows.
        QWidget *popup = box->selector();
        // mousePress() takes a position local to the widget that receives it, so the button's
        // centre is mapped through global coordinates into the popup's. The point lies outside the
        // popup, which is what makes it close.
        QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, popup->mapFromGlobal(button->mapToGlobal(onButton)));
        QVERIFY(!popup->isVisible());
        // Press and release here belong to the click that has just closed the popup. The button
        // has to recognise that, or the popup would close and open again in one click.
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, onButton);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, onButton);
        // A popup the press opened again shows once what it queued is handled.
        QVERIFY(TestLimits::handleQueuedEvents());
        QVERIFY(!popup->isVisible());
        // The next click opens it, as does a click after closing with Escape.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, onButton);
        // Ignoring one press must leave no trace: a separate click on the button opens the popup,
        // and after Escape a click on the arrow does so too.
        BRELVO_TRY_VERIFY(popup->isVisible());
        QTest::keyClick(box->selector()->listView(), Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        QTest::mouseClick(box->arrowButton(), Qt::LeftButton);
        BRELVO_TRY_VERIFY(popup->isVisible());
        box->hideSelector();
        // Opening and closing chose nothing, and adding options does not make one current, so the
        // text is still empty.
        QVERIFY(box->currentText().isEmpty());
    }

    // The rows cover the height limit and both placements. In the window 300 high, half of it is
    // 150, which replaces the height of fifteen rows. In the last case the box ends at 900 + 30 =
    // 930 of 1000, which leaves 70 pixels below it, so the popup belongs above.
    void popupSizeAndPlacement_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("boxY");
        QTest::addColumn<bool>("halfWindow");
        QTest::addColumn<bool>("above");
        QTest::newRow("tall window") << 1000 << 10 << false << false;
        QTest::newRow("short window") << 300 << 10 << true << false;
        QTest::newRow("near the bottom") << 1000 << 900 << false << true;
    }

    void popupSizeAndPlacement()
    {
        QFETCH(int, windowHeight);
        QFETCH(int, boxY);
        QFETCH(bool, halfWindow);
        QFETCH(bool, above);
        QWidget window;
        window.resize(1200, windowHeight);
        auto *box = new SearchableDropdownBox(&window);
        box->setGeometry(10, boxY, 200, 30);
        // With 200 options there are far more rows than the popup shows, so its height comes from
        // the limits and not from the number of options.
        for (int i = 0; i < 200; ++i)
            box->addOption(i, QStringLiteral("Item %1").arg(i));
        TestSupport::showActive(&window);
        box->showSelector();
        QWidget *popup = box->selector();
        BRELVO_TRY_VERIFY(popup->isVisible());
        QListView *list = box->selector()->listView();
        // The row height is measured because it depends on font and style. Of the two 15s below,
        // the first is a fixed number of pixels and the second a number of rows: a search field 25
        // high and rows of 20 would give 25 + 15 + 300 = 340.
        const int rowHeight = list->sizeHintForRow(0);
        const int fifteenRows = box->selector()->searchField()->sizeHint().height() + 15 + 15 * rowHeight;
        QCOMPARE(popup->height(), halfWindow ? windowHeight / 2 : fifteenRows);
        QCOMPARE(popup->width(), 200); // the box's width: every row is narrower
        QPushButton *button = box->selectedItemButton();
        // The popup is a window of its own with its geometry in screen coordinates, so the
        // button's lower left corner is mapped to those before comparing.
        const QPoint buttonBottom = button->mapToGlobal(QPoint(0, button->height()));
        QCOMPARE(popup->geometry().left(), buttonBottom.x());
        // QRect::bottom() is top + height - 1, so one is added to get the edge that has to meet
        // the button's top.
        if (above)
            QCOMPARE(popup->geometry().bottom() + 1, buttonBottom.y() - button->height());
        else
            QCOMPARE(popup->geometry().top(), buttonBottom.y());
        box->hideSelector();
    }

    // An unknown family does not throw as an unknown value does. The box falls back to the first
    // option added, here DejaVu Sans, keeps a message that doubles as its tool tip, and sets the
    // "valid" property of both buttons to false.
    void unknownFamilyFallsBackWithError()
    {
        FontDropdownBox box;
        box.setToolTip(QString());
        const QStringList families{"DejaVu Sans", "DejaVu Serif", "Liberation Mono"};
        for (const QString &family : families)
            box.addOption(family, family);
        {
            // With signals blocked, the text and the error state have to be right as soon as the
            // call returns, without help from textChanged.
            const QSignalBlocker blocker(&box);
            box.setCurrentFont(QStringLiteral("DejaVu Serif"));
        }
        QCOMPARE(box.currentText(), QStringLiteral("DejaVu Serif"));
        QVERIFY(box.errorMessage().isEmpty());
        {
            const QSignalBlocker blocker(&box);
            box.setCurrentFont(QStringLiteral("No Such Family"));
        }
        const QString error = QStringLiteral("Font No Such Family not found, default font selected.");
        QCOMPARE(box.currentText(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(box.errorMessage(), error);
        QCOMPARE(box.toolTip(), error);
        QCOMPARE(box.selectedItemButton()->property("valid"), QVariant(false));
        QCOMPARE(box.arrowButton()->property("valid"), QVariant(false));

        // The next choice made with signals on clears the error.
        QSignalSpy texts(&box, &SearchableDropdownBox::textChanged);
        box.setCurrentFont(QStringLiteral("Liberation Mono"));
        QCOMPARE(texts.count(), 1);
        QVERIFY(box.errorMessage().isEmpty());
        QCOMPARE(box.toolTip(), QString());
        QCOMPARE(box.selectedItemButton()->property("valid"), QVariant(true));
        // So does a family found while the box's signals are blocked, as a panel shows a layer's.
        {
            // The error is raised again and confirmed first. Without that, the checks after this
            // block would also pass on a box that had no error to clear.
            const QSignalBlocker blocker(&box);
            box.setCurrentFont(QStringLiteral("No Such Family"));
            QVERIFY(!box.errorMessage().isEmpty());
            box.setCurrentFont(QStringLiteral("DejaVu Serif"));
        }
        QVERIFY(box.errorMessage().isEmpty());
        QCOMPARE(box.toolTip(), QString());
        QCOMPARE(box.selectedItemButton()->property("valid"), QVariant(true));
        // The popup has this height although it was not shown in this test and three families
        // would not need it.
        QCOMPARE(box.selector()->height(), 500);
    }

    void previewsArriveAsPixmaps()
    {
        QWidget window;
        window.resize(1200, 1000);
        auto *box = new FontDropdownBox(&window);
        box->setGeometry(10, 10, 250, 30);
        const QStringList families{"DejaVu Sans", "DejaVu Serif", "Liberation Mono"};
        const QStringList installed = QFontDatabase().families();
        for (const QString &family : families) {
            // Qt replaces a missing font with another one without an error, and the width measured
            // below would then belong to the wrong font. The test stops here with the family's
            // name instead.
            QVERIFY2(installed.contains(family), qPrintable(family));
            box->addOption(family, family);
        }
        box->setCurrentFont(QStringLiteral("DejaVu Serif"));
        TestSupport::showActive(&window);
        box->showSelector();
        BRELVO_TRY_VERIFY(box->selector()->isVisible());
        QCOMPARE(box->selector()->height(), 500);

        // Painting the rows asks for previews; they come back as pixmaps in the cache.
        QPixmap plain;
        QPixmap selected;
        // The flag of previewKey() separates the selected look from the plain one. DejaVu Serif is
        // current, so its row is painted as selected, while Liberation Mono gets the plain look.
        BRELVO_TRY_VERIFY(QPixmapCache::find(FontDropdownBox::previewKey(QStringLiteral("Liberation Mono"), false), &plain));
        BRELVO_TRY_VERIFY(QPixmapCache::find(FontDropdownBox::previewKey(QStringLiteral("DejaVu Serif"), true), &selected));
        // The watchers are children of the box, so counting them tells how many renders are still
        // pending. Finished ones must not pile up there.
        BRELVO_TRY_COMPARE(box->findChildren<QFutureWatcherBase *>().size(), 0);

        const std::shared_ptr<StyleHelper> theme = StyleHelper::shared();
        const QImage plainImage = plain.toImage().convertToFormat(QImage::Format_RGB32);
        const QImage selectedImage = selected.toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = theme->color(StyleHelper::ColorKey::MenuBackground).rgb();
        QCOMPARE(plainImage.pixel(0, 0), background);
        QCOMPARE(plainImage.pixel(plainImage.width() - 1, plainImage.height() - 1), background);
        QCOMPARE(selectedImage.pixel(0, 0), theme->color(StyleHelper::ColorKey::MenuSelection).rgb());

        // The name is drawn in its own family at 0.66 of the row height: its ink ends where that
        // font's advance of the name ends, 6 pixels in.
        QFont font;
        // Four pixels come off the height before scaling, and the cast drops the fraction: an
        // image 40 high gives 36 × 0.66 = 23.76, so 23 pixels. If the rendering changes its font
        // size, this sum has to follow.
        font.setPixelSize(static_cast<int>((plainImage.height() - 4) * 0.66));
        font.setFamily(QStringLiteral("Liberation Mono"));
        const int expectedEnd = 6 + QFontMetrics(font).horizontalAdvance(QStringLiteral("Liberation Mono"));
        const int inkEnd = largestColumnDifferentFrom(plainImage, background);
        // The advance includes the blank space after the last letter, while the ink stops at its
        // edge, so the two may differ by up to 3 pixels.
        QVERIFY2(qAbs(inkEnd - expectedEnd) <= 3, qPrintable(QStringLiteral("ink ends at %1, expected %2")
                                                                  .arg(inkEnd)
                                                                  .arg(expectedEnd)));
        box->hideSelector();
    }

    void repeatedRequestsQueueOneRenderPerPreview()
    {
        FontDropdownBox box;
        box.addOption(QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans"));
        const QModelIndex row = box.selector()->listView()->model()->index(0, 0);
        // One request covers both looks of a family, so ten equal requests leave two watchers. The
        // loop does not return to the event loop, so no finished render can be taken off before
        // they are counted.
        for (int i = 0; i < 10; ++i)
            box.requestPreviews(QStringLiteral("DejaVu Sans"), QSize(300, 40), row);
        QCOMPARE(box.findChildren<QFutureWatcherBase *>().size(), 2);
        QPixmap preview;
        BRELVO_TRY_VERIFY(QPixmapCache::find(FontDropdownBox::previewKey(QStringLiteral("DejaVu Sans"), true), &preview));
        BRELVO_TRY_VERIFY(QPixmapCache::find(FontDropdownBox::previewKey(QStringLiteral("DejaVu Sans"), false), &preview));
        BRELVO_TRY_COMPARE(box.findChildren<QFutureWatcherBase *>().size(), 0);
        // preview holds the pixmap found last, the plain one, which must have the size that was
        // requested.
        QCOMPARE(preview.size(), QSize(300, 40));

        // A box destroyed with renders queued waits for the running one and drops the rest.
        auto *doomed = new FontDropdownBox;
        // Up to 20 families with two looks each make up to 40 renders, and the box is deleted
        // before the event loop runs again. The test passes when the destructor returns without a
        // crash or a hang.
        for (const QString &family : QFontDatabase().families().mid(0, 20))
            doomed->requestPreviews(family, QSize(300, 40), QModelIndex());
        delete doomed;
    }
};

// Widgets and pixmaps both need the application object, so main() has to create a QApplication
// before the tests run.
BRELVO_TEST_MAIN_WITH(QApplication, TestFontDropdown)
#include "tst_fontdropdown.moc"
