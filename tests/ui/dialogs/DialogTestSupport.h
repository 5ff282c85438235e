#pragma once

#include "tests/support/TestLimits.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <functional>

// User input on the program's dialogs: picking a dropdown entry with the mouse, typing a number
// into a spin box, and answering a message box that runs modally.
namespace DialogTest {

inline void chooseOption(DropdownBox *box, const QString &text)
{
    bool found = false;
    const auto chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                found = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
        }
    });
    QTest::mouseClick(box->selectedItemButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY2(found, qPrintable(QStringLiteral("no dropdown entry \"%1\"").arg(text)));
}

// Whether the editor shows its whole text, from its first character to its last. It keeps the typing
// position in sight; the text lies around it, as wide as its font draws it.
inline bool showsWholeText(QLineEdit *edit)
{
    const QFontMetrics metrics = edit->fontMetrics();
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x()
                      - metrics.horizontalAdvance(edit->text().left(edit->cursorPosition()));
    const int end = start + metrics.horizontalAdvance(edit->text());
    const QRect inside = edit->contentsRect().marginsRemoved(edit->textMargins());
    return start >= inside.left() && end <= inside.right() + 1;
}

inline void typeNumber(SpinBox *box, int value)
{
    QLineEdit *edit = box->spinBox()->findChild<QLineEdit *>();
    QVERIFY(TestSupport::clickToReplace(edit));
    QTest::keyClicks(edit, QString::number(value));
    // Leaving the field commits it; Return would press the dialog's default button.
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Runs `action` on the next message box that shows, from a timer, as a user acts on it while it
// runs modally. `seen` receives its message. The caller keeps the waiter while the box may show.
inline TestSupport::WindowWaiter whenMessageShows(const std::function<void(MessageDialog *)> &action,
                                                  QString *seen = nullptr)
{
    return TestSupport::WindowWaiter(
        []() -> QWidget * {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<MessageDialog *>(widget);
                if (dialog && dialog->isVisible())
                    return dialog;
            }
            return nullptr;
        },
        [action, seen](QWidget *widget) {
            auto *dialog = static_cast<MessageDialog *>(widget);
            if (seen)
                *seen = dialog->findChild<QLabel *>(QStringLiteral("message"))->text();
            action(dialog);
        });
}

inline void clickButton(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text().remove(QLatin1Char('&')) == text && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button \"%1\"").arg(text)));
}

} // namespace DialogTest
