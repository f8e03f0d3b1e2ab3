#pragma once
// A tab control as high as the page it shows: the other pages ask for no height, so the
// window around it can fit each page in turn (a page's hidden rows leave no room behind).

#include <QTabWidget>

namespace zeter {

class CurrentPageTabs : public QTabWidget {
    Q_OBJECT

public:
    explicit CurrentPageTabs(QWidget* parent = nullptr);

    // As wide as the widest page, as high as the current one asks.
    QSize sizeHint() const override;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void follow_current_page();
};

}  // namespace zeter
