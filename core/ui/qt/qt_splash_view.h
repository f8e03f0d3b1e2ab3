#pragma once
// The progress window drawn with Qt widgets: 400 x 260, caption "Obvestilo", the logo
// filling it, two text lines, two bars at the bottom and the optional cancel button.
// Keys that would press a button or close the window do nothing in it.

#include "core/ui/splash_view.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zeter {

class SplashWindow : public QWidget {
public:
    explicit SplashWindow(SplashEvents& events);

    // After this the window reports nothing more (its progress window is gone).
    void detach() { events_ = nullptr; }

    QWidget* logo_panel() const { return logo_panel_; }
    QLabel* text_label() const { return text_label_; }
    QLabel* text2_label() const { return text2_label_; }
    QProgressBar* meter(int bar) const { return meters_[bar == 0 ? 0 : 1]; }
    QPushButton* cancel_button() const { return cancel_button_; }
    void add_cancel_button(const QString& caption);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SplashEvents* events_;
    bool reseller_;  // the layout of a reseller's branding
    QWidget* logo_panel_ = nullptr;
    QLabel* text_label_ = nullptr;
    QLabel* text2_label_ = nullptr;
    QProgressBar* meters_[2] = {nullptr, nullptr};
    QPushButton* cancel_button_ = nullptr;
};

// True for a progress window: its work ends or is cancelled on its own, it is not closed.
bool is_progress_window(const QWidget* window);

class QtSplashView : public SplashView {
public:
    explicit QtSplashView(SplashEvents& events);
    ~QtSplashView() override;

    void set_text(const QString& text) override;
    void set_text2(const QString& text) override;
    void set_bar(int bar, bool visible, int percent) override;
    void refresh(SplashPart part, bool repaint_now) override;
    void add_cancel_button(const QString& caption) override;
    bool has_cancel_button() const override;
    void show() override;
    void take_focus() override;
    bool is_visible() const override;
    bool is_minimized() const override;
    bool restore_normal() override;

    // The window while it exists; the user's close frees it.
    SplashWindow* window() const { return window_.data(); }

private:
    QPointer<SplashWindow> window_;
};

// Keys that do nothing in the progress window: Enter, Escape, Space, Tab, the arrows,
// the editing, paging and modifier keys.
bool splash_swallows_key(int qt_key);

}  // namespace zeter
