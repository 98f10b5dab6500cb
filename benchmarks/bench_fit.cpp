// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// One tick with the game fitted to a phone's screen: set_score alone, and
// set_score with the repaint it causes through the scaled, turned view,
// next to the same on a window shown as it is.
//
// Runs on the platform the environment names; on the offscreen platform by
// default. To measure on a phone-shaped Wayland output, start phoc as
// docs/performance.md shows and pass -platform wayland.
#include "app/quiverbolt.h"
#include "app/screenfit.h"
#include "benchfixture.h"
#include "game/gamestate.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A shake window that keeps the counter at four digits, as in a game.
void fill_window(GameState &state)
{
    for (float &slot : state.shake_window)
        slot = 25.0f;
}

} // namespace

class bench_fit : public QObject
{
    Q_OBJECT

private slots:
    void tick_data();
    void tick();
};

void bench_fit::tick_data()
{
    QTest::addColumn<QSize>("space"); // empty: the window as it is
    QTest::addColumn<bool>("paint");
    for (const bool paint : {false, true}) {
        const char *what = paint ? "set_score and repaint" : "set_score";
        QTest::newRow(qPrintable(QStringLiteral("%1, window as it is").arg(QLatin1String(what))))
            << QSize() << paint;
        QTest::newRow(qPrintable(QStringLiteral("%1, fitted 360x720").arg(QLatin1String(what))))
            << QSize(360, 720) << paint;
        QTest::newRow(qPrintable(QStringLiteral("%1, fitted 720x360").arg(QLatin1String(what))))
            << QSize(720, 360) << paint;
    }
}

void bench_fit::tick()
{
    QFETCH(QSize, space);
    QFETCH(bool, paint);

    Quiverbolt window;
    std::unique_ptr<FitView> view;
    if (space.isValid()) {
        view = std::make_unique<FitView>(&window);
        view->resize(space);
        view->show();
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(view ? static_cast<QWidget *>(view.get()) : &window));
    // The benchmark is the clock now.
    window.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly)->stop();
    QCoreApplication::processEvents();

    GameState &state = game_state();
    int tick = 0;
    QBENCHMARK
    {
        if (tick++ % GameState::slot_count == 0)
            fill_window(state);
        window.set_score();
        if (paint)
            QCoreApplication::processEvents();
    }
    QVERIFY(state.power > 0);
}

int main(int argc, char **argv)
{
    QuietWindowEnvironment environment;
    if (!environment.is_ready())
        qFatal("cannot prepare a home with a save file");
    QApplication app(argc, argv);
    bench_fit bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_fit.moc"
