// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT

#include "app/resources.h"
#include "ui_licenseform.h"
#include "ui_quiverboltform.h"
#include "ui_submitform.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleOption>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

// The locale the main window must carry. QLocale compares language and country, so both have to
// match.
const QLocale en_us(QLocale::English, QLocale::UnitedStates);

// Which of a font's properties are set, the family counted once: Qt 5's uic
// sets a form's family with setFamily(), Qt 6's with setFamilies(), and
// Qt 6 renamed QFont::resolve() to resolveMask().
uint set_font_properties(const QFont &font)
{
#if QT_VERSION_MAJOR >= 6
    // Each set bit marks a property that was set on the font itself rather than inherited. A font
    // with nothing set gives 0.
    uint mask = font.resolveMask();
#else
    uint mask = font.resolve();
#endif
    // Folds Qt 6's families bit into the single family bit, so one expected value serves both
    // versions. A Qt 6 form font with only its families set yields exactly FamilyResolved, which
    // is what license_dialog_properties expects.
    if (mask & QFont::FamiliesResolved)
        mask = (mask & ~uint(QFont::FamiliesResolved)) | QFont::FamilyResolved;
    return mask;
}

// The counter's drawn font weight. Its form gives 3 on Qt 5's 0-99 scale,
// which Qt 6.4's uic cannot express and leaves out; its style sheet's
// "font: 25" then sets the weight it is drawn with on both (Qt 5 divides a
// style sheet weight by 8 onto its own scale; Qt 6 keeps it). Both ask the
// font system for its thinnest face.
#if QT_VERSION_MAJOR >= 6
constexpr int counter_drawn_weight = 25;
#else
// Integer division: 25 / 8 gives 3, the same weight the form itself states. So Qt 5 expects 3 and
// Qt 6 expects 25.
constexpr int counter_drawn_weight = 25 / 8;
#endif

} // namespace

// Stand-ins for the game's window and dialogs: the same slot names, each
// call noted, so the forms' connections can be checked without the game.
class MainHost : public QMainWindow
{
    Q_OBJECT

public:
    // Slot names in the order they were called. buttons_reach_their_slots compares the whole list,
    // so an extra or doubled call fails.
    QStringList calls;
    // Filled by setupUi with this host as its widget, so the form's connections end in this host's
    // slots.
    Ui::QuiverboltForm form;

public slots:
    void set_top() { calls << QStringLiteral("set_top()"); }
    void restart() { calls << QStringLiteral("restart()"); }
    void submit_dialog() { calls << QStringLiteral("submit_dialog()"); }
    void get_url() { calls << QStringLiteral("get_url()"); }
};

class SubmitHost : public QDialog
{
    Q_OBJECT

public:
    QStringList calls;
    Ui::SubmitForm form;

public slots:
    // Replaces QDialog::accept and reject without calling them. A click only records the call; the
    // dialog is neither hidden nor given a result.
    void accept() override { calls << QStringLiteral("accept()"); }
    void reject() override { calls << QStringLiteral("reject()"); }
    void rec_unch() { calls << QStringLiteral("rec_unch()"); }
    void sco_unch() { calls << QStringLiteral("sco_unch()"); }
    void men_unch() { calls << QStringLiteral("men_unch()"); }
    void wom_unch() { calls << QStringLiteral("wom_unch()"); }
};

class LicenseHost : public QDialog
{
    Q_OBJECT

public:
    QStringList calls;
    Ui::LicenseForm form;

public slots:
    void accept() override { calls << QStringLiteral("accept()"); }
    void reject() override { calls << QStringLiteral("reject()"); }
    void get_url() { calls << QStringLiteral("get_url()"); }
};

namespace {

// Builds the named form on its stand-in host.
std::unique_ptr<QWidget> build_form(const QString &which)
{
    if (which == QLatin1String("main")) {
        auto host = std::make_unique<MainHost>();
        // setupUi runs on the host itself, so every form widget becomes a descendant that
        // findChild on the host can reach.
        host->form.setupUi(host.get());
        // Returned as a plain QWidget pointer; calls_of recovers the host's real type with
        // qobject_cast.
        return host;
    }
    if (which == QLatin1String("submit")) {
        auto host = std::make_unique<SubmitHost>();
        host->form.setupUi(host.get());
        return host;
    }
    // Any name other than "main" or "submit" builds the license form.
    auto host = std::make_unique<LicenseHost>();
    host->form.setupUi(host.get());
    return host;
}

// Tries each host type in turn and returns a copy of its list. A host that is neither MainHost nor
// SubmitHost is taken as a LicenseHost, matching the three kinds build_form makes.
QStringList calls_of(QWidget *host)
{
    if (auto *main = qobject_cast<MainHost *>(host))
        return main->calls;
    if (auto *submit = qobject_cast<SubmitHost *>(host))
        return submit->calls;
    return qobject_cast<LicenseHost *>(host)->calls;
}

// Reads labels, every button type including check boxes, and line edits. Any other widget gives a
// null string, which also equals the QString() rows in widget_shows_its_text_data.
QString text_of(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    return QString();
}

} // namespace

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { init_resources(); }

    void widget_shows_its_text_data();
    void widget_shows_its_text();
    void counter_is_drawn_thin();
    void counter_palette_is_magenta_on_white_data();
    void counter_palette_is_magenta_on_white();
    void main_window_properties_data();
    void main_window_properties();
    void submit_dialog_properties();
    void license_dialog_properties();
    void buttons_reach_their_slots_data();
    void buttons_reach_their_slots();
};

void TestForms::widget_shows_its_text_data()
{
    // One row per widget. Each tag holds the form name and the object name, which
    // widget_shows_its_text splits apart.
    QTest::addColumn<QString>("text");

    const QString terms = QStringLiteral(
        "1. Extreme sports activities can be dangerous. Velnora is not\n"
        "    responsible for your actions. You agree to be solely responsible\n"
        "    for any injure or damages.\n"
        "\n"
        "2. You can redistribute this game without code modification.\n"
        "\n"
        "3. Press the Agree button only if you have read and agreed with\n"
        "    terms and conditions:");

    QTest::newRow("main label_2") << QString(QChar(0x2022));
    QTest::newRow("main label_8") << QStringLiteral("score");
    QTest::newRow("main label_9") << QStringLiteral("record");
    QTest::newRow("main label_10") << QStringLiteral("local top");
    QTest::newRow("main label_11") << QStringLiteral("world top");
    QTest::newRow("main my_top") << QStringLiteral("0");
    QTest::newRow("main curr_top") << QStringLiteral("0");
    QTest::newRow("main world_top") << QStringLiteral("-");
    QTest::newRow("main local_top") << QStringLiteral("-");
    QTest::newRow("main curr_score") << QStringLiteral("0");
    QTest::newRow("main pushButton") << QStringLiteral("submit record");
    QTest::newRow("main pushButton_2") << QStringLiteral("restart game");
    QTest::newRow("main tip_label") << QStringLiteral("Tap counter to save score.");
    QTest::newRow("main tip_view") << QStringLiteral("See QuiverBolt World Rating");
    QTest::newRow("main tlabel") << QStringLiteral("10 sec.");
    QTest::newRow("submit pushButton") << QStringLiteral("OK");
    QTest::newRow("submit pushButton_2") << QStringLiteral("Cancel");
    QTest::newRow("submit label") << QStringLiteral("Name");
    QTest::newRow("submit label_2") << QStringLiteral("Location");
    QTest::newRow("submit lineEdit_2") << QString();
    QTest::newRow("submit lineEdit_3") << QString();
    QTest::newRow("submit menBox") << QStringLiteral("to men rating");
    QTest::newRow("submit womBox") << QStringLiteral("to women rating");
    QTest::newRow("submit label_3") << QStringLiteral("Submit");
    QTest::newRow("submit recBox") << QStringLiteral("record");
    QTest::newRow("submit scoBox") << QStringLiteral("score");
    QTest::newRow("license pushButton") << QStringLiteral("No");
    QTest::newRow("license pushButton_2") << QStringLiteral("Yes, agree");
    // Compared exactly, so every line break and four-space indent of the terms must match the
    // label's text.
    QTest::newRow("license label") << terms;
    // The link's text is the terms page address, which the dialog sets itself.
    QTest::newRow("license terms_link") << QString();
}

void TestForms::widget_shows_its_text()
{
    QFETCH(QString, text);

    // Each row is named "<form> <object name>".
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // For the tag "submit lineEdit_2", section 0 to 0 gives "submit" and section 1 onward gives
    // "lineEdit_2".
    const std::unique_ptr<QWidget> host = build_form(tag.section(QLatin1Char(' '), 0, 0));
    // findChild searches all descendants, not only direct children, so widgets inside containers
    // are found too.
    auto *widget = host->findChild<QWidget *>(tag.section(QLatin1Char(' '), 1));
    // The tag is the failure message, so it names the widget that was not found.
    QVERIFY2(widget, qPrintable(tag));
    QCOMPARE(text_of(widget), text);
}

void TestForms::counter_palette_is_magenta_on_white_data()
{
    // Group and role are stored as plain ints and cast back to the palette enums when fetched.
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");

    const QColor magenta(184, 1, 169);
    const QColor white(255, 255, 255);
    const struct
    {
        const char *name;
        QPalette::ColorGroup group;
    } groups[] = {{"active", QPalette::Active},
                  {"inactive", QPalette::Inactive},
                  {"disabled", QPalette::Disabled}};
    const struct
    {
        const char *name;
        QPalette::ColorRole role;
        QColor colour;
    } roles[] = {{"window text", QPalette::WindowText, magenta},
                 {"button", QPalette::Button, white},
                 {"text", QPalette::Text, magenta},
                 {"button text", QPalette::ButtonText, magenta},
                 {"base", QPalette::Base, white},
                 {"window", QPalette::Window, white}};
    // Three groups by six roles give eighteen rows, tagged like "inactive button text".
    for (const auto &group : groups) {
        for (const auto &role : roles) {
            QTest::addRow("%s %s", group.name, role.name)
                << int(group.group) << int(role.role) << role.colour;
        }
    }
}

void TestForms::counter_palette_is_magenta_on_white()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);

    // A fresh window for each row; only the counter's palette is read, and no window is shown.
    MainHost window;
    window.form.setupUi(&window);
    const QBrush brush = window.form.curr_score->palette().brush(QPalette::ColorGroup(group),
                                                                 QPalette::ColorRole(role));
    // Demands a solid brush of exactly the colour with full alpha. A gradient, a texture or a
    // translucent colour in any of the eighteen pairs fails its row.
    QCOMPARE(brush.style(), Qt::SolidPattern);
    QCOMPARE(brush.color(), colour);
    QCOMPARE(brush.color().alpha(), 255);
}

void TestForms::main_window_properties_data()
{
    QTest::addColumn<QString>("name_before");
    QTest::addColumn<QString>("name_after");

    // setupUi gives the window its form name only when it has none yet. The unnamed row ends as
    // "Quiverbolt"; the named one keeps "game".
    QTest::newRow("unnamed window") << QString() << "Quiverbolt";
    QTest::newRow("named window keeps its name") << "game"
                                                 << "game";
}

void TestForms::main_window_properties()
{
    QFETCH(QString, name_before);
    QFETCH(QString, name_after);

    MainHost window;
    window.setObjectName(name_before);
    window.form.setupUi(&window);

    QCOMPARE(window.objectName(), name_after);
    // Read before the window is shown, so this is the size the form sets.
    QCOMPARE(window.size(), QSize(800, 423));
    QCOMPARE(window.windowTitle(), QStringLiteral("QuiverBolt"));
    QCOMPARE(window.locale(), en_us);
    QCOMPARE(window.styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.centralWidget(), window.form.centralWidget);
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // The class name check makes sure the central widget is a plain QWidget and not a subclass.
    QCOMPARE(QString::fromLatin1(window.centralWidget()->metaObject()->className()),
             QStringLiteral("QWidget"));
    // menuWidget(), unlike menuBar(), does not create a bar on demand.
    QCOMPARE(window.menuWidget(), nullptr);
    // findChild searches recursively, so this passes only if there is no status bar anywhere in
    // the window.
    QCOMPARE(window.findChild<QStatusBar *>(), nullptr);
    QVERIFY(window.findChildren<QToolBar *>().isEmpty());
    // Only widgets directly under the central widget are counted toward the 16. Layouts are not
    // widgets, and widgets nested deeper are left out.
    QCOMPARE(
        window.form.centralWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
            .size(),
        16);
}

void TestForms::submit_dialog_properties()
{
    SubmitHost dialog;
    dialog.form.setupUi(&dialog);

    QCOMPARE(dialog.objectName(), QStringLiteral("Submit"));
    QCOMPARE(dialog.size(), QSize(800, 380));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Submit record"));
    // WA_SetFont shows that the font was set on the dialog itself rather than inherited.
    QVERIFY(dialog.testAttribute(Qt::WA_SetFont));
    QCOMPARE(dialog.font().pointSize(), 20);
    QCOMPARE(dialog.font().family(), QStringLiteral("Liberation Sans Narrow"));
    QCOMPARE(dialog.styleSheet(), QString());
    // The dialog itself has no layout.
    QVERIFY(dialog.layout() == nullptr);

    const QSizePolicy policy = dialog.form.lineEdit_3->sizePolicy();
    QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(policy.verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(policy.horizontalStretch(), 0);
    QCOMPARE(policy.verticalStretch(), 0);
    // Compared with a fresh QLineEdit rather than a constant. Whatever Qt's default is, the form
    // must not change it; the same holds for maxLength below.
    QCOMPARE(policy.hasHeightForWidth(), QLineEdit().sizePolicy().hasHeightForWidth());

    for (QLineEdit *edit : {dialog.form.lineEdit_2, dialog.form.lineEdit_3}) {
        QCOMPARE(edit->maxLength(), QLineEdit().maxLength());
        QCOMPARE(edit->inputMask(), QString());
        QCOMPARE(edit->validator(), nullptr);
    }
    // None of the four boxes is checked, grouped or auto-exclusive, so Qt never unchecks one when
    // another is ticked. Their pairing comes only from the slots checked in
    // buttons_reach_their_slots.
    for (QAbstractButton *box :
         {dialog.form.menBox, dialog.form.womBox, dialog.form.recBox, dialog.form.scoBox}) {
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        QVERIFY(box->group() == nullptr);
        QVERIFY(!box->autoExclusive());
    }
}

void TestForms::license_dialog_properties()
{
    LicenseHost dialog;
    // Named before setupUi, and the name must survive. The second, unnamed dialog shows the form's
    // own name.
    dialog.setObjectName(QStringLiteral("terms"));
    dialog.form.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("terms"));

    LicenseHost unnamed;
    unnamed.form.setupUi(&unnamed);
    QCOMPARE(unnamed.objectName(), QStringLiteral("License"));
    QCOMPARE(unnamed.size(), QSize(800, 345));
    QCOMPARE(unnamed.windowTitle(), QStringLiteral("User License Agreement"));
    // Only a narrow family of its own, so the terms fit their fixed label.
    QCOMPARE(set_font_properties(unnamed.font()), uint(QFont::FamilyResolved));
    QCOMPARE(unnamed.font().family(), QStringLiteral("Liberation Sans Narrow"));
    QCOMPARE(unnamed.styleSheet(), QString());
    QVERIFY(unnamed.layout() == nullptr);
}

void TestForms::counter_is_drawn_thin()
{
    const std::unique_ptr<QWidget> host = build_form(QStringLiteral("main"));
    auto *counter = host->findChild<QWidget *>(QStringLiteral("curr_score"));
    QVERIFY(counter);
    // Polishing applies the style sheet's font to the widget. Without it, font() would still hold
    // the form's own weight rather than the one drawn.
    counter->ensurePolished();
    const QFont font = counter->font();
    QCOMPARE(font.family(), QStringLiteral("Footlight MT Light"));
    QCOMPARE(font.pointSize(), 140);
    QCOMPARE(int(font.weight()), counter_drawn_weight);
    // Qt 6's ExtraLight is 200 and 25 is below it; Qt 5's ExtraLight is 12 and 3 is below it. On
    // both versions the counter is thinner than ExtraLight.
    QVERIFY(font.weight() < QFont::ExtraLight);
}

void TestForms::buttons_reach_their_slots_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("calls");

    // Each row names the form, the button's object name, and the exact list of slot calls one
    // click must cause.
    QTest::newRow("counter keeps the score") << "main"
                                             << "curr_score" << QStringList{"set_top()"};
    QTest::newRow("submit record") << "main"
                                   << "pushButton" << QStringList{"submit_dialog()"};
    QTest::newRow("restart game") << "main"
                                  << "pushButton_2" << QStringList{"restart()"};
    QTest::newRow("rating link") << "main"
                                 << "tip_view" << QStringList{"get_url()"};
    // An empty list expects neither a clicked signal nor any slot call.
    QTest::newRow("hint line is inert") << "main"
                                        << "tip_label" << QStringList{};

    QTest::newRow("submit OK") << "submit"
                               << "pushButton" << QStringList{"accept()"};
    QTest::newRow("submit Cancel") << "submit"
                                   << "pushButton_2" << QStringList{"reject()"};
    // Each check box calls its partner's slot: record with score, men with women.
    QTest::newRow("record box") << "submit"
                                << "recBox" << QStringList{"sco_unch()"};
    QTest::newRow("score box") << "submit"
                               << "scoBox" << QStringList{"rec_unch()"};
    QTest::newRow("men box") << "submit"
                             << "menBox" << QStringList{"wom_unch()"};
    QTest::newRow("women box") << "submit"
                               << "womBox" << QStringList{"men_unch()"};

    QTest::newRow("terms No") << "license"
                              << "pushButton" << QStringList{"reject()"};
    QTest::newRow("terms Yes") << "license"
                               << "pushButton_2" << QStringList{"accept()"};
    QTest::newRow("terms link") << "license"
                                << "terms_link" << QStringList{"get_url()"};
}

void TestForms::buttons_reach_their_slots()
{
    QFETCH(QString, form);
    QFETCH(QString, sender);
    QFETCH(QStringList, calls);

    const std::unique_ptr<QWidget> host = build_form(form);
    // Shown and exposed first, so the synthesized mouse press and release reach a mapped widget.
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));

    auto *button = host->findChild<QAbstractButton *>(sender);
    QVERIFY(button);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // Check boxes react only within their indicator and text.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // For a check box, the style's click rect is computed with the button's own state and text,
    // and its centre lies in the area that toggles the box. Other buttons are clicked at their
    // centre.
    const QPoint where = qobject_cast<QCheckBox *>(button)
                             ? button->style()
                                   ->subElementRect(QStyle::SE_CheckBoxClickRect, &option, button)
                                   .center()
                             : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);

    // One clicked signal is expected per slot call. The count confirms that the button fired; the
    // call list confirms where the click went.
    QCOMPARE(clicked.count(), calls.size());
    QCOMPARE(calls_of(host.get()), calls);
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
