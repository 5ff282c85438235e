#pragma once

#include <QWidget>

class HomeSidebarWebView;

// The home page's sidebar column. Its web view starts the web engine, which takes longer than
// the rest of the window together, so the view is made a moment after the column has first been
// painted: the window shows and answers first, and a start that opens a file never starts the
// engine before the home page is shown.
class HomeSidebarContainer : public QWidget
{
    Q_OBJECT

public:
    explicit HomeSidebarContainer(QWidget *parent = nullptr);

    // Null until the column has first been painted.
    HomeSidebarWebView *view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createView();

    HomeSidebarWebView *m_view = nullptr;
    bool m_viewRequested = false;
};
