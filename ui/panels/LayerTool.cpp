/*
 * Runs a tool strip whose contents area holds either a histogram or nothing. Picking a mode in the
 * menu leads through modeMenuChanged to setMode, which tears down the old contents, builds the new
 * ones and, for the histogram, asks for a render. Results then come in through newRenderAvailable
 * and are handed to the histogram widget. The options menu acts on that same widget, and its open
 * flag is shared by all strips.
 */
#include "ui/panels/LayerTool.h"

#include "ui/panels/PanelResources.h"
#include "ui/widgets/Histogram.h"
#include "ui/widgets/MenuButton.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// One flag for every strip: the release that closes an open options menu must not reopen it.
bool optionsMenuShown = false;

QFrame *makeToolDivider(QWidget *parent, const QString &name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setProperty("type", QStringLiteral("layertool-divider"));
    return line;
}

} // namespace

LayerTool::LayerTool(QWidget *parent) : QWidget(parent)
{
    registerPanelResources();
    // The form comes first because the menu code below attaches to the buttons it creates.
    buildForm();

    m_modeMenu = new QMenu(this);
    auto *group = new QActionGroup(m_modeMenu);
    group->setExclusive(true);
    const QList<QPair<QString, Mode>> modes = {{tr("Histogram"), Histogram}, {tr("None"), None}};
    for (const auto &entry : modes) {
        QAction *action = m_modeMenu->addAction(entry.first);
        action->setCheckable(true);
        // The mode travels in the action's data; setMode and modeMenuChanged read it back from
        // there, so the translated text never matters.
        action->setData(QVariant::fromValue(entry.second));
        action->setChecked(m_mode == entry.second);
        group->addAction(action);
    }
    connect(m_modeMenu, &QMenu::triggered, this, &LayerTool::modeMenuChanged);
    m_modeButton->setMenu(m_modeMenu);
    m_modeButton->showCaret();

    m_optionsButton->setIconSize(QSize(10, 10));
    connect(m_optionsButton, &QPushButton::released, this, &LayerTool::showOptionsMenu);

    setFocusProxy(m_modeButton);
    m_focusList << m_modeButton << m_optionsButton;
    // Since setMode returns early for an unchanged mode, this builds the histogram only because
    // m_mode starts out as something else.
    setMode(Histogram);
}

void LayerTool::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LayerTool"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *horizontalLayout = new QHBoxLayout(m_header);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    m_modeButton = new MenuButton(m_header);
    m_modeButton->setObjectName(QStringLiteral("btn_mode"));
    m_modeButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_modeButton->setStyleSheet(QStringLiteral("margin: 0;"));
    m_modeButton->setAutoDefault(true);
    m_modeButton->setFlat(true);
    m_modeButton->setToolTip(tr("Change tool"));
    m_modeButton->setText(tr("Histogram"));
    horizontalLayout->addWidget(m_modeButton);
    horizontalLayout->addItem(new QSpacerItem(268, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_optionsButton = new QPushButton(m_header);
    m_optionsButton->setObjectName(QStringLiteral("btn_options"));
    m_optionsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_optionsButton->setAutoDefault(true);
    m_optionsButton->setFlat(true);
    m_optionsButton->setToolTip(tr("Tool options"));
    m_optionsButton->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon/settings-normal.png"), QSize(12, 12), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/images/icon/settings-disabled.png"), QSize(12, 12), QIcon::Disabled, QIcon::Off);
    icon.addFile(QStringLiteral(":/images/icon/settings-active.png"), QSize(12, 12), QIcon::Active, QIcon::On);
    m_optionsButton->setIcon(icon);
    horizontalLayout->addWidget(m_optionsButton);
    verticalLayout->addWidget(m_header);

    m_topDivider = makeToolDivider(this, QStringLiteral("line_1"));
    verticalLayout->addWidget(m_topDivider);
    m_contents = new QWidget(this);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contents->setMinimumSize(0, 100);
    verticalLayout->addWidget(m_contents);
    verticalLayout->addWidget(makeToolDivider(this, QStringLiteral("line_2")));
}

void LayerTool::setMode(LayerTool::Mode newMode)
{
    if (newMode == m_mode)
        return;
    m_mode = newMode;
    // Checking one action unchecks the other through the exclusive group. setChecked doesn't emit
    // triggered, so this can't loop back through modeMenuChanged.
    for (QAction *action : m_modeMenu->actions()) {
        if (action->data().value<Mode>() == newMode)
            action->setChecked(true);
    }
    // After None there is no layout and nothing to tear down. Otherwise the layout must go as well
    // as its items, since m_contents would refuse a second one, and m_histogram is cleared so that
    // later renders don't reach the deleted widget.
    if (QLayout *layout = m_contents->layout()) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete layout;
        m_histogram = nullptr;
    }
    switch (newMode) {
    case None:
        m_modeButton->setText(tr("None"));
        m_optionsButton->setEnabled(false);
        m_contents->hide();
        m_topDivider->hide();
        emit toolChanged();
        break;
    case Histogram: {
        m_modeButton->setText(tr("Histogram"));
        m_optionsButton->setEnabled(true);
        auto *layout = new QHBoxLayout(m_contents);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The leading :: picks the widget class, as the plain name means the mode inside
        // LayerTool. Adding it to the layout moves it from this strip to m_contents.
        m_histogram = new ::Histogram(this);
        layout->addWidget(m_histogram);
        m_contents->show();
        m_topDivider->show();
        emit toolChanged();
        // A fresh histogram holds no result yet, so a render is requested once the widget is in
        // place to receive it.
        emit requestRender();
        break;
    }
    }
}

// A null action, or one whose data isn't a Mode, selects None.
void LayerTool::modeMenuChanged(QAction *action)
{
    const QVariant data = action ? action->data() : QVariant();
    setMode(data.canConvert<Mode>() ? data.value<Mode>() : None);
}

void LayerTool::newRenderAvailable(RenderResultPtr renderResult)
{
    // Results that arrive in None mode are dropped; switching back to the histogram requests a new
    // render.
    if (m_mode == Histogram && m_histogram)
        m_histogram->setHistogramData(renderResult);
}

void LayerTool::forgetRender()
{
    // The pointer is enough of a test here, because setMode clears it whenever it deletes the
    // widget.
    if (m_histogram)
        m_histogram->setHistogramData(nullptr);
}

void LayerTool::showOptionsMenu()
{
    if (m_mode == None)
        return;
    if (optionsMenuShown) {
        optionsMenuShown = false;
        return;
    }
    optionsMenuShown = true;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Choosing an entry clears the flag, so the next release of the button opens the menu again.
    connect(menu, &QMenu::triggered, [] { optionsMenuShown = false; });
    if (m_mode == Histogram && m_histogram) {
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        // The order is significant: each index is used directly as the histogram's mode, so 0 is
        // RGB, 1 red, 2 green and 3 blue. Reordering the names would select the wrong channel.
        const QStringList channels = {tr("RGB"), tr("Red"), tr("Green"), tr("Blue")};
        for (int channel = 0; channel < channels.size(); ++channel) {
            QAction *action = menu->addAction(channels.at(channel));
            action->setCheckable(true);
            action->setChecked(m_histogram->mode() == channel);
            group->addAction(action);
            // A guarded copy, because a mode change can delete the histogram before the action
            // fires; the handler then does nothing.
            QPointer<::Histogram> histogram = m_histogram;
            connect(action, &QAction::triggered, [histogram, channel] {
                if (histogram)
                    histogram->setMode(channel);
            });
        }
    }
    // The menu hasn't been shown yet, so it must be sized before its width can be used for
    // placement.
    menu->adjustSize();
    // Aligns the right edges and puts the menu just below the button: with a button 20 wide and a
    // menu 90 wide, x is -70, so the menu ends where the button ends.
    const QPoint corner(m_optionsButton->width() - menu->width(), m_optionsButton->height());
    menu->exec(m_optionsButton->mapToGlobal(corner));
    menu->close();
}

void LayerTool::paintEvent(QPaintEvent *)
{
    // A QWidget subclass doesn't draw its style sheet background or border by itself; painting
    // PE_Widget here makes those rules show.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

bool LayerTool::focusNextPrevChild(bool next)
{
    // Tab moves through m_focusList, from the mode button to the options button. Without a focus
    // widget in the strip there is no starting point, and the result is false.
    QWidget *from = focusWidget();
    return from && m_focusList.step(next, from);
}
