// The comment overlay over a small window: clicks reach the host while comment mode is off, are
// caught while it is on, the bubble's place and text, the editor's keys, and the toast shown in two
// windows at once.

#include "feedback/feedback_controller.h"
#include "feedback/feedback_overlay.h"
#include "feedback/feedback_text_editor.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace {

// A window with one button filling it, the overlay laid over it.
struct Host {
    // The window owns the button and the overlay as its children, so the two pointers are valid as
    // long as the Host. Tests create the controller first, which means that the overlay is
    // destroyed before the controller it was given.
    QWidget window;
    QPushButton *button;
    FeedbackOverlay *overlay;
    int clicks = 0;

    Host(FeedbackController &controller, const QString &name, QSize size = {600, 400})
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        button = new QPushButton(QStringLiteral("Host button"), &window);
        // A push button normally keeps its height. Expanding both ways makes it fill the window,
        // so that a click at a free point hits it whenever the overlay lets the click through.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        overlay = new FeedbackOverlay(&window, name, controller);
        window.resize(size);
        window.show();
    }

    // A click as the user makes it: delivered to whatever widget lies at that point.
    void clickAt(QPoint point)
    {
        // Looking up the topmost visible child shows which layer really gets the click; one sent
        // straight to the button would bypass the overlay and prove nothing. When nothing is
        // found, QVERIFY leaves this helper before the null target is used.
        QWidget *target = window.childAt(point);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, point));
    }
};

} // namespace

class TestFeedbackOverlay : public QObject {
    Q_OBJECT
private slots:
    void clicksPassThroughUntilCommentModeIsOn()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        Host host(controller, QStringLiteral("Polls"));
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));

        host.clickAt({100, 100});
        QCOMPARE(host.clicks, 1);
        QVERIFY(!controller.pendingPopup());

        // The tab sits at the right edge, centred vertically; it switches comment mode on.
        QAbstractButton *tab = host.overlay->tab();
        // The tab's centre lies 18 pixels in from the right edge, here at 582. QRectF gives the
        // exact centre, where QRect would round to whole pixels.
        QCOMPARE(QRectF(tab->geometry()).center().x(), 600.0 - 18);
        host.clickAt(tab->geometry().center());
        QVERIFY(controller.isActive());

        host.clickAt({412, 87});
        QCOMPARE(host.clicks, 1); // caught, not passed to the host's button
        QVERIFY(controller.pendingPopup());
        QCOMPARE(controller.pendingPopup()->target, QStringLiteral("Polls @ 412,87"));
        // The picture is taken at the click, so that submit() has something to annotate later.
        QVERIFY(!controller.pendingPopup()->baseImage.isNull());
        QVERIFY(host.overlay->bubble()->isVisible());

        // The tab again: comment mode off, the bubble gone, the host's button works again.
        host.clickAt(tab->geometry().center());
        QVERIFY(!controller.isActive());
        QVERIFY(!controller.pendingPopup());
        QVERIFY(!host.overlay->bubble()->isVisible());
        host.clickAt({100, 100});
        QCOMPARE(host.clicks, 2);
    }

    void overlayStaysAboveChildrenAddedLater()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        Host host(controller, QStringLiteral("Settings"));
        // A new child is stacked above its siblings, so this button would cover the tab. The
        // overlay has to raise itself again, and processEvents() gives it the chance.
        auto *late = new QPushButton(QStringLiteral("late"), &host.window);
        late->setGeometry(0, 0, 600, 400);
        late->show();
        QCoreApplication::processEvents();
        QCOMPARE(host.window.childAt(host.overlay->tab()->geometry().center()), host.overlay->tab());
        host.window.resize(500, 300);
        QCoreApplication::processEvents();
        QCOMPARE(host.overlay->geometry(), QRect(0, 0, 500, 300));
        QCOMPARE(QRectF(host.overlay->tab()->geometry()).center().x(), 500.0 - 18);
    }

    // Whatever the host's own margins, its controls keep clear of the tab, so a click meant for
    // them never switches comment mode on: a scroll bar and a button at the right edge, at a
    // window's usual and smallest sizes.
    void tabLiesOverNoControl_data()
    {
        QTest::addColumn<int>("layoutMargin");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no margins") << 0 << QSize(600, 400);
        QTest::newRow("no margins, small") << 0 << QSize(320, 240);
        QTest::newRow("sheet margins") << 20 << QSize(600, 400);
        QTest::newRow("wide margins") << 40 << QSize(600, 400);
    }

    void tabLiesOverNoControl()
    {
        QFETCH(int, layoutMargin);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(layoutMargin, layoutMargin, layoutMargin, layoutMargin);
        auto *scroll = new QScrollArea(&window);
        // The bar is always shown, so there is a control towards the right edge at each size in
        // the table.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto *tall = new QWidget;
        tall->setMinimumHeight(2000);
        scroll->setWidget(tall);
        scroll->setWidgetResizable(true);
        column->addWidget(scroll, 1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *submit = new QPushButton(QStringLiteral("Submit"), &window);
        submit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        row->addWidget(submit);
        // Equal stretch shares the height between the scroll area and the button row, so the two
        // controls meet near the middle of the window's height, where the tab sits.
        column->addLayout(row, 1);
        auto *overlay = new FeedbackOverlay(&window, QStringLiteral("ClaudeLogin"), controller);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QRect tab = overlay->tab()->geometry();
        QCOMPARE(QRectF(tab).center().x(), size.width() - 18.0);
        for (QWidget *control : QList<QWidget *>{scroll->verticalScrollBar(), submit}) {
            // Both rectangles must be in window coordinates: the scroll bar is nested inside the
            // scroll area, so its own geometry() is relative to another widget.
            const QRect drawn(control->mapTo(&window, QPoint(0, 0)), control->size());
            QVERIFY2(control->isVisible() && !drawn.intersects(tab), control->metaObject()->className());
            // Clicks at its right edge reach it, with comment mode off.
            const QPoint edge(drawn.right() - 1, drawn.center().y());
            QWidget *target = window.childAt(edge);
            // The hit may be a child of the control, which counts as reaching it.
            QVERIFY(target == control || control->isAncestorOf(target));
        }
        QTest::mouseClick(submit, Qt::LeftButton, {}, QPoint(submit->width() - 2, submit->height() / 2));
        QVERIFY(!controller.isActive());
    }

    // A sheet gets its layer once it is open. The layer and its tab show at once, and the bubble
    // never takes Return from the sheet: not while it is open, nor after a comment was saved.
    void sheetKeepsItsDefaultButton()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        QDialog sheet;
        auto *layout = new QVBoxLayout(&sheet);
        auto *field = new QLineEdit(&sheet);
        auto *done = new QPushButton(QStringLiteral("Done"), &sheet);
        // In a QDialog, Return in a line edit presses the default button. Done is connected to the
        // counter alone, so the sheet stays open and the key can be tried twice.
        done->setDefault(true);
        layout->addWidget(field);
        layout->addWidget(done);
        int doneClicks = 0;
        connect(done, &QPushButton::clicked, this, [&] { ++doneClicks; });
        sheet.resize(600, 400);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        // The sheet is already visible, and Qt does not by itself show a child added to a visible
        // parent, so the overlay must show itself to pass the next checks.
        auto *overlay = new FeedbackOverlay(&sheet, QStringLiteral("CalendarPicker"), controller);
        QAbstractButton *tab = overlay->tab();
        QVERIFY(overlay->isVisible());
        QVERIFY(tab->isVisible());
        const QPoint tabCentre = tab->geometry().center();
        QCOMPARE(sheet.childAt(tabCentre), tab);

        QTest::mouseClick(tab, Qt::LeftButton);
        QVERIFY(controller.isActive());
        QWidget *catcher = sheet.childAt(100, 200);
        QCOMPARE(catcher, overlay->clickCatcher());
        QTest::mouseClick(catcher, Qt::LeftButton, {}, QPoint(100, 200));
        QVERIFY(overlay->bubble()->isVisible());
        QTest::keyClicks(overlay->editor(), QStringLiteral("Too small"));

        // Return in the sheet's own field is the sheet's, even with the bubble open.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(doneClicks, 1);
        QCOMPARE(controller.counter(), 0);
        QVERIFY(controller.pendingPopup());

        QTest::keyClick(overlay->editor(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(controller.counter(), 1);
        QVERIFY(!overlay->bubble()->isVisible());
        QTest::mouseClick(tab, Qt::LeftButton);
        QVERIFY(!controller.isActive());

        // Push buttons in a dialog are auto-default and can take over the default while they have
        // the focus, so this checks that the bubble left Done as it was.
        QVERIFY(done->isDefault());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(doneClicks, 2);
    }

    // The origin is the click plus (16, 12), held back so that it does not pass the overlay's size
    // minus (268, 188). Near the corner 590 + 16 = 606 is cut to 600 - 268 = 332, and 402 to 212.
    // In the overlay that is too small the limit is 200 - 268 = -68, and it wins over the left
    // edge.
    void bubblePlacement_data()
    {
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<QSizeF>("overlay");
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("near the bottom-right corner") << QPointF(590, 390) << QSizeF(600, 400) << QPointF(332, 212);
        QTest::newRow("at the origin") << QPointF(0, 0) << QSizeF(600, 400) << QPointF(16, 12);
        QTest::newRow("middle") << QPointF(100.5, 50.25) << QSizeF(600, 400) << QPointF(116.5, 62.25);
        QTest::newRow("too small: right and bottom win") << QPointF(0, 0) << QSizeF(200, 150) << QPointF(-68, -38);
    }

    void bubblePlacement()
    {
        QFETCH(QPointF, click);
        QFETCH(QSizeF, overlay);
        QFETCH(QPointF, origin);
        QCOMPARE(FeedbackOverlay::bubbleOrigin(click.x(), click.y(), overlay), origin);
    }

    void editorKeys()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        Host host(controller, QStringLiteral("Polls"));
        controller.setActive(true);
        host.overlay->handleTap({50, 60});
        FeedbackTextEditor *editor = host.overlay->editor();
        QVERIFY(editor->isVisible());

        QTest::keyClicks(editor, QStringLiteral("first"));
        QTest::keyClick(editor, Qt::Key_Return); // a line break, nothing saved
        QTest::keyClicks(editor, QStringLiteral("second"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("first\nsecond"));
        QCOMPARE(controller.counter(), 0);

        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(controller.counter(), 1);
        QCOMPARE(controller.pins().constLast().text, QStringLiteral("first\nsecond"));
        QVERIFY(!controller.pendingPopup());

        host.overlay->handleTap({70, 80});
        // After a save the editor must start empty, or the next comment would begin with the text
        // of the last one.
        QVERIFY(editor->toPlainText().isEmpty());
        QTest::keyClicks(editor, QStringLiteral("never saved"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!controller.pendingPopup());
        QCOMPARE(controller.counter(), 1);

        // Enter on the keypad saves too, once.
        host.overlay->handleTap({70, 80});
        QTest::keyClicks(editor, QStringLiteral("keypad"));
        // The keypad's Enter has another key code than Return, so it needs its own check. A count
        // of 2, not 3, shows that the key saved one comment.
        QTest::keyClick(editor, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(controller.counter(), 2);
    }

    void editorKeepsItsUndoWhenTheTextIsTheSame()
    {
        FeedbackTextEditor editor;
        QTest::keyClicks(&editor, QStringLiteral("abc"));
        // Replacing a document's whole text clears its undo history, so setText() has to leave an
        // equal text alone. Otherwise undo() would have nothing to take back and "abc" would
        // remain.
        editor.setText(QStringLiteral("abc"));
        editor.undo();
        QVERIFY(editor.toPlainText() != QStringLiteral("abc"));
    }

    void movingTheBubbleKeepsTheDraftAndAnotherWindowTakesIt()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        Host first(controller, QStringLiteral("Polls"));
        Host second(controller, QStringLiteral("Welcome"));
        controller.setActive(true);
        first.overlay->handleTap({50, 60});
        QTest::keyClicks(first.overlay->editor(), QStringLiteral("typed"));
        first.overlay->handleTap({200, 100}); // moves: the text stays
        QCOMPARE(first.overlay->editor()->toPlainText(), QStringLiteral("typed"));
        // The new place follows the rule of bubblePlacement: 200 + 16 and 100 + 12. In an overlay
        // of 600 by 400 no limit applies here.
        QCOMPARE(first.overlay->bubble()->pos(), QPoint(216, 112));

        // The controller holds one pending popup for all windows, so a tap in the second window
        // takes it from the first. The first hides its bubble but keeps the typed text in its own
        // draft.
        second.overlay->handleTap({10, 10});
        QVERIFY(!first.overlay->bubble()->isVisible());
        QVERIFY(second.overlay->bubble()->isVisible());
        QCOMPARE(first.overlay->draft(), QStringLiteral("typed"));
    }

    void toastInEveryWindow()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        Host first(controller, QStringLiteral("Polls"), {300, 200});
        Host second(controller, QStringLiteral("Welcome"), {300, 200});
        QVERIFY(QTest::qWaitForWindowExposed(&first.window));
        QVERIFY(QTest::qWaitForWindowExposed(&second.window));
        // The toast's dark capsule across the bottom centre of both windows.
        const auto darkPixels = [](QWidget &window) {
            const QImage image = window.grab().toImage();
            // Counts the dark pixels along one row, y = 168, which is 32 above the bottom of the
            // 200 high window and crosses the capsule.
            int dark = 0;
            for (int x = 0; x < image.width(); ++x)
                dark += image.pixelColor(x, 200 - 32).lightness() < 40;
            return dark;
        };
        // The zero beforehand shows that the host itself has nothing dark in that row, so what is
        // counted later comes from the toast.
        QCOMPARE(darkPixels(first.window), 0);
        controller.toast(QStringLiteral("Comment #3 saved"));
        QVERIFY(darkPixels(first.window) > 20);
        QVERIFY(darkPixels(second.window) > 20);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.lastToast(), 3000);
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates here; the guiless main of the picker's
// test would not do.
QTEST_MAIN(TestFeedbackOverlay)
#include "tst_feedback_overlay.moc"
