/*
 * Queues notices and shows them one at a time in a strip placed at the top left of a viewport.
 * showMessage appends to m_messages, checkIfNeedToShowMessage moves the oldest entry into the
 * label and sets m_showing, and dismissing clears that flag and pulls the next entry. Text wider
 * than the strip gets arrow buttons that scroll it while held, driven by a timer. Becoming visible
 * runs the same checks through showEvent, so they have to tolerate being re-entered.
 */
#include "ui/shell/MessageBar.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Milliseconds between two steps while an arrow is held, so about 12 steps a second.
constexpr int messageBarScrollInterval = 80;

// Looks the text up under the fixed context "MessageBar"; without a matching translation the
// source text comes back unchanged.
QString messageBarText(const char *text)
{
    return QCoreApplication::translate("MessageBar", text);
}

} // namespace

MessageBar::MessageBar(QWidget *viewport, QWidget *parent)
    : QWidget(parent)
    , m_viewport(viewport)
{
    // Has to come first: the geometry below uses the size hint of the finished layout, and the
    // connections need the buttons to exist.
    buildForm();
    repositionInViewport();
    connect(m_dismissButton, &QPushButton::clicked, this, &MessageBar::dismissCurrentMessage);
    connect(m_dismissAllButton, &QPushButton::clicked, this, &MessageBar::dismissAllMessages);
    connect(m_scrollLeftButton, &QPushButton::pressed, this, &MessageBar::startScrollingLeft);
    connect(m_scrollLeftButton, &QPushButton::released, this, &MessageBar::stopScrolling);
    connect(m_scrollRightButton, &QPushButton::pressed, this, &MessageBar::startScrollingRight);
    connect(m_scrollRightButton, &QPushButton::released, this, &MessageBar::stopScrolling);
}

void MessageBar::buildForm()
{
    setObjectName(QStringLiteral("MessageBar"));
    setWindowTitle(messageBarText("Form"));
    // Only a starting size, since the constructor sets the real geometry right afterwards.
    resize(707, 44);

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 10, 10);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFrameShadow(QFrame::Plain);
    // Hides the bars but leaves them working; the arrow buttons move the text through the hidden
    // horizontal bar.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);
    auto *contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *contentsLayout = new QHBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    contentsLayout->setSpacing(0);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    m_messageText = new QLabel(contents);
    m_messageText->setObjectName(QStringLiteral("messageText"));
    contentsLayout->addWidget(m_messageText);
    // The scroll area takes ownership of the contents here, and the contents need their layout
    // installed before this call.
    m_scrollArea->setWidget(contents);
    layout->addWidget(m_scrollArea);

    // Each call appends to the row, so the order of the calls below is the order on screen from
    // left to right.
    const auto addButton = [&](const char *name, const char *text) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(messageBarText(text));
        layout->addWidget(button);
        return button;
    };
    m_scrollLeftButton = addButton("scrollLeftButton", "<");
    m_scrollRightButton = addButton("scrollRightButton", ">");
    m_dismissButton = addButton("dismissButton", "OK");
    m_dismissAllButton = addButton("dismissAllButton", "Dismiss all");
    // Maximum keeps the button from growing past its size hint, leaving spare width to the
    // message.
    m_dismissButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_dismissAllButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString MessageBar::currentMessage() const
{
    return m_showing ? m_messageText->text() : QString();
}

// Computed afresh on each call, so a viewport that moved or changed size needs another call. With
// a parent, the viewport must be one of its descendants for mapTo to work. For example, a viewport
// at (200, 50) in the parent and 800 wide puts the bar at (200, 50) with width 800 and its own
// preferred height.
void MessageBar::repositionInViewport()
{
    const QPoint topLeft = parentWidget() ? m_viewport->mapTo(parentWidget(), QPoint(0, 0)) : QPoint(0, 0);
    setGeometry(QRect(topLeft, QSize(m_viewport->width(), sizeHint().height())));
}

void MessageBar::showMessage(const QString &message)
{
    // Compares with the newest waiting entry only. If "A" is on display and "B" waits, another "B"
    // is dropped, while another "A" is queued because the displayed text has already left the
    // queue.
    if (!m_messages.isEmpty() && m_messages.last() == message)
        return;
    m_messages.append(message);
    checkIfNeedToShowMessage();
    checkIfMultipleMessages();
}

void MessageBar::showMessageOnce(const QString &key, const QString &message)
{
    if (m_shownOnce.contains(key))
        return;
    // The key alone decides, so a later call with the same key is ignored even if its text
    // differs. Keys last until reset(), as dismissing messages does not clear them.
    m_shownOnce.insert(key);
    showMessage(message);
}

void MessageBar::reset()
{
    m_shownOnce.clear();
    dismissAllMessages();
}

void MessageBar::checkIfNeedToShowMessage()
{
    if (m_showing)
        return;
    // Covers the bar becoming visible, for instance along with its parent, while there is nothing
    // to say.
    if (isVisible() && m_messages.isEmpty()) {
        hide();
        return;
    }
    if (m_messages.isEmpty())
        return;
    m_messageText->setText(m_messages.takeFirst());
    // Must be set before show(), which can call this method again through showEvent; the nested
    // call then returns at the top and does not take a second message.
    m_showing = true;
    // Each notice starts at its beginning, whatever the previous one was scrolled to.
    m_scrollArea->horizontalScrollBar()->setValue(0);
    m_scrollRightButton->setEnabled(true);
    if (isHidden())
        show();

    // Measured after show(), because showing activates the layout that gives the scroll area its
    // width. A text of 900 pixels in an area of 500 shows both arrows, with the left one disabled
    // as the text is at its start.
    const int textWidth = QFontMetrics(m_messageText->font()).horizontalAdvance(m_messageText->text());
    const bool scrolls = textWidth > m_scrollArea->width();
    if (scrolls)
        m_scrollLeftButton->setEnabled(false);
    m_scrollLeftButton->setVisible(scrolls);
    m_scrollRightButton->setVisible(scrolls);
}

void MessageBar::checkIfMultipleMessages()
{
    // The displayed message is not in the queue, so the button appears once two more are waiting
    // behind it.
    m_dismissAllButton->setVisible(m_messages.size() > 1);
}

void MessageBar::dismissCurrentMessage()
{
    m_showing = false;
    m_messageText->clear();
    hide();
    // The flag is already cleared, so this shows the next message if there is one; otherwise the
    // bar stays hidden.
    checkIfNeedToShowMessage();
    checkIfMultipleMessages();
}

void MessageBar::dismissAllMessages()
{
    m_showing = false;
    m_messageText->clear();
    hide();
    m_messages.clear();
}

void MessageBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    checkIfNeedToShowMessage();
    checkIfMultipleMessages();
}

void MessageBar::scrollCurrentMessageLeft()
{
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // At the end of the range this arrow is disabled, and the opposite one is enabled again after
    // each step.
    if (bar->sliderPosition() == bar->minimum())
        m_scrollLeftButton->setEnabled(false);
    m_scrollRightButton->setEnabled(true);
}

void MessageBar::scrollCurrentMessageRight()
{
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (bar->sliderPosition() == bar->maximum())
        m_scrollRightButton->setEnabled(false);
    m_scrollLeftButton->setEnabled(true);
}

// Takes the first step at once, so a short click still moves the text, then repeats the same step
// on a timer. Any earlier timer is removed first, so two never run together.
void MessageBar::startScrolling(void (MessageBar::*step)())
{
    (this->*step)();
    stopScrolling();
    m_scrollTimer = new QTimer(this);
    connect(m_scrollTimer, &QTimer::timeout, this, step);
    m_scrollTimer->start(messageBarScrollInterval);
}

void MessageBar::startScrollingLeft()
{
    startScrolling(&MessageBar::scrollCurrentMessageLeft);
}

void MessageBar::startScrollingRight()
{
    startScrolling(&MessageBar::scrollCurrentMessageRight);
}

void MessageBar::stopScrolling()
{
    // Makes the call harmless when no timer exists, as on the first press, when startScrolling
    // calls it before creating one.
    if (!m_scrollTimer)
        return;
    m_scrollTimer->stop();
    delete m_scrollTimer;
    m_scrollTimer = nullptr;
}
