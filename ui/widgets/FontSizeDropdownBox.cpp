#include "ui/widgets/FontSizeDropdownBox.h"

#include "ui/widgets/FontSizeValidator.h"

#include <QLineEdit>

#include <cmath>

FontSizeDropdownBox::FontSizeDropdownBox(QWidget *parent)
    : EditableDropdownBox(parent)
{
    QMap<QVariant, QString> options;
    for (int size : {16, 20, 24, 28, 32, 40, 48, 56, 72, 88, 112, 160, 256, 448, 832, 1600, 3136})
        options.insert(size, QString::number(size));
    addOptions(options);
    editor()->setValidator(new FontSizeValidator(this));
    connect(editor(), &QLineEdit::textEdited, this, [this] { m_sizeTyped = true; });
    connect(editor(), &QLineEdit::editingFinished, this, [this] { commitEditorText(); });
}

void FontSizeDropdownBox::setCurrentValue(const QVariant &value)
{
    m_sizeTyped = false;
    EditableDropdownBox::setCurrentValue(value);
}

void FontSizeDropdownBox::setDpi(int dpi)
{
    auto *validator = new FontSizeValidator(this);
    validator->setDpi(dpi);
    editor()->setValidator(validator);
}

void FontSizeDropdownBox::commitEditorText()
{
    // Nothing typed: the size the box shows is committed as it is. The keyboard passing through the box,
    // or leaving it for the undo and redo keys, changes no size, not even one that is no whole point
    // (12.5 from a stored project), which the rounding below would change.
    if (!m_sizeTyped && currentValue().isValid()) {
        setCurrentValue(currentValue());
        return;
    }
    // The validator accepts fractions ("12.5", and pixel sizes converted to points): a whole-number
    // read would commit 0, so a size typed is rounded to the nearest whole point instead.
    bool ok = false;
    const double size = editor()->text().toDouble(&ok);
    if (!ok || !std::isfinite(size)) {
        m_sizeTyped = false;
        setCurrentText(currentValue().toString());
        return;
    }
    setCurrentValue(qMax(1, static_cast<int>(std::lround(size))));
}

void FontSizeDropdownBox::selectNextValue()
{
    if (currentValue().isNull() || presets().contains(currentValue().toInt())) {
        EditableDropdownBox::selectNextValue();
        return;
    }
    const int size = currentValue().toInt();
    for (auto it = presets().constBegin(); it != presets().constEnd(); ++it) {
        if (it.key().toInt() > size) {
            setCurrentValue(it.key());
            return;
        }
    }
}

void FontSizeDropdownBox::selectPreviousValue()
{
    if (currentValue().isNull() || presets().contains(currentValue().toInt())) {
        EditableDropdownBox::selectPreviousValue();
        return;
    }
    const int size = currentValue().toInt();
    for (auto it = presets().constEnd(); it != presets().constBegin();) {
        --it;
        if (it.key().toInt() < size) {
            setCurrentValue(it.key());
            return;
        }
    }
}
