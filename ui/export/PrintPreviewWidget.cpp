/*
 * Puts a zoom control on top of Qt's print preview and gives the area around the page one dark
 * colour. The constructor does all the work once: colours first, then the button, then the menu
 * that the button opens. Choosing a menu entry changes both the button's text and the base class's
 * zoom, so the two move together. Pages are painted elsewhere, by whoever handles the base class's
 * paintRequested signal.
 */
#include "ui/export/PrintPreviewWidget.h"

#include "ui/export/ExportResources.h"
#include "ui/shell/StyleHelper.h"

#include <QAction>
#include <QActionGroup>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPushButton>

PrintPreviewWidget::PrintPreviewWidget(QPrinter *printer, QWidget *parent)
    : QPrintPreviewWidget(printer, parent)
{
    // Runs first because the button's icon below is loaded from a resource path.
    registerExportResources();
    setStyleSheet(QStringLiteral("QGraphicsView { background-color: rgb(60, 60, 60); }"));
    // The base class paints its scene's own grey over the view's background: it takes the same.
    if (auto *view = findChild<QGraphicsView *>()) {
        if (view->scene())
            view->scene()->setBackgroundBrush(QColor(60, 60, 60));
    }
    // The starting zoom matches the button's first text, "Fit".
    setZoomMode(QPrintPreviewWidget::FitInView);
    setViewMode(QPrintPreviewWidget::SinglePageView);

    m_zoomButton = new QPushButton(QIcon(QStringLiteral(":/images/icon/hud-zoom.png")), tr("Fit"), this);
    m_zoomButton->setObjectName(QStringLiteral("zoomButton"));
    const std::shared_ptr<StyleHelper> styleHelper = StyleHelper::shared();
    m_zoomButton->setFixedSize(int(styleHelper->size(5.125)), int(styleHelper->size(1.5)));
    m_zoomButton->move(10, 10);
    // The button has a strip of its own above the page view, so that it never covers the page,
    // whatever the paper's orientation, the zoom or the screen's scale.
    setContentsMargins(0, m_zoomButton->height() + 20, 0, 0);
    // A plain child widget leaves its background to its parent. Filling it with the palette's
    // window colour paints the strip beside the button.
    setAutoFillBackground(true);
    QPalette strip = palette();
    strip.setColor(QPalette::Window, QColor(60, 60, 60));
    setPalette(strip);

    m_zoomMenu = new QMenu(this);
    // The menu opens with its corner at the button's lower left.
    connect(m_zoomButton, &QPushButton::released, this,
            [this]() { m_zoomMenu->exec(m_zoomButton->mapToGlobal(QPoint(0, m_zoomButton->height()))); });
    auto *group = new QActionGroup(m_zoomMenu);
    group->setExclusive(true);
    const QList<QPair<QString, qreal>> levels{{QStringLiteral("6.25%"), 0.0625}, {QStringLiteral("12.5%"), 0.125},
                                              {QStringLiteral("25%"), 0.25},     {QStringLiteral("33.3%"), 0.3333},
                                              {QStringLiteral("50%"), 0.5},      {QStringLiteral("66.6%"), 0.6666},
                                              {QStringLiteral("75%"), 0.75},     {QStringLiteral("100%"), 1},
                                              {QStringLiteral("200%"), 2},       {QStringLiteral("400%"), 4},
                                              {QStringLiteral("800%"), 8},       {QStringLiteral("1600%"), 16},
                                              {QStringLiteral("3200%"), 32}};
    for (const auto &level : levels) {
        QAction *action = m_zoomMenu->addAction(level.first);
        action->setCheckable(true);
        group->addAction(action);
        const qreal factor = level.second;
        connect(action, &QAction::triggered, this, [this, factor]() {
            // Six significant digits drop trailing zeros and avoid an exponent: 0.0625 gives
            // "6.25%" and 32 gives "3200%".
            m_zoomButton->setText(QString::number(factor * 100, 'g', 6) + QLatin1Char('%'));
            // A fit mode would scale the page again on resize; custom mode keeps the chosen
            // factor.
            setZoomMode(QPrintPreviewWidget::CustomZoom);
            setZoomFactor(factor);
        });
    }
    m_zoomMenu->addSeparator();
    QAction *fit = m_zoomMenu->addAction(tr("Zoom to fit"));
    fit->setCheckable(true);
    group->addAction(fit);
    connect(fit, &QAction::triggered, this, [this]() {
        m_zoomButton->setText(tr("Fit"));
        setZoomMode(QPrintPreviewWidget::FitInView);
    });
}

PrintPreviewWidget::~PrintPreviewWidget() = default;
