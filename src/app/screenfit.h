// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QGraphicsView>
#include <QList>

#include <memory>

class QDialog;
class QGraphicsProxyWidget;
class QScreen;

// True when a window of the given size does not fit in the space that the
// screen leaves to windows: a phone's screen, after its panels.
bool needs_fit(const QSize &size, const QScreen *screen);

// Shows the game's fixed-size windows whole on a screen too small for them:
// uniformly scaled to the space the view is given, centred on white, and
// turned a quarter turn clockwise while that space is taller than wide, so
// that the landscape screen reads upright with the phone turned
// counter-clockwise onto its side (top of the phone to the left). The widgets
// stay real widgets: text is drawn at the screen's own resolution and taps
// reach the widget drawn under them.
//
// While the player types into a text field of the window shown on top, the
// window is shown unturned, reading the same way up as the on-screen
// keyboard, and no smaller than it was shown before: it is given the size
// that fills the space left above the keyboard at that scale, and arranges
// its widgets for it (a window that cannot is shown whole at a smaller
// scale). It keeps that arrangement until it is taken off.
//
// A window shown over another (a dialog over the game) hides the one under
// it until it is taken off again, so that the player keeps one window of the
// game's on the phone from the terms to the end. The view holds its windows
// without owning them: their owners keep them, and the view lets go of them
// when it is destroyed.
class FitView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit FitView(QWidget *content = nullptr, QWidget *parent = nullptr);
    ~FitView() override;

    // Shows a window over the ones shown so far.
    void show_over(QWidget *window);
    // Takes the window shown on top off again, if it is the given one, and
    // shows the one under it.
    void take_off(QWidget *window);
    // The window shown on top; none before the first.
    QWidget *shown() const;

    // Whether the content is shown turned, and how much it is scaled.
    bool turned() const { return is_turned; }
    qreal scale() const { return shown_scale; }
    // Whether the window on top is shown for typing.
    bool typing() const { return is_typing; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void fit_for_typing(QWidget *window);
    void follow_focus(QWidget *now);

    QList<QGraphicsProxyWidget *> layers;
    bool is_turned = false;
    qreal shown_scale = 1.0;
    bool is_typing = false;
    // The scale and size the window on top had before typing began.
    qreal typing_scale = 1.0;
    QSize untyped_size;
};

// Shows the game's main window: as it is where the screen has room for it,
// otherwise in the phone's window, a FitView that fills the space the
// screen gives windows, which is returned and must outlive the event loop.
std::unique_ptr<FitView> show_main_window(QWidget &window);

// Runs a dialog modally like QDialog::exec() and returns its result. Where
// the screen has no room for it, the dialog comes up in the phone's window,
// over the game, instead of as a window of its own; before the game's main
// window is shown, the dialog opens the phone's window, and it stays open
// for the game to come into.
int run_dialog(QDialog &dialog);
