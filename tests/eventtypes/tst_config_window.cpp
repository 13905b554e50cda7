// The event type settings window against the development backend: the list, selecting, editing and
// saving (the body checked where the server received it), renaming, a refused save, deleting after
// the confirmation, creating, a logo upload whose reply comes after the user moved on, and the logo
// preview and its removal.

#include "backend/auth_store.h"
#include "common/wheel.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_server.h"
#include "eventtypes/config_window.h"
#include "eventtypes/event_config_view.h"
#include "eventtypes/event_form.h"
#include "eventtypes/new_event_type_sheet.h"
#include "platform/keychain.h"
#include "eventtypes/booking_links_store.h"
#include "ui/elided_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

const QByteArray uploadCredential = QByteArray(64, 'a');

// A development backend with a second identity, a session, the booking links store and the window,
// all pointed at it. The store lists the identities through a route under "/t" that answers as the
// backend does, or with a 503 while `failListing` is set. With `missingLogos` each listing first
// gives every event type a logo whose preview the server does not have, so each build of the form
// asks for it again.
class Fixture {
public:
    DevServer server;
    AuthStore auth;
    std::unique_ptr<BookingLinksStore> store;
    std::unique_ptr<ConfigWindow> window;
    bool failListing = false;
    bool missingLogos = false;

    Fixture()
    {
        m_listening = server.listen(0);
        DevIdentities &state = DevIdentities::of(server);
        state.setUploadCredential(uploadCredential);
        DevIdentity bob;
        bob.slug = QStringLiteral("bob");
        bob.label = QStringLiteral("Bob & Co");
        bob.email = QStringLiteral("bob@example.com");
        bob.publicToken = QStringLiteral("pt_bob");
        bob.eventTypes.append(DevIdentities::defaultEventType(QStringLiteral("intro"), QStringLiteral("Bob intro"), 45));
        state.addIdentity(bob);
        auth.setJWT(server.issueToken(QStringLiteral("ann@example.com")));
        server.addRoute("GET", QStringLiteral("/t/api/identities"), [this](const DevRequest &, const QStringList &) {
            if (failListing)
                return DevResponse::text(503, QStringLiteral("down"));
            DevIdentities &state = DevIdentities::of(server);
            for (qsizetype i = 0; missingLogos && i < state.identities().size(); ++i) {
                for (QJsonObject &eventType : state.identity(state.identities()[i].slug)->eventTypes)
                    eventType.insert(QStringLiteral("logoPath"), QStringLiteral("missing.png"));
            }
            QJsonArray list;
            for (const DevIdentity &identity : DevIdentities::of(server).identities())
                list.append(identity.toJson());
            return DevResponse::json(200, QJsonObject{{QStringLiteral("identities"), list}});
        });
        ServerClient::Options listing = options();
        listing.baseUrl = QUrl(server.baseUrl().toString() + QStringLiteral("/t"));
        store = std::make_unique<BookingLinksStore>(listing);
        window = std::make_unique<ConfigWindow>(options());
    }
    ~Fixture() { delete window->window(); }

    bool listening() const { return m_listening; }

    ServerClient::Options options()
    {
        ServerClient::Options o;
        o.baseUrl = server.baseUrl();
        o.authStore = &auth;
        o.uploadCredential = uploadCredential;
        return o;
    }

    EventConfigView *open()
    {
        window->show(*store);
        return window->view();
    }

    QTreeWidgetItem *row(const QString &key) const
    {
        QTreeWidget *list = window->view()->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *header = list->topLevelItem(i);
            for (int j = 0; j < header->childCount(); ++j) {
                if (header->child(j)->data(0, Qt::UserRole).toString() == key)
                    return header->child(j);
            }
        }
        return nullptr;
    }

    // Clicks the row of the key, as the user does.
    void select(const QString &key)
    {
        QTreeWidgetItem *item = row(key);
        QVERIFY2(item, qPrintable(key));
        window->view()->list()->setCurrentItem(item);
    }

    // Opens the window and clicks the key's row once it is listed: the form it shows, or null.
    EventForm *openOn(const QString &key)
    {
        EventConfigView *view = open();
        if (!QTest::qWaitFor([&] { return row(key) != nullptr; }))
            return nullptr;
        select(key);
        return view->form();
    }

    // The last request of that method to the event-type route, as a JSON object.
    QJsonObject lastBody(const QByteArray &method) const
    {
        const QList<DevRequest> &requests = server.requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->method == method && it->path == QLatin1String("/api/event-types"))
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
    int count(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        for (const DevRequest &request : server.requests())
            n += request.method == method && request.path == path;
        return n;
    }

    QJsonObject stored(const QString &identity, const QString &slug) const
    {
        return DevIdentities::of(const_cast<DevServer &>(server)).eventType(identity, slug).value_or(QJsonObject());
    }

private:
    bool m_listening = false;
};

template <class T>
T *child(QWidget *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// Types into a line edit as a user does (so the edit signals fire).
void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void click(QWidget *parent, const QString &name)
{
    auto *button = child<QAbstractButton>(parent, name);
    QVERIFY(button);
    button->click();
}

// Picks a file in the open dialog as the user does.
void choose(QFileDialog *dialog, const QString &path)
{
    QVERIFY(dialog);
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
}

QString writePng(const QTemporaryDir &dir, const QString &name)
{
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(QColor(0x2D, 0x9A, 0xB9));
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestConfigWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.configwindow"));
        qputenv("QUORUMDESK_SERVER_URL", "https://backend.example.test");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void listsEveryEventTypeOnceWindow()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventConfigView *view = f.open();
        QWidget *window = f.window->window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Event Type Settings"));
        QCOMPARE(window->objectName(), QStringLiteral("EventTypes"));
        QTRY_COMPARE(view->list()->topLevelItemCount(), 2);
        QCOMPARE(view->list()->topLevelItem(0)->text(0), QStringLiteral("Ann"));
        QCOMPARE(view->list()->topLevelItem(1)->text(0), QStringLiteral("Bob & Co"));
        QCOMPARE(f.row(QStringLiteral("ann/intro"))->text(0), QStringLiteral("Intro call \u00B7 30m"));
        QCOMPARE(f.row(QStringLiteral("bob/intro"))->text(0), QStringLiteral("Bob intro \u00B7 45m"));
        QVERIFY(!view->form());
        QVERIFY(child<QLabel>(view, QStringLiteral("hint"))->isVisible());

        // The same slug under two identities: each key opens its own.
        f.select(QStringLiteral("bob/intro"));
        QCOMPARE(view->draft()->name, QStringLiteral("Bob intro"));
        f.select(QStringLiteral("ann/intro"));
        QCOMPARE(view->draft()->name, QStringLiteral("Intro call"));

        // Edits survive closing and opening again: one window, same state.
        retype(child<QLineEdit>(view->form(), QStringLiteral("name")), QStringLiteral("Unsaved"));
        window->close();
        f.open();
        QCOMPARE(f.window->window(), window);
        QCOMPARE(f.window->view(), view);
        QVERIFY(window->isVisible());
        QCOMPARE(view->draft()->name, QStringLiteral("Unsaved"));

        // A store refresh redraws the list and keeps both the selection and the edits.
        QCoro::waitFor(f.store->refresh());
        QCOMPARE(*view->selectedKey(), QStringLiteral("ann/intro"));
        QVERIFY(f.row(QStringLiteral("ann/intro"))->isSelected());
        QCOMPARE(view->draft()->name, QStringLiteral("Unsaved"));

        // Another row and back: the values from the store, the edits dropped.
        f.select(QStringLiteral("bob/intro"));
        f.select(QStringLiteral("ann/intro"));
        QCOMPARE(child<QLineEdit>(view->form(), QStringLiteral("name"))->text(), QStringLiteral("Intro call"));
    }

    void savesWhatTheFormShows()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();
        QVERIFY(form);

        retype(child<QLineEdit>(form, QStringLiteral("name")), QStringLiteral("Intro chat"));
        auto *duration = child<QLineEdit>(form, QStringLiteral("durationMin"));
        QCOMPARE(duration->text(), QStringLiteral("30"));
        retype(duration, QStringLiteral("1,440"));
        auto *buffer = child<QLineEdit>(form, QStringLiteral("bufferBeforeMin"));
        retype(buffer, QStringLiteral("-5"));
        retype(child<QLineEdit>(form, QStringLiteral("maxDaysOut")), QStringLiteral("abc"));
        retype(child<QLineEdit>(form, QStringLiteral("reminders")), QStringLiteral("15, x, 60,"));
        retype(child<QLineEdit>(form, QStringLiteral("headingTemplate")), QString());
        click(child<QWidget>(form, QStringLiteral("hours-sat")), QStringLiteral("addRange"));
        retype(child<QLineEdit>(child<QWidget>(form, QStringLiteral("hours-sat")), QStringLiteral("end-0")),
               QStringLiteral("12:30"));
        click(child<QWidget>(form, QStringLiteral("hours-mon")), QStringLiteral("remove-0"));
        click(form, QStringLiteral("addField"));
        QWidget *field = child<QWidget>(form, QStringLiteral("field-0"));
        QVERIFY(field);
        auto *key = child<QLineEdit>(field, QStringLiteral("key"));
        retype(key, QStringLiteral("My Field!"));
        QCOMPARE(key->text(), QStringLiteral("my_field"));
        auto *kind = child<QComboBox>(field, QStringLiteral("type"));
        kind->setCurrentIndex(2);
        emit kind->activated(2);
        auto *options = child<QLineEdit>(field, QStringLiteral("options"));
        // New rows come on screen once the event loop has run.
        QTRY_VERIFY(options->isVisibleTo(form));
        retype(options, QStringLiteral(" red ,, blue ,"));

        // The integer fields show the locale's grouping and keep the last integer for other text.
        emit duration->editingFinished();
        QCOMPARE(duration->text(), QStringLiteral("1,440"));

        click(form, QStringLiteral("save"));
        QVERIFY(form->saving());
        QTRY_VERIFY(!form->saving());
        QCOMPARE(form->message(), std::optional<QString>(QStringLiteral("Saved.")));
        QVERIFY(form->messageOK());

        const QJsonObject body = f.lastBody("PUT");
        QCOMPARE(body.value("identitySlug").toString(), QStringLiteral("ann"));
        QCOMPARE(body.value("eventSlug").toString(), QStringLiteral("intro"));
        QVERIFY(!body.contains("newSlug"));
        QCOMPARE(body.value("name").toString(), QStringLiteral("Intro chat"));
        QCOMPARE(body.value("durationMin").toInteger(), 1440);
        QCOMPARE(body.value("bufferBeforeMin").toInteger(), -5);
        QCOMPARE(body.value("maxDaysOut").toInteger(), 60);
        QCOMPARE(body.value("reminderMinutes").toArray(), (QJsonArray{15, 60}));
        QCOMPARE(body.value("headingTemplate").toString(), QStringLiteral("Pick a time with {label}"));
        QCOMPARE(body.value("descriptionTemplate").toString(), QStringLiteral("A short first conversation."));
        QVERIFY(!body.contains("locationDetail"));
        QVERIFY(!body.contains("logoPath"));
        const QJsonObject hours = body.value("workingHours").toObject();
        QCOMPARE(hours.value("mon").toArray(), QJsonArray());
        QCOMPARE(hours.value("sat").toArray(), (QJsonArray{QJsonObject{{"start", "09:00"}, {"end", "12:30"}}}));
        QCOMPARE(body.value("customFields").toArray(),
                 (QJsonArray{QJsonObject{{"key", "my_field"},
                                         {"label", "New field"},
                                         {"type", "select"},
                                         {"required", false},
                                         {"options", QJsonArray{"red", "blue"}}}}));

        // The backend keeps it; the window shows the refreshed values and stays on the event type.
        QCOMPARE(f.stored("ann", "intro").value("name").toString(), QStringLiteral("Intro chat"));
        QCOMPARE(*view->selectedKey(), QStringLiteral("ann/intro"));
        QCOMPARE(f.row(QStringLiteral("ann/intro"))->text(0), QStringLiteral("Intro chat \u00B7 1440m"));
        QCOMPARE(view->draft()->durationMin, 1440);
        QCOMPARE(view->form(), form);
    }

    // The wheel turned over "Mode" while scrolling the form scrolls the page and leaves the choice
    // alone; the drop-down takes no focus from it.
    void theWheelScrollsTheFormPastMode()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();
        auto *mode = child<QComboBox>(form, QStringLiteral("conferencing"));
        const int meet = mode->findText(QStringLiteral("Google Meet"));
        mode->setCurrentIndex(meet);
        emit mode->activated(meet);
        QCOMPARE(view->draft()->conferencing, QStringLiteral("google_meet"));
        QScrollBar *page = form->findChild<QScrollArea *>()->verticalScrollBar();
        QTRY_VERIFY(page->maximum() > 0);
        page->setValue(page->maximum());
        form->findChild<QScrollArea *>()->ensureWidgetVisible(mode);
        const int before = page->value();
        QVERIFY(before > 0);

        TestSupport::turnWheel(mode, false);
        QCOMPARE(mode->currentIndex(), meet);
        QCOMPARE(view->draft()->conferencing, QStringLiteral("google_meet"));
        QVERIFY(page->value() < before);
        QVERIFY(!mode->hasFocus());
    }

    // A save leaves the form where the user was: the page keeps its place at the save button and
    // the focus stays on it.
    void aSaveKeepsThePlaceAndTheFocus()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        form->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form->window()));
        retype(child<QLineEdit>(form, QStringLiteral("name")), QStringLiteral("Intro chat"));
        // Rows come on screen, and the page reaches its length, once the event loop has run.
        QCoreApplication::processEvents();
        QScrollBar *page = form->findChild<QScrollArea *>()->verticalScrollBar();
        QTRY_VERIFY(page->maximum() > 0);
        page->setValue(page->maximum());
        auto *save = child<QPushButton>(form, QStringLiteral("save"));

        const int scrolled = page->value();
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(form->saving());
        QTRY_VERIFY(!form->saving());
        QCOMPARE(form->message(), std::optional<QString>(QStringLiteral("Saved.")));
        QCoreApplication::processEvents();
        QCOMPARE(page->value(), scrolled);
        QCOMPARE(QApplication::focusWidget(), save);
        QCOMPARE(f.stored("ann", "intro").value("name").toString(), QStringLiteral("Intro chat"));
    }

    void renamesAndReportsARefusal()
    {
        Fixture f;
        QVERIFY(f.listening());
        DevIdentities::of(f.server).identity(QStringLiteral("ann"))->eventTypes.append(
            DevIdentities::defaultEventType(QStringLiteral("taken"), QStringLiteral("Taken"), 15));
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();

        // A slug the identity already has: the backend's reason in red, the edits kept.
        auto *slug = child<QLineEdit>(form, QStringLiteral("slug"));
        retype(slug, QStringLiteral("taken"));
        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QVERIFY(!form->messageOK());
        QCOMPARE(*form->message(), QStringLiteral("Save failed: HTTP 409 an event type with the slug \"taken\" already exists"));
        QCOMPARE(view->draft()->slug, QStringLiteral("taken"));
        QVERIFY(child<QPushButton>(form, QStringLiteral("save"))->isEnabled());

        // A free slug: sent as the new slug under the old one; the selection follows it.
        retype(slug, QStringLiteral("intro-2"));
        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QCOMPARE(*form->message(), QStringLiteral("Saved."));
        const QJsonObject body = f.lastBody("PUT");
        QCOMPARE(body.value("eventSlug").toString(), QStringLiteral("intro"));
        QCOMPARE(body.value("newSlug").toString(), QStringLiteral("intro-2"));
        QCOMPARE(*view->selectedKey(), QStringLiteral("ann/intro-2"));
        QCOMPARE(view->draft()->originalSlug(), QStringLiteral("intro-2"));
        QVERIFY(f.row(QStringLiteral("ann/intro-2"))->isSelected());
        QVERIFY(!f.row(QStringLiteral("ann/intro")));

        // Saved again unchanged: no new slug.
        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QVERIFY(!f.lastBody("PUT").contains("newSlug"));
        QCOMPARE(f.lastBody("PUT").value("eventSlug").toString(), QStringLiteral("intro-2"));
    }

    // The backend took the write but the listing after it fails: the window keeps what was sent
    // (the next save sends what is on screen, under the new slug), drops a deleted row, and says
    // why the list may be behind.
    void keepsAWriteWhoseListingFails()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventConfigView *view = f.open();
        QTRY_VERIFY(f.row(QStringLiteral("ann/intro")));
        QVERIFY(!view->refreshErrorLine()->isVisible());
        f.select(QStringLiteral("ann/intro"));
        EventForm *form = view->form();

        f.failListing = true;
        retype(child<QLineEdit>(form, QStringLiteral("name")), QStringLiteral("Renamed"));
        retype(child<QLineEdit>(form, QStringLiteral("slug")), QStringLiteral("renamed"));
        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QCOMPARE(*form->message(), QStringLiteral("Saved."));
        QCOMPARE(f.stored("ann", "renamed").value("name").toString(), QStringLiteral("Renamed"));
        QCOMPARE(view->refreshErrorLine()->text(), QStringLiteral("fetch failed: http(503)"));
        QVERIFY(view->refreshErrorLine()->isVisible());
        QCOMPARE(*view->selectedKey(), QStringLiteral("ann/renamed"));
        QVERIFY(!f.row(QStringLiteral("ann/intro")));
        QVERIFY(f.row(QStringLiteral("ann/renamed"))->isSelected());
        QCOMPARE(f.row(QStringLiteral("ann/renamed"))->text(0), QStringLiteral("Renamed \u00B7 30m"));
        QCOMPARE(child<QLineEdit>(form, QStringLiteral("name"))->text(), QStringLiteral("Renamed"));

        // The next save, of the duration alone, names the event type by its new slug and keeps
        // the new name.
        retype(child<QLineEdit>(form, QStringLiteral("durationMin")), QStringLiteral("50"));
        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QCOMPARE(*form->message(), QStringLiteral("Saved."));
        QCOMPARE(f.lastBody("PUT").value("eventSlug").toString(), QStringLiteral("renamed"));
        QCOMPARE(f.lastBody("PUT").value("name").toString(), QStringLiteral("Renamed"));
        QCOMPARE(f.stored("ann", "renamed").value("durationMin").toInteger(), 50);

        // A delete: the row goes, the hint shows.
        click(form, QStringLiteral("delete"));
        click(form->deleteConfirmation(), QStringLiteral("confirmDelete"));
        QTRY_VERIFY(!view->form());
        QVERIFY(!f.row(QStringLiteral("ann/renamed")));
        QVERIFY(f.row(QStringLiteral("bob/intro")));
        QVERIFY(child<QLabel>(view, QStringLiteral("hint"))->isVisible());
        QVERIFY(view->refreshErrorLine()->isVisible());

        // The next good listing clears the error.
        f.failListing = false;
        QVERIFY(QCoro::waitFor(f.store->refresh()));
        QVERIFY(!view->refreshErrorLine()->isVisible());
    }

    // A save that ends after the user moved on leaves the other event type and its edits alone.
    void aSaveEndingElsewhereKeepsTheSelection()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventConfigView *view = f.open();
        QTRY_VERIFY(f.row(QStringLiteral("bob/intro")));
        f.select(QStringLiteral("ann/intro"));
        EventForm *form = view->form();
        retype(child<QLineEdit>(form, QStringLiteral("name")), QStringLiteral("Ann saved"));
        click(form, QStringLiteral("save"));
        QVERIFY(form->saving());
        f.select(QStringLiteral("bob/intro"));
        retype(child<QLineEdit>(form, QStringLiteral("name")), QStringLiteral("Bob unsaved"));
        QTRY_VERIFY(!form->saving());
        QCOMPARE(f.stored("ann", "intro").value("name").toString(), QStringLiteral("Ann saved"));
        QCOMPARE(f.row(QStringLiteral("ann/intro"))->text(0), QStringLiteral("Ann saved \u00B7 30m"));
        QCOMPARE(*view->selectedKey(), QStringLiteral("bob/intro"));
        QVERIFY(f.row(QStringLiteral("bob/intro"))->isSelected());
        QCOMPARE(view->draft()->name, QStringLiteral("Bob unsaved"));
        QCOMPARE(child<QLineEdit>(form, QStringLiteral("name"))->text(), QStringLiteral("Bob unsaved"));
    }

    // Ctrl+click on the selected row leaves nothing selected: the hint, not a form for it.
    void deselectingShowsTheHint()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventConfigView *view = f.open();
        QTRY_VERIFY(f.row(QStringLiteral("ann/intro")));
        f.select(QStringLiteral("ann/intro"));
        QVERIFY(view->form());
        QTreeWidget *list = view->list();
        const QRect rect = list->visualItemRect(f.row(QStringLiteral("ann/intro")));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
        QVERIFY(list->selectedItems().isEmpty());
        QVERIFY(!view->draft());
        QTRY_VERIFY(!view->form());
        QVERIFY(child<QLabel>(view, QStringLiteral("hint"))->isVisible());
    }

    // After a rename or a create the form is built once: a preview that has not arrived is asked
    // for once more, not twice.
    void buildsTheFormOnceAfterAWrite_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("rename") << false;
        QTest::newRow("create") << true;
    }

    void buildsTheFormOnceAfterAWrite()
    {
        QFETCH(bool, create);
        Fixture f;
        QVERIFY(f.listening());
        f.missingLogos = true;
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();
        const QString preview = QStringLiteral("/uploads/missing.png");
        // The preview's requests are the replies of its own network manager while they run.
        auto *images = form->findChild<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(images);
        const auto settled = [images] { return images->findChildren<QNetworkReply *>().isEmpty(); };
        QTRY_VERIFY(settled());
        QCOMPARE(f.count("GET", preview), 1);
        if (create) {
            click(view, QStringLiteral("newEventType"));
            NewEventTypeSheet *sheet = view->createSheet();
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->isVisible());
            child<QComboBox>(sheet, QStringLiteral("identity"))->setCurrentIndex(1);
            QTest::keyClicks(child<QLineEdit>(sheet, QStringLiteral("slug")), QStringLiteral("deep-dive"));
            QTest::keyClicks(child<QLineEdit>(sheet, QStringLiteral("name")), QStringLiteral("Deep dive"));
            click(sheet, QStringLiteral("create"));
            QTRY_COMPARE(view->selectedKey(), std::optional<QString>(QStringLiteral("ann/deep-dive")));
        } else {
            retype(child<QLineEdit>(form, QStringLiteral("slug")), QStringLiteral("intro-2"));
            click(form, QStringLiteral("save"));
            QTRY_VERIFY(!form->saving());
            QCOMPARE(*view->selectedKey(), QStringLiteral("ann/intro-2"));
        }
        QCOMPARE(view->form(), form);
        QCOMPARE(view->draft()->logoPath, QStringLiteral("missing.png"));
        QTRY_VERIFY(settled());
        QCOMPARE(f.count("GET", preview), 2);
    }

    void keepsAnUnknownConferencingValue()
    {
        Fixture f;
        QVERIFY(f.listening());
        QJsonObject &stored = DevIdentities::of(f.server).identity(QStringLiteral("ann"))->eventTypes[0];
        stored.insert(QStringLiteral("conferencing"), QStringLiteral("zoom"));
        stored.insert(QStringLiteral("locationDetail"), QStringLiteral("Room 4"));
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();
        auto *mode = child<QComboBox>(form, QStringLiteral("conferencing"));
        auto *location = child<QLineEdit>(form, QStringLiteral("locationDetail"));
        QCOMPARE(mode->currentIndex(), -1);
        QVERIFY(!location->isVisibleTo(form));

        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QCOMPARE(f.lastBody("PUT").value("conferencing").toString(), QStringLiteral("zoom"));
        QCOMPARE(f.lastBody("PUT").value("locationDetail").toString(), QStringLiteral("Room 4"));

        // Chosen by the user: written, and the location shows for the manual mode only.
        mode->setCurrentIndex(2);
        emit mode->activated(2);
        QCOMPARE(view->draft()->conferencing, QStringLiteral("manual"));
        QVERIFY(location->isVisibleTo(form));
        mode->setCurrentIndex(0);
        emit mode->activated(0);
        QVERIFY(!location->isVisibleTo(form));
        QCOMPARE(view->draft()->locationDetail, QStringLiteral("Room 4"));
    }

    void deletesOnlyAfterTheConfirmation()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();
        retype(child<QLineEdit>(form, QStringLiteral("name")), QStringLiteral("Typed"));
        retype(child<QLineEdit>(form, QStringLiteral("slug")), QStringLiteral("edited"));

        click(form, QStringLiteral("delete"));
        QMessageBox *box = form->deleteConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete \"Typed\"?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This also deletes every booking made for this event type. This cannot be undone."));
        click(box, QStringLiteral("cancelDelete"));
        QTRY_VERIFY(!form->deleteConfirmation());
        QCOMPARE(f.count("DELETE", QStringLiteral("/api/event-types")), 0);

        click(form, QStringLiteral("delete"));
        click(form->deleteConfirmation(), QStringLiteral("confirmDelete"));
        QTRY_VERIFY(!view->form());
        // Deleted under the listed slug, not the typed one.
        QCOMPARE(f.lastBody("DELETE"), (QJsonObject{{"identitySlug", "ann"}, {"eventSlug", "intro"}}));
        QVERIFY(!f.row(QStringLiteral("ann/intro")));
        QCOMPARE(*view->selectedKey(), QStringLiteral("ann/intro"));
        QVERIFY(!view->draft());
        QVERIFY(child<QLabel>(view, QStringLiteral("hint"))->isVisible());
        QVERIFY(view->list()->selectedItems().isEmpty());
    }

    void createsAndLandsOnTheNewType()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventConfigView *view = f.open();
        QTRY_VERIFY(f.row(QStringLiteral("ann/intro")));

        click(view, QStringLiteral("newEventType"));
        NewEventTypeSheet *sheet = view->createSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        auto *identity = child<QComboBox>(sheet, QStringLiteral("identity"));
        auto *create = child<QPushButton>(sheet, QStringLiteral("create"));
        QCOMPARE(identity->count(), 3);
        QCOMPARE(identity->itemText(0), QStringLiteral("Choose\u2026"));
        QCOMPARE(identity->itemText(2), QStringLiteral("Bob & Co"));
        QCOMPARE(child<QLineEdit>(sheet, QStringLiteral("durationMin"))->text(), QStringLiteral("30"));
        QVERIFY(!create->isEnabled());

        identity->setCurrentIndex(1);
        QTest::keyClicks(child<QLineEdit>(sheet, QStringLiteral("slug")), QStringLiteral("intro"));
        QVERIFY(!create->isEnabled());
        QTest::keyClicks(child<QLineEdit>(sheet, QStringLiteral("name")), QStringLiteral(" "));
        QVERIFY(create->isEnabled());
        retype(child<QLineEdit>(sheet, QStringLiteral("durationMin")), QStringLiteral("-45"));

        // A slug the identity has: refused, the sheet stays with every entry.
        create->click();
        QTRY_VERIFY(sheet->error().has_value());
        QCOMPARE(*sheet->error(), QStringLiteral("Create failed: HTTP 409 an event type with the slug \"intro\" already exists"));
        QVERIFY(sheet->isVisible());
        QVERIFY(create->isEnabled());

        retype(child<QLineEdit>(sheet, QStringLiteral("slug")), QStringLiteral("deep-dive"));
        create->click();
        QVERIFY(!sheet->error().has_value());
        // Retyped while the request runs: the window still lands on what was created.
        retype(child<QLineEdit>(sheet, QStringLiteral("slug")), QStringLiteral("intro"));
        QTRY_COMPARE(view->selectedKey(), std::optional<QString>(QStringLiteral("ann/deep-dive")));
        QTRY_VERIFY(!view->createSheet());
        QCOMPARE(view->draft()->name, QStringLiteral(" "));
        QCOMPARE(view->draft()->durationMin, -45);
        QVERIFY(f.row(QStringLiteral("ann/deep-dive"))->isSelected());
        QVERIFY(view->form());
    }

    void aCancelledSheetStillLandsOnItsNewType()
    {
        Fixture f;
        QVERIFY(f.listening());
        EventConfigView *view = f.open();
        QTRY_VERIFY(f.row(QStringLiteral("bob/intro")));
        f.select(QStringLiteral("ann/intro"));

        click(view, QStringLiteral("newEventType"));
        QPointer<NewEventTypeSheet> sheet = view->createSheet();
        child<QComboBox>(sheet, QStringLiteral("identity"))->setCurrentIndex(2);
        QTest::keyClicks(child<QLineEdit>(sheet, QStringLiteral("slug")), QStringLiteral("quick"));
        QTest::keyClicks(child<QLineEdit>(sheet, QStringLiteral("name")), QStringLiteral("Quick"));
        click(sheet, QStringLiteral("create"));
        QVERIFY(sheet->saving());
        // Closed while the request runs: the request is not cancelled and its outcome still lands.
        click(sheet, QStringLiteral("cancel"));
        QVERIFY(!sheet->isVisible());
        // The closed sheet's request blocks no new sheet.
        click(view, QStringLiteral("newEventType"));
        QPointer<NewEventTypeSheet> second = view->createSheet();
        QVERIFY(second);
        QVERIFY(second != sheet);
        QTRY_VERIFY(second->isVisible());
        click(second, QStringLiteral("cancel"));
        QTRY_VERIFY(!second);
        QTRY_COMPARE(view->selectedKey(), std::optional<QString>(QStringLiteral("bob/quick")));
        QCOMPARE(view->draft()->name, QStringLiteral("Quick"));
        QCOMPARE(view->draft()->durationMin, 30);
        QTRY_VERIFY(!sheet);
    }

    void uploadsPreviewsAndRemovesTheLogo()
    {
        Fixture f;
        QVERIFY(f.listening());
        QTemporaryDir dir;
        const QString png = writePng(dir, QStringLiteral("Logo.PNG"));
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();
        QVERIFY(child<QLabel>(form, QStringLiteral("logoPreview")));
        QVERIFY(!child<QPushButton>(form, QStringLiteral("removeLogo"))->isVisibleTo(form));

        click(form, QStringLiteral("chooseLogo"));
        QFileDialog *dialog = form->logoDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        choose(dialog, png);
        QVERIFY(form->uploadingLogo());
        QVERIFY(!child<QPushButton>(form, QStringLiteral("chooseLogo"))->isEnabled());
        QTRY_VERIFY(!form->uploadingLogo());
        QVERIFY(child<QPushButton>(form, QStringLiteral("chooseLogo"))->isEnabled());

        const QList<DevUpload> &uploads = DevIdentities::of(f.server).uploads();
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().mimetype, QStringLiteral("image/png"));
        QCOMPARE(uploads.first().filename, QStringLiteral("Logo.PNG"));
        QFile file(png);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uploads.first().data, file.readAll());
        QCOMPARE(view->draft()->logoPath, uploads.first().path);
        QCOMPARE(form->previewAddress().toString(), f.server.baseUrl().toString() + "/uploads/" + uploads.first().path);
        QTRY_VERIFY(form->previewLoaded());
        QVERIFY(child<QPushButton>(form, QStringLiteral("removeLogo"))->isVisibleTo(form));

        // Saved with the new path; then removed and saved as cleared.
        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QCOMPARE(f.stored("ann", "intro").value("logoPath").toString(), uploads.first().path);
        click(form, QStringLiteral("removeLogo"));
        QVERIFY(view->draft()->logoPath.isEmpty());
        QVERIFY(form->previewAddress().isEmpty());
        QVERIFY(!child<QPushButton>(form, QStringLiteral("removeLogo"))->isVisibleTo(form));
        click(form, QStringLiteral("save"));
        QTRY_VERIFY(!form->saving());
        QVERIFY(!f.lastBody("PUT").contains("logoPath"));
        QVERIFY(!f.stored("ann", "intro").contains("logoPath"));
    }

    // The user moves on before the reply arrives: to another event type, or to none (Ctrl+click on
    // the row, and the form goes).
    void keepsALateLogoReplyWithItsOwnEventType_data()
    {
        QTest::addColumn<bool>("toNone");
        QTest::newRow("another event type") << false;
        QTest::newRow("none") << true;
    }

    void keepsALateLogoReplyWithItsOwnEventType()
    {
        QFETCH(bool, toNone);
        Fixture f;
        QVERIFY(f.listening());
        QTemporaryDir dir;
        const QString png = writePng(dir, QStringLiteral("late.png"));
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();

        click(form, QStringLiteral("chooseLogo"));
        choose(form->logoDialog(), png);
        QVERIFY(form->uploadingLogo());
        if (toNone) {
            QTreeWidget *list = view->list();
            const QRect rect = list->visualItemRect(f.row(QStringLiteral("ann/intro")));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
            QVERIFY(!view->draft());
            QTRY_VERIFY(!view->form());
            // The reply arrives before the row is clicked again.
            QTRY_VERIFY(view->lateLogo());
            QCOMPARE(DevIdentities::of(f.server).uploads().size(), 1);
        } else {
            f.select(QStringLiteral("bob/intro"));
            QTRY_VERIFY(!form->uploadingLogo());
            QCOMPARE(DevIdentities::of(f.server).uploads().size(), 1);
            QCOMPARE(view->draft()->identitySlug(), QStringLiteral("bob"));
            QVERIFY(view->draft()->logoPath.isEmpty());
            QVERIFY(form->previewAddress().isEmpty());
            QVERIFY(!form->message());
        }

        // Back on the event type it was for: the status line says it was not applied.
        f.select(QStringLiteral("ann/intro"));
        form = view->form();
        QVERIFY(view->draft()->logoPath.isEmpty());
        QCOMPARE(form->message(), std::optional<QString>(QStringLiteral(
                                      "The logo chosen for this event type arrived after you moved on and was not "
                                      "applied. Choose it again.")));
        QVERIFY(!form->messageOK());
    }

    // A rename saved while the logo uploads leaves it the same event type: the logo lands in its
    // working copy, and nothing is said of a late logo.
    void aRenameDuringTheUploadKeepsTheLogo()
    {
        Fixture f;
        QVERIFY(f.listening());
        QTemporaryDir dir;
        const QString png = writePng(dir, QStringLiteral("renamed.png"));
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();
        // The server takes up the upload only once the rename is saved and listed again.
        bool held = false;
        QObject::connect(&f.server, &DevServer::requestReceived, &f.server, [&](const DevRequest &request) {
            if (request.path == QLatin1String("/api/uploads/logo"))
                held = QTest::qWaitFor([&] { return f.count("PUT", QStringLiteral("/api/event-types")) == 1 && !form->saving(); }, 10000);
        });

        click(form, QStringLiteral("chooseLogo"));
        choose(form->logoDialog(), png);
        QVERIFY(form->uploadingLogo());
        retype(child<QLineEdit>(form, QStringLiteral("slug")), QStringLiteral("intro-2"));
        click(form, QStringLiteral("save"));
        QVERIFY(form->saving());
        QTRY_VERIFY(!form->uploadingLogo());
        QVERIFY(held);
        QCOMPARE(*view->selectedKey(), QStringLiteral("ann/intro-2"));
        const QList<DevUpload> &uploads = DevIdentities::of(f.server).uploads();
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(view->draft()->originalSlug(), QStringLiteral("intro-2"));
        QCOMPARE(view->draft()->logoPath, uploads.first().path);
        QVERIFY(!form->previewAddress().isEmpty());
        QCOMPARE(form->message(), std::optional<QString>(QStringLiteral("Saved.")));
    }

    // Only a regular file of a logo's size is read: a pipe would hang the window, a device would
    // never end. Nothing is sent for either.
    void refusesAFileThatIsNoLogo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("named pipe") << "pipe" << "Logo upload failed: not a regular file";
        QTest::newRow("device") << "device" << "Logo upload failed: not a regular file";
        QTest::newRow("over 10 MB") << "large" << "Logo upload failed: the file is larger than 10 MB";
    }

    void refusesAFileThatIsNoLogo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString path;
        if (kind == QLatin1String("pipe")) {
            path = dir.filePath(QStringLiteral("pipe.png"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/zero");
        } else {
            path = writePng(dir, QStringLiteral("large.png"));
            QFile file(path);
            QVERIFY(file.resize(10 * 1024 * 1024 + 1));
        }

        Fixture f;
        QVERIFY(f.listening());
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        click(form, QStringLiteral("chooseLogo"));
        // Every image type this build reads is offered, all of them in the filter shown first.
        QFileDialog *dialog = form->logoDialog();
        QVERIFY(dialog->nameFilters().first().contains(QStringLiteral("*.ppm")));
        QVERIFY(dialog->nameFilters().first().contains(QStringLiteral("*.xpm")));
        QCOMPARE(dialog->selectedNameFilter(), dialog->nameFilters().first());
        // Picked as the dialog hands it over.
        emit dialog->fileSelected(path);
        QCOMPARE(form->message(), std::optional<QString>(message));
        QVERIFY(!form->uploadingLogo());
        QVERIFY(DevIdentities::of(f.server).uploads().isEmpty());
        QCOMPARE(f.count("POST", QStringLiteral("/api/uploads/logo")), 0);
    }

    void reportsAFailedUpload()
    {
        Fixture f;
        QVERIFY(f.listening());
        DevIdentities::of(f.server).setUploadCredential(QByteArray(64, 'b'));
        QTemporaryDir dir;
        const QString png = writePng(dir, QStringLiteral("a.png"));
        EventForm *form = f.openOn(QStringLiteral("ann/intro"));
        QVERIFY(form);
        EventConfigView *view = f.window->view();

        click(form, QStringLiteral("chooseLogo"));
        choose(form->logoDialog(), png);
        QTRY_VERIFY(!form->uploadingLogo());
        QCOMPARE(*form->message(), QStringLiteral("Logo upload failed: HTTP 401 invalid upload credential"));
        QVERIFY(!form->messageOK());
        QVERIFY(view->draft()->logoPath.isEmpty());
        // A failed upload signs nobody out.
        QVERIFY(f.auth.jwt().has_value());
    }
};

QTEST_MAIN(TestConfigWindow)
#include "tst_config_window.moc"
