#include "mail/compose/current_page_tabs.h"

namespace zeter {

CurrentPageTabs::CurrentPageTabs(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this] { follow_current_page(); });
}

QSize CurrentPageTabs::sizeHint() const {
    QSize hint = QTabWidget::sizeHint();
    if (const QWidget* page = currentWidget())
        // The minimum counts the tab bar, the frame and the current page alone; the page's
        // own hint in place of its minimum.
        hint.setHeight(minimumSizeHint().height() - page->minimumSizeHint().height() + page->sizeHint().height());
    return hint;
}

void CurrentPageTabs::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    follow_current_page();
}

void CurrentPageTabs::tabRemoved(int index) {
    QTabWidget::tabRemoved(index);
    follow_current_page();
}

void CurrentPageTabs::follow_current_page() {
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        QSizePolicy policy = page->sizePolicy();
        policy.setVerticalPolicy(i == currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    updateGeometry();
}

}  // namespace zeter
