#include "ui/widgets/ColorPickerWell.h"

#include "project/ColorManagement.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/DiagonalSwatch.h"
#include "ui/widgets/TransientWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

ColorPickerWell::ColorPickerWell(QWidget *parent)
    : QWidget(parent)
{
    setProperty("type", QStringLiteral("tlcolorpicker"));
    m_picker = new ColorPicker(m_color);
    TransientWindow::keepAbove(m_picker, this);
    m_picker->setOpener(this);

    connect(m_picker, &ColorPicker::colorChanged, this, [this](const QColor &color) {
        if (color == m_color)
            return;
        m_color = color;
        repaint();
        if (m_editing)
            m_pickEdit.show(color);
    });
    connect(m_picker, &ColorPicker::colorChangeAccepted, this, [this](const QColor &color) {
        // The colour accepted is the one a later Cancel returns to, also when live preview has made it
        // the well's colour already.
        m_picker->setPreviousColor(color);
        if (color != m_color) {
            m_picker->setSelectedColor(color, true);
            m_color = color;
            repaint();
        }
        endEdit(true);
    });
    // The picker has put the colour accepted last back by then.
    connect(m_picker, &ColorPicker::colorChangeCancelled, this, [this] { endEdit(false); });
    connect(m_picker, &ColorPicker::pickingStarted, this, [this] {
        if (m_picking)
            return;
        m_picking = true;
        emit pickingStarted();
    });
    // The eye-dropper's pick is over once it reports a colour or is dismissed.
    const ColorExplorer *explorer = m_picker->colorExplorer();
    connect(explorer, &ColorExplorer::colorChanged, this, &ColorPickerWell::endPicking);
    connect(explorer, &ColorExplorer::colorAccepted, this, &ColorPickerWell::endPicking);
    connect(explorer, &QDialog::rejected, this, &ColorPickerWell::endPicking);
}

ColorPickerWell::~ColorPickerWell()
{
    // The picker goes with the well without a word to owners being taken apart themselves; the
    // global Undo it took away comes back.
    disconnect(m_picker, nullptr, this, nullptr);
    if (m_editing)
        enableGlobalUndo(true);
    delete m_picker;
}

bool ColorPickerWell::isPickerVisible() const
{
    return m_picker && m_picker->isVisible();
}

void ColorPickerWell::acceptPick()
{
    if (m_editing)
        m_picker->acceptAndClose();
}

void ColorPickerWell::endEdit(bool accepted)
{
    // However the picker closed, the global Undo that was taken away while it was open comes back.
    enableGlobalUndo(true);
    endPicking();
    if (!m_editing)
        return;
    m_editing = false;
    if (accepted)
        m_pickEdit.accept(m_color);
    else
        m_pickEdit.cancel();
}

void ColorPickerWell::endPicking()
{
    if (!m_picking)
        return;
    m_picking = false;
    emit pickingEnded();
}

QSize ColorPickerWell::sizeHint() const
{
    const QSize square = minimumSizeHint();
    return QSize(2 * square.width(), square.height());
}

QSize ColorPickerWell::minimumSizeHint() const
{
    // The style sheet sets the minimum height when it polishes the well; before that the font decides.
    const int side = std::max(minimumHeight(), fontMetrics().height());
    return QSize(side, side);
}

void ColorPickerWell::enableGlobalUndo(bool enabled)
{
    if (enabled)
        ActionController::shared()->setActionEnabled(ActionController::Undo, true, ActionController::Global);
    else
        ActionController::shared()->setActionDisabled(ActionController::Undo, true, ActionController::Global);
}

void ColorPickerWell::setColor(const QColor &newColor)
{
    if (newColor == m_color)
        return;
    m_picker->setPreviousColor(newColor);
    m_picker->setSelectedColor(newColor, true);
    m_color = newColor;
    repaint();
}

void ColorPickerWell::setSelectedColor(const QColor &newColor)
{
    m_picker->setSelectedColor(newColor);
}

void ColorPickerWell::setIncludeAlpha(bool alpha)
{
    m_includeAlpha = alpha;
    m_picker->setIncludeAlpha(alpha);
    update();
}

void ColorPickerWell::setLivePreviewSupported(bool enabled)
{
    m_picker->setLivePreviewSupported(enabled);
}

void ColorPickerWell::showPicker()
{
    if (!m_picker)
        return;
    if (!m_editing) {
        m_editing = true;
        m_pickEdit.open();
    }
    // Ctrl+Z then reaches the picker, which returns to the previous colour.
    enableGlobalUndo(false);
    m_picker->setStyleSheet(StyleHelper::shared()->styleSheet());
    m_picker->moveWithinWindow(mapToGlobal(rect().bottomRight()));
    m_picker->show();
    update();
}

void ColorPickerWell::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_editing)
        acceptPick();
    else
        showPicker();
}

namespace {

bool opensPicker(const QKeyEvent *event)
{
    const int key = event->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

bool ColorPickerWell::event(QEvent *event)
{
    // The keys that open the picker are the well's while it has the keyboard, before any shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (opensPicker(key) && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ColorPickerWell::keyPressEvent(QKeyEvent *event)
{
    if (opensPicker(event)) {
        if (!event->isAutoRepeat())
            m_openingKey = event->key();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ColorPickerWell::keyReleaseEvent(QKeyEvent *event)
{
    QWidget::keyReleaseEvent(event);
    // Only a key pressed on the well opens the picker: the Return that closed the picker is let go
    // once the keyboard is back here.
    if (!opensPicker(event) || event->isAutoRepeat() || event->key() != m_openingKey)
        return;
    m_openingKey = 0;
    showPicker();
}

void ColorPickerWell::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    acceptPick();
}

void ColorPickerWell::paintEvent(QPaintEvent *event)
{
    const QRect r(1, 1, width() - 2, height() - 2);
    {
        QPainter painter(this);
        const int columns = static_cast<int>(std::ceil(width() / 6.0));
        const int rows = static_cast<int>(std::ceil(height() / 6.0));
        for (int i = 0; i < columns; ++i) {
            for (int j = 0; j < rows; ++j)
                painter.fillRect(6 * i, 6 * j, 6, 6, (i + j) % 2 == 0 ? QColor(0, 0, 0, 100) : QColor(0, 0, 0, 25));
        }
        const QColor display =
            ColorManagement::toDisplayColor(m_color, mapToGlobal(QPoint(0, 0)), ColorExplorer::currentRenderingIntent());
        QColor opaque = display;
        opaque.setAlpha(255);
        if (m_includeAlpha)
            DiagonalSwatch::fill(painter, r, opaque, display);
        else
            painter.fillRect(r, opaque);
    }
    QStyleOption option;
    option.initFrom(this);
    QPainter framePainter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &framePainter, this);
    framePainter.end();
    QWidget::paintEvent(event);
}
