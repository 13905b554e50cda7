/*
 * Puts a drawing layer, a click catcher, a tab and a bubble made on demand over a host widget, all
 * as children of that host. A click on the catcher goes through handleTap() to the controller as a
 * pending popup; the controller's changed() then runs sync() in every overlay, and the one whose
 * window name matches opens its bubble. Typed text collects in m_draft until submit() hands it
 * back to the controller, whose next signal hides the bubble and repaints the pins. Mode, pins and
 * toast live in the controller, while an overlay keeps just its draft and the id of the popup it
 * shows.
 */
#include "feedback_overlay.h"

#include "feedback_text_editor.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The host carries a pointer to its overlay under this property name; of() reads it, and attach()
// relies on that to avoid laying a second overlay.
const char *overlayProperty = "quorumdesk.feedbackOverlay";

QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Pixel sizes are whole numbers in QFont, so the 10.5 used in the bubble is rounded to 11.
QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

// A soft drop shadow under a shape: a few widening, fading copies of it.
void drawShadow(QPainter &painter, const QPainterPath &shape, QPointF offset, qreal blur, qreal opacity)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    const int steps = 4;
    for (int i = steps; i >= 1; --i) {
        // A stroke is centred on the outline, so a width of grow * 2 reaches grow outwards. With
        // blur 6 the four copies reach 3, 2.25, 1.5 and 0.75 pixels; at opacity 0.4 each has alpha
        // 0.1, and where all four overlap they add up to about 0.34.
        const qreal grow = blur * i / steps / 2;
        QColor color(0, 0, 0);
        color.setAlphaF(float(opacity / steps));
        painter.setBrush(color);
        QPainterPathStroker stroker;
        stroker.setWidth(grow * 2);
        // Stroke and shape are united into one path so that a single copy has even alpha, without
        // a darker band where the two overlap.
        painter.drawPath(stroker.createStroke(shape).united(shape).translated(offset));
    }
    painter.restore();
}

// The default outline is an invalid colour, which means no outline at all. A radius of half the
// height makes the ends semicircles.
void drawCapsule(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &outline = {})
{
    painter.setBrush(fill);
    painter.setPen(outline.isValid() ? QPen(outline, 1) : Qt::NoPen);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

// Whether some installed font can draw a colour emoji; without one the tab draws its own bubble.
bool canDrawEmoji(const QFont &font)
{
    return QFontMetrics(font).inFontUcs4(0x1F4AC);
}

// The tab at the right edge: its text turned to read top to bottom.
class CommentTab : public QAbstractButton {
public:
    CommentTab(FeedbackController &controller, QWidget *parent)
        : QAbstractButton(parent), m_controller(controller)
    {
        setFixedSize(FeedbackOverlay::tabSize);
        setCursor(Qt::PointingHandCursor);
        // The tab can be reached with the Tab key, but clicking it does not take the keyboard
        // focus from the field in use.
        setFocusPolicy(Qt::TabFocus);
        setToolTip(QStringLiteral("Toggle comment mode — click anywhere in the window to leave a note"));
        setAccessibleName(QStringLiteral("Comment mode"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool on = m_controller.isActive();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The insets leave room for the shadow inside the widget: it spreads 3 pixels to each side
        // and is shifted down by 3, so the bottom needs 6. A 30 by 108 tab gives a box of 24 by
        // 99.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -6);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        drawShadow(painter, shape, QPointF(0, 3), 6, 0.4);
        painter.setBrush(on ? rgb(0.16, 0.44, 0.35) : rgb(0.09, 0.23, 0.39));
        painter.setPen(QPen(on ? rgb(0.23, 0.82, 0.63) : rgb(0.18, 0.51, 0.97), 1));
        painter.drawPath(shape);
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 11, 11);
        }

        const QFont font = systemFont(11, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(rgb(0.86, 0.91, 1.0));
        painter.translate(box.center());
        painter.rotate(90);
        // After the quarter turn the x axis runs down the tab, so the text box swaps the sides: 99
        // long and 24 high, centred on the origin.
        const QRectF textBox(-box.height() / 2, -box.width() / 2, box.height(), box.width());
        if (on) {
            painter.drawText(textBox, Qt::AlignCenter, QStringLiteral("✓ Commenting"));
        } else if (canDrawEmoji(font)) {
            painter.drawText(textBox, Qt::AlignCenter, QStringLiteral("💬 Comment"));
        } else {
            const QString word = QStringLiteral("Comment");
            const qreal wordWidth = QFontMetricsF(font).horizontalAdvance(word);
            const qreal iconSize = 10;
            // Icon, a gap of 4 and the word are centred as one group. For a word 50 wide, the
            // group starts at -32, the word at -18, and it ends at 32.
            const qreal left = -(wordWidth + iconSize + 4) / 2;
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(left, -iconSize / 2, iconSize, iconSize * 0.8), 3, 3);
            bubble.moveTo(left + 2, iconSize * 0.3);
            bubble.lineTo(left + 2, iconSize * 0.55);
            bubble.lineTo(left + 5, iconSize * 0.3);
            painter.setBrush(rgb(0.86, 0.91, 1.0));
            painter.setPen(Qt::NoPen);
            painter.drawPath(bubble);
            // Text is drawn with the pen, which was switched off for the bubble shape.
            painter.setPen(rgb(0.86, 0.91, 1.0));
            painter.drawText(QRectF(left + iconSize + 4, textBox.top(), wordWidth + 2, textBox.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, word);
        }
    }

private:
    FeedbackController &m_controller;
};

// In comment mode: takes every click over the host and hands its position to the overlay.
class ClickCatcher : public QWidget {
public:
    ClickCatcher(FeedbackOverlay *overlay, QWidget *parent) : QWidget(parent), m_overlay(overlay)
    {
        setCursor(Qt::CrossCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_overlay->handleTap(event->position());
        // Other buttons are accepted too, without opening a popup: an ignored press would travel
        // on to the host, which must not react during comment mode.
        event->accept();
    }

private:
    FeedbackOverlay *m_overlay;
};

// The bubble's frame: dark, rounded, with its shadow drawn by the overlay beneath.
class BubbleFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(rgb(0.05, 0.06, 0.09, 0.98));
        painter.setPen(QPen(rgb(0.16, 0.2, 0.24), 1));
        // The half-pixel inset puts the one-pixel outline fully inside the widget; on the bare
        // edge half of it would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

FeedbackOverlay::FeedbackOverlay(QWidget *host, QString windowName, FeedbackController &controller, TabRoom room)
    : QWidget(host)
    , m_host(host)
    , m_windowName(std::move(windowName))
    , m_controller(controller)
{
    setObjectName(QStringLiteral("feedbackOverlay"));
    // This layer only draws; clicks go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    // Catcher and tab are children of the host and not of this layer, because a widget that is
    // transparent for mouse events also keeps them from its own children.
    m_catcher = new ClickCatcher(this, host);
    m_catcher->setObjectName(QStringLiteral("feedbackClickCatcher"));
    m_tab = new CommentTab(controller, host);
    m_tab->setObjectName(QStringLiteral("feedbackTab"));
    connect(m_tab, &QAbstractButton::clicked, this, [this] { m_controller.setActive(!m_controller.isActive()); });

    if (room == TabRoom::MadeByContent) {
        // A click meant for a control under the tab (a scroll bar, a button at the right edge)
        // would switch comment mode on instead.
        const QMargins margins = host->contentsMargins();
        const int layoutRight = host->layout() ? host->layout()->contentsMargins().right() : 0;
        // Only what the layout does not already leave free is added. A layout margin of 11 gives a
        // host margin of 25, 36 together; a layout margin of 40 gives -4, so the host's present
        // margin stays.
        const int right = std::max(margins.right(), tabStripWidth - layoutRight);
        host->setContentsMargins(margins.left(), margins.top(), right, margins.bottom());
    }
    host->setProperty(overlayProperty, QVariant::fromValue<QObject *>(this));
    host->installEventFilter(this);
    connect(&m_controller, &FeedbackController::changed, this, &FeedbackOverlay::sync);
    followHost();
    // Children made after their window is on screen stay hidden until shown, and sheets get their
    // layer once they are open: the layer and its tab are shown here, whatever the host's state.
    show();
    m_tab->show();
    // Brings a new overlay in line with a mode that may already be on, and hides the catcher when
    // it is off.
    sync();
}

QWidget *FeedbackOverlay::ensureBubble()
{
    // Made when a comment is first written over this window: most windows never get one.
    if (m_bubble)
        return m_bubble;
    auto *bubble = new BubbleFrame(m_host);
    bubble->setObjectName(QStringLiteral("feedbackBubble"));
    bubble->setFixedSize(bubbleSize);
    // Its buttons in the type scale's size, whatever window it lies over.
    TypeScale::applyBase(bubble);
    QPalette bubblePalette = bubble->palette();
    bubblePalette.setColor(QPalette::WindowText, rgb(0.91, 0.93, 0.96));
    bubble->setPalette(bubblePalette);
    auto *column = new QVBoxLayout(bubble);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto *heading = new QLabel(QStringLiteral("COMMENT"), bubble);
    QFont headingFont = systemFont(10.5, QFont::DemiBold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: rgb(140, 150, 163);"));
    column->addWidget(heading);
    m_target = new ElidedLabel(QString(), 1, bubble);
    m_target->setElideMode(Qt::ElideMiddle);
    m_target->setFont(systemFont(10.5, QFont::Normal));
    m_target->setColor(rgb(0.36, 0.42, 0.48));
    column->addWidget(m_target);
    m_editor = new FeedbackTextEditor(bubble);
    m_editor->setFixedHeight(82);
    m_editor->setOnSubmit([this] { submit(); });
    m_editor->setOnCancel([this] { cancel(); });
    // submit() sends m_draft and does not read the editor, so each edit has to be copied here.
    connect(m_editor, &FeedbackTextEditor::textEdited, this, [this](const QString &text) { m_draft = text; });
    column->addWidget(m_editor);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), bubble);
    cancelButton->setAutoDefault(false);
    // The shortcut lets Escape cancel even when the focus is on one of the buttons and the
    // editor's own cancel hook does not get the key.
    cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    // Never the default button: in a sheet that would take Return from the sheet's own default
    // button for good. The editor saves on Ctrl+Return.
    auto *save = new QPushButton(QStringLiteral("Save"), bubble);
    save->setAutoDefault(false);
    save->setStyleSheet(QStringLiteral("QPushButton { background: rgb(23, 59, 99); color: white; border-radius: 5px;"
                                       " padding: 3px 12px; } QPushButton:pressed { background: rgb(35, 80, 130); }"));
    connect(save, &QPushButton::clicked, this, [this] { submit(); });
    row->addWidget(cancelButton);
    row->addWidget(save);
    column->addLayout(row);
    column->addStretch(1);
    // An explicit hide keeps the bubble from appearing along with a host that is shown later;
    // sync() shows it once it has a position.
    bubble->hide();
    m_bubble = bubble;
    return m_bubble;
}

FeedbackOverlay *FeedbackOverlay::attach(QWidget *host, const QString &windowName, TabRoom room)
{
    if (!host)
        return nullptr;
    // For a host that already has an overlay, the name and tab room of this call are ignored and
    // the first ones stay.
    if (FeedbackOverlay *existing = of(host))
        return existing;
    return new FeedbackOverlay(host, windowName, FeedbackController::shared(), room);
}

FeedbackOverlay *FeedbackOverlay::of(QWidget *host)
{
    // A host without the property yields a null pointer, which qobject_cast passes through, so the
    // result is null and not an error.
    return host ? qobject_cast<FeedbackOverlay *>(host->property(overlayProperty).value<QObject *>()) : nullptr;
}

QAbstractButton *FeedbackOverlay::tab() const
{
    return m_tab;
}

QWidget *FeedbackOverlay::bubble() const
{
    // Asking for the bubble or the editor builds it but does not show it. The cast is needed
    // because building fills in members from a const getter.
    return const_cast<FeedbackOverlay *>(this)->ensureBubble();
}

FeedbackTextEditor *FeedbackOverlay::editor() const
{
    const_cast<FeedbackOverlay *>(this)->ensureBubble();
    return m_editor;
}

QPointF FeedbackOverlay::bubbleOrigin(double x, double y, QSizeF overlay)
{
    // 16 right of and 12 below the click, at least 8 inside the left and top edges, pushed back to
    // keep 8 free at the right and bottom (which win in a small overlay).
    const double left = std::min(overlay.width() - 268, std::max(8.0, x + 16));
    const double top = std::min(overlay.height() - 188, std::max(8.0, y + 12));
    return {left, top};
}

QString FeedbackOverlay::targetText(const QString &windowName, double x, double y)
{
    // logLine() truncates x and y the same way, so the target text and the logged coordinates
    // agree.
    return windowName + QStringLiteral(" @ ") + QString::number(qint64(std::trunc(x))) + QLatin1Char(',')
        + QString::number(qint64(std::trunc(y)));
}

QImage FeedbackOverlay::snapshot() const
{
    // The window this overlay lies in: it is the one the tester just clicked.
    QWidget *window = m_host ? m_host->window() : nullptr;
    // A null image makes submit() skip the screenshot; the comment itself is still saved.
    if (!window || window->size().isEmpty())
        return {};
    return window->grab().toImage();
}

void FeedbackOverlay::handleTap(QPointF position)
{
    FeedbackController::PendingPopup popup;
    // Every click gets a new id, also when a bubble is already open. The catcher and this layer
    // both cover the host's whole rectangle, so the click position needs no conversion.
    popup.id = QUuid::createUuid();
    popup.x = position.x();
    popup.y = position.y();
    popup.target = targetText(m_windowName, position.x(), position.y());
    popup.windowName = m_windowName;
    // Taken before the popup is published: publishing opens or moves the bubble, which would then
    // be in the picture beside the click. Child widgets are part of the grab, so earlier pins and
    // the hint are in it.
    popup.baseImage = snapshot();
    m_controller.setPendingPopup(std::move(popup));
}

void FeedbackOverlay::submit()
{
    // The draft is cleared only afterwards, as clearing first would submit a blank text and just
    // close the popup. This runs from the bubble's own controls, so m_editor already exists.
    m_controller.submit(m_draft);
    m_draft.clear();
    m_editor->setText(m_draft);
}

void FeedbackOverlay::cancel()
{
    // Only the popup is withdrawn; comment mode stays on and the next click can open a new bubble.
    m_controller.setPendingPopup(std::nullopt);
    m_draft.clear();
    m_editor->setText(m_draft);
}

void FeedbackOverlay::sync()
{
    const bool active = m_controller.isActive();
    const auto &pending = m_controller.pendingPopup();
    // Every overlay gets the same signal, and the window name alone decides whose bubble opens.
    const bool writingHere = active && pending && pending->windowName == m_windowName;

    m_catcher->setVisible(active);
    if (writingHere) {
        ensureBubble();
        if (m_shownPopup.isNull()) {
            // A bubble newly shown here starts empty; one that only moves keeps the typed text.
            m_draft.clear();
            m_editor->setText(m_draft);
        }
        // The stored id is non-null from here on, so later signals, such as a toast ending or a
        // second click, leave the typed text in place.
        m_shownPopup = pending->id;
        m_target->setText(pending->target);
        m_bubble->move(bubbleOrigin(pending->x, pending->y, size()).toPoint());
        m_bubble->show();
        m_editor->setFocus();
    } else {
        // Forgetting the id makes the next popup count as a new bubble, which starts empty.
        m_shownPopup = QUuid();
        if (m_bubble)
            m_bubble->hide();
    }
    // The tab is a sibling widget, so repainting this layer would not refresh its colour and
    // label.
    m_tab->update();
    restack();
    update();
}

void FeedbackOverlay::followHost()
{
    if (!m_host)
        return;
    const QRect area = m_host->rect();
    setGeometry(area);
    m_catcher->setGeometry(area);
    // The tab is centred 18 from the right edge, the middle of the 36 wide strip, and halfway
    // down. In an 800 by 600 host its corner lies at (767, 246).
    m_tab->move(area.width() - 18 - tabSize.width() / 2, area.height() / 2 - tabSize.height() / 2);
    // The position is worked out again from the original click, so a bubble pushed in by a small
    // window moves back when the window grows.
    if (m_bubble && m_bubble->isVisible() && m_controller.pendingPopup())
        m_bubble->move(bubbleOrigin(m_controller.pendingPopup()->x, m_controller.pendingPopup()->y, size()).toPoint());
}

void FeedbackOverlay::restack()
{
    // Each raise() goes to the very top, so the last call wins. The tab must end above the
    // catcher, or comment mode could not be switched off by a click; the bubble must lie above
    // this layer, which paints its shadow.
    m_catcher->raise();
    raise();
    if (m_bubble)
        m_bubble->raise();
    m_tab->raise();
}

bool FeedbackOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::Resize) {
            followHost();
        } else if (event->type() == QEvent::ChildAdded) {
            // A child the host adds later would otherwise lie above the overlay.
            auto *child = static_cast<QChildEvent *>(event)->child();
            // ChildAdded can arrive while the child is still being constructed, so its pointer is
            // only compared and the restacking is queued until control returns to the event loop.
            if (child != this && child != m_catcher && child != m_tab && child != m_bubble)
                QMetaObject::invokeMethod(this, &FeedbackOverlay::restack, Qt::QueuedConnection);
        }
    }
    // The event is only observed: the base class's answer is passed on, so the host still handles
    // its own resize.
    return QWidget::eventFilter(watched, event);
}

void FeedbackOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area = size();

    if (m_controller.isActive()) {
        const QString hint = QStringLiteral("Click anywhere to leave a comment · click the tab again to stop");
        const QFont font = systemFont(11, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const QSizeF box(metrics.horizontalAdvance(hint) + 24, metrics.height() + 10);
        // The text gets 12 of padding at each side and 5 above and below, and the capsule is
        // centred 24 below the top edge.
        const QRectF rect(QPointF(area.width() / 2 - box.width() / 2, 24 - box.height() / 2), box);
        drawCapsule(painter, rect, rgb(0.16, 0.44, 0.35));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect, Qt::AlignCenter, hint);
    }

    for (const FeedbackController::Pin &pin : m_controller.pins()) {
        if (pin.windowName != m_windowName)
            continue;
        // The badge is centred on the click, in the same coordinates the catcher reported.
        const QRectF badge(pin.x - 11, pin.y - 11, 22, 22);
        QPainterPath circle;
        circle.addEllipse(badge);
        drawShadow(painter, circle, QPointF(0, 2), 4, 0.6);
        painter.setBrush(rgb(1.0, 0.83, 0.29));
        painter.setPen(QPen(Qt::black, 2));
        painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
        painter.setFont(systemFont(12, QFont::Bold));
        painter.setPen(Qt::black);
        painter.drawText(badge, Qt::AlignCenter, QString::number(pin.n));
    }

    // A widget cannot paint outside its own rectangle, so the bubble's shadow is drawn on this
    // layer. Both have the host as parent and this layer starts at the host's origin, so
    // geometry() can be used unchanged.
    if (m_bubble && m_bubble->isVisible()) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(m_bubble->geometry()), 12, 12);
        drawShadow(painter, frame, QPointF(0, 6), 12, 0.6);
    }

    // The toast is painted last, over any pins near the bottom edge, and no window name is
    // checked, so it appears in every overlay.
    if (const auto &toast = m_controller.lastToast()) {
        const QFont font = systemFont(11, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const QSizeF box(metrics.horizontalAdvance(*toast) + 28, metrics.height() + 12);
        const QRectF rect(QPointF(area.width() / 2 - box.width() / 2, area.height() - 32 - box.height() / 2), box);
        drawCapsule(painter, rect, rgb(0.05, 0.06, 0.09, 0.97), rgb(0.23, 0.82, 0.63));
        painter.setFont(font);
        painter.setPen(rgb(0.61, 0.88, 0.44));
        painter.drawText(rect, Qt::AlignCenter, *toast);
    }
}
