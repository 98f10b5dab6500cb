// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "rating/submit.h"

#include "game/gamestate.h"
#include "ui_submitform.h"

#include <QResizeEvent>

namespace {

constexpr int margin = 10;
constexpr int spacing = 8;

} // namespace

Submit::Submit(const GameState &state, QWidget *parent) : QDialog(parent), form(new SubmitForm)
{
    form->setupUi(this);
    form_size = size();
    for (QWidget *widget : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        form_places.insert(widget, widget->geometry());

    form->lineEdit_3->setText(state.name);
    form->lineEdit_2->setText(state.location);
    form->recBox->setText(tr("record ( ") + QString::number(state.your_top) + QStringLiteral(" )"));
    form->scoBox->setText(tr("score ( ") + QString::number(state.current_top) +
                          QStringLiteral(" )"));

    // Both boxes of each pair start unchecked, so one toggle leaves exactly one checked.
    if (state.tosend == 1)
        form->recBox->toggle();
    else
        form->scoBox->toggle();
    if (state.sex == QLatin1String("m"))
        form->menBox->toggle();
    else
        form->womBox->toggle();
}

Submit::~Submit() = default;

void Submit::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    arrange();
}

void Submit::arrange()
{
    if (form_places.isEmpty())
        return;
    if (width() >= form_size.width() && height() >= form_size.height()) {
        for (auto place = form_places.cbegin(); place != form_places.cend(); ++place) {
            place.key()->setGeometry(place.value());
            place.key()->show();
        }
        return;
    }
    const SubmitForm &f = *form;
    QHash<QWidget *, QRect> places;
    if (width() >= form_size.width()) {
        // Wide enough for the form's rows: its top row, the buttons' row
        // under it, then the boxes.
        const int buttons = form_places[f.pushButton].top();
        const int boxes = form_places[f.label_3].top();
        const int buttons_at = form_places[f.lineEdit_3].bottom() + 1 + spacing;
        const int boxes_at = buttons_at + form_places[f.pushButton].height() + spacing;
        for (auto place = form_places.cbegin(); place != form_places.cend(); ++place) {
            const QRect &at = place.value();
            if (at.top() >= buttons)
                places.insert(place.key(), at.translated(0, buttons_at - buttons));
            else if (at.top() >= boxes)
                places.insert(place.key(), at.translated(0, boxes_at - boxes));
            else
                places.insert(place.key(), at);
        }
    } else {
        // Narrow: one field under the other, each after its caption, then
        // the buttons side by side in the form's proportions, then the
        // boxes in two columns.
        int y = margin;
        const int inner = width() - 2 * margin;
        const int caption = form_places[f.label_2].width();
        const int field_height = form_places[f.lineEdit_3].height();
        for (const auto &[label, field] : {std::pair<QWidget *, QWidget *>{f.label, f.lineEdit_3},
                                           {f.label_2, f.lineEdit_2}}) {
            places.insert(label, QRect(margin, y, caption, field_height));
            places.insert(field, QRect(margin + caption + spacing, y,
                                       inner - caption - spacing, field_height));
            y += field_height + spacing;
        }
        const QRect cancel = form_places[f.pushButton_2];
        const QRect ok = form_places[f.pushButton];
        const int cancel_width = (inner - spacing) * cancel.width() / (cancel.width() + ok.width());
        places.insert(f.pushButton_2, QRect(margin, y, cancel_width, cancel.height()));
        places.insert(f.pushButton, QRect(margin + cancel_width + spacing, y,
                                          inner - cancel_width - spacing, ok.height()));
        y += ok.height() + spacing;
        const int column = (inner - spacing) / 2;
        const int right = margin + column + spacing;
        const int row = form_places[f.recBox].height();
        places.insert(f.label_3, QRect(margin, y, column, row));
        y += row;
        places.insert(f.recBox, QRect(margin, y, column, row));
        places.insert(f.menBox, QRect(right, y, column, row));
        y += row;
        places.insert(f.scoBox, QRect(margin, y, column, row));
        places.insert(f.womBox, QRect(right, y, column, row));
    }
    for (auto place = places.cbegin(); place != places.cend(); ++place)
        place.key()->setGeometry(place.value());
    // The boxes that do not fit whole make way. The fields and the buttons
    // stay, even where the room is too small for them for a moment (the
    // keyboard coming): a field hidden would hand its focus on.
    for (QWidget *box : {static_cast<QWidget *>(f.label_3), static_cast<QWidget *>(f.recBox),
                         static_cast<QWidget *>(f.scoBox), static_cast<QWidget *>(f.menBox),
                         static_cast<QWidget *>(f.womBox)})
        box->setVisible(places[box].bottom() < height());
}

// A click has already flipped the clicked box; toggle() flips its partner
// without emitting clicked(), so the pair never ping-pongs.
void Submit::rec_unch()
{
    form->recBox->toggle();
}

void Submit::sco_unch()
{
    form->scoBox->toggle();
}

void Submit::men_unch()
{
    form->menBox->toggle();
}

void Submit::wom_unch()
{
    form->womBox->toggle();
}

QString Submit::input_name()
{
    return form->lineEdit_3->text();
}

QString Submit::input_location()
{
    return form->lineEdit_2->text();
}

int Submit::input_tosend()
{
    if (form->recBox->isChecked())
        return 1;
    if (form->scoBox->isChecked())
        return 2;
    return 0;
}

QString Submit::input_sex()
{
    if (form->menBox->isChecked())
        return QStringLiteral("m");
    if (form->womBox->isChecked())
        return QStringLiteral("w");
    return QStringLiteral("m");
}
