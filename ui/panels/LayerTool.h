#pragma once

#include "render/RenderResult.h"
#include "ui/widgets/TabChain.h"

#include <QList>
#include <QWidget>

class Histogram;
class MenuButton;
class QAction;
class QFrame;
class QMenu;
class QPushButton;

// The strip under the layer list that shows one tool: the histogram of the latest screen render,
// by channel, or nothing (the strip folds to its header).
class LayerTool : public QWidget
{
    Q_OBJECT

public:
    enum Mode { None = 0, Histogram = 1 };
    Q_ENUM(Mode)

    explicit LayerTool(QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    ::Histogram *histogram() const { return m_histogram; }
    QPushButton *optionsButton() const { return m_optionsButton; }
    MenuButton *modeButton() const { return m_modeButton; }
    QMenu *modeMenu() const { return m_modeMenu; }

signals:
    void toolChanged();
    void requestRender();

public slots:
    void setMode(LayerTool::Mode newMode);
    void newRenderAvailable(RenderResultPtr renderResult);
    // Another project is shown: nothing until its first render comes.
    void forgetRender();
    void showOptionsMenu();
    void modeMenuChanged(QAction *action);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildForm();

    QWidget *m_header = nullptr;
    MenuButton *m_modeButton = nullptr;
    QPushButton *m_optionsButton = nullptr;
    QFrame *m_topDivider = nullptr;
    QWidget *m_contents = nullptr;
    QMenu *m_modeMenu = nullptr;
    TabChain m_focusList{TabChain::VisibleAndEnabled, 2, TabChain::HandOn};
    Mode m_mode = None;
    ::Histogram *m_histogram = nullptr;
};
