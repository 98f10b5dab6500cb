// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "app/quiverbolt.h"

#include "app/fonts.h"
#include "app/idleinhibitor.h"
#include "app/landscape.h"
#include "app/onscreenkeyboard.h"
#include "app/resources.h"
#include "app/screenfit.h"
#include "app/smoothedaccelerometerfilter.h"
#include "constants.h"
#include "dialogs/license.h"
#include "game/display.h"
#include "game/gamestate.h"
#include "game/scores.h"
#include "game/tick.h"
#include "mcerequestproxy.h"
#include "rating/ratingexchange.h"
#include "rating/ratingrequest.h"
#include "rating/submit.h"
#include "storage/savefile.h"
#include "ui_quiverboltform.h"

#include <QAccelerometer>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

using namespace quiverbolt;

namespace {

// The connection to the system bus, where MCE lives: made on the first
// construction of a window and kept for the process.
QDBusConnection &system_bus()
{
    static QDBusConnection bus = QDBusConnection::systemBus();
    return bus;
}

} // namespace

Quiverbolt::Quiverbolt(QWidget *parent) : QMainWindow(parent), form(new QuiverboltForm)
{
    init_resources();
    // setupUi has to come before anything that touches the form's widgets: show_logo sizes the
    // logo to graphicsView, and load_save fills the score labels.
    form->setupUi(this);
    lock_landscape(this);
    on_screen_keyboard = new OnScreenKeyboard(QDBusConnection::sessionBus(), this);
    install_fonts();
    show_logo();
    // With no readable save file this becomes a first run, and the license dialog inside it can
    // end the process before the rest of the constructor runs.
    load_save();
    // tip_view stays hidden until a rating reply arrives, when replyFinish hides tip_label and
    // shows tip_view in its place.
    form->tip_view->hide();

    accelerometer = new QAccelerometer(this);
    // The filter goes in before start, so every reading passes through its ShakeMeter. Its QObject
    // parent is this window, which deletes it.
    accelerometer->addFilter(new smoothedaccelerometerfilter(game_state(), this));
    accelerometer->start();

    tick_timer = new QTimer(this);
    connect(tick_timer, &QTimer::timeout, this, &Quiverbolt::set_score);
    // set_score uses idle_inhibitor. That is assigned further down, but a timeout can only fire
    // once control is back in the event loop, after the constructor has finished.
    tick_timer->start(tick_interval_ms);

    // QDBusConnection::connect takes the slot by its signature only.
    system_bus().connect(QString::fromLatin1(mce_service), QString::fromLatin1(mce_signal_path),
                         QString::fromLatin1(mce_signal_interface),
                         QString::fromLatin1(mce_display_signal), this,
                         SLOT(displayStateChanged(QDBusMessage)));
    // Without MCE the desktop keeps the screen on while the player shakes.
    idle_inhibitor = new IdleInhibitor(system_bus(), this);
}

Quiverbolt::~Quiverbolt()
{
    // form is the only member without a QObject parent here, so it is deleted by hand. The others
    // go with the window.
    delete form;
}

void Quiverbolt::install_fonts()
{
    const QString warning = install_application_fonts(application_font_paths());
    if (!warning.isEmpty())
        QMessageBox::warning(nullptr, tr("Application"), warning, QMessageBox::Ok);
}

void Quiverbolt::show_logo()
{
    logo_scene = new QGraphicsScene(this);
    const QPixmap logo(QStringLiteral(":/images/logo.gif"));
    if (!logo.isNull()) {
        // KeepAspectRatioByExpanding fills the whole view and may crop. For example, a 400×300
        // logo in an 800×480 view scales by max(2, 1.6) = 2, giving 800×600.
        const QPixmap scaled = logo.scaled(form->graphicsView->size(),
                                           Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
        logo_scene->addPixmap(QPixmap::fromImage(scaled.toImage()));
    }
    // The scene is set even when the logo fails to load, so the view then shows an empty scene.
    form->graphicsView->setScene(logo_scene);
}

void Quiverbolt::load_save()
{
    QFile file(save_file_path());
    if (!file.open(QIODevice::ReadOnly)) {
        // The labels keep the texts from setupUi, and game_state is not read from any file.
        create_save_file();
        return;
    }
    const LoadedSave loaded = read_save(&file, game_state());
    file.close();

    if (loaded.local_top_text)
        form->local_top->setText(*loaded.local_top_text);
    if (loaded.world_top_text)
        form->world_top->setText(*loaded.world_top_text);
    // A rejected key causes an immediate rewrite from the state that read_save just filled in.
    if (loaded.key_rejected)
        save_xml();
    form->my_top->setText(loaded.record_text);
    form->curr_top->setText(loaded.score_text);
}

void Quiverbolt::create_save_file()
{
    // If the license is refused, the process exits before any save file is written, so the next
    // start asks again.
    license_dialog();
    if (!write_save_file(save_file_path(), first_run_document()))
        form->tip_label->setText(tr("setup failed"));
}

void Quiverbolt::set_score()
{
    const TickShown shown = advance_tick(game_state());
    form->tlabel->setText(shown.time_text);
    form->curr_score->setText(shown.power_text);
    idle_inhibitor->set_power(game_state().power);
    // Without keep_unlocked the tick ends here, and no request goes to MCE.
    if (!shown.keep_unlocked)
        return;
    // One proxy for the whole run; it neither introspects nor waits, so a
    // slow or hung MCE never holds up the tick. MCE's reply is not looked at.
    if (!mce_request) {
        // Created on the first tick that needs it, then reused for every later request.
        mce_request = new ComNokiaMceRequestInterface(QString::fromLatin1(mce_service),
                                                      QString::fromLatin1(mce_request_path),
                                                      system_bus(), this);
    }
    mce_request->req_tklock_mode_change(QStringLiteral("unlocked"));
}

void Quiverbolt::set_top()
{
    GameState &state = game_state();
    // keep_score reports whether the score beat your_top. Only then does my_top change.
    const bool new_record = keep_score(state);
    form->curr_top->setText(QString::number(state.current_top));
    if (new_record) {
        form->my_top->setText(QString::number(state.your_top));
        form->tip_label->setText(tr("Wow! Now you can submit\nyour record to the Rating."));
    } else {
        form->tip_label->setText(tr("Ok! Now you can submit\nyour score to the Rating."));
    }
    save_xml();
}

void Quiverbolt::restart()
{
    reset_game(game_state());
    form->curr_top->setText(QString::number(0));
    form->curr_score->setText(QString::number(0));
    form->tip_label->setText(tr("New game."));
    set_top();
}

void Quiverbolt::save_xml()
{
    if (!write_save_file(save_file_path(), save_document(game_state())))
        form->tip_label->setText(tr("save failed"));
}

void Quiverbolt::submit_dialog()
{
    GameState &state = game_state();
    Submit dialog(state);
    if (run_dialog(dialog) == QDialog::Accepted) {
        // The inputs go into the state and are saved before request_body runs, because the body is
        // read back from the save file, not from the state.
        state.name = dialog.input_name();
        state.location = dialog.input_location();
        state.tosend = dialog.input_tosend();
        state.sex = dialog.input_sex();
        ++state.num;
        save_xml();

        // Each submission gets its own manager, which replyFinish deletes together with its reply.
        auto *manager = new QNetworkAccessManager(this);
        connect(manager, &QNetworkAccessManager::finished, this, &Quiverbolt::replyFinish);
        post_submission(*manager, request_body(save_file_path()));
    }
    // Runs whether the dialog was accepted or not.
    save_xml();
}

void Quiverbolt::replyFinish(QNetworkReply *reply)
{
    GameState &state = game_state();
    // Fields missing from the reply leave the state as it was. The world and local labels are
    // updated only when their tops are above zero.
    const ReplyShown shown = apply_reply(reply_body(*reply), state);
    if (shown.show_world)
        form->world_top->setText(shown.world_text);
    if (shown.show_local)
        form->local_top->setText(shown.local_text);
    form->tip_label->hide();
    form->tip_view->show();
    form->tip_view->setText(state.message);
    save_xml();
    state.sec = 0.0;

    // deleteLater, because this runs inside the manager's finished signal, so neither object can
    // be deleted at this point.
    reply->deleteLater();
    reply->manager()->deleteLater();
}

void Quiverbolt::get_url()
{
    const QUrl link(game_state().hiperlink, QUrl::TolerantMode);
    // Only http or https links with a host are opened. Anything else is silently ignored.
    if (is_openable_link(link))
        QDesktopServices::openUrl(link);
}

void Quiverbolt::license_dialog()
{
    License dialog;
    // Any result other than Accepted ends the process at once. std::exit does not unwind the
    // stack, so this window's destructor is not run.
    if (run_dialog(dialog) != QDialog::Accepted)
        std::exit(EXIT_SUCCESS);
}

void Quiverbolt::displayStateChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // A signal with no arguments carries no state and is ignored.
    if (arguments.isEmpty())
        return;
    switch (display_changed(game_state(), arguments.first().toString())) {
    case DisplayChange::Pause:
        idle_inhibitor->set_display_on(false);
        // While the display is off, no readings add shake and no ticks run. Resume restarts the
        // timer with a full interval.
        accelerometer->stop();
        tick_timer->stop();
        break;
    case DisplayChange::Resume:
        idle_inhibitor->set_display_on(true);
        accelerometer->start();
        tick_timer->start(tick_interval_ms);
        break;
    case DisplayChange::None:
        break;
    }
}
