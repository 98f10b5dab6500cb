// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QGraphicsView>

#include <memory>

class QDialog;
class QGraphicsProxyWidget;
class QScreen;

// True when a window of the given size does not fit in the space that the
// screen leaves to windows: a phone's screen, after its panels.
bool needs_fit(const QSize &size, const QScreen *screen);

// Shows one of the game's fixed-size windows whole on a screen too small
// for it: uniformly scaled to the space the view is given, centred on white,
// and turned a quarter turn clockwise while that space is taller than wide,
// so that the landscape screen reads upright with the phone turned
// counter-clockwise onto its side (top of the phone to the left). The widgets
// stay real widgets: text is drawn at the screen's own resolution and taps
// reach the widget drawn under them.
//
// The view holds the window without owning it: the window's owner keeps it,
// and the view lets go of it when it is destroyed.
class FitView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit FitView(QWidget *content, QWidget *parent = nullptr);
    ~FitView() override;

    // Whether the content is shown turned, and how much it is scaled.
    bool turned() const { return is_turned; }
    qreal scale() const { return shown_scale; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fit();

    QWidget *content;
    QGraphicsProxyWidget *proxy;
    bool is_turned = false;
    qreal shown_scale = 1.0;
};

// Shows the game's main window: as it is where the screen has room for it,
// otherwise full screen in a FitView, which is returned and must outlive
// the event loop.
std::unique_ptr<FitView> show_main_window(QWidget &window);

// Runs a dialog modally like QDialog::exec() and returns its result. Where
// the screen has no room for it, the dialog comes up full screen in a
// FitView over the game instead of as a window of its own.
int run_dialog(QDialog &dialog);
