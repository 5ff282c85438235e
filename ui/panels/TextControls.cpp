/*
 * Shows the font, spacing, colour, alignment and box properties of one text layer and turns the
 * user's changes into undoable property edits. Data runs in a circle: a control's signal reaches a
 * small handler that calls pushProperty, and the layer's stateChanged signal brings
 * updateLayerProperties back to refill the controls with their signals blocked, so that reading a
 * layer is not taken for editing it. updateSelectedLayer moves this link from one layer to the
 * next. Edits that touch several properties are wrapped in one undo macro, which needs the project
 * given to setProject.
 */
#include "ui/panels/TextControls.h"

#include "app/Log.h"
#include "project/FontFamilyAvailability.h"
#include "project/Project.h"
#include "project/TextLayer.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/FontDropdownBox.h"
#include "ui/widgets/FontSizeDropdownBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/VisualTabOrder.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUndoStack>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

const char *const textControlsLog = "ui_text-controls";

// Makes an empty row and hands back two pointers: the widget as the result, and its layout through
// the last argument, which must not be null. The parent owns the row and the row owns the layout,
// so callers keep the layout pointer only to fill it or to change its spacing later.
QWidget *textRowWidget(QWidget *parent, const char *name, const char *layoutName, QHBoxLayout **layout)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(name));
    *layout = new QHBoxLayout(row);
    (*layout)->setObjectName(QString::fromLatin1(layoutName));
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return row;
}

// Used both to decide whether a layer still has its default colour and as the colour a reset
// pushes, so the two cannot drift apart.
const QColor defaultTextColor(Qt::white);

// The styles of a family, first the one its text is drawn in while a layer names no style, then the rest
// from the lightest to the heaviest, upright before slanted. The font database lists them in no useful
// order. A family the font configuration stands in for has the styles of the family standing in.
QStringList textControlsStyles(const QString &family)
{
    if (family.isEmpty())
        return {};
    const QFontDatabase database;
    // QFontInfo describes the font Qt really picks for the bare family name, which is how the
    // style drawn without a named variant is found.
    const QFontInfo drawn{QFont(family)};
    const QString listed = Project::FontFamilyAvailability::drawnFamily(family);
    QStringList styles = database.styles(listed);
    std::stable_sort(styles.begin(), styles.end(), [&](const QString &a, const QString &b) {
        const auto key = [&](const QString &style) {
            return std::make_tuple(style != drawn.styleName(), database.weight(listed, style), database.italic(listed, style));
        };
        // Tuples compare from left to right and false sorts before true, so the drawn style comes
        // first whatever its weight. With Bold (75), Italic (50, slanted) and Regular (50) and
        // Regular drawn, the keys are (true, 75, false), (true, 50, true) and (false, 50, false),
        // which gives Regular, Italic, Bold.
        return key(a) < key(b);
    });
    return styles;
}

} // namespace

TextControls::TextControls(QWidget *parent) : LayerPropertyPanel(parent)
{
    LOG_INFO(textControlsLog) << "TextControls()";
    // Has to come before buildForm, which loads its button icons from the resource paths.
    registerPanelResources();
    buildForm();
    setFoldable(m_title, m_toggle, m_contents);
    connect(m_resetButton, &QPushButton::released, this, &TextControls::resetProperties);
    // The family and style lists are filled before their signals are connected, so choosing the
    // first entry here is not handled as an edit. For the same reason updateFontVariants is called
    // by hand: its connection does not exist yet.
    updateFontFamilies();
    m_fontFamily->selectFirstValue();
    m_fontFamily->setPlaceholderText(tr("Search fonts"));
    updateFontVariants(m_fontFamily->currentText());
    // Qt runs slots in the order they were connected, so a newly chosen family is pushed to the
    // layer first and the style list is rebuilt for it afterwards.
    connect(m_fontFamily, &SearchableDropdownBox::textChanged, this, &TextControls::fontFamilyChanged);
    connect(m_fontFamily, &SearchableDropdownBox::textChanged, this, &TextControls::updateFontVariants);
    connect(m_fontVariant, &DropdownBox::textChanged, this, &TextControls::fontVariantChanged);
    connectControls();
    connect(m_fontSize, &EditableDropdownBox::valueChanged, this,
            [this](const QVariant &value) { fontSizeChanged(value.toDouble()); });
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &TextControls::updateLayout);
    // The panel watches itself and its input controls, so that a press or a keyboard focus on any
    // of them activates the panel through eventFilter. The format buttons are not in this list; a
    // new input control that should activate the panel belongs in it.
    for (QObject *watched : std::initializer_list<QObject *>{this, m_fontFamily, m_fontVariant, m_fontSize, m_fontColor,
                                                             m_letterSpacing, m_lineSpacing})
        watched->installEventFilter(this);
}

TextControls::~TextControls()
{
    LOG_INFO(textControlsLog) << "~TextControls()";
    // A pick still open ends while the panel can still follow the layer it changes.
    m_fontColor->acceptPick();
}

// The button is checkable, so a click flips its own state before released is emitted. The handlers
// therefore work out the new value from the layer, not from isChecked, and updateLayerProperties
// sets the check mark to match the layer.
QPushButton *TextControls::makeFormatButton(QWidget *parent, const char *name, const QString &iconBase,
                                            const QString &toolTip)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(26, 26);
    button->setIcon(stateIcon(iconBase));
    button->setIconSize(QSize(16, 16));
    button->setCheckable(true);
    button->setToolTip(toolTip);
    button->setProperty("type", QStringLiteral("tlgridbutton"));
    return button;
}

// Creates the widgets top to bottom inside the frame that buildFrame sets up. Ranges, suffixes and
// edit connections are left to connectControls, and spacing that depends on the style to
// updateLayout, which is why the layouts of the family, size and format rows are kept as members.
void TextControls::buildForm()
{
    setObjectName(QStringLiteral("TextControls"));
    setWindowTitle(QStringLiteral("Form"));
    resize(434, 229);
    setProperty("type", QStringLiteral("tltoolwidget"));
    buildFrame(tr("Font"), "verticalLayout", "resetButton", tr("Reset all adjustments"), "verticalLayout_2",
               "verticalLayout_3");

    QWidget *familyRow = textRowWidget(m_contentsInner, "widget_14", "horizontalLayout_15", &m_familyRow);
    m_fontFamily = new FontDropdownBox(familyRow);
    m_fontFamily->setObjectName(QStringLiteral("fontFamily"));
    m_fontFamily->setToolTip(tr("Font family"));
    m_fontVariant = new DropdownBox(familyRow);
    m_fontVariant->setObjectName(QStringLiteral("fontVariant"));
    m_fontVariant->setToolTip(tr("Font variant"));
    m_familyRow->addWidget(m_fontFamily);
    m_familyRow->addWidget(m_fontVariant);
    m_innerLayout->addWidget(familyRow);

    QWidget *sizeRow = textRowWidget(m_contentsInner, "widget_11", "horizontalLayout_2", &m_sizeRow);
    m_fontColor = new ColorPickerWell(sizeRow);
    m_fontColor->setObjectName(QStringLiteral("fontColor"));
    m_fontColor->setMinimumWidth(30);
    // The well opens its picker from the keyboard too: Tab reaches it.
    m_fontColor->setFocusPolicy(Qt::StrongFocus);
    m_fontColor->setToolTip(tr("Font color"));
    m_fontSize = new FontSizeDropdownBox(sizeRow);
    m_fontSize->setObjectName(QStringLiteral("fontSize"));
    m_fontSize->setMinimumWidth(40);
    m_fontSize->setMaximumWidth(80);
    m_fontSize->setToolTip(tr("Font size (pt)"));
    m_letterSpacing = new SpinBox(sizeRow);
    m_letterSpacing->setObjectName(QStringLiteral("fontLetterSpacing"));
    m_letterSpacing->setMinimumWidth(50);
    m_letterSpacing->setToolTip(tr("Letter spacing"));
    m_lineSpacing = new SpinBox(sizeRow);
    m_lineSpacing->setObjectName(QStringLiteral("fontLineSpacing"));
    m_lineSpacing->setMinimumWidth(50);
    m_lineSpacing->setToolTip(tr("Line height"));
    for (QWidget *widget : std::initializer_list<QWidget *>{m_fontColor, m_fontSize, m_letterSpacing, m_lineSpacing})
        m_sizeRow->addWidget(widget);
    m_innerLayout->addWidget(sizeRow);

    QWidget *formatRow = textRowWidget(m_contentsInner, "widget_2", "horizontalLayout", &m_formatRow);
    formatRow->setMinimumSize(0, 0);
    const QString icons = QStringLiteral(":/images/icon/text-");
    m_alignLeft = makeFormatButton(formatRow, "alignLeft", icons + "alignleft", tr("Align text left"));
    m_alignCenter = makeFormatButton(formatRow, "alignCenter", icons + "aligncenter", tr("Align text center"));
    m_alignRight = makeFormatButton(formatRow, "alignRight", icons + "alignright", tr("Align text right"));
    m_strikethrough = makeFormatButton(formatRow, "fontStrikethrough", icons + "strikethrough", tr("Strikethrough"));
    m_underline = makeFormatButton(formatRow, "fontUnderline", icons + "underline", tr("Underline"));
    m_uppercase = makeFormatButton(formatRow, "fontUppercase", icons + "uppercase", tr("Uppercase all text"));
    m_lowercase = makeFormatButton(formatRow, "fontLowercase", icons + "lowercase", tr("Lowercase all text"));
    m_smallCaps = makeFormatButton(formatRow, "fontSmallCaps", icons + "smallcaps", tr("Small caps text"));
    m_capitalize = makeFormatButton(formatRow, "fontCapitalize", icons + "capitalize", tr("Capitalise text"));
    m_formatRow->addWidget(m_alignLeft);
    m_formatRow->addWidget(m_alignCenter);
    m_formatRow->addWidget(m_alignRight);
    m_formatRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_formatRow->addWidget(m_strikethrough);
    m_formatRow->addWidget(m_underline);
    m_formatRow->addSpacerItem(new QSpacerItem(47, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_formatRow->addWidget(m_uppercase);
    m_formatRow->addWidget(m_lowercase);
    m_formatRow->addWidget(m_smallCaps);
    m_formatRow->addWidget(m_capitalize);
    m_innerLayout->addWidget(formatRow);

    auto *grid = new QWidget(m_contentsInner);
    grid->setObjectName(QStringLiteral("gridWidget"));
    grid->setMinimumSize(0, 0);
    m_sizingLayout = new QGridLayout(grid);
    m_sizingLayout->setObjectName(QStringLiteral("sizingLayout"));
    m_sizingLayout->setSpacing(6);
    m_sizingLayout->setContentsMargins(0, 0, 0, 0);
    m_sizeLabel = new QLabel(tr("Sizing"), grid);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_sizeLabel->setMinimumWidth(62);
    m_sizeLabel->setBaseSize(109, 0);
    m_sizeLabel->setMargin(0);
    m_sizeLabel->setIndent(-1);
    m_sizeLabel->setToolTip(tr("The size of the fixed text box."));
    m_sizeLabel->setProperty("type", QStringLiteral("tlpropertylabel"));
    m_sizingLayout->addWidget(m_sizeLabel, 0, 0);

    QHBoxLayout *modeLayout = nullptr;
    QWidget *modeRow = textRowWidget(grid, "horizontalWidget_1", "horizontalLayout_7", &modeLayout);
    modeRow->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    modeLayout->setSpacing(6);
    m_fontAuto = new QPushButton(tr("Auto"), modeRow);
    m_fontAuto->setObjectName(QStringLiteral("fontAuto"));
    m_fontAuto->setToolTip(tr("The text box will grow and shrink with its content."));
    m_fontFixed = new QPushButton(tr("Fixed"), modeRow);
    m_fontFixed->setObjectName(QStringLiteral("fontFixed"));
    m_fontFixed->setToolTip(tr("The text box has a fixed size where the contents can overflow."));
    for (QPushButton *button : {m_fontAuto, m_fontFixed}) {
        button->setCheckable(true);
        button->setProperty("type", QStringLiteral("tlwordtogglebutton"));
        modeLayout->addWidget(button);
    }
    m_sizingLayout->addWidget(modeRow, 0, 1);

    QHBoxLayout *boxLayout = nullptr;
    QWidget *boxRow = textRowWidget(grid, "horizontalWidget", "horizontalLayout_6", &boxLayout);
    boxRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    boxLayout->setSpacing(6);
    m_boxWidth = new DoubleSpinBox(boxRow);
    m_boxWidth->setObjectName(QStringLiteral("textBoxWidth"));
    m_boxWidth->setToolTip(tr("The width of the fixed text box."));
    m_boxHeight = new DoubleSpinBox(boxRow);
    m_boxHeight->setObjectName(QStringLiteral("textBoxHeight"));
    m_boxHeight->setToolTip(tr("The height of the fixed text box."));
    for (DoubleSpinBox *box : {m_boxWidth, m_boxHeight}) {
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        boxLayout->addWidget(box);
    }
    // Grid rows 1 and 2 hold what only matters for a fixed box. updateLayerProperties shows or
    // hides everything in these two rows by position, so a control that must stay visible in both
    // modes cannot be placed here.
    m_sizingLayout->addWidget(boxRow, 1, 1);

    QHBoxLayout *vAlignLayout = nullptr;
    QWidget *vAlignRow = textRowWidget(grid, "horizontalWidget_2", "horizontalLayout_9", &vAlignLayout);
    vAlignRow->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    vAlignLayout->setSpacing(6);
    m_alignBottom = makeFormatButton(vAlignRow, "alignBottom", icons + "alignbottom", tr("Align text bottom"));
    m_alignMiddle = makeFormatButton(vAlignRow, "alignMiddle", icons + "alignmiddle", tr("Align text middle"));
    m_alignTop = makeFormatButton(vAlignRow, "alignTop", icons + "aligntop", tr("Align text top"));
    vAlignLayout->addWidget(m_alignBottom);
    vAlignLayout->addWidget(m_alignMiddle);
    vAlignLayout->addWidget(m_alignTop);
    vAlignLayout->addSpacerItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_sizingLayout->addWidget(vAlignRow, 2, 1);
    m_innerLayout->addWidget(grid);

    m_hAlignButtons = new QButtonGroup(this);
    m_hAlignButtons->setObjectName(QStringLiteral("hAlignBtns"));
    for (QPushButton *button : {m_alignLeft, m_alignCenter, m_alignRight}) {
        button->setAutoExclusive(true);
        m_hAlignButtons->addButton(button);
    }
    // Left and, further down, top are checked to match the default alignments 1 and 32, before any
    // layer has been read.
    m_alignLeft->setChecked(true);
    m_capitalisationButtons = new QButtonGroup(this);
    m_capitalisationButtons->setObjectName(QStringLiteral("fontCapitalisationBtns"));
    // An exclusive group may start with nothing checked, and that is how capitalisation mode 0
    // looks. Once a button is checked, however, a click cannot clear it again, so
    // updateLayerProperties has to lift the exclusivity to get back to this state.
    m_capitalisationButtons->setExclusive(true);
    for (QPushButton *button : {m_uppercase, m_lowercase, m_smallCaps, m_capitalize})
        m_capitalisationButtons->addButton(button);
    m_vAlignButtons = new QButtonGroup(this);
    m_vAlignButtons->setObjectName(QStringLiteral("vAlignBtns"));
    for (QPushButton *button : {m_alignBottom, m_alignMiddle, m_alignTop}) {
        button->setAutoExclusive(true);
        m_vAlignButtons->addButton(button);
    }
    m_alignTop->setChecked(true);
    for (QButtonGroup *group : {m_hAlignButtons, m_capitalisationButtons, m_vAlignButtons})
        VisualTabOrder::makeOneStop(group);
}

// Sets ranges before connecting valueChanged, so a spin box that moves its value up to a new
// minimum during setup does not count as an edit. Buttons are connected through released, which
// setChecked does not emit, so checking them from code starts no edit either.
void TextControls::connectControls()
{
    m_letterSpacing->setMinimum(50);
    m_letterSpacing->setMaximum(1000);
    QIcon kerning(QStringLiteral(":/images/icon/text-kerning-normal.png"));
    kerning.addFile(QStringLiteral(":/images/icon/text-kerning-disabled.png"), QSize(), QIcon::Disabled);
    m_letterSpacing->setPrefixIcon(kerning);
    m_letterSpacing->setSuffix(QStringLiteral("%"));
    m_lineSpacing->setMinimum(100);
    m_lineSpacing->setMaximum(1000);
    m_lineSpacing->setSingleStep(10);
    QIcon leading(QStringLiteral(":/images/icon/text-leading-normal.png"));
    leading.addFile(QStringLiteral(":/images/icon/text-leading-disabled.png"), QSize(), QIcon::Disabled);
    m_lineSpacing->setPrefixIcon(leading);
    m_lineSpacing->setSuffix(QStringLiteral("%"));
    for (DoubleSpinBox *box : {m_boxWidth, m_boxHeight}) {
        // Changing the range can shift the value, so the box is kept quiet for the whole setup and
        // then returned to its earlier blocking state.
        const bool wasBlocked = box->blockSignals(true);
        box->setMinimum(1);
        box->setMaximum(99999);
        box->setPrefix(box == m_boxWidth ? QStringLiteral("w") : QStringLiteral("h"));
        box->setSuffix(QStringLiteral("%"));
        box->setSmartStep(10);
        box->setSmallStep(0.01);
        box->setBigStep(10);
        box->blockSignals(wasBlocked);
    }

    // 8 and 4 are single bits of the layer's font styles, which fontStyleChanged flips, so
    // strikethrough and underline can be on together.
    connect(m_strikethrough, &QPushButton::released, this, [this] { fontStyleChanged(8); });
    connect(m_underline, &QPushButton::released, this, [this] { fontStyleChanged(4); });
    // These mode numbers must agree with the switch in updateLayerProperties, where 0 or another
    // value means that no button is checked.
    const std::vector<std::pair<QPushButton *, int>> capitalisation = {
        {m_uppercase, 1}, {m_lowercase, 2}, {m_smallCaps, 3}, {m_capitalize, 4}};
    for (const auto &entry : capitalisation) {
        const int mode = entry.second;
        connect(entry.first, &QPushButton::released, this, [this, mode] { fontCapitalisationChanged(mode); });
    }
    // The values equal Qt::AlignLeft (1), Qt::AlignHCenter (4) and Qt::AlignRight (2), which is
    // why they do not follow the order of the buttons. updateLayerProperties maps them back to the
    // buttons and has to use the same numbers.
    const std::vector<std::pair<QPushButton *, int>> alignments = {
        {m_alignLeft, 1}, {m_alignCenter, 4}, {m_alignRight, 2}};
    for (const auto &entry : alignments) {
        const int alignment = entry.second;
        connect(entry.first, &QPushButton::released, this, [this, alignment] { horizontalAlignmentChanged(alignment); });
    }
    // The values equal Qt::AlignTop (32), Qt::AlignVCenter (128) and Qt::AlignBottom (64), and are
    // read back the same way.
    const std::vector<std::pair<QPushButton *, int>> verticalAlignments = {
        {m_alignTop, 32}, {m_alignMiddle, 128}, {m_alignBottom, 64}};
    for (const auto &entry : verticalAlignments) {
        const int alignment = entry.second;
        connect(entry.first, &QPushButton::released, this, [this, alignment] { verticalAlignmentChanged(alignment); });
    }
    connect(m_fontAuto, &QPushButton::released, this, [this] { textBoxSizeModeChanged(false); });
    connect(m_fontFixed, &QPushButton::released, this, [this] { textBoxSizeModeChanged(true); });
    // The layer is given as a function that reads m_layer when it is called, not as a pointer
    // fixed now, because the panel is built before a layer is selected and the selection changes
    // later.
    editPicks(m_fontColor, "color", [this]() -> Project::Layer * { return m_layer; });
    connect(m_letterSpacing, &SpinBox::valueChanged, this, &TextControls::fontLetterSpacingChanged);
    connect(m_lineSpacing, &SpinBox::valueChanged, this, &TextControls::fontLineSpacingChanged);
    // The boxes show percent while the layer's scale is a fraction, and the scale is pushed as a
    // pair, so the other axis is taken from the layer unchanged. With a scale of (0.5, 0.25),
    // typing 80 as the width pushes (0.8, 0.25).
    connect(m_boxWidth, &DoubleSpinBox::valueChanged, this, [this](double value) {
        if (hasLayer())
            textBoxSizeChanged(QVector2D(float(value / 100.0), m_layer->scale().y()));
    });
    connect(m_boxHeight, &DoubleSpinBox::valueChanged, this, [this](double value) {
        if (hasLayer())
            textBoxSizeChanged(QVector2D(m_layer->scale().x(), float(value / 100.0)));
    });
}

bool TextControls::hasLayer() const
{
    return !m_layer.isNull();
}

// Moves the resolution link from the old project to the new one. The null slot in the disconnect
// drops whatever that signal was connected to on the size box, so old projects cannot go on
// changing its dpi. The new project's current dpi is not read here but in updateLayerProperties.
void TextControls::setProject(Project::Project *newProject)
{
    LOG_INFO(textControlsLog) << "TextControls::setProject()";
    if (m_project)
        disconnect(m_project, &Project::Project::canvasDPIChanged, m_fontSize, nullptr);
    m_project = newProject;
    if (m_project)
        connect(m_project, &Project::Project::canvasDPIChanged, m_fontSize, &FontSizeDropdownBox::setDpi);
}

// The handlers below all send their edits through here; colour picks go through editPicks instead.
// Closing is false for values that arrive in a stream, such as size, spacing and box dimensions,
// and true for one-click choices, where each change is complete in itself.
void TextControls::pushProperty(const char *property, const QVariant &value, bool closing)
{
    pushLayerProperty(m_layer, property, value, closing);
}

void TextControls::updateSelectedLayer(Project::TextLayer *newLayer)
{
    // A pick still open ends on the layer it began on.
    m_fontColor->acceptPick();
    // The old layer is disconnected before the pointer is replaced; otherwise its later changes
    // would still trigger a refresh. With a null layer the method stops after storing it, and the
    // controls keep the values they showed last.
    if (m_layer)
        disconnect(m_layer, &Project::Layer::stateChanged, this, &TextControls::updateLayerProperties);
    m_layer = newLayer;
    LOG_INFO(textControlsLog) << "TextControls::updateSelectedLayer()"
                          << (newLayer ? newLayer->name() : QStringLiteral("(none)"));
    if (!m_layer)
        return;
    updateLayerProperties();
    connect(m_layer, &Project::Layer::stateChanged, this, &TextControls::updateLayerProperties);
}

// Copies the whole state of the layer into the controls. It runs once on selection and again on
// each stateChanged of the layer, including changes that come from this panel's own edits, so it
// must not push anything itself.
void TextControls::updateLayerProperties()
{
    LOG_INFO(textControlsLog) << "TextControls::updateLayerProperties()";
    if (!m_layer)
        return;
    Project::TextLayer *layer = m_layer;
    // Each listed control is silenced and its earlier blocking state remembered at the same index.
    // The null check has to stay above this point: a return between here and the loop at the end
    // would leave the controls mute. A new control whose signal fires when its value is set from
    // code belongs in this list.
    const QList<QObject *> blocked = {m_fontFamily, m_fontVariant,   m_fontSize,    m_strikethrough, m_underline,
                                      m_uppercase,  m_lowercase,     m_smallCaps,   m_capitalize,    m_letterSpacing,
                                      m_lineSpacing, m_fontColor,    m_alignLeft,   m_alignCenter,   m_alignRight,
                                      m_fontAuto,   m_fontFixed,     m_boxWidth,    m_boxHeight};
    QList<bool> wasBlocked;
    for (QObject *object : blocked)
        wasBlocked << object->blockSignals(true);

    // Enables the panel first, because the previous layer may have been locked or hidden and left
    // it disabled. The check further down disables it again if this layer is locked or hidden too.
    setEnabled(true);
    const QString family = layer->fontFamily();
    if (family.isEmpty()) {
        m_fontFamily->selectFirstValue();
    } else {
        // A family the font configuration stands in for with an installed one of the same metrics draws
        // as stored, so the list names it beside the installed families.
        if (!m_fontFamily->findItem(family, Qt::DisplayRole).isValid() && Project::TextLayer::isUsableFontFamily(family))
            m_fontFamily->insertOptionInOrder(family, family);
        m_fontFamily->setCurrentFont(family);
    }
    // The style list depends on the family, so it is rebuilt before the layer's variant is chosen.
    // If the layer names no variant, or one the family lacks, the first entry stays selected,
    // which is the style the family is drawn in by default.
    updateFontVariants(m_fontFamily->currentText());
    if (!layer->fontVariant().isEmpty() && m_fontVariant->hasOption(layer->fontVariant()))
        m_fontVariant->setCurrentValue(layer->fontVariant());
    // Without a project the size box falls back to 72 dpi, at which one point is one pixel.
    m_fontSize->setDpi(m_project ? m_project->dpi() : 72);
    m_fontSize->setCurrentValue(layer->fontSize());
    // The 'g' format drops trailing zeros: 12.0 is shown as 12 and 12.5 as 12.5.
    m_fontSize->setCurrentText(QString::number(layer->fontSize(), 'g', 6));
    const int styles = int(layer->fontStyles());
    m_strikethrough->setChecked(styles & Project::TextLayer::FontStyle_Strikethrough);
    m_underline->setChecked(styles & Project::TextLayer::FontStyle_Underline);
    switch (int(layer->capitalization())) {
    case 1:
        m_uppercase->setChecked(true);
        break;
    case 2:
        m_lowercase->setChecked(true);
        break;
    case 3:
        m_smallCaps->setChecked(true);
        break;
    case 4:
        m_capitalize->setChecked(true);
        break;
    default:
        // An exclusive group refuses to uncheck its checked button, so exclusivity is switched off
        // while all four are cleared and then switched on again. Without this, a layer with mode 0
        // would still show the mode of the layer before it.
        m_capitalisationButtons->setExclusive(false);
        for (QAbstractButton *button : m_capitalisationButtons->buttons())
            button->setChecked(false);
        m_capitalisationButtons->setExclusive(true);
        break;
    }
    m_letterSpacing->setValue(int(layer->letterSpacing()));
    m_lineSpacing->setValue(int(layer->lineSpacing()));
    m_fontColor->setColor(layer->color());
    // 2 is right and 4 is centre; other values, including the default 1, check left. The vertical
    // case below falls back to top in the same way.
    const int alignment = int(layer->alignment());
    (alignment == 2 ? m_alignRight : alignment == 4 ? m_alignCenter : m_alignLeft)->setChecked(true);
    const int vertical = int(layer->verticalAlignment());
    (vertical == 64 ? m_alignBottom : vertical == 128 ? m_alignMiddle : m_alignTop)->setChecked(true);
    if (layer->locked() || !layer->visible())
        setEnabled(false);
    m_resetButton->setEnabled(!hasDefaultProperties());
    // The two mode buttons share no group, so each is set explicitly to keep exactly one of them
    // checked.
    m_fontAuto->setChecked(!layer->sizeRestricted());
    m_fontFixed->setChecked(layer->sizeRestricted());
    m_boxWidth->setValue(layer->scale().x() * 100.0);
    m_boxHeight->setValue(layer->scale().y() * 100.0);
    // Row 0 with the mode buttons stays visible; rows 1 and 2, the box size and the vertical
    // alignment, appear only for a fixed box. Column 0 is empty in these rows, so itemAtPosition
    // returns null there and the cell is skipped.
    for (int row = 1; row <= 2; ++row) {
        for (int column = 0; column < m_sizingLayout->columnCount(); ++column) {
            QLayoutItem *item = m_sizingLayout->itemAtPosition(row, column);
            QWidget *widget = item ? item->widget() : nullptr;
            if (!widget)
                continue;
            if (layer->sizeRestricted()) {
                widget->show();
            } else {
                widget->clearFocus();
                widget->hide();
            }
        }
    }

    // Each control gets back the state it had on entry, so one that was blocked by a caller stays
    // blocked.
    for (int i = 0; i < blocked.size(); ++i)
        blocked.at(i)->blockSignals(wasBlocked.at(i));
}

void TextControls::updateFontFamilies()
{
    LOG_INFO(textControlsLog) << "TextControls::updateFontFamilies()";
    m_fontFamily->clear();
    const QFontDatabase database;
    const QStringList excluded = Project::TextLayer::unusableFontFamilies();
    // Leaves out families that Qt marks as private, such as system interface fonts, and those the
    // text layer reports as unusable. A layer may still name a family missing from this list;
    // updateLayerProperties then inserts it if it can be used.
    for (const QString &family : database.families()) {
        if (database.isPrivateFamily(family) || excluded.contains(family))
            continue;
        m_fontFamily->addOption(family, family);
    }
}

void TextControls::updateFontVariants(const QString &family)
{
    LOG_INFO(textControlsLog) << "TextControls::updateFontVariants()";
    m_fontVariant->clear();
    m_fontVariant->setEnabled(true);
    for (const QString &style : textControlsStyles(family))
        m_fontVariant->addOption(style, style);
    // A family without any styles still gets one entry, so the box is not blank, but it is
    // disabled because there is nothing to choose.
    if (m_fontVariant->count() == 0) {
        m_fontVariant->addOption(QStringLiteral("Regular"), QStringLiteral("Regular"));
        m_fontVariant->setEnabled(false);
    }
    // Picking the first style is only a display default and must not reach fontVariantChanged as
    // an edit. Restoring the saved state matters here, because updateLayerProperties calls this
    // method with the box already blocked and relies on it staying so.
    const bool wasBlocked = m_fontVariant->blockSignals(true);
    m_fontVariant->selectFirstValue();
    m_fontVariant->blockSignals(wasBlocked);
}

void TextControls::fontFamilyChanged(const QString &newFamily)
{
    pushProperty("fontFamily", newFamily, true);
}

void TextControls::fontVariantChanged(const QString &newVariant)
{
    pushProperty("fontVariant", newVariant, true);
}

void TextControls::fontSizeChanged(double newSize)
{
    // The box commits its text again when the keyboard leaves it: the size the layer has already is no edit.
    if (m_layer && m_layer->fontSize() == newSize)
        return;
    pushProperty("fontSize", newSize, false);
}

void TextControls::fontStyleChanged(int fontStyleToggle)
{
    // The exclusive or flips one bit and leaves the other alone: with underline (4) set, toggling
    // strikethrough (8) gives 12, and toggling it again gives 4.
    if (m_layer)
        pushProperty("fontStyles", int(m_layer->fontStyles()) ^ fontStyleToggle, true);
}

void TextControls::fontCapitalisationChanged(int capitalisationMode)
{
    // Clicking the mode that is already active turns capitalisation off. With mode 3 set, a click
    // on small caps pushes 0, while a click on uppercase pushes 1.
    if (m_layer)
        pushProperty("capitalization", int(m_layer->capitalization()) == capitalisationMode ? 0 : capitalisationMode,
                     true);
}

void TextControls::fontLetterSpacingChanged(int newPercentage)
{
    pushProperty("letterSpacing", newPercentage, false);
}

void TextControls::fontLineSpacingChanged(int newPercentage)
{
    pushProperty("lineSpacing", newPercentage, false);
}

void TextControls::horizontalAlignmentChanged(int newAlignment)
{
    pushProperty("alignment", newAlignment, true);
}

void TextControls::verticalAlignmentChanged(int newAlignment)
{
    pushProperty("verticalAlignment", newAlignment, true);
}

void TextControls::textBoxSizeChanged(const QVector2D &newSize)
{
    pushProperty("scale", newSize, false);
}

void TextControls::textBoxSizeModeChanged(bool newSizeRestricted)
{
    if (!m_layer || !m_project)
        return;
    activate();
    // A click on the button that is already checked would uncheck it, so both are set from the
    // requested mode instead of trusting their own toggling.
    m_fontFixed->setChecked(newSizeRestricted);
    m_fontAuto->setChecked(!newSizeRestricted);
    QUndoStack *stack = m_project->undoStack();
    // The mode and the scale form one undo step. Between here and endMacro there must be no
    // return, or the stack would be left with an open macro.
    stack->beginMacro(tr("Set %1 property: Size Restricted").arg(m_layer->name()));
    pushProperty("sizeRestricted", newSizeRestricted, true);
    // Checked again because the push has just run code outside this method, and the layer pointer
    // may have become null.
    if (m_layer) {
        // The size is read after the mode has been pushed, so it is the size the layer reports in
        // its new mode. It is then stored as a fraction of the canvas: 960 by 270 on a 1920 by
        // 1080 project gives (0.5, 0.25).
        const QSize size = m_layer->size();
        pushProperty("scale",
                     QVector2D(float(size.width()) / float(m_project->width()),
                               float(size.height()) / float(m_project->height())),
                     true);
    }
    stack->endMacro();
}

// Decides whether the reset button is enabled, and counts a missing layer as default because there
// is nothing to reset. It looks at the same eleven properties that resetProperties pushes, so a
// property added to one belongs in the other. The box scale is in neither.
bool TextControls::hasDefaultProperties() const
{
    if (!m_layer)
        return true;
    const Project::TextLayer *layer = m_layer;
    const QFont font = Project::TextLayer::defaultFont();
    return layer->fontFamily() == font.family() && layer->fontVariant() == font.styleName()
           && int(layer->fontStyles()) == 0 && layer->fontSize() == font.pointSizeF()
           && int(layer->capitalization()) == 0 && layer->letterSpacing() == 100.0 && int(layer->lineSpacing()) == 100
           && layer->color() == defaultTextColor && int(layer->alignment()) == 1
           && int(layer->verticalAlignment()) == 32 && !layer->sizeRestricted();
}

void TextControls::resetProperties()
{
    LOG_INFO(textControlsLog) << "TextControls::resetProperties()";
    if (!m_layer || !m_project || hasDefaultProperties())
        return;
    activate();
    const QFont font = Project::TextLayer::defaultFont();
    QUndoStack *stack = m_project->undoStack();
    // The macro joins the eleven pushes, so a single undo brings back all the earlier settings.
    // Having returned early for a layer that is already at its defaults, the method adds no empty
    // step to the stack.
    stack->beginMacro(tr("Reset font adjustments"));
    pushProperty("fontFamily", font.family(), true);
    pushProperty("fontVariant", font.styleName(), true);
    pushProperty("fontStyles", 0, true);
    pushProperty("fontSize", int(font.pointSizeF()), true);
    pushProperty("capitalization", 0, true);
    pushProperty("letterSpacing", 100, true);
    pushProperty("lineSpacing", 100, true);
    pushProperty("color", defaultTextColor, true);
    pushProperty("alignment", 1, true);
    pushProperty("verticalAlignment", 32, true);
    pushProperty("sizeRestricted", false, true);
    stack->endMacro();
}

// Recomputes margins, gaps and the reset icon from the style's unit. It runs once in the
// constructor, after buildForm has created the layouts, and again on each style update, so it only
// sets absolute values that can be applied repeatedly.
void TextControls::updateLayout()
{
    const int outer = panelSize(0.45);
    m_contentsLayout->setContentsMargins(outer, outer, outer, outer);
    const int inner = panelSize(0.8);
    m_innerLayout->setContentsMargins(inner, inner, inner, inner);
    m_innerLayout->setSpacing(panelSize(0.375));
    for (QHBoxLayout *row : {m_formatRow, m_sizeRow, m_familyRow})
        row->setSpacing(panelSize(0.375));
    m_resetButton->setIconSize(QSize(panelSize(0.75), panelSize(0.75)));
}

bool TextControls::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        // A press or focus on the panel itself or its title ends here, as true stops further
        // handling, while for the input controls false lets the event go on to them. In both cases
        // SidePanel::eventFilter does not see it; it only gets the other event types.
        activate();
        // Input widgets get their press and focus, so their menus and fields open.
        return watched == this || watched == m_title;
    default:
        break;
    }
    return SidePanel::eventFilter(watched, event);
}
