#include "ui/widgets/ColorPicker.h"

#include "app/Log.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/AlphaSlider.h"
#include "ui/widgets/BicolorButton.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorPickerBoard.h"
#include "ui/widgets/PopupPlacement.h"
#include "ui/widgets/PrimaryButton.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/WidgetResources.h"
#include "ui/widgets/WindowFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

ColorPicker::ColorPicker(const QColor &initialColor, QWidget *parent)
    : QWidget(parent)
    , m_selectedColor(initialColor)
    , m_previousColor(initialColor)
{
    registerWidgetResources();
    buildForm();
    updateFields();
    setAttribute(Qt::WA_MouseTracking);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Colors"));
    m_explorer = new ColorExplorer();
    TransientWindow::keepAbove(m_explorer, this);
    m_alphaSlider->setLightTile(true);
    for (SpinBox *field : {m_red, m_green, m_blue, m_alpha})
        field->setLightStyle(true);
    hide();
    setStyleSheet(StyleHelper::shared()->styleSheet());
    // The fields' parts are polished already (their light style): polished as a whole now, the
    // picker takes a later style sheet, one of another scale for instance, into every part. Left
    // unpolished, it would leave those parts in this sheet's sizes.
    ensurePolished();

    connect(m_acceptButton, &QPushButton::released, this, &ColorPicker::acceptAndClose);
    connect(m_cancelButton, &QPushButton::released, this, &ColorPicker::rejectAndClose);
    connect(m_resetButton, &QPushButton::released, this, &ColorPicker::resetSelectedColor);
    connect(m_alphaSlider, &QSlider::valueChanged, this, &ColorPicker::updateColorToAlpha);
    connect(m_hueSlider, &QSlider::valueChanged, this, &ColorPicker::updateColorFromHue);
    for (SpinBox *field : {m_red, m_green, m_blue, m_alpha})
        connect(field, &SpinBox::valueChanged, this, &ColorPicker::updateColorFromRGBA);
    connect(m_hexInput, &QLineEdit::returnPressed, this, &ColorPicker::updateColorFromHex);
    // Leaving the field applies a typed value, as leaving R, G or B does; text put there by the
    // picker itself is not read back, so tabbing through never rounds the colour to the text's digits.
    connect(m_hexInput, &QLineEdit::editingFinished, this, [this] {
        if (m_hexInput->isModified())
            updateColorFromHex();
    });
    connect(m_livePreviewInput, &QCheckBox::toggled, this, &ColorPicker::setLivePreview);
    connect(m_board, &ColorPickerBoard::selectedColor, this, [this](const QColor &color) {
        if (color != m_selectedColor)
            selectWithFieldAlpha(color);
    });
    connect(m_explorerButton, &QPushButton::released, this, &ColorPicker::showColorExplorer);
    const auto picked = [this](const QColor &color) {
        activateWindow();
        if (color != m_selectedColor)
            selectWithFieldAlpha(color);
    };
    connect(m_explorer, &ColorExplorer::colorAccepted, this, picked);
    connect(m_explorer, &ColorExplorer::colorChanged, this, picked);
}

ColorPicker::~ColorPicker()
{
    delete m_explorer;
}

void ColorPicker::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ColorPicker"));
    setMinimumSize(320, 370);
    setMaximumSize(320, 370);
    setBaseSize(320, 370);
    setProperty("type", QStringLiteral("tlcolorpicker-preview"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(10, 10, 10, 10);

    m_board = new ColorPickerBoard(this);
    m_board->setObjectName(QStringLiteral("colorBoard"));
    m_board->setFixedSize(300, 200);
    m_board->viewport()->setProperty("cursor", QCursor(Qt::CrossCursor));
    m_board->setToolTip(QStringLiteral("Choose color"));
    verticalLayout->addWidget(m_board);

    auto *container1 = new QWidget(this);
    container1->setObjectName(QStringLiteral("container_1"));
    auto *grid2 = new QGridLayout(container1);
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    grid2->setSpacing(5);
    grid2->setContentsMargins(0, 0, 0, 0);
    m_explorerButton = new QPushButton(container1);
    m_explorerButton->setObjectName(QStringLiteral("btn_colorExplorer"));
    m_explorerButton->setFixedSize(30, 30);
    m_explorerButton->setIcon(QIcon(QStringLiteral(":/images/icon/pipette-disabled.png")));
    m_explorerButton->setToolTip(QStringLiteral("Pick a color from the screen"));
    grid2->addWidget(m_explorerButton, 0, 0, 2, 1);
    m_hueSlider = new QSlider(Qt::Horizontal, container1);
    m_hueSlider->setObjectName(QStringLiteral("input_hue"));
    m_hueSlider->setRange(0, 359);
    m_hueSlider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hueSlider->setMinimumWidth(260);
    m_hueSlider->setMaximumHeight(14);
    m_hueSlider->setToolTip(QStringLiteral("Adjust color hue"));
    m_hueSlider->setProperty("type", QStringLiteral("tlcolorpicker-preview-hue"));
    grid2->addWidget(m_hueSlider, 0, 1);
    m_alphaSlider = new AlphaSlider(Qt::Horizontal, container1);
    m_alphaSlider->setObjectName(QStringLiteral("input_alpha"));
    m_alphaSlider->setRange(0, 100);
    m_alphaSlider->setValue(100);
    m_alphaSlider->setMinimumWidth(260);
    m_alphaSlider->setMaximumHeight(14);
    m_alphaSlider->setToolTip(QStringLiteral("Adjust color alpha"));
    m_alphaSlider->setProperty("type", QStringLiteral("tlcolorpicker-preview-alpha"));
    grid2->addWidget(m_alphaSlider, 1, 1);
    verticalLayout->addWidget(container1);

    auto *container2 = new QWidget(this);
    container2->setObjectName(QStringLiteral("container_2"));
    auto *grid = new QGridLayout(container2);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(5);
    grid->setContentsMargins(0, 0, 0, 0);
    m_hexInput = new QLineEdit(container2);
    m_hexInput->setObjectName(QStringLiteral("input_hex"));
    // As high as the number fields beside it, which take the height of their parts.
    m_hexInput->setMinimumHeight(26);
    m_hexInput->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_hexInput->setMaximumWidth(79);
    m_hexInput->setAlignment(Qt::AlignCenter);
    m_hexInput->setToolTip(QStringLiteral("Select color hexadecimal value"));
    grid->addWidget(m_hexInput, 0, 0);
    const struct {
        SpinBox **field;
        const char *name;
        const char *tip;
        const char *label;
        const char *labelName;
    } fields[] = {{&m_red, "input_r", "Set red value", "R", "label_r"},
                  {&m_green, "input_g", "Set green value", "G", "label_g"},
                  {&m_blue, "input_b", "Set blue value", "B", "label_b"},
                  {&m_alpha, "input_a", "Set alpha value", "A", "label_a"}};
    auto *hexLabel = new QLabel(QStringLiteral("Hex"), container2);
    hexLabel->setObjectName(QStringLiteral("label_hex"));
    hexLabel->setFixedHeight(26);
    hexLabel->setAlignment(Qt::AlignCenter);
    grid->addWidget(hexLabel, 1, 0);
    int column = 1;
    for (const auto &entry : fields) {
        auto *field = new SpinBox(container2);
        field->setObjectName(QString::fromLatin1(entry.name));
        field->setMinimumSize(46, 26);
        field->setMaximumWidth(255);
        field->setFocusPolicy(Qt::StrongFocus);
        field->setAlignment(Qt::AlignCenter);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        field->setMaximum(entry.field == &m_alpha ? 100 : 255);
        field->setLightStyle(true);
        field->setPrefix(QString());
        if (entry.field == &m_alpha)
            field->setSuffix(QStringLiteral("%"));
        field->setToolTip(QString::fromLatin1(entry.tip));
        grid->addWidget(field, 0, column);
        *entry.field = field;
        auto *label = new QLabel(QString::fromLatin1(entry.label), container2);
        label->setObjectName(QString::fromLatin1(entry.labelName));
        label->setFixedHeight(26);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, 1, column);
        if (entry.field == &m_alpha)
            m_alphaLabel = label;
        ++column;
    }
    verticalLayout->addWidget(container2);

    auto *container3 = new QWidget(this);
    container3->setObjectName(QStringLiteral("container_3"));
    auto *row = new QHBoxLayout(container3);
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    row->setSpacing(5);
    row->setContentsMargins(0, 0, 0, 0);
    m_resetButton = new BicolorButton(container3);
    m_resetButton->setObjectName(QStringLiteral("btn_reset"));
    m_resetButton->setFixedSize(30, 30);
    m_resetButton->setToolTip(QStringLiteral("Reset to previous color"));
    m_resetButton->setSecondColor(m_previousColor);
    row->addWidget(m_resetButton);
    m_livePreviewInput = new QCheckBox(QStringLiteral("Preview"), container3);
    m_livePreviewInput->setObjectName(QStringLiteral("input_livePreview"));
    m_livePreviewInput->setChecked(true);
    m_livePreviewInput->setToolTip(QStringLiteral("Toggle live preview color selection"));
    row->addWidget(m_livePreviewInput);
    row->addItem(new QSpacerItem(0, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), container3);
    m_cancelButton->setObjectName(QStringLiteral("btn_cancel"));
    row->addWidget(m_cancelButton);
    m_acceptButton = new QPushButton(QStringLiteral("OK"), container3);
    m_acceptButton->setObjectName(QStringLiteral("btn_accept"));
    row->addWidget(m_acceptButton);
    PrimaryButton::mark(m_acceptButton);
    // Return on a button presses it, as Space does; from the other inputs it accepts the colour. The
    // picker is no dialog, where push buttons are auto-default and take Return by themselves.
    m_resetButton->setAutoDefault(true);
    m_cancelButton->setAutoDefault(true);
    verticalLayout->addWidget(container3);

    QWidget::setTabOrder(m_board, m_explorerButton);
    QWidget::setTabOrder(m_explorerButton, m_hueSlider);
    QWidget::setTabOrder(m_hueSlider, m_alphaSlider);
    QWidget::setTabOrder(m_alphaSlider, m_hexInput);
    QWidget::setTabOrder(m_hexInput, m_red);
    QWidget::setTabOrder(m_red, m_green);
    QWidget::setTabOrder(m_green, m_blue);
    QWidget::setTabOrder(m_blue, m_alpha);
    QWidget::setTabOrder(m_alpha, m_resetButton);
    QWidget::setTabOrder(m_resetButton, m_livePreviewInput);
    QWidget::setTabOrder(m_livePreviewInput, m_cancelButton);
    QWidget::setTabOrder(m_cancelButton, m_acceptButton);
}

QString ColorPicker::hexText() const
{
    return QStringLiteral("%1%2%3")
        .arg(m_selectedColor.red(), 2, 16, QLatin1Char('0'))
        .arg(m_selectedColor.green(), 2, 16, QLatin1Char('0'))
        .arg(m_selectedColor.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

void ColorPicker::updateFields()
{
    const QSignalBlocker blockRed(m_red);
    const QSignalBlocker blockGreen(m_green);
    const QSignalBlocker blockBlue(m_blue);
    const QSignalBlocker blockAlpha(m_alpha);
    const QSignalBlocker blockBoard(m_board);
    const QSignalBlocker blockHue(m_hueSlider);
    const QSignalBlocker blockAlphaSlider(m_alphaSlider);
    const QSignalBlocker blockHex(m_hexInput);

    const int alphaPercent = static_cast<int>(std::lround(m_selectedColor.alphaF() * 100));
    m_red->setValue(m_selectedColor.red());
    m_green->setValue(m_selectedColor.green());
    m_blue->setValue(m_selectedColor.blue());
    m_alpha->setValue(alphaPercent);

    const int hue = m_selectedColor.hsvHue();
    m_board->setHue(hue >= 0 ? hue : 0);

    const float boardWidth = static_cast<float>(m_board->width());
    const float boardHeight = static_cast<float>(m_board->height());
    m_board->setMarkerPosition(QPoint(static_cast<int>(boardWidth * m_selectedColor.hsvSaturation() / 255.0f),
                                      static_cast<int>((255 - m_selectedColor.value()) / 255.0f * boardHeight)));

    m_hueSlider->setValue(hue);
    m_alphaSlider->setValue(alphaPercent);
    m_alphaSlider->setColor(m_selectedColor);
    m_resetButton->setFirstColor(m_selectedColor);
    m_hexInput->setText(hexText());
}

void ColorPicker::updateHexValue()
{
    const QSignalBlocker blockHex(m_hexInput);
    m_hexInput->setText(hexText());
}

void ColorPicker::setLivePreviewSupported(bool enabled)
{
    if (enabled)
        m_livePreviewInput->setChecked(true);
    m_livePreviewInput->setVisible(enabled);
    m_livePreviewInput->setEnabled(enabled);
}

void ColorPicker::setIncludeAlpha(bool alpha)
{
    m_includeAlpha = alpha;
    m_alphaSlider->setVisible(alpha);
    m_alpha->setVisible(alpha);
    m_alphaLabel->setVisible(alpha);
}

void ColorPicker::setPreviousColor(const QColor &newColor)
{
    if (newColor == m_previousColor)
        return;
    m_previousColor = newColor;
    m_resetButton->setSecondColor(newColor);
}

void ColorPicker::setSelectedColor(const QColor &newColor)
{
    if (newColor == m_selectedColor)
        return;
    m_selectedColor = newColor;
    updateFields();
    if (m_livePreview)
        emit colorChanged(m_selectedColor);
}

void ColorPicker::setSelectedColor(const QColor &newColor, bool hasAlpha)
{
    if (newColor == m_selectedColor)
        return;
    QColor color = newColor;
    if (!hasAlpha)
        color.setAlphaF(m_alpha->value() * 0.01);
    setSelectedColor(color);
}

void ColorPicker::selectWithFieldAlpha(QColor color)
{
    color.setAlphaF(m_alpha->value() * 0.01);
    setSelectedColor(color);
}

void ColorPicker::updateColorFromRGBA()
{
    QColor color(m_red->value(), m_green->value(), m_blue->value());
    color.setAlphaF(m_alpha->value() * 0.01);
    setSelectedColor(color);
}

void ColorPicker::updateColorFromHex()
{
    QColor color;
    color.setNamedColor(QStringLiteral("#") + m_hexInput->text());
    // Text that names no colour would put an invalid colour into the document: the selected colour
    // stays.
    if (color.isValid()) {
        color.setAlphaF(m_alpha->value() * 0.01);
        setSelectedColor(color);
    }
    // The field then reads as the picker writes the selected colour, also after a text naming the
    // colour already selected ("fff" for white).
    updateHexValue();
}

void ColorPicker::updateColorFromHue(int value)
{
    const QColor color = QColor::fromHsv(value, m_selectedColor.hsvSaturation(), m_selectedColor.value(), 255);
    if (color != m_selectedColor)
        selectWithFieldAlpha(color);
}

void ColorPicker::updateColorToAlpha(int percent)
{
    QColor color = m_selectedColor;
    color.setAlphaF(percent * 0.01);
    {
        const QSignalBlocker blockAlpha(m_alpha);
        m_alpha->setValue(static_cast<int>(color.alphaF() * 100));
    }
    setSelectedColor(color);
}

void ColorPicker::resetSelectedColor()
{
    setSelectedColor(m_previousColor);
}

void ColorPicker::showColorExplorer()
{
    LOG_INFO("ui_colorpicker") << QStringLiteral("ColorPreview::showColorExplorer()");
    emit pickingStarted();
    m_explorer->start();
}

void ColorPicker::setLivePreview(bool enabled)
{
    if (enabled)
        emit colorChanged(m_selectedColor);
    m_livePreview = enabled;
}

void ColorPicker::acceptAndClose()
{
    if (!m_open)
        return;
    m_open = false;
    LOG_INFO("ui_colorpicker") << QStringLiteral("ColorPreview::acceptAndClose()");
    m_previousColor = m_selectedColor;
    m_resetButton->setSecondColor(m_previousColor);
    hide();
    emit colorChangeAccepted(m_selectedColor);
    emit pickingEnded();
}

void ColorPicker::rejectAndClose()
{
    if (!m_open)
        return;
    m_open = false;
    LOG_INFO("ui_colorpicker") << QStringLiteral("ColorPreview::rejectAndClose()");
    if (m_previousColor != m_selectedColor)
        setSelectedColor(m_previousColor);
    emit colorChanged(m_previousColor);
    hide();
    emit colorChangeCancelled();
    emit pickingEnded();
}

void ColorPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        setSelectedColor(m_previousColor);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        rejectAndClose();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        event->ignore();
        QWidget::keyPressEvent(event);
        return;
    }
    // The hex field's own Return applies its text and leaves the picker open; in any other input
    // Return accepts.
    if (focusWidget() != m_hexInput)
        acceptAndClose();
}

void ColorPicker::setOpener(QWidget *opener)
{
    m_opener = opener;
}

void ColorPicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        // A click anywhere outside the picker keeps the colour; the eye-dropper takes the activation
        // while it is out. A click on the opener, which a window system lets take the activation
        // before the opener sees it, is the opener's to end the pick with.
        const bool openerClicked = m_opener && m_opener->underMouse() && m_opener->isActiveWindow();
        if (!isActiveWindow() && m_open && !m_explorer->isVisible() && !openerClicked)
            acceptAndClose();
        return;
    }
    QWidget::changeEvent(event);
}

void ColorPicker::closeEvent(QCloseEvent *event)
{
    // The window's own close button is its Cancel.
    rejectAndClose();
    QWidget::closeEvent(event);
}

void ColorPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        m_open = true;
        m_placeWhenFramed = m_askedAt.has_value();
        windowHandle()->installEventFilter(this);
    }
}

void ColorPicker::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // The next showing is placed anew, or not at all.
    m_askedAt.reset();
    // Hidden by anything but its own closing, the picker still says once how the edit ended: with the
    // colour shown, as a click elsewhere keeps it.
    acceptAndClose();
}

void ColorPicker::moveWithinWindow(const QPoint &point)
{
    moveWithinWindow(point.x(), point.y());
}

void ColorPicker::moveWithinWindow(int x, int y)
{
    m_askedAt = QPoint(x, y);
    // Without an active window (none is, once a window manager left the focus on the desktop) the
    // window the picker opens over is the one under the point.
    m_askedOver = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    if (!m_askedOver)
        m_askedOver = QApplication::topLevelAt(*m_askedAt);
    placeAsAsked();
}

void ColorPicker::placeAsAsked()
{
    const QPoint requested = *m_askedAt;
    // The point is for the corner of the frame the window manager draws, whose own window may keep more
    // about it; both are known once the picker stood framed. Inside the window it opens over, the whole of it
    // takes at least the room for a frame 20 wide and 40 high.
    const bool framed = !m_drawnFrame.isNull() || !m_frame.isNull();
    const QMargins outer = m_frame.isNull() ? m_drawnFrame : m_frame;
    const QPoint beyond(qMax(0, outer.left() - m_drawnFrame.left()), qMax(0, outer.top() - m_drawnFrame.top()));
    QRect whole(requested - beyond, size().grownBy(outer));
    const QSize room = whole.size().expandedTo(size() + QSize(20, 40));
    QWidget *reference = m_askedOver;
    if (reference && reference != this) {
        const QSize referenceSize = reference->size();
        const QPoint referencePos = reference->pos();
        if (whole.x() + room.width() > referencePos.x() + referenceSize.width())
            whole.moveLeft(referencePos.x() + referenceSize.width() - room.width());
        if (whole.y() + room.height() > referencePos.y() + referenceSize.height())
            whole.moveTop(referencePos.y() + referenceSize.height() - room.height());
    }
    // Whatever the window, the picker opens whole on the screen it opens on.
    whole = PopupPlacement::onScreen(whole, QRect(requested, QSize()));
    if (!framed) {
        // Not framed yet, the picker's first showing puts the frame at the corner given.
        move(whole.topLeft());
        return;
    }
    setGeometry(QRect(whole.topLeft() + QPoint(outer.left(), outer.top()), size()));
}

bool ColorPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Exposed, the picker stands in the window manager's frame, which may take other room than it allowed.
    if (event->type() == QEvent::Expose && watched == windowHandle() && m_placeWhenFramed && windowHandle()->isExposed()) {
        m_placeWhenFramed = false;
        const QRect frame = frameGeometry();
        const QRect own = geometry();
        const QMargins drawn(own.left() - frame.left(), own.top() - frame.top(), frame.right() - own.right(),
                             frame.bottom() - own.bottom());
        const QMargins whole = WindowFrame::around(this);
        if (drawn != m_drawnFrame || whole != m_frame) {
            m_drawnFrame = drawn;
            m_frame = whole;
            placeAsAsked();
        }
    }
    return QWidget::eventFilter(watched, event);
}
