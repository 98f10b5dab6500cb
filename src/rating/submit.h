// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QHash>
#include <QRect>

#include <memory>

struct GameState;
namespace Ui {
class SubmitForm;
}
using SubmitForm = Ui::SubmitForm;

// Collects the player's answers for a rating submission. Filled from the
// given game state when built; changes nothing in it.
//
// At its own size the widgets sit where the form puts them. Given less room
// (a phone's space above its on-screen keyboard), it arranges them so that
// the fields and the buttons come first, at the same size: the two fields
// one under the other where it is narrow, then "Cancel" and "OK", then the
// boxes, those that fit.
class Submit : public QDialog
{
    Q_OBJECT

public:
    explicit Submit(const GameState &state, QWidget *parent = nullptr);
    ~Submit() override;

    // The dialog's widgets, read by the submission after "OK".
    std::unique_ptr<SubmitForm> form;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QSize form_size;
    QHash<QWidget *, QRect> form_places;

public slots:
    void rec_unch();
    void sco_unch();
    void men_unch();
    void wom_unch();
    QString input_name();
    QString input_location();
    int input_tosend();
    QString input_sex();
};
