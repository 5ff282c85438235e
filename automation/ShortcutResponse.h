#pragma once

#include "automation/DelayedResponse.h"

#include <QKeySequence>
#include <QPointer>

class ObjectRegister;
class QWidget;

// "shortcut": the target grabs the keyboard, receives a press and then a release of each key
// combination of the sequence, and lets the keyboard go.
class ShortcutResponse : public DelayedResponse
{
    Q_OBJECT

public:
    ShortcutResponse(ObjectRegister *objectRegister, JsonClient *client, const QtJson::JsonObject &command);
    ~ShortcutResponse() override;

public slots:
    void on_target_deleted();

protected:
    void step(int call) override;

private:
    void releaseKeyboard();

    QPointer<QWidget> m_target;
    QKeySequence m_keySequence;
    bool m_grabbing = false;
};
