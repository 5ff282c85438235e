#pragma once

#include "tests/support/TestLimits.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/DropdownBox.h"

#include <QPushButton>

#include <QAction>
#include <QtTest/QtTest>
#include <QMenu>

namespace TestSupport {

// Opens the dropdown's menu with a click on its arrow and picks the entry with that text by
// keyboard, as a user would.
inline void chooseFromDropdown(DropdownBox *box, const QString &text)
{
    bool found = false;
    const auto chooser = whenPopupOpens([&found, text](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                found = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    QTest::mouseClick(box->arrowButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY2(found, qPrintable(QStringLiteral("no entry ") + text));
}

} // namespace TestSupport
