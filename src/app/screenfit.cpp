// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "app/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <utility>

namespace {

// The game's one window on a phone, once it is open.
FitView *phone_window = nullptr;

QScreen *screen_of(const QWidget &widget)
{
    QScreen *screen = widget.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

FitView *open_phone_window(QScreen *screen)
{
    auto *view = new FitView;
    view->setWindowFlag(Qt::FramelessWindowHint);
    // Where no window manager sizes the window (a bare X server), it still
    // covers the screen.
    view->setGeometry(screen->geometry());
    // Maximized, not full screen: a phone's compositor gives a maximized
    // window the screen between its panels, draws the on-screen keyboard
    // over it and shrinks it to the space above the keyboard. A full-screen
    // window whose buffer matches the screen exactly (a phone held upright)
    // is moreover handed to the screen as it is, past the compositor's
    // drawing: Debian 12's phoc then shows nothing of it, or what it drew
    // before, until a pointer's arrow is there to be drawn over it.
    view->showMaximized();
    phone_window = view;
    return view;
}

} // namespace

bool needs_fit(const QSize &size, const QScreen *screen)
{
    if (!screen)
        return false;
    const QSize space = screen->availableGeometry().size();
    return size.width() > space.width() || size.height() > space.height();
}

FitView::FitView(QWidget *content, QWidget *parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    setBackgroundBrush(Qt::white);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    // The windows' widgets take their focus through the scene, out of
    // QApplication's sight: their focus events tell.
    qApp->installEventFilter(this);
    if (content)
        show_over(content);
}

FitView::~FitView()
{
    if (phone_window == this)
        phone_window = nullptr;
    // Hand the windows back to their owners rather than delete them with the proxies.
    for (QGraphicsProxyWidget *layer : std::as_const(layers)) {
        if (QWidget *window = layer->widget()) {
            window->hide();
            layer->setWidget(nullptr);
        }
    }
}

void FitView::show_over(QWidget *window)
{
    if (!layers.isEmpty())
        layers.last()->hide();
    auto *proxy = new QGraphicsProxyWidget;
    proxy->setWidget(window);
    // The proxy takes the window flags of the window it holds (the game's
    // and its dialogs' are windows) and would draw a frame and title around it.
    proxy->setWindowFlags(Qt::FramelessWindowHint);
    proxy->setPos(0, 0);
    scene()->addItem(proxy);
    layers.append(proxy);
    setWindowTitle(window->windowTitle());
    setWindowIcon(window->windowIcon());
    fit();
}

void FitView::take_off(QWidget *window)
{
    if (layers.isEmpty() || layers.last()->widget() != window)
        return;
    QGraphicsProxyWidget *proxy = layers.takeLast();
    if (is_typing) {
        is_typing = false;
        window->resize(untyped_size);
    }
    window->hide();
    proxy->setWidget(nullptr);
    delete proxy;
    if (QWidget *under = shown()) {
        layers.last()->show();
        // The focus goes back to the window under it, rather than stay
        // with the field of the window gone, in the scene's keeping: the
        // on-screen keyboard then goes too.
        layers.last()->setFocus(Qt::OtherFocusReason);
        setWindowTitle(under->windowTitle());
        setWindowIcon(under->windowIcon());
    }
    fit();
}

QWidget *FitView::shown() const
{
    return layers.isEmpty() ? nullptr : layers.last()->widget();
}

void FitView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    fit();
}

void FitView::closeEvent(QCloseEvent *event)
{
    // Closing the view is closing the window shown on top: the game ends, a
    // dialog is refused, exactly as when their own windows are closed. The
    // game under a refused dialog goes on.
    QWidget *window = shown();
    const bool closed = !window || !window->isVisible() || window->close();
    event->setAccepted(closed && layers.size() <= 1);
}

bool FitView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType())
        follow_focus(static_cast<QWidget *>(watched));
    return QGraphicsView::eventFilter(watched, event);
}

void FitView::follow_focus(QWidget *now)
{
    QWidget *window = shown();
    if (is_typing || !window || !now || now->window() != window ||
        !now->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    is_typing = true;
    typing_scale = shown_scale;
    untyped_size = window->size();
    fit();
}

void FitView::fit()
{
    QWidget *window = shown();
    if (!window)
        return;
    if (is_typing) {
        fit_for_typing(window);
        return;
    }
    const QSizeF size = window->size();
    const QSizeF space = viewport()->size();
    scene()->setSceneRect(QRectF(QPointF(0, 0), size));
    if (size.isEmpty() || space.isEmpty())
        return;
    is_turned = space.height() > space.width();
    const QSizeF shown_size = is_turned ? size.transposed() : size;
    shown_scale = qMin(space.width() / shown_size.width(), space.height() / shown_size.height());
    QTransform transform;
    transform.scale(shown_scale, shown_scale);
    if (is_turned)
        transform.rotate(90);
    setTransform(transform);
    centerOn(layers.last());
}

void FitView::fit_for_typing(QWidget *window)
{
    const QSizeF space = viewport()->size();
    if (space.isEmpty())
        return;
    // The space at the scale the window had; where it is narrower than the
    // window, the window takes all of it, otherwise its own width and no
    // more height than it needs.
    const QSize room(int(space.width() / typing_scale), int(space.height() / typing_scale));
    QSize size = untyped_size;
    if (room.width() < size.width())
        size = room;
    else
        size.setHeight(qMin(size.height(), room.height()));
    size = size.expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
    if (window->size() != size)
        window->resize(size);
    size = window->size();
    scene()->setSceneRect(QRectF(QPointF(0, 0), size));
    is_turned = false;
    shown_scale = qMin(typing_scale, qMin(space.width() / size.width(),
                                          space.height() / size.height()));
    setTransform(QTransform::fromScale(shown_scale, shown_scale));
    centerOn(layers.last());
}

std::unique_ptr<FitView> show_main_window(QWidget &window)
{
    QScreen *screen = screen_of(window);
    if (!needs_fit(window.size(), screen)) {
        window.show();
        return {};
    }
    std::unique_ptr<FitView> view(phone_window ? phone_window : open_phone_window(screen));
    view->show_over(&window);
    window.show();
    return view;
}

int run_dialog(QDialog &dialog)
{
    QScreen *screen = screen_of(dialog);
    if (!needs_fit(dialog.size(), screen))
        return dialog.exec();

    FitView *view = phone_window ? phone_window : open_phone_window(screen);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setResult(QDialog::Rejected);
    view->show_over(&dialog);
    dialog.show();
    if (dialog.isVisible())
        loop.exec(QEventLoop::DialogExec);
    view->take_off(&dialog);
    return dialog.result();
}
