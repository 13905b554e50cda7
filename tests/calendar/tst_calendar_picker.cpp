// The calendar picker sheet: its sections and choices, what each change stores at once, and
// "Done" closing the sheet and running a sync cycle.

#include "support/sync_fixture.h"

#include "calendar/calendar_access.h"
#include "calendar/calendar_picker_view.h"
#include "ui/brand.h"
#include "ui/brand_style.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The section headers, top to bottom.
QStringList sectionTitles(const CalendarPickerView &picker)
{
    QStringList out;
    for (const QLabel *label : picker.findChildren<QLabel *>(QStringLiteral("sectionHeader")))
        out << label->text();
    return out;
}

// The object name keeps the mirror switch out of the list, as that is a QCheckBox too.
QList<QCheckBox *> toggles(const CalendarPickerView &picker)
{
    return picker.findChildren<QCheckBox *>(QStringLiteral("calendarToggle"));
}

// Joins label and state into one string, such as "Family [x]", so that a single comparison checks
// the order, the texts and the ticks.
QStringList toggleTexts(const CalendarPickerView &picker)
{
    QStringList out;
    for (const QCheckBox *t : toggles(picker))
        out << t->text() + (t->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
    return out;
}

// Goes by the calendarId property and not by the text, since the text is escaped for display ("Ann
// && Bob"). Callers click the result directly, so the id must belong to a calendar shown in the
// sheet.
QCheckBox *toggle(const CalendarPickerView &picker, const QString &calendarId)
{
    for (QCheckBox *t : toggles(picker)) {
        if (t->property("calendarId").toString() == calendarId)
            return t;
    }
    return nullptr;
}

QComboBox *destination(const CalendarPickerView &picker)
{
    return picker.findChild<QComboBox *>(QStringLiteral("destination"));
}

// Lists every entry in order, including "None" and any extra entry for a stored calendar that
// cannot be chosen.
QStringList destinationTexts(const CalendarPickerView &picker)
{
    QStringList out;
    QComboBox *box = destination(picker);
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// What a user's choice in the list does.
void choose(const CalendarPickerView &picker, const QString &text)
{
    QComboBox *box = destination(picker);
    const int index = box->findText(text);
    // Stops before a missing text, for which findText gives -1, could clear the current entry of
    // the box.
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so it is emitted
    // by hand after the index has changed.
    emit box->activated(index);
}

// Work (Team, Ann & Bob), Home (Family, read-only Holidays) and a calendar without an account.
void addCalendars(SyncFixture &f)
{
    CalendarFixture &c = f.calendars;
    c.addCalendar(QStringLiteral("work/team"), QStringLiteral("Team"));
    c.addCalendar(QStringLiteral("work/ann"), QStringLiteral("Ann & Bob"));
    c.write(QStringLiteral("work/.displayname"), "Work");
    c.addCalendar(QStringLiteral("home/family"), QStringLiteral("Family"));
    c.addCalendar(QStringLiteral("home/holidays"), QStringLiteral("Holidays"));
    // The marker file alone makes Holidays read-only; its content is empty.
    c.write(QStringLiteral("home/holidays/.read-only"), "");
    c.write(QStringLiteral("home/.displayname"), "Home");
    c.addCalendar(QStringLiteral("loose"), QStringLiteral("Loose"));
    f.addEvent(QStringLiteral("loose"), "far", hoursAhead(40), hoursAhead(40).addSecs(60), "Far");
}

} // namespace

class TestCalendarPicker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useBerlinLocalTime();
        // Set before the first init(), which clears the keychain, so that the clearing applies to
        // entries under this test's service name.
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.calendarpicker"));
    }
    // QTest runs this before each test function and each data row, so no row starts with keychain
    // entries left by the one before.
    void init() { TestSupport::clearKeychain(); }

    void groupsByAccountTitle()
    {
        const QList<CalInfo> available = {
            {QStringLiteral("1"), QStringLiteral("Alpha"), QStringLiteral("iCloud")},
            {QStringLiteral("2"), QStringLiteral("Beta"), QStringLiteral("Google")},
            {QStringLiteral("3"), QStringLiteral("Gamma"), QStringLiteral("iCloud")},
            {QStringLiteral("4"), QStringLiteral("Delta"), QStringLiteral("google")},
            {QStringLiteral("5"), QStringLiteral("Eps"), QStringLiteral("Other")},
            // Another account with the same title joins the group.
            {QStringLiteral("6"), QStringLiteral("Zeta"), QStringLiteral("Google")},
        };
        // Grouping is a static function of the list, so it is tested without a widget or a store.
        const QList<CalendarPickerView::Group> groups = CalendarPickerView::groups(available);
        QStringList shown;
        for (const auto &g : groups) {
            QStringList ids;
            for (const CalInfo &c : g.calendars)
                ids << c.id;
            // Gives a form such as "Google:2,6", which shows both the order of the groups and the
            // order inside each. Within a group the calendars keep the order of the input.
            shown << g.source + QLatin1Char(':') + ids.join(QLatin1Char(','));
        }
        // Ordinal order: capitals before small letters, whatever the locale says.
        QCOMPARE(shown, (QStringList{"Google:2,6", "Other:5", "google:4", "iCloud:1,3"}));
        QCOMPARE(CalendarPickerView::destinationText(available.first()), QStringLiteral("Alpha \u00B7 iCloud"));
        QVERIFY(CalendarPickerView::groups({}).isEmpty());
    }

    void showsTheCalendarsAndStoresEveryChoiceAtOnce()
    {
        SyncFixture f;
        addCalendars(f);
        // The calendars are laid down first, then make() runs, and only then can the picker be
        // given the fixture's selection and coordinator.
        f.make();
        CalendarPickerView picker(*f.selection, *f.coordinator, f.calendars.preferences());
        picker.open();
        QVERIFY(picker.isVisible());
        QCOMPARE(picker.size(), QSize(420, 520));
        QVERIFY(picker.findChild<BrandEmblem *>());

        // Loose lies in no account folder, so it goes under "Other", which is sorted among the
        // account titles. The mirror section follows after all accounts.
        QCOMPARE(sectionTitles(picker), (QStringList{"Home", "Other", "Work", "Work Calendar mirror"}));
        // A check box takes a single "&" as the mark of a shortcut key, so the title has to be
        // doubled to show one. Ann & Bob comes before Team although Team was added first.
        QCOMPARE(toggleTexts(picker), (QStringList{"Family [x]", "Holidays [x]", "Loose [x]", "Ann && Bob [x]", "Team [x]"}));
        // A read-only calendar counts for availability but cannot receive the mirror.
        QCOMPARE(destinationTexts(picker), (QStringList{"None", "Family \u00B7 Home", "Loose \u00B7 Other",
                                                        "Ann & Bob \u00B7 Work", "Team \u00B7 Work"}));
        QCOMPARE(destination(picker)->currentText(), QStringLiteral("None"));

        // What is stored is the list of unticked calendars. The first click unticks Holidays and
        // puts its id in the list, the second takes it out again.
        toggle(picker, QStringLiteral("home/holidays"))->click();
        QCOMPARE(f.calendars.preferences().stringList(CalendarSelectionStore::defaultsKey),
                 QStringList{QStringLiteral("home/holidays")});
        toggle(picker, QStringLiteral("home/holidays"))->click();
        QVERIFY(f.calendars.preferences().stringList(CalendarSelectionStore::defaultsKey).isEmpty());

        choose(picker, QStringLiteral("Team \u00B7 Work"));
        QCOMPARE(f.calendars.preferences().string(CalendarSelectionStore::workCalendarKey),
                 std::optional<QString>(QStringLiteral("work/team")));
        // "None" removes the key altogether instead of storing some value for it.
        choose(picker, QStringLiteral("None"));
        QVERIFY(!f.calendars.preferences().contains(CalendarSelectionStore::workCalendarKey));

        auto *mirror = picker.findChild<QCheckBox *>(QStringLiteral("mirrorSwitch"));
        QCOMPARE(mirror->text(), QStringLiteral("Mirror real events into this calendar"));
        QVERIFY(!mirror->isChecked());
        mirror->click();
        QVERIFY(f.calendars.preferences().boolValue(SyncCoordinator::workMirrorEnabledKey));
        // The tour's switch writes the same key; the sheet follows.
        f.calendars.preferences().setBool(SyncCoordinator::workMirrorEnabledKey, false);
        // The change went straight to the preferences, so the switch can only have followed by
        // listening to them; the sheet was neither reopened nor closed.
        QVERIFY(!mirror->isChecked());
        QVERIFY(picker.isVisible());
    }

    void doneClosesAndRunsACycle_data()
    {
        QTest::addColumn<bool>("byReturnKey");
        QTest::newRow("button") << false;
        QTest::newRow("return key") << true;
    }

    void doneClosesAndRunsACycle()
    {
        QFETCH(bool, byReturnKey);

        SyncFixture f;
        // The backend has to be listening before the sign-in and the cycle make use of it; a
        // failure ends the row here.
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/busy"), QStringLiteral("Busy"));
        f.calendars.addCalendar(QStringLiteral("a/free"), QStringLiteral("Free"));
        // A meeting from one to two hours ahead. If it were counted, it would cut the free time
        // into a part before and a part after it.
        f.addEvent(QStringLiteral("a/busy"), "meeting", hoursAhead(1), hoursAhead(1).addSecs(3600), "Meeting");
        SyncCoordinator &c = f.make();
        int cycles = 0;
        // The vote check is used as a counter of cycles. It has to be a coroutine, because the
        // coordinator expects a task from it.
        c.setVoteCheck([&]() -> QCoro::Task<> {
            ++cycles;
            co_return;
        });
        CalendarPickerView picker(*f.selection, c, f.calendars.preferences());
        picker.open();
        // Unticked before the sheet closes, so the cycle started by "Done" has to work with this
        // new choice.
        toggle(picker, QStringLiteral("a/busy"))->click();

        if (byReturnKey)
            QTest::keyClick(&picker, Qt::Key_Return);
        else
            picker.findChild<QPushButton *>(QStringLiteral("done"))->click();

        // Closed, with the choice already stored, before the cycle begins.
        QVERIFY(!picker.isVisible());
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(f.calendars.preferences().stringList(CalendarSelectionStore::defaultsKey),
                 QStringList{QStringLiteral("a/busy")});
        // The click or key press has returned and the count is still 0, so the check has not run
        // inside the handler. QTRY_COMPARE then lets the event loop run until it has.
        QCOMPARE(cycles, 0);
        QTRY_COMPARE(cycles, 1);
        // The unticked calendar's meeting no longer splits the free time.
        QCOMPARE(f.backend.calendar().windows().size(), 1);
        // The time of the last sync is set too, so the cycle did more than call the vote check.
        QVERIFY(c.lastSyncAt().has_value());
    }

    // Ticks and the destination list's selection in the brand teal, as the program's style draws
    // them, not the desktop's black ticks and blue selection.
    void takesTheBrandAccent()
    {
        // Installed before the picker is built, so that its widgets are created under this style.
        BrandStyle::install();
        SyncFixture f;
        addCalendars(f);
        f.make();
        CalendarPickerView picker(*f.selection, *f.coordinator, f.calendars.preferences());
        picker.open();
        // Palettes and pixels are read only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.palette().color(QPalette::Highlight), brandTeal());
        // The drop-down list is a view with a palette of its own, so it is checked apart from the
        // sheet.
        QCOMPARE(destination(picker)->view()->palette().color(QPalette::Highlight), brandTeal());

        QCheckBox *ticked = toggle(picker, QStringLiteral("work/team"));
        QCheckBox *unticked = toggle(picker, QStringLiteral("home/family"));
        // All calendars start ticked, so one click gives an unticked box to compare with the
        // ticked one.
        unticked->click();
        QVERIFY(ticked->isChecked() && !unticked->isChecked());
        const auto tealPixels = [](QCheckBox *box) {
            QStyleOptionButton option;
            option.initFrom(box);
            // The style itself says where the indicator lies, so the grabbed image leaves out the
            // label and its colours.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QImage image = box->grab(indicator).toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The saturation limit drops greys and near-greys, whose hue means little. The
                    // hue may differ by 12 degrees either way, so blended pixels at the edge of
                    // the tick can still count.
                    if (c.hslSaturation() > 80 && qAbs(c.hslHue() - brandTeal().hslHue()) <= 12)
                        ++count;
                }
            return count;
        };
        // On failure the message shows the number of pixels found, which the bare condition would
        // not.
        QVERIFY2(tealPixels(ticked) >= 6, qPrintable(QString::number(tealPixels(ticked))));
        // An unticked box must have no teal at all, so what was counted in the other box comes
        // from its ticked state.
        QCOMPARE(tealPixels(unticked), 0);
    }

    void eachOpeningShowsTheCalendarsAsTheyAreNow()
    {
        SyncFixture f;
        f.calendars.addCalendar(QStringLiteral("a/one"), QStringLiteral("One"));
        f.calendars.addCalendar(QStringLiteral("a/two"), QStringLiteral("Two"));
        f.make();
        CalendarPickerView picker(*f.selection, *f.coordinator, f.calendars.preferences());
        picker.open();
        QCOMPARE(toggleTexts(picker), (QStringList{"One [x]", "Two [x]"}));
        // Closes the sheet but keeps the object; the same picker is opened again below, so its
        // rows must be rebuilt and not just shown.
        picker.accept();

        QDir(f.calendars.path(QStringLiteral("a/two"))).removeRecursively();
        f.calendars.addCalendar(QStringLiteral("b/three"), QStringLiteral("Three"));
        // The store has to take in the changed folders first, since the sheet gets its calendars
        // from there.
        f.store->refreshSourcesIfNecessary();
        picker.open();
        QCOMPARE(toggleTexts(picker), (QStringList{"One [x]", "Three [x]"}));
        QCOMPARE(destinationTexts(picker), (QStringList{"None", "One \u00B7 a", "Three \u00B7 b"}));
    }

    void withoutCalendarsOnlyTheMirrorSectionIsLeft()
    {
        SyncFixture f;
        f.make();
        CalendarPickerView picker(*f.selection, *f.coordinator, f.calendars.preferences());
        picker.open();
        // Without calendars there are no account headers, not even an empty "Other", but the
        // destination list still offers "None".
        QCOMPARE(sectionTitles(picker), QStringList{QStringLiteral("Work Calendar mirror")});
        QVERIFY(toggles(picker).isEmpty());
        QCOMPARE(destinationTexts(picker), QStringList{QStringLiteral("None")});
    }

    // Opened (from the tour) before calendar access is granted, the list is empty: the sheet says
    // why and asks for access itself; once granted, the calendars show. A refusal says so.
    void withoutAccessTheSheetAsksForIt_data()
    {
        // The title is compared in the refused row only; after a grant the notice is hidden.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("titleAfter");
        QTest::newRow("granted") << true << "";
        QTest::newRow("refused") << false << "Calendar access denied";
    }

    void withoutAccessTheSheetAsksForIt()
    {
        QFETCH(bool, answer);
        QFETCH(QString, titleAfter);
        SyncFixture f;
        addCalendars(f);
        // A store of its own is built here in place of f.make(), so that the access prompt can be
        // answered by the test.
        CalendarStore::Options options;
        options.rootPath = f.calendars.root();
        options.preferences = &f.calendars.preferences();
        // The answer is captured by value and given without any dialog, so each row fixes what the
        // user is taken to have said.
        options.prompt = [answer](CalendarStore::AccessRequest) -> QCoro::Task<std::optional<bool>> { co_return answer; };
        // Access takes ownership of the store, and the selection and the coordinator use it
        // through access.store(). It is therefore declared before them and destroyed after them.
        CalendarAccess access(std::make_unique<CalendarStore>(std::move(options)));
        QCoro::waitFor(access.refreshOnLaunch());
        // The prompt would have answered at once, so a status still undetermined shows that the
        // refresh on launch did not ask.
        QCOMPARE(access.status(), CalendarAccess::Status::NotDetermined);
        CalendarSelectionStore selection(access.store(), f.calendars.preferences());
        SyncCoordinator coordinator(access.store(), selection, f.options());

        CalendarPickerView picker(selection, coordinator, f.calendars.preferences());
        // Handed over before open(), so that the sheet can tell an empty list from missing access
        // when it first shows.
        picker.setCalendarAccess(&access);
        picker.open();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(toggles(picker).isEmpty());
        QVERIFY(picker.accessNotice()->isVisible());
        QCOMPARE(picker.accessTitle()->text(), QStringLiteral("Calendar access needed"));
        QCOMPARE(picker.accessButton()->text(), QStringLiteral("Grant Calendar Access"));

        QTest::mouseClick(picker.accessButton(), Qt::LeftButton);
        // The request runs as a coroutine, so the click may return before the status is settled.
        // Both answers move it away from NotDetermined.
        QTRY_VERIFY(access.status() != CalendarAccess::Status::NotDetermined);
        if (answer) {
            // Five calendars were added: Team, Ann & Bob, Family, Holidays and Loose. The check is
            // repeated because the rows may appear after the status has changed.
            QTRY_COMPARE(toggles(picker).size(), 5);
            QVERIFY(!picker.accessNotice()->isVisible());
        } else {
            QVERIFY(toggles(picker).isEmpty());
            QVERIFY(picker.accessNotice()->isVisible());
            QCOMPARE(picker.accessTitle()->text(), titleAfter);
            // After a refusal the same button stays on offer, with a text that leads to the access
            // dialog.
            QCOMPARE(picker.accessButton()->text(), QStringLiteral("Open the calendar access dialog"));
        }
        QVERIFY(picker.isVisible()); // the sheet stays open either way
    }

    void storedDestinationThatCannotBeChosen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Two ways a stored id can fail: home/holidays exists but takes no events, while home/gone
        // matches no calendar, so no title can be shown for it.
        QTest::newRow("read-only") << "home/holidays" << "Holidays \u00B7 Home (read-only)";
        QTest::newRow("gone") << "home/gone" << "Unavailable calendar";
    }

    void storedDestinationThatCannotBeChosen()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);

        SyncFixture f;
        addCalendars(f);
        // Written before make() and the picker, so the id is met as a choice left from an earlier
        // run.
        f.calendars.preferences().setString(CalendarSelectionStore::workCalendarKey, stored);
        f.make();
        CalendarPickerView picker(*f.selection, *f.coordinator, f.calendars.preferences());
        picker.open();
        QCOMPARE(destination(picker)->currentText(), shown);
        // Six entries: "None", the four writable calendars, and one more for the stored calendar,
        // which would otherwise have no entry to show as current.
        QCOMPARE(destinationTexts(picker).size(), 6);
        // Showing it changes nothing; choosing another entry replaces it.
        QCOMPARE(f.calendars.preferences().string(CalendarSelectionStore::workCalendarKey), std::optional<QString>(stored));
        choose(picker, QStringLiteral("Family \u00B7 Home"));
        QCOMPARE(f.calendars.preferences().string(CalendarSelectionStore::workCalendarKey),
                 std::optional<QString>(QStringLiteral("home/family")));
        // The extra entry goes as soon as a real choice replaces it, leaving "None" and the four
        // writable calendars.
        QCOMPARE(destinationTexts(picker).size(), 5);
    }
};

QTEST_MAIN(TestCalendarPicker)
#include "tst_calendar_picker.moc"
