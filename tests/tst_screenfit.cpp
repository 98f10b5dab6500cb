// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
// A window shown whole in a space too small for it: the scale and the
// quarter turn follow the space, and taps and keys reach the widget drawn
// under them. Runs on any platform plugin; pixels are not looked at here.

#include "app/screenfit.h"
#include "game/gamestate.h"
#include "rating/submit.h"
#include "ui_submitform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Where a widget's point shows in a view, and a tap there.
QPoint in_view(const FitView &view, QWidget *widget, const QPoint &at)
{
    const QPoint in_window = widget->mapTo(widget->window(), at);
    return view.mapFromScene(QPointF(in_window) + QPointF(0.5, 0.5));
}

void tap(FitView &view, QWidget *widget, const QPoint &at)
{
    // The pointer arrives before it presses, as a finger's does on a touch screen.
    QTest::mouseMove(view.viewport(), in_view(view, widget, at));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, in_view(view, widget, at));
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void scale_and_turn_follow_the_space_data();
    void scale_and_turn_follow_the_space();
    void fit_needed_only_where_the_screen_is_too_small_data();
    void fit_needed_only_where_the_screen_is_too_small();
    void taps_and_keys_reach_the_widget_under_them_data();
    void taps_and_keys_reach_the_widget_under_them();
    void typing_shows_the_dialog_upright_no_smaller_data();
    void typing_shows_the_dialog_upright_no_smaller();
    void view_gives_the_window_back();
    void where_there_is_room_windows_show_as_they_are();
};

void TestScreenFit::scale_and_turn_follow_the_space_data()
{
    QTest::addColumn<QSize>("space");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<qreal>("scale");
    // The game's 800 x 423 screen.
    QTest::newRow("phone landscape 720x360") << QSize(720, 360) << false << 360.0 / 423;
    QTest::newRow("phone portrait 360x720") << QSize(360, 720) << true << 360.0 / 423;
    QTest::newRow("GNOME mobile minimum 360x294") << QSize(360, 294) << false << 360.0 / 800;
    QTest::newRow("portrait with keyboard 360x400") << QSize(360, 400) << true << 400.0 / 800;
    QTest::newRow("tall narrow 300x1000") << QSize(300, 1000) << true << 300.0 / 423;
    QTest::newRow("square 400x400") << QSize(400, 400) << false << 400.0 / 800;
    QTest::newRow("more room 1600x846") << QSize(1600, 846) << false << 2.0;
}

void TestScreenFit::scale_and_turn_follow_the_space()
{
    QFETCH(QSize, space);
    QFETCH(bool, turned);
    QFETCH(qreal, scale);
    QWidget window;
    window.resize(800, 423);
    FitView view(&window);
    view.resize(space);
    view.show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QCOMPARE(view.turned(), turned);
    QVERIFY2(qAbs(view.scale() - scale) < 1e-9, qPrintable(QString::number(view.scale())));
    // The whole window inside the space, centred along the side it does not fill.
    const QRectF shown = view.mapFromScene(QRectF(0, 0, 800, 423)).boundingRect();
    QVERIFY2(QRectF(view.viewport()->rect()).adjusted(-1, -1, 1, 1).contains(shown),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(shown.width())
                            .arg(shown.height())));
    QVERIFY(qAbs(shown.center().x() - space.width() / 2.0) <= 1.0);
    QVERIFY(qAbs(shown.center().y() - space.height() / 2.0) <= 1.0);
    // Turned clockwise: the window's top left corner at the screen's top right.
    const QPointF top_left = view.mapFromScene(QPointF(0, 0));
    if (turned)
        QVERIFY(top_left.x() > space.width() / 2.0 && top_left.y() < space.height() / 2.0);
    else
        QVERIFY(top_left.x() < space.width() / 2.0 && top_left.y() < space.height() / 2.0);
}

void TestScreenFit::fit_needed_only_where_the_screen_is_too_small_data()
{
    // A window this much larger than the space the screen gives windows.
    QTest::addColumn<QSize>("beyond");
    QTest::addColumn<bool>("fit");
    QTest::newRow("exactly the space") << QSize(0, 0) << false;
    QTest::newRow("more room") << QSize(-100, -50) << false;
    QTest::newRow("one pixel too wide") << QSize(1, -50) << true;
    QTest::newRow("one pixel too tall") << QSize(-100, 1) << true;
}

void TestScreenFit::fit_needed_only_where_the_screen_is_too_small()
{
    QFETCH(QSize, beyond);
    QFETCH(bool, fit);
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QSize space = screen->availableGeometry().size();
    QCOMPARE(needs_fit(space + beyond, screen), fit);
    // Without a screen there is nothing to fit to.
    QVERIFY(!needs_fit(space + beyond, nullptr));
}

void TestScreenFit::taps_and_keys_reach_the_widget_under_them_data()
{
    QTest::addColumn<QSize>("space");
    QTest::newRow("landscape 720x360") << QSize(720, 360);
    QTest::newRow("portrait 360x720") << QSize(360, 720);
    QTest::newRow("GNOME mobile minimum 360x294") << QSize(360, 294);
}

void TestScreenFit::taps_and_keys_reach_the_widget_under_them()
{
    QFETCH(QSize, space);
    GameState state;
    state.tosend = 2;
    state.your_top = 973;
    Submit dialog(state);
    FitView view(&dialog);
    view.resize(space);
    view.show();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(dialog.form->scoBox->isChecked());

    tap(view, dialog.form->lineEdit_3, dialog.form->lineEdit_3->rect().center());
    QTest::keyClicks(view.viewport(), QStringLiteral("Eve"));
    tap(view, dialog.form->lineEdit_2, dialog.form->lineEdit_2->rect().center());
    QTest::keyClicks(view.viewport(), QStringLiteral("Tampere"));
    QCOMPARE(dialog.input_name(), QStringLiteral("Eve"));
    QCOMPARE(dialog.input_location(), QStringLiteral("Tampere"));

    // On the box's word, not only on its square.
    tap(view, dialog.form->recBox, QPoint(40, dialog.form->recBox->height() / 2));
    QVERIFY(dialog.form->recBox->isChecked());
    QVERIFY(!dialog.form->scoBox->isChecked());
    tap(view, dialog.form->womBox, QPoint(60, dialog.form->womBox->height() / 2));
    QCOMPARE(dialog.input_sex(), QStringLiteral("w"));

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    tap(view, dialog.form->pushButton, dialog.form->pushButton->rect().center());
    QCOMPARE(accepted.count(), 1);
}

void TestScreenFit::typing_shows_the_dialog_upright_no_smaller_data()
{
    // The space before the on-screen keyboard comes, and what the compositor
    // leaves above it.
    QTest::addColumn<QSize>("space");
    QTest::addColumn<QSize>("above_keyboard");
    QTest::newRow("upright 360x720") << QSize(360, 720) << QSize(360, 396);
    QTest::newRow("sideways 720x360") << QSize(720, 360) << QSize(720, 166);
    // Under Phosh's top bar.
    QTest::newRow("upright 360x635") << QSize(360, 635) << QSize(360, 425);
    QTest::newRow("sideways 720x328") << QSize(720, 328) << QSize(720, 134);
}

void TestScreenFit::typing_shows_the_dialog_upright_no_smaller()
{
    QFETCH(QSize, space);
    QFETCH(QSize, above_keyboard);
    GameState state;
    Submit dialog(state);
    const QRect location_on_form = dialog.form->lineEdit_2->geometry();
    FitView view(&dialog);
    view.resize(space);
    view.show();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The phone's one window has the focus; the widgets get theirs through the scene.
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    const qreal untyped_scale = view.scale();
    QVERIFY(!view.typing());

    tap(view, dialog.form->lineEdit_3, dialog.form->lineEdit_3->rect().center());
    QVERIFY(view.typing());
    view.resize(above_keyboard);
    QTRY_COMPARE(view.viewport()->size(), above_keyboard);

    // Read the same way up as the keyboard, at no smaller a scale, the
    // fields and the buttons whole in the space, one beside the other.
    QVERIFY(!view.turned());
    QVERIFY2(view.scale() >= untyped_scale - 1e-9,
             qPrintable(QStringLiteral("%1 < %2").arg(view.scale()).arg(untyped_scale)));
    const QList<QWidget *> needed = {dialog.form->label, dialog.form->lineEdit_3,
                                     dialog.form->label_2, dialog.form->lineEdit_2,
                                     dialog.form->pushButton_2, dialog.form->pushButton};
    // Whatever else shows is whole and clear of them too.
    const QList<QWidget *> others = {dialog.form->label_3, dialog.form->recBox,
                                     dialog.form->scoBox, dialog.form->menBox,
                                     dialog.form->womBox};
    QList<QRect> shown;
    for (QWidget *widget : needed + others) {
        const QByteArray object_name = widget->objectName().toLatin1();
        const char *name = object_name.constData();
        if (!widget->isVisible()) {
            QVERIFY2(!needed.contains(widget), name);
            continue;
        }
        const QRect at = view.mapFromScene(QRectF(widget->geometry())).boundingRect();
        QVERIFY2(view.viewport()->rect().adjusted(-1, -1, 1, 1).contains(at), name);
        for (const QRect &other : std::as_const(shown))
            QVERIFY2(!at.adjusted(1, 1, -1, -1).intersects(other), name);
        shown << at;
    }

    // Taps and keys still reach the fields and the buttons.
    QTest::keyClicks(view.viewport(), QStringLiteral("Eve"));
    tap(view, dialog.form->lineEdit_2, dialog.form->lineEdit_2->rect().center());
    QTest::keyClicks(view.viewport(), QStringLiteral("Oulu"));
    QCOMPARE(dialog.input_name(), QStringLiteral("Eve"));
    QCOMPARE(dialog.input_location(), QStringLiteral("Oulu"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    tap(view, dialog.form->pushButton, dialog.form->pushButton->rect().center());
    QCOMPARE(accepted.count(), 1);

    // Taken off and shown again, it is the form's own again.
    view.take_off(&dialog);
    QVERIFY(!view.typing());
    QCOMPARE(dialog.size(), QSize(800, 380));
    dialog.show();
    QCOMPARE(dialog.form->lineEdit_2->geometry(), location_on_form);
    QVERIFY(dialog.form->womBox->isVisible());
}

void TestScreenFit::view_gives_the_window_back()
{
    QWidget window;
    window.resize(800, 423);
    {
        FitView view(&window);
        view.resize(360, 720);
        view.show();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // Still alive, a window of its own again, and not shown by itself.
    QVERIFY(window.isWindow());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.size(), QSize(800, 423));
}

void TestScreenFit::where_there_is_room_windows_show_as_they_are()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (needs_fit(QSize(800, 423), screen))
        QSKIP("this screen is too small for the game's window");

    // The main window: shown itself, no view around it.
    QWidget window;
    window.resize(800, 423);
    const std::unique_ptr<FitView> view = show_main_window(window);
    QVERIFY(!view);
    QVERIFY(window.isVisible());
    QVERIFY(window.isWindow());
    QCOMPARE(window.size(), QSize(800, 423));

    // A dialog: run modally as a window of its own.
    GameState state;
    Submit dialog(state);
    QWidget *modal = nullptr;
    QTimer::singleShot(0, [&] {
        modal = QApplication::activeModalWidget();
        dialog.accept();
    });
    QCOMPARE(run_dialog(dialog), int(QDialog::Accepted));
    QCOMPARE(modal, &dialog);
    QVERIFY(dialog.isWindow());
    QCOMPARE(dialog.size(), QSize(800, 380));
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
