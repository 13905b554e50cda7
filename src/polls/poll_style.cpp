/*
 * Builds the colours, labels, buttons and composite blocks that the poll screens are put together
 * from. The larger builders use the smaller ones, so text shown in labels goes through label and
 * symbol-only buttons through symbolButton. Widgets are owned by the parent passed in; where a
 * caller needs an inner layout or button group, it comes back through an out pointer that is
 * written unchecked and so must not be null. Nothing here holds poll data or global state: callers
 * fill the blocks and connect their buttons.
 */
#include "polls/poll_style.h"

#include "ui/brand.h"
#include "ui/sheet_parts.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace PollStyle {

QColor secondary(const QPalette &palette)
{
    return secondaryTextColor(palette);
}

QColor red()
{
    return QColor(220, 38, 38);
}

QColor green()
{
    return brandGreen();
}

QColor orange()
{
    return QColor(214, 112, 0);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // By default a QLabel guesses whether its text is rich, so a voter's name holding HTML tags
    // would be rendered as markup instead of shown.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    // The default argument is an invalid colour, which leaves the label on its inherited palette.
    if (color.isValid())
        setTextColor(l, color);
    return l;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Works on a copy of the widget's palette so the other roles stay as they are. Labels draw
    // with WindowText and entry fields with Text, hence both.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(size, size);
    // Drawn once, for the colour and pixel ratio of this moment; a later palette change does not
    // recolour it.
    l->setPixmap(Symbols::pixmap(name, size, color, l->devicePixelRatioF()));
    return l;
}

QAbstractButton *symbolButton(const QString &name, int size, const QColor &color, const QString &help, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(Symbols::icon(name, color));
    b->setIconSize(QSize(size, size));
    b->setToolTip(help);
    // With no text on the button, a screen reader depends on this name; the symbol's name stands
    // in when there is no help text.
    b->setAccessibleName(help.isEmpty() ? name : help);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
    return b;
}

QPushButton *button(const QString &title, QWidget *parent)
{
    return SheetParts::button(title, parent);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain HLine is drawn in the foreground colour, so "color" here tints the line itself.
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    return line;
}

QWidget *titledBox(const QString &symbolName, const QString &title, QVBoxLayout **column, int spacing, QWidget *parent)
{
    auto *outer = new QWidget(parent);
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->setSpacing(4);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(symbol(symbolName, 14, outer->palette().color(QPalette::WindowText), outer));
    titleRow->addWidget(label(title, TypeScale::callout(QFont::DemiBold), {}, outer));
    titleRow->addStretch(1);
    outerLayout->addLayout(titleRow);

    auto *frame = new QFrame(outer);
    frame->setObjectName(QStringLiteral("titledBoxFrame"));
    // Selecting by object name keeps the background on this frame; a bare rule would also apply to
    // the widgets placed inside it.
    frame->setStyleSheet(QStringLiteral("#titledBoxFrame { background: rgba(128,128,128,0.08); border-radius: 6px; }"));
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(8, 8, 8, 8);
    inner->setSpacing(spacing);
    outerLayout->addWidget(frame);
    *column = inner;
    return outer;
}

} // namespace PollStyle

#include <QButtonGroup>

namespace PollStyle {

// No segment is checked on return: the caller checks the first one, as PollView::updateSegments
// does. From then on the exclusive group keeps a click from unchecking it.
QWidget *segmented(const QStringList &labels, QButtonGroup **group, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *buttons = new QButtonGroup(box);
    buttons->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = button(buttonTitle(labels[i]), box);
        segment->setCheckable(true);
        // Tab reaches a segment, but a click leaves the keyboard focus where it was.
        segment->setFocusPolicy(Qt::TabFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addButton(segment, i);
        row->addWidget(segment);
    }
    *group = buttons;
    return box;
}

QString buttonTitle(const QString &text)
{
    // "R&D" becomes "R&&D", which Qt draws as "R&D". Apply it once only: a second pass would make
    // the extra "&" visible.
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

} // namespace PollStyle

namespace PollStyle {

// Reads the parent's palette, so parent must not be null. The labels and the button belong to
// parent, not to the returned layout: deleting the layout alone would leave them on screen.
QHBoxLayout *inviteeRow(const QString &name, const QString &email, std::function<void()> onRemove, QWidget *parent)
{
    const QColor secondaryColor = secondary(parent->palette());
    auto *row = new QHBoxLayout;
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    who->addWidget(label(name, TypeScale::caption(), {}, parent));
    who->addWidget(label(email, TypeScale::caption2(), secondaryColor, parent));
    row->addLayout(who);
    row->addStretch(1);
    QAbstractButton *remove = symbolButton(QStringLiteral("minus.circle"), 14, secondaryColor, QStringLiteral("Remove"), parent);
    // onRemove runs inside the button's own click signal, so a handler that clears the row should
    // dispose of the button with deleteLater, not delete.
    QObject::connect(remove, &QAbstractButton::clicked, remove, std::move(onRemove));
    row->addWidget(remove);
    return row;
}

} // namespace PollStyle

namespace {

// Return in an entry field does nothing: passed on, it would reach the form's default action and
// save the list without the invitee being typed.
class ReturnStopsHere : public QObject {
public:
    using QObject::QObject;

protected:
    // Consumes the key press before the field sees it, so QLineEdit's returnPressed does not fire
    // either. Key_Enter is the keypad's key.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace PollStyle {

// Only lays the block out: the caller connects the add button and fills the rows. The pointers in
// the result belong to the block's widget tree and dangle once the block is deleted.
InviteeEditor inviteeEditor(const QString &title, int spacing, QWidget *parent)
{
    InviteeEditor editor;
    editor.block = new QWidget(parent);
    auto *block = new QVBoxLayout(editor.block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(spacing);
    block->addWidget(label(title, TypeScale::caption(), secondary(editor.block->palette()), editor.block));
    // The rows get a widget of their own, so adding or removing them leaves the title above and
    // the entry line below in place.
    auto *rows = new QWidget(editor.block);
    editor.rows = new QVBoxLayout(rows);
    editor.rows->setContentsMargins(0, 0, 0, 0);
    editor.rows->setSpacing(6);
    block->addWidget(rows);
    auto *entry = new QHBoxLayout;
    editor.name = new QLineEdit(editor.block);
    editor.name->setPlaceholderText(QStringLiteral("Name"));
    editor.name->setFont(TypeScale::caption());
    editor.email = new QLineEdit(editor.block);
    editor.email->setPlaceholderText(QStringLiteral("email@…"));
    editor.email->setFont(TypeScale::caption());
    editor.add = symbolButton(QStringLiteral("plus.circle"), 14, brandTeal(), QStringLiteral("Add invitee"), editor.block);
    // One filter serves both fields; as a child of the block it is deleted along with them.
    auto *returnStops = new ReturnStopsHere(editor.block);
    editor.name->installEventFilter(returnStops);
    editor.email->installEventFilter(returnStops);
    entry->addWidget(editor.name);
    entry->addWidget(editor.email);
    entry->addWidget(editor.add);
    block->addLayout(entry);
    return editor;
}

} // namespace PollStyle
