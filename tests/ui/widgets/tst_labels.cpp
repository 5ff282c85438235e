/*
 * Tests the small text widgets and the name validator through their public calls, their signals
 * and simulated input. The validator is checked first on its own, with tables of input, and then
 * inside a line edit, where its verdicts decide which typed characters stay. The other tests cover
 * the shortening of a label, double clicks, a text edit that grows with its document and the
 * signals of a search field. Each test makes its own objects, so none depends on another having
 * run; those that need real layout or input show the widget and wait until it is exposed.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/DoubleClickLabel.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/ExpandingTextEdit.h"
#include "ui/widgets/SearchInput.h"
#include "ui/widgets/TextValidator.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest/QtTest>

class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    void validatorStates_data()
    {
        QTest::addColumn<QString>("input");
        // The state is kept as an int, which QtTest can store and print without QValidator::State
        // being registered as a metatype.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("valid");
        // Intermediate rather than Invalid: a line edit refuses a change that makes its text
        // Invalid, so the user could not empty the field otherwise.
        QTest::newRow("empty") << QString() << int(QValidator::Intermediate) << false;
        QTest::newRow("spaces only") << QStringLiteral("  \t ") << int(QValidator::Intermediate) << false;
        QTest::newRow("letters digits spaces brackets stops")
            << QStringLiteral("Layer 12 (copy) {b}.v2") << int(QValidator::Acceptable) << true;
        QTest::newRow("punctuation") << QStringLiteral("a-b_c'd,e:f;g") << int(QValidator::Acceptable) << true;
        QTest::newRow("tab is white space") << QStringLiteral("a\tb") << int(QValidator::Acceptable) << true;
        // One refused character makes the whole text Invalid, however good the rest is.
        QTest::newRow("slash") << QStringLiteral("out/put") << int(QValidator::Invalid) << false;
        QTest::newRow("back-slash") << QStringLiteral("out\\put") << int(QValidator::Invalid) << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("Caf\u00e9") << int(QValidator::Invalid) << false;
        QTest::newRow("asterisk") << QStringLiteral("a*") << int(QValidator::Invalid) << false;
        QTest::newRow("question mark") << QStringLiteral("what?") << int(QValidator::Invalid) << false;
        QTest::newRow("square bracket") << QStringLiteral("[1]") << int(QValidator::Invalid) << false;
        QTest::newRow("quote") << QStringLiteral("\"x\"") << int(QValidator::Invalid) << false;
    }

    void validatorStates()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        QFETCH(bool, valid);
        TextValidator validator;
        QSignalSpy validChanged(&validator, &TextValidator::validChanged);
        // validate() takes both arguments by reference, so the cursor position needs a variable;
        // it is put at the end, as after typing.
        int position = input.size();
        QCOMPARE(int(validator.validate(input, position)), state);
        // The first verdict of a new validator is reported even when it is false, so a listener
        // need not assume a starting value.
        QCOMPARE(validChanged.count(), 1);
        QCOMPARE(validChanged.first().first().toBool(), valid);
    }

    void validatorFixup_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("slash removed") << QStringLiteral("out/put 1") << QStringLiteral("output 1");
        // Only the refused characters go, wherever they stand, and the others close up in their
        // order: "<a>|b*?" becomes "ab".
        QTest::newRow("several refused") << QStringLiteral("<a>|b*?") << QStringLiteral("ab");
        QTest::newRow("non-ASCII removed") << QStringLiteral("Caf\u00e9 (2)") << QStringLiteral("Caf (2)");
        QTest::newRow("nothing to do") << QStringLiteral("Mask 3") << QStringLiteral("Mask 3");
    }

    void validatorFixup()
    {
        QFETCH(QString, input);
        QFETCH(QString, fixed);
        TextValidator validator;
        // fixup() changes the string in place; what is compared afterwards is this test's own copy
        // of the row.
        validator.fixup(input);
        QCOMPARE(input, fixed);
    }

    void validatorRefusesTypedCharacters()
    {
        QLineEdit edit;
        edit.setValidator(new TextValidator(&edit));
        edit.show();
        QVERIFY(TestLimits::waitForWindowExposed(&edit));
        // Each key is judged by itself: "a/" is refused and leaves "a", then "b" gives "ab", "\"
        // is refused, and "c" gives "abc".
        QTest::keyClicks(&edit, QStringLiteral("a/b\\c"));
        QCOMPARE(edit.text(), QStringLiteral("abc"));
    }

    void elidedLabelShowsFirstLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two lines") << QStringLiteral("first\nsecond") << QStringLiteral("first");
        // The pair counts as one break, and no carriage return is left at the end of the shown
        // line.
        QTest::newRow("CR LF") << QStringLiteral("first\r\nsecond") << QStringLiteral("first");
        QTest::newRow("CR") << QStringLiteral("first\rsecond") << QStringLiteral("first");
        // The first line is empty here, and so is the label; it does not skip ahead to "second".
        QTest::newRow("starts with a break") << QStringLiteral("\nsecond") << QString();
        QTest::newRow("one line") << QStringLiteral("only") << QStringLiteral("only");
    }

    void elidedLabelShowsFirstLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ElidedLabel label;
        label.setText(text);
        QCOMPARE(label.text(), shown);
        QCOMPARE(label.fullText(), text);
        // Turning the single line off brings the whole text back without another setText(), so the
        // label must keep the original.
        label.setSingleLine(false);
        QCOMPARE(label.text(), text);
    }

    void elidedLabelElidesToItsWidth()
    {
        const QString text = QStringLiteral("A long effect name that cannot fit");
        ElidedLabel label;
        label.setElideMode(Qt::ElideRight);
        label.setText(text);
        // Half the width of the text in the label's own font forces an elision whatever font the
        // desktop supplies.
        label.resize(QFontMetrics(label.font()).horizontalAdvance(text) / 2, 20);
        label.show();
        QVERIFY(TestLimits::waitForWindowExposed(&label));
        // U+2026 is the single ellipsis character that Qt puts in place of the cut text, not three
        // full stops.
        QVERIFY(label.elidedText().endsWith(QChar(0x2026)));
        QVERIFY(label.elidedText().startsWith(QStringLiteral("A long")));

        label.resize(QFontMetrics(label.font()).horizontalAdvance(text) + 10, 20);
        BRELVO_TRY_COMPARE(label.elidedText(), text);
        // The height asked for is that of one line plus the margins, independent of the width.
        QCOMPARE(label.sizeHint().height(), QFontMetrics(label.font()).height() + label.contentsMargins().top()
                                                + label.contentsMargins().bottom());
    }

    void doubleClickLabelReports()
    {
        DoubleClickLabel label;
        label.setText(QStringLiteral("Cache size"));
        label.show();
        QVERIFY(TestLimits::waitForWindowExposed(&label));
        QSignalSpy doubleClicked(&label, &DoubleClickLabel::doubleClicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(doubleClicked.count(), 0);
        // QTest sends ordinary presses and releases along with the double click, and the whole
        // sequence must still give one report.
        QTest::mouseDClick(&label, Qt::LeftButton);
        QCOMPARE(doubleClicked.count(), 1);
    }

    void expandingTextEditGrowsVertically()
    {
        ExpandingTextEdit edit;
        edit.setExpandMode(ExpandingTextEdit::Vertical);
        edit.resize(200, 40);
        edit.show();
        QVERIFY(TestLimits::waitForWindowExposed(&edit));
        QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

        QSignalSpy sizeChanged(&edit, &ExpandingTextEdit::sizeChanged);
        edit.setPlainText(QStringLiteral("one"));
        const int oneLine = edit.minimumHeight();
        QCOMPARE(edit.minimumWidth(), 0);
        // The minimum height exceeds the document's own, as the edit needs room for more than its
        // text.
        QVERIFY(oneLine > int(edit.document()->size().height()));
        // setPlainText() leaves the cursor at the start; without this step the new lines would go
        // in before "one".
        QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClicks(&edit, QStringLiteral("two"));
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClicks(&edit, QStringLiteral("three"));
        QVERIFY(edit.minimumHeight() > oneLine);
        // Grown past its first size, the edit shows its whole document in its viewport, no taller.
        BRELVO_TRY_COMPARE(edit.viewport()->height(), int(edit.document()->size().height()));
        // A lower bound, because the number of reports depends on how often the layout changes
        // during typing.
        QVERIFY(sizeChanged.count() >= 2);
        QVERIFY(!edit.verticalScrollBar()->isVisible());
    }

    void searchInputForwardsText()
    {
        SearchInput input;
        input.show();
        QVERIFY(TestLimits::waitForWindowExposed(&input));
        QSignalSpy textChanged(&input, &SearchInput::textChanged);
        QSignalSpy textEdited(&input, &SearchInput::textEdited);

        input.setText(QStringLiteral("portrait"));
        // One setText() gives two reports with the same text, so a listener must put up with a
        // repeat.
        QCOMPARE(textChanged.count(), 2);
        QCOMPARE(textChanged.at(0).at(0).toString(), QStringLiteral("portrait"));
        QCOMPARE(textChanged.at(1).at(0).toString(), QStringLiteral("portrait"));
        // Text set by the program is not an edit; textEdited is kept for what the user types.
        QCOMPARE(textEdited.count(), 0);

        textChanged.clear();
        input.clear();
        QCOMPARE(textChanged.count(), 2);
        textChanged.clear();
        input.clear();
        // Clearing a field that is already empty still gives one report; the second comes only
        // when the text really changes.
        QCOMPARE(textChanged.count(), 1);

        // Typing goes to the line edit, the field's focus proxy.
        auto *lineEdit = input.findChild<QLineEdit *>();
        QCOMPARE(input.focusProxy(), lineEdit);
        QTest::keyClicks(lineEdit, QStringLiteral("ab"));
        QCOMPARE(input.text(), QStringLiteral("ab"));
        // One report for each typed character, two for "ab".
        QCOMPARE(textEdited.count(), 2);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestLabels)
#include "tst_labels.moc"
