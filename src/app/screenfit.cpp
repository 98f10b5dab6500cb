// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "app/screenfit.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

namespace {

QScreen *screen_of(const QWidget &widget)
{
    QScreen *screen = widget.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

bool needs_fit(const QSize &size, const QScreen *screen)
{
    if (!screen)
        return false;
    const QSize space = screen->availableGeometry().size();
    return size.width() > space.width() || size.height() > space.height();
}

FitView::FitView(QWidget *content, QWidget *parent)
    : QGraphicsView(parent), content(content), proxy(new QGraphicsProxyWidget)
{
    auto *scene = new QGraphicsScene(this);
    proxy->setWidget(content);
    // The proxy takes the window flags of the window it holds (the game's
    // and its dialogs' are windows) and would draw a frame and title around it.
    proxy->setWindowFlags(Qt::FramelessWindowHint);
    proxy->setPos(0, 0);
    scene->addItem(proxy);
    scene->setSceneRect(QRectF(QPointF(0, 0), content->size()));
    setScene(scene);

    setWindowTitle(content->windowTitle());
    setWindowIcon(content->windowIcon());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    setBackgroundBrush(Qt::white);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    fit();
}

FitView::~FitView()
{
    // Hand the window back to its owner rather than deleting it with the proxy.
    content->hide();
    proxy->setWidget(nullptr);
}

void FitView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    fit();
}

void FitView::closeEvent(QCloseEvent *event)
{
    // Closing the view is closing the window it shows: the game ends, a
    // dialog is refused, exactly as when their own windows are closed.
    event->setAccepted(!content->isVisible() || content->close());
}

void FitView::fit()
{
    const QSizeF size = content->size();
    const QSizeF space = viewport()->size();
    if (size.isEmpty() || space.isEmpty())
        return;
    is_turned = space.height() > space.width();
    const QSizeF shown = is_turned ? size.transposed() : size;
    shown_scale = qMin(space.width() / shown.width(), space.height() / shown.height());
    QTransform transform;
    transform.scale(shown_scale, shown_scale);
    if (is_turned)
        transform.rotate(90);
    setTransform(transform);
    centerOn(proxy);
}

std::unique_ptr<FitView> show_main_window(QWidget &window)
{
    QScreen *screen = screen_of(window);
    if (!needs_fit(window.size(), screen)) {
        window.show();
        return {};
    }
    auto view = std::make_unique<FitView>(&window);
    view->setWindowFlag(Qt::FramelessWindowHint);
    // Where no window manager makes the window full screen (a bare X
    // server), it still covers the screen.
    view->setGeometry(screen->geometry());
    window.show();
    view->showFullScreen();
    return view;
}

int run_dialog(QDialog &dialog)
{
    QScreen *screen = screen_of(dialog);
    if (!needs_fit(dialog.size(), screen))
        return dialog.exec();

    FitView view(&dialog);
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setWindowModality(Qt::ApplicationModal);
    // Closing the view refuses the dialog; the game goes on only by the
    // dialog's own answer.
    view.setAttribute(Qt::WA_QuitOnClose, false);
    view.setGeometry(screen->geometry());

    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    view.showFullScreen();
    if (dialog.isVisible())
        loop.exec(QEventLoop::DialogExec);
    view.hide();
    return dialog.result();
}
