/*
 * Builds a scrolling form that edits one event type through a pointer to the caller's working
 * copy, and sends it to the backend. User edits go straight into that copy, while showDraft
 * carries the copy's values back into the controls; since the copy may be replaced or gone at any
 * time, handlers ask draft() again instead of keeping what it returned. Saving, deleting,
 * uploading a logo and loading its preview are coroutines that check after each wait whether the
 * form still exists. A finished save or delete is handed to the owner's callback, and the buttons
 * stay disabled until that callback is done. A logo that arrives for an event type no longer shown
 * is noted in a holder that can outlive the form.
 */
#include "eventtypes/event_form.h"

#include "backend/app_config.h"
#include "backend/attempt.h"
#include "eventtypes/logo_upload.h"
#include "ui/brand.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"
#include "ui/wheel_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroNetworkReply>

namespace {

// These two must equal the matching values in the tables below: showConferencing compares with the
// first to show the location row, and the custom field rows compare with the second to show the
// options line.
const QString manualConferencing = QStringLiteral("manual");
const QString selectKind = QStringLiteral("select");

// One entry of a picker: the label is what the user reads, the value is what the working copy
// stores. Both are read as UTF-8, and the value travels as the combo box item's data, so a label
// can be reworded without touching stored event types.
struct Choice {
    const char *label;
    const char *value;
};

constexpr Choice conferencingChoices[] = {
    {"None", "none"},
    {"Google Meet", "google_meet"},
    {"Manual link / location", "manual"},
};

constexpr Choice fieldKinds[] = {
    {"Short text", "text"},
    {"Long text", "textarea"},
    {"Select", "select"},
    {"Checkbox", "checkbox"},
};

// The text colour at 55% opacity rather than a fixed grey, so it stays in keeping with whichever
// palette is passed in.
QColor secondaryColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55);
    return color;
}

QColor failureRed()
{
    return QColor(0xD7, 0x2D, 0x2D);
}

// Sets both roles because labels draw with WindowText and entry fields with Text. Push buttons
// draw with ButtonText, which this leaves alone; actionsRow sets that role itself for the delete
// button.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// A caption in the secondary colour; texts are the program's own or come from outside, so never rich text.
QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TypeScale::caption());
    setTextColor(label, secondaryColor(label->palette()));
    return label;
}

QProgressBar *smallSpinner(QWidget *parent)
{
    auto *spinner = new QProgressBar(parent);
    // Equal minimum and maximum of 0 turn a QProgressBar into a busy indicator with no measured
    // progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(36, 8);
    return spinner;
}

QToolButton *minusButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(QStringLiteral("minus.circle"), failureRed()));
    button->setIconSize(QSize(16, 16));
    // The button has no text, so the tooltip is what spells out its action.
    button->setToolTip(QStringLiteral("Remove"));
    return button;
}

QPushButton *borderlessButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QGroupBox *section(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    return box;
}

// Takes every widget out of a layout; they go once the current event has been handled, so a
// button may remove its own row from its click.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The outgoing widget lives on until the event loop deletes it, while its replacement
            // may be built at once under the same object name. Clearing the name keeps a lookup by
            // name from finding the old one, and hiding it keeps it from being drawn beside the
            // new one.
            widget->setObjectName(QString());
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, and deleting that does not delete the widget it held.
        // Only direct widgets are handled above, so the rows put into such a layout must each be
        // one widget, with nested layouts inside it.
        delete item;
    }
}

// The chosen logo file, read whole. Only a regular file of a logo's size: a named pipe would block
// the window and a device such as /dev/zero would never end.
Result<QByteArray> readLogoFile(const QString &path)
{
    // The size in this text is written by hand, so it has to change together with
    // LogoUpload::maxFileBytes.
    const QString tooLarge = QStringLiteral("the file is larger than 10 MB");
    const QFileInfo info(path);
    if (!info.isFile())
        return Result<QByteArray>::failure(QStringLiteral("not a regular file"));
    // A file of exactly maxFileBytes passes. Checking the size first avoids reading a file that is
    // already known to be too large.
    if (info.size() > LogoUpload::maxFileBytes)
        return Result<QByteArray>::failure(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(file.errorString());
    // At most one byte past the cap, in case the file grew since it was looked at.
    QByteArray bytes = file.read(LogoUpload::maxFileBytes + 1);
    // A read that fails part way can still return bytes, so the error state decides and not the
    // length. Without this check a cut-off image would be uploaded as if it were whole.
    if (file.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(file.errorString());
    if (bytes.size() > LogoUpload::maxFileBytes)
        return Result<QByteArray>::failure(tooLarge);
    return bytes;
}

} // namespace

// The form does not own the working copy: the optional behind `draft` must outlive the form, and
// it may be empty. When the caller gives no holder for late logos the form makes its own, so
// m_logoDroppedFor is never null and can be dereferenced without a check.
EventForm::EventForm(std::optional<EditableEventType> *draft, OnChanged onChanged, ServerClient::Options serverOptions,
                     LateLogo lateLogo, QWidget *parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_onChanged(std::move(onChanged))
    , m_baseUrl(serverOptions.baseUrl.isEmpty() ? AppConfig::v2ServerURL() : serverOptions.baseUrl)
    , m_logoDroppedFor(lateLogo ? std::move(lateLogo) : std::make_shared<std::optional<EventTypeId>>())
{
    // The options are moved away here, which is why m_baseUrl takes its value in the initialiser
    // list above, before this line runs.
    m_server = new ServerClient(std::move(serverOptions), this);
    m_images = new QNetworkAccessManager(this);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    column->addWidget(identitySection());
    column->addWidget(schedulingSection());
    column->addWidget(workingHoursSection());
    column->addWidget(conferencingSection());
    column->addWidget(inviteSection());
    column->addWidget(bookingPageSection());
    column->addWidget(customFieldsSection());
    column->addWidget(actionsRow());
    column->addStretch(1);
    scroll->setWidget(content);
    // This pass reaches the controls that exist by now. The custom field rows are made later, so
    // rebuildCustomFields applies the guard again.
    WheelGuard::apply(content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Must stay after all sections are built, since it writes to the controls they create and
    // fills the layouts they leave empty for the working hours and custom field rows.
    showDraft();
}

EventForm::~EventForm() = default;

// Compares with the slug the event type was loaded under and not the one being typed, so an
// unsaved edit of the slug field does not make it look like another event type. A null draft
// matches nothing.
bool EventForm::EventTypeId::names(const EditableEventType *draft) const
{
    return draft && sameSlug(draft->identitySlug(), identitySlug) && sameSlug(draft->originalSlug(), slug);
}

QMessageBox *EventForm::deleteConfirmation() const
{
    return m_confirmation;
}

QFileDialog *EventForm::logoDialog() const
{
    return m_logoDialog;
}

QWidget *EventForm::identitySection()
{
    // The doubled ampersand shows as a single one; a lone one would be taken as the marker of a
    // keyboard shortcut.
    auto *box = section(QStringLiteral("Identity && name"), this);
    auto *form = new QFormLayout(box);
    m_identityLabel = new QLabel(box);
    m_identityLabel->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Identity"), m_identityLabel);

    m_name = textField(QStringLiteral("name"), &EditableEventType::name, box);
    form->addRow(QStringLiteral("Name"), m_name);

    m_slug = textField(QStringLiteral("slug"), &EditableEventType::slug, box);
    form->addRow(QStringLiteral("Slug (URL)"), m_slug);
    return box;
}

// Makes a line edit bound to one string member, so each plain text field needs no handler of its
// own. textEdited fires for the user's typing and not for setText, so showDraft can fill the field
// without writing back to the draft.
QLineEdit *EventForm::textField(const QString &objectName, QString EditableEventType::*field, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        if (EditableEventType *d = draft())
            d->*field = text;
    });
    return edit;
}

// Makes a multi-line editor bound to one string member. The m_showing check keeps showDraft from
// writing the editor's own reading of the text back into the draft; toPlainText gives line breaks
// as "\n", so a stored "\r\n" would change without any edit by the user.
QPlainTextEdit *EventForm::textEditor(const QString &objectName, QString EditableEventType::*field, int height,
                                     QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setObjectName(objectName);
    editor->setFixedHeight(height);
    // A multi-line editor reports every change, also the form's own showing of the draft.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, field] {
        if (EditableEventType *d = draft(); d && !m_showing)
            d->*field = editor->toPlainText();
    });
    return editor;
}

// Makes a number field bound to one integer member. Each text that parses is stored at once, so
// what returns at the end is the last valid text and not the value from before the edit: typing
// "4" and then "4x" stores 4, leaves it alone at "4x", and shows "4" when editing ends. Empty text
// and numbers beyond 64 bits do not parse either.
QLineEdit *EventForm::integerField(const QString &objectName, qint64 EditableEventType::*field)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    // Read and shown in the user's locale ("1,440"); a text that is no integer there changes nothing
    // and is replaced by the stored value when editing ends. No bounds: the backend decides.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        bool ok = false;
        const qint64 value = locale().toLongLong(text, &ok);
        if (EditableEventType *d = draft(); d && ok)
            d->*field = value;
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        if (EditableEventType *d = draft())
            edit->setText(locale().toString(d->*field));
    });
    // Remembers the pair so that showIntegers can rewrite every number field, for a new draft or a
    // new locale, without knowing them by name.
    m_integers.append({edit, field});
    return edit;
}

QWidget *EventForm::schedulingSection()
{
    auto *box = section(QStringLiteral("Scheduling"), this);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Duration (min)"),
                 integerField(QStringLiteral("durationMin"), &EditableEventType::durationMin));
    form->addRow(QStringLiteral("Buffer before (min)"),
                 integerField(QStringLiteral("bufferBeforeMin"), &EditableEventType::bufferBeforeMin));
    form->addRow(QStringLiteral("Buffer after (min)"),
                 integerField(QStringLiteral("bufferAfterMin"), &EditableEventType::bufferAfterMin));
    form->addRow(QStringLiteral("Min notice (hours)"),
                 integerField(QStringLiteral("minNoticeHours"), &EditableEventType::minNoticeHours));
    form->addRow(QStringLiteral("Bookable window (days out)"),
                 integerField(QStringLiteral("maxDaysOut"), &EditableEventType::maxDaysOut));
    return box;
}

// Rewrites the number fields from the stored values, and empties them when there is no draft.
// setText does not emit textEdited, so nothing is parsed back.
void EventForm::showIntegers()
{
    const EditableEventType *d = draft();
    for (const auto &[edit, field] : std::as_const(m_integers))
        edit->setText(d ? locale().toString(d->*field) : QString());
}

// Leaves the box empty; rebuildWorkingHours puts in one row per day, and does so again whenever a
// range is added or removed.
QWidget *EventForm::workingHoursSection()
{
    auto *box = section(QStringLiteral("Working hours"), this);
    m_hoursRows = new QVBoxLayout(box);
    m_hoursRows->setSpacing(8);
    return box;
}

// Builds the row of one day from the draft's current ranges, with "closed" standing in when there
// are none. The handlers hold the day and the range's index by value, so they are right only for
// the list as it is now: a change to the number of ranges has to be followed by
// rebuildWorkingHours.
QWidget *EventForm::workingHoursRow(const QString &day)
{
    using RangeEnd = EditableEventType::RangeEnd;
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("hours-") + day);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setAlignment(Qt::AlignTop);

    // A day without an entry in the label table shows its own key.
    auto *label = new QLabel(EditableEventType::dayLabel().value(day, day), row);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(38);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(label, 0, Qt::AlignTop);

    auto *ranges = new QVBoxLayout;
    ranges->setSpacing(4);
    line->addLayout(ranges, 1);

    const EditableEventType *d = draft();
    const qsizetype count = d ? d->workingHours.value(day).size() : 0;
    if (count == 0)
        ranges->addWidget(captionLabel(QStringLiteral("closed"), row));
    for (qsizetype index = 0; index < count; ++index) {
        auto *rangeLine = new QHBoxLayout;
        rangeLine->setSpacing(4);
        auto makeTime = [&](RangeEnd end, const QString &title, const QString &name) {
            auto *edit = new QLineEdit(d->rangeText(day, index, end), row);
            edit->setObjectName(name + QLatin1Char('-') + QString::number(index));
            edit->setPlaceholderText(title);
            edit->setFixedWidth(60);
            // Every keystroke goes to the draft, so half-typed text such as "09:" reaches
            // setRangeText too. The row is not rebuilt here, as that would replace the field the
            // user is typing in.
            connect(edit, &QLineEdit::textEdited, this, [this, day, index, end](const QString &text) {
                if (EditableEventType *draftNow = draft())
                    draftNow->setRangeText(day, index, end, text);
            });
            return edit;
        };
        rangeLine->addWidget(makeTime(RangeEnd::Start, QStringLiteral("09:00"), QStringLiteral("start")));
        rangeLine->addWidget(new QLabel(QStringLiteral("\u2013"), row));
        rangeLine->addWidget(makeTime(RangeEnd::End, QStringLiteral("17:00"), QStringLiteral("end")));
        auto *remove = minusButton(row);
        remove->setObjectName(QStringLiteral("remove-") + QString::number(index));
        connect(remove, &QToolButton::clicked, this, [this, day, index] {
            if (EditableEventType *draftNow = draft()) {
                // With three ranges, removing index 0 turns the old 1 and 2 into 0 and 1, while
                // the buttons made earlier still carry 1 and 2. Rebuilding gives every field and
                // button its new index.
                draftNow->removeRange(day, index);
                rebuildWorkingHours();
            }
        });
        rangeLine->addWidget(remove);
        rangeLine->addStretch(1);
        ranges->addLayout(rangeLine);
    }
    auto *add = borderlessButton(QStringLiteral("Add range"), row);
    add->setObjectName(QStringLiteral("addRange"));
    add->setFont(TypeScale::caption());
    connect(add, &QPushButton::clicked, this, [this, day] {
        if (EditableEventType *draftNow = draft()) {
            draftNow->addRange(day);
            rebuildWorkingHours();
        }
    });
    ranges->addWidget(add, 0, Qt::AlignLeft);
    return row;
}

// Draws all days anew, including those that did not change. It may be called from a click inside
// one of the rows, because clearLayout delays their deletion.
void EventForm::rebuildWorkingHours()
{
    clearLayout(m_hoursRows);
    for (const QString &day : EditableEventType::dayOrder())
        m_hoursRows->addWidget(workingHoursRow(day));
}

QWidget *EventForm::conferencingSection()
{
    auto *box = section(QStringLiteral("Conferencing"), this);
    m_conferencingForm = new QFormLayout(box);
    m_conferencing = new QComboBox(box);
    m_conferencing->setObjectName(QStringLiteral("conferencing"));
    for (const Choice &choice : conferencingChoices)
        m_conferencing->addItem(QString::fromUtf8(choice.label), QString::fromUtf8(choice.value));
    // Only a choice the user makes is written back: a value the picker does not know stays as it is.
    connect(m_conferencing, &QComboBox::activated, this, [this](int index) {
        if (EditableEventType *d = draft()) {
            d->conferencing = m_conferencing->itemData(index).toString();
            showConferencing();
        }
    });
    m_conferencingForm->addRow(QStringLiteral("Mode"), m_conferencing);

    m_location = textField(QStringLiteral("locationDetail"), &EditableEventType::locationDetail, box);
    m_conferencingForm->addRow(QStringLiteral("Location or meeting URL"), m_location);
    return box;
}

// Shows the stored mode. For a value that is not in the table findData gives -1, which leaves the
// picker blank; setting the index from code does not emit activated, so the stored value is kept.
void EventForm::showConferencing()
{
    const EditableEventType *d = draft();
    const QString value = d ? d->conferencing : QString();
    m_conferencing->setCurrentIndex(m_conferencing->findData(value));
    // Hiding the row takes its label along and leaves locationDetail as it is, so switching from
    // the manual mode to another and back shows the same text again.
    m_conferencingForm->setRowVisible(m_location, value == manualConferencing);
}

QWidget *EventForm::inviteSection()
{
    auto *box = section(QStringLiteral("Invite content"), this);
    auto *column = new QVBoxLayout(box);
    column->addWidget(captionLabel(QStringLiteral("Description template"), box));
    m_description = textEditor(QStringLiteral("descriptionTemplate"), &EditableEventType::descriptionTemplate, 72, box);
    column->addWidget(m_description);

    auto *form = new QFormLayout;
    m_reminders = textField(QStringLiteral("reminders"), &EditableEventType::remindersText, box);
    form->addRow(QStringLiteral("Reminders (minutes before, comma-separated)"), m_reminders);
    column->addLayout(form);
    return box;
}

QWidget *EventForm::bookingPageSection()
{
    auto *box = section(QStringLiteral("Booking page"), this);
    auto *column = new QVBoxLayout(box);
    column->addWidget(captionLabel(QStringLiteral("Page heading (use {label} for the identity name)"), box));
    m_heading = textField(QStringLiteral("headingTemplate"), &EditableEventType::headingTemplate, box);
    // An empty heading shows the default as greyed placeholder text, while the draft itself stays
    // empty.
    m_heading->setPlaceholderText(EditableEventType::defaultHeading);
    column->addWidget(m_heading);

    column->addWidget(captionLabel(QStringLiteral("Custom message (shown under the heading)"), box));
    m_customMessage = textEditor(QStringLiteral("customMessage"), &EditableEventType::customMessage, 60, box);
    column->addWidget(m_customMessage);

    m_allowAttachments = new QCheckBox(QStringLiteral("Allow booker to attach files"), box);
    m_allowAttachments->setObjectName(QStringLiteral("allowAttachments"));
    // clicked, unlike toggled, does not fire for setChecked, so showing a draft does not write to
    // it.
    connect(m_allowAttachments, &QCheckBox::clicked, this, [this](bool checked) {
        if (EditableEventType *d = draft())
            d->allowAttachments = checked;
    });
    column->addWidget(m_allowAttachments);
    column->addWidget(logoSection());
    return box;
}

QWidget *EventForm::logoSection()
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 0);
    column->addWidget(captionLabel(QStringLiteral("Logo (shown at the top of the booking page)"), block));

    auto *row = new QHBoxLayout;
    m_noLogo = captionLabel(QStringLiteral("No logo"), block);
    row->addWidget(m_noLogo);

    // While the image is not there (loading, or the load failed) the frame shows a progress indicator.
    m_previewFrame = new QWidget(block);
    m_previewFrame->setFixedSize(80, 40);
    // The order of adding matters: page 0 is the progress indicator and page 1 the image. showLogo
    // and loadPreview switch between them by these numbers.
    m_previewStack = new QStackedLayout(m_previewFrame);
    auto *waiting = new QWidget(m_previewFrame);
    auto *waitingLayout = new QHBoxLayout(waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->addWidget(smallSpinner(waiting), 0, Qt::AlignCenter);
    m_previewStack->addWidget(waiting);
    m_previewImage = new QLabel(m_previewFrame);
    m_previewImage->setObjectName(QStringLiteral("logoPreview"));
    m_previewImage->setAlignment(Qt::AlignCenter);
    m_previewStack->addWidget(m_previewImage);
    row->addWidget(m_previewFrame);

    row->addStretch(1);
    m_chooseLogo = new QPushButton(QStringLiteral("Choose image\u2026"), block);
    m_chooseLogo->setObjectName(QStringLiteral("chooseLogo"));
    connect(m_chooseLogo, &QPushButton::clicked, this, &EventForm::pickLogo);
    row->addWidget(m_chooseLogo);
    m_removeLogo = new QPushButton(QStringLiteral("Remove"), block);
    m_removeLogo->setObjectName(QStringLiteral("removeLogo"));
    connect(m_removeLogo, &QPushButton::clicked, this, [this] {
        if (EditableEventType *d = draft()) {
            // Only the working copy changes here and no request is sent, so the removal reaches
            // the backend with the next save.
            d->logoPath.clear();
            showLogo();
        }
    });
    row->addWidget(m_removeLogo);
    m_uploadSpinner = smallSpinner(block);
    m_uploadSpinner->hide();
    row->addWidget(m_uploadSpinner);
    column->addLayout(row);
    return block;
}

// Brings the logo row in line with the draft's path. The frame and the "No logo" caption go by the
// preview address, while the remove button goes by the path, so a path that yields no address can
// still be removed.
void EventForm::showLogo()
{
    const EditableEventType *d = draft();
    const QString path = d ? d->logoPath : QString();
    const QUrl address = path.isEmpty() ? QUrl() : LogoUpload::previewAddress(m_baseUrl, path);
    m_noLogo->setVisible(address.isEmpty());
    m_previewFrame->setVisible(!address.isEmpty());
    m_removeLogo->setVisible(!path.isEmpty());
    // Starts over for a new address, and also for the same one when its image has not been loaded,
    // so a failed preview is tried again the next time the logo is shown. An image already on
    // display for this address is kept and not fetched again.
    if (address != m_previewAddress || (!address.isEmpty() && !m_previewLoaded)) {
        m_previewAddress = address;
        m_previewLoaded = false;
        m_previewImage->clear();
        m_previewStack->setCurrentIndex(0);
        // Counts up for an empty address too: if the logo is removed while its image is loading,
        // the late reply then finds another generation and is dropped.
        ++m_previewGeneration;
        if (!address.isEmpty())
            loadPreview(address);
    }
}

// Fetches and shows one preview. The address is taken by value because the coroutine outlasts the
// call, and m_previewAddress may change while it waits.
QCoro::Task<> EventForm::loadPreview(QUrl address)
{
    const auto alive = aliveGuard(this);
    // Taken before the wait, when it is still the number showLogo has just set. If logo A starts
    // as generation 4 and logo B as 5 before A's reply is in, A compares 4 with 5 and stops, so a
    // slow old image cannot cover the newer one.
    const quint64 generation = m_previewGeneration;
    QNetworkRequest request(address);
    // Asks for the image from the server and not from a cache, so the preview shows what is stored
    // there now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // In milliseconds: a transfer that stalls for 60 seconds is aborted and ends as a failed load.
    request.setTransferTimeout(60000);
    QNetworkReply *reply = m_images->get(request);
    co_await reply;
    reply->deleteLater();
    if (!alive || generation != m_previewGeneration)
        co_return;
    QImage image;
    // A failed load leaves the progress indicator in place, with no message.
    if (reply->error() != QNetworkReply::NoError || !image.loadFromData(reply->readAll()))
        co_return;
    // Scales in device pixels and then marks the pixmap with the ratio, so it stays sharp on a
    // high-density screen. In the 80 by 40 frame at ratio 2, a 400 by 400 image is fitted into 160
    // by 80, becomes 80 by 80 pixels and takes up 40 by 40 on screen.
    const QSize box = m_previewFrame->size();
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    m_previewImage->setPixmap(pixmap);
    m_previewStack->setCurrentIndex(1);
    // Set only after success; a failed load leaves it false, which is what lets showLogo try the
    // same address again.
    m_previewLoaded = true;
}

QWidget *EventForm::customFieldsSection()
{
    auto *box = section(QStringLiteral("Custom data capture"), this);
    auto *column = new QVBoxLayout(box);
    m_noFields = captionLabel(QStringLiteral("No extra fields. Click + to add one."), box);
    column->addWidget(m_noFields);
    // The rows get a layout of their own so that clearLayout can empty it without taking the
    // caption above or the button below.
    m_fieldRows = new QVBoxLayout;
    m_fieldRows->setSpacing(8);
    column->addLayout(m_fieldRows);
    auto *add = borderlessButton(QStringLiteral("Add field"), box);
    add->setObjectName(QStringLiteral("addField"));
    add->setIcon(Symbols::icon(QStringLiteral("plus"), brandTeal()));
    connect(add, &QPushButton::clicked, this, &EventForm::addField);
    column->addWidget(add, 0, Qt::AlignLeft);
    return box;
}

// Builds the row of one custom field. There has to be a draft and the index must be within its
// fields, as neither is checked here; rebuildCustomFields sees to both by counting zero rows when
// there is no draft. As with the working hours, the handlers keep the index, so adding or removing
// a field calls for a rebuild.
QWidget *EventForm::customFieldRow(qsizetype index)
{
    const EditableEventType *d = draft();
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("field-") + QString::number(index));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *line = new QHBoxLayout;
    column->addLayout(line);

    auto *label = new QLineEdit(d->fieldLabel(index), row);
    label->setObjectName(QStringLiteral("label"));
    label->setPlaceholderText(QStringLiteral("Label"));
    // Shows a long label from its beginning; the cursor would otherwise sit at the end and scroll
    // the start out of sight.
    label->setCursorPosition(0);
    connect(label, &QLineEdit::textEdited, this, [this, index](const QString &text) {
        if (EditableEventType *draftNow = draft())
            draftNow->setFieldLabel(index, text);
    });
    line->addWidget(label, 1);

    // The key is stored normalised on every edit, and the field always shows what is stored.
    auto *key = new QLineEdit(d->fieldKey(index), row);
    key->setObjectName(QStringLiteral("key"));
    key->setPlaceholderText(QStringLiteral("key"));
    key->setFixedWidth(100);
    connect(key, &QLineEdit::textEdited, this, [this, key, index](const QString &text) {
        EditableEventType *draftNow = draft();
        if (!draftNow)
            return;
        draftNow->setFieldKey(index, text);
        const QString stored = draftNow->fieldKey(index);
        if (stored != text) {
            // Moves the cursor back by as many characters as storing took away, so typing can go
            // on at the same spot: with 6 characters typed, the cursor at 4 and 5 characters
            // stored, it lands on 3. setText puts the cursor at the end, hence the position is
            // worked out before it and kept within the stored text.
            const int cursor = key->cursorPosition() - int(text.size() - stored.size());
            key->setText(stored);
            key->setCursorPosition(qBound(0, cursor, int(stored.size())));
        }
    });
    line->addWidget(key);

    auto *kind = new QComboBox(row);
    kind->setObjectName(QStringLiteral("type"));
    kind->setFixedWidth(110);
    for (const Choice &choice : fieldKinds)
        kind->addItem(QString::fromUtf8(choice.label), QString::fromUtf8(choice.value));
    // A kind the picker does not offer stays stored, with no item shown, until the user picks one.
    kind->setCurrentIndex(kind->findData(d->fieldType(index)));
    line->addWidget(kind);

    auto *required = new QCheckBox(QStringLiteral("Req"), row);
    required->setObjectName(QStringLiteral("required"));
    required->setChecked(d->fieldRequired(index));
    connect(required, &QCheckBox::clicked, this, [this, index](bool checked) {
        if (EditableEventType *draftNow = draft())
            draftNow->setFieldRequired(index, checked);
    });
    line->addWidget(required);

    auto *remove = minusButton(row);
    remove->setObjectName(QStringLiteral("remove"));
    connect(remove, &QToolButton::clicked, this, [this, index] {
        if (EditableEventType *draftNow = draft()) {
            draftNow->removeField(index);
            rebuildCustomFields();
        }
    });
    line->addWidget(remove);

    // Written on every edit; shown as stored ("a, b") once editing ends, so typing a comma works.
    auto *options = new QLineEdit(d->fieldOptionsText(index), row);
    options->setObjectName(QStringLiteral("options"));
    options->setPlaceholderText(QStringLiteral("Options, comma-separated"));
    options->setFont(TypeScale::caption());
    options->setVisible(d->fieldType(index) == selectKind);
    connect(options, &QLineEdit::textEdited, this, [this, index](const QString &text) {
        if (EditableEventType *draftNow = draft())
            draftNow->setFieldOptionsText(index, text);
    });
    // editingFinished comes on Enter or when the field loses focus, which is the moment to replace
    // the user's spacing with the stored form.
    connect(options, &QLineEdit::editingFinished, this, [this, options, index] {
        if (EditableEventType *draftNow = draft())
            options->setText(draftNow->fieldOptionsText(index));
    });
    column->addWidget(options);

    // Connected only now because the handler also works on the options field, which is made after
    // the picker.
    connect(kind, &QComboBox::activated, this, [this, kind, options, index](int item) {
        EditableEventType *draftNow = draft();
        if (!draftNow)
            return;
        draftNow->setFieldType(index, kind->itemData(item).toString());
        // Options stay stored while another kind is chosen; they show again with "Select".
        options->setText(draftNow->fieldOptionsText(index));
        options->setVisible(draftNow->fieldType(index) == selectKind);
    });
    return row;
}

// Draws all field rows anew from the draft, for a newly shown draft and after a field was added or
// removed. Without a draft it leaves no rows and shows the caption for an empty list.
void EventForm::rebuildCustomFields()
{
    clearLayout(m_fieldRows);
    const EditableEventType *d = draft();
    const qsizetype count = d ? d->customFields.size() : 0;
    m_noFields->setVisible(count == 0);
    for (qsizetype index = 0; index < count; ++index)
        m_fieldRows->addWidget(customFieldRow(index));
    // The rows made just now contain new combo boxes which the constructor's pass could not reach.
    if (QWidget *rows = m_fieldRows->parentWidget())
        WheelGuard::apply(rows);
}

void EventForm::addField()
{
    if (EditableEventType *d = draft()) {
        d->addField();
        rebuildCustomFields();
    }
}

QWidget *EventForm::actionsRow()
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("Save changes"), block);
    m_save->setObjectName(QStringLiteral("save"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without being held. The same goes for the other coroutines started from a click.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_save);
    m_saveSpinner = smallSpinner(block);
    m_saveSpinner->hide();
    row->addWidget(m_saveSpinner);
    row->addStretch(1);
    m_delete = new QPushButton(QStringLiteral("Delete"), block);
    m_delete->setObjectName(QStringLiteral("delete"));
    setTextColor(m_delete, failureRed());
    QPalette deletePalette = m_delete->palette();
    // A push button draws its text with this role, which setTextColor does not set.
    deletePalette.setColor(QPalette::ButtonText, failureRed());
    m_delete->setPalette(deletePalette);
    connect(m_delete, &QPushButton::clicked, this, &EventForm::confirmDelete);
    row->addWidget(m_delete);
    column->addLayout(row);

    m_messageLabel = new QLabel(block);
    m_messageLabel->setObjectName(QStringLiteral("message"));
    // The text can hold an error from the backend or a file error, so it is shown literally and
    // never read as markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setFont(TypeScale::caption());
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();
    column->addWidget(m_messageLabel);
    return block;
}

// Fills every control from the working copy, or empties them when there is none. m_showing stays
// set for the whole pass, because the multi-line editors report the program's changes just as they
// do the user's.
void EventForm::showDraft()
{
    const EditableEventType *d = draft();
    m_showing = true;
    m_identityLabel->setText(d ? d->identityLabel() : QString());
    m_name->setText(d ? d->name : QString());
    m_slug->setText(d ? d->slug : QString());
    showIntegers();
    rebuildWorkingHours();
    showConferencing();
    m_location->setText(d ? d->locationDetail : QString());
    m_description->setPlainText(d ? d->descriptionTemplate : QString());
    m_reminders->setText(d ? d->remindersText : QString());
    m_heading->setText(d ? d->headingTemplate : QString());
    m_customMessage->setPlainText(d ? d->customMessage : QString());
    m_allowAttachments->setChecked(d && d->allowAttachments);
    showLogo();
    rebuildCustomFields();
    m_showing = false;
    // Checks the holder shared with earlier forms, where an upload that outlived its form leaves
    // its event type. The note is cleared before the message is set, so the user is told once and
    // a later showing stays quiet.
    if (*m_logoDroppedFor && (*m_logoDroppedFor)->names(d)) {
        m_logoDroppedFor->reset();
        setMessage(QStringLiteral("The logo chosen for this event type arrived after you moved on and was not "
                                  "applied. Choose it again."),
                   false);
    }
}

// A new locale changes only how numbers are written, so the fields are redrawn from the stored
// values and not parsed: 1440 goes from "1,440" to "1.440" when US English gives way to German.
void EventForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The integer fields follow the user's number format.
    if (event->type() == QEvent::LocaleChange && m_name)
        showIntegers();
}

// Opens the question and returns at once; the answer arrives through buttonClicked. The title uses
// the name in the working copy, saved or not, while the deletion itself goes by the slugs that
// deleteEventType reads after the click.
void EventForm::confirmDelete()
{
    const EditableEventType *d = draft();
    if (!d)
        return;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    const QString title = QStringLiteral("Delete \"") + d->name + QStringLiteral("\"?");
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(
        QStringLiteral("This also deletes every booking made for this event type. This cannot be undone."));
    QPushButton *confirm = box->addButton(QStringLiteral("Delete event type and its bookings"),
                                          QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    // Cancel answers both Enter and Escape, so neither key can delete bookings by accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The signal comes for either button, so the handler compares with the destructive one. The
    // box deletes itself on closing, and nothing else needs to be undone after a cancel.
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *button) {
        if (button == confirm)
            deleteEventType();
    });
    m_confirmation = box;
    box->open();
}

// Opens the file dialog without blocking. fileSelected comes only when a file is accepted, so
// closing the dialog changes nothing.
void EventForm::pickLogo()
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Choose image"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(LogoUpload::nameFilters());
    // Needs at least one name filter, since constFirst on an empty list is not allowed.
    dialog->selectNameFilter(LogoUpload::nameFilters().constFirst());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            uploadLogo(path);
    });
    m_logoDialog = dialog;
    dialog->open();
}

// Sends the chosen file and puts the path the backend returns into the working copy, which a later
// save then sends. The path is a copy, as the signal's argument does not last beyond the first
// wait.
QCoro::Task<> EventForm::uploadLogo(QString path)
{
    const auto alive = aliveGuard(this);

    // 1. Read the whole file.
    Result<QByteArray> bytes = readLogoFile(path);
    if (!bytes) {
        setUploadingLogo(false);
        setMessage(QStringLiteral("Logo upload failed: ") + bytes.error().text, false);
        co_return;
    }

    // 2. The reply belongs to the event type the upload starts for, whatever is selected when it arrives.
    const EditableEventType *d = draft();
    // With no draft there is no event type to upload for, so it ends before anything is sent or
    // shown as busy.
    if (!d)
        co_return;
    m_uploadFor = EventTypeId{d->identitySlug(), d->originalSlug()};

    // 3. Upload with the kind from the fixed table.
    const QString fileName = QFileInfo(path).fileName();
    // The kind follows from the file's name alone; the bytes are not inspected here.
    const QString mimetype = LogoUpload::mimeTypeFor(fileName);
    setUploadingLogo(true);
    // Both are copied into the coroutine because the members cannot be read once the form is gone.
    // The shared pointer keeps the holder alive, so the next form that was given the same holder
    // finds the note.
    const LateLogo lateLogo = m_logoDroppedFor;
    const EventTypeId uploadFor = *m_uploadFor;
    Result<UploadResult> uploaded = co_await attempt(m_server->uploadLogo(std::move(*bytes), fileName, mimetype));
    if (!alive) {
        // The form went with the selection: the next form for that event type tells of it.
        if (uploaded)
            *lateLogo = uploadFor;
        co_return;
    }
    setUploadingLogo(false);
    if (!uploaded) {
        setMessage(QStringLiteral("Logo upload failed: ") + uploaded.error().text, false);
        co_return;
    }

    // 4. Into the working copy only when it is still that event type's; otherwise the user hears of
    // it when that event type is shown again.
    const EventTypeId target = *m_uploadFor;
    // The draft is asked for again, as the selection may have changed during the wait. The target
    // is read from m_uploadFor and not from the copy made earlier, because save() may have renamed
    // the event type meanwhile: an upload begun for "intro" has to match the draft that is now
    // "intro-call".
    EditableEventType *now = draft();
    if (target.names(now)) {
        now->logoPath = uploaded->path;
        showLogo();
    } else {
        *m_logoDroppedFor = target;
    }
}

// Sends the working copy, then lets the owner reload, with the busy state covering both. `d` must
// not be used after the first wait, because the draft it points into may have been replaced; later
// steps work on `change`, which holds its own copies.
QCoro::Task<> EventForm::save()
{
    const auto alive = aliveGuard(this);
    const EditableEventType *d = draft();
    if (!d)
        co_return;

    // 1. Busy, no status. The focus waits on the form itself meanwhile: left on the button being
    // disabled, or in a row the reload builds anew, it would move on to another field, and the page
    // would scroll away to show it.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Only a focus inside the form is moved. One that is elsewhere stays there, and clearing
    // `focused` makes giveFocusBack do nothing later.
    if (focused && isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
    else
        focused = nullptr;
    setSaving(true);
    setMessage(std::nullopt, false);
    // Returns the focus only if the form still holds it, so a user who clicked elsewhere meanwhile
    // is not pulled back. The guarded pointer turns null if the widget was deleted, as a row is
    // when the reload rebuilds it. The window's own focusWidget is used because it also answers
    // while the window is not the active one.
    const auto giveFocusBack = [this, focused] {
        if (focused && focused->isEnabled() && focused->isVisible() && window()->focusWidget() == this)
            focused->setFocus(Qt::OtherFocusReason);
    };

    // 2. Send the whole working copy as it is now; the window keeps what was sent as the saved state.
    EventTypeChange change{d->identitySlug(), d->originalSlug(), d->asUpdate()};
    // The fields remain editable during the request, since setSaving disables only the two
    // buttons. `change` was filled before the wait, so the owner is given exactly what was sent
    // and nothing typed since.
    Result<void> saved = co_await attempt(m_server->updateEventType(*change.saved));
    if (!alive)
        co_return;
    if (!saved) {
        setMessage(QStringLiteral("Save failed: ") + saved.error().text, false);
        // The buttons have to be enabled before the focus goes back: giveFocusBack skips a
        // disabled widget, and the save button is often the one that had the focus.
        setSaving(false);
        giveFocusBack();
        co_return;
    }

    // 3. Report, and let the window reload and select the saved event type. A rename keeps the
    // logo upload's event type the same one.
    if (change.saved->newSlug) {
        // Covers both the upload that may still be running and the note of a logo that came too
        // late. It has to happen before m_onChanged, since the draft shown after the reload
        // carries the new slug: an id left at "intro" would no longer match "intro-call", and the
        // logo would not be applied.
        for (std::optional<EventTypeId> *id : {&m_uploadFor, m_logoDroppedFor.get()}) {
            if (*id && sameSlug((*id)->identitySlug, change.identitySlug) && sameSlug((*id)->slug, change.originalSlug))
                (*id)->slug = *change.saved->newSlug;
        }
    }
    setMessage(QStringLiteral("Saved."), true);
    // `change` is moved away here, so this must remain its last use. The wait may end with the
    // form destroyed, if the owner drops it while reloading, hence the check that follows.
    co_await m_onChanged(std::move(change));
    if (!alive)
        co_return;
    setSaving(false);
    giveFocusBack();
}

// Runs after the user has confirmed. It shares the busy state with save(), so neither button can
// start a second request while this one is under way.
QCoro::Task<> EventForm::deleteEventType()
{
    const auto alive = aliveGuard(this);
    const EditableEventType *d = draft();
    if (!d)
        co_return;

    // 1. Busy, no status.
    setSaving(true);
    setMessage(std::nullopt, false);

    // 2. Delete under the slug the backend knows, not the one typed.
    const QString identitySlug = d->identitySlug();
    const QString originalSlug = d->originalSlug();
    Result<void> deleted = co_await attempt(m_server->deleteEventType(identitySlug, originalSlug));
    if (!alive)
        co_return;
    if (!deleted) {
        setMessage(QStringLiteral("Delete failed: ") + deleted.error().text, false);
        setSaving(false);
        co_return;
    }

    // 3. Let the window reload and drop the event type.
    EventTypeChange change{identitySlug, originalSlug, std::nullopt};
    // The change carries no saved values, which sets a deletion apart from a save. The buttons
    // stay disabled while the owner works, so the event type just deleted cannot be saved or
    // deleted again from here.
    co_await m_onChanged(std::move(change));
    if (!alive)
        co_return;
    setSaving(false);
}

// One switch for saving and deleting alike. Every path that leaves the form alive has to end with
// false, or both buttons stay disabled.
void EventForm::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_delete->setEnabled(!saving);
    m_saveSpinner->setVisible(saving);
}

// Disabling the choose button keeps another upload from being started there and overwriting
// m_uploadFor while the first is waiting. Saving stays possible, which is why save() looks after
// that id on a rename.
void EventForm::setUploadingLogo(bool uploading)
{
    m_uploadingLogo = uploading;
    m_chooseLogo->setEnabled(!uploading);
    m_uploadSpinner->setVisible(uploading);
}

// Shows the line under the buttons, green for success and red for failure; a message without a
// value hides the label so that it takes up no room. The newest message replaces the one before,
// whichever action it came from.
void EventForm::setMessage(const std::optional<QString> &message, bool ok)
{
    m_messageOK = ok;
    m_message = message;
    m_messageLabel->setText(message.value_or(QString()));
    setTextColor(m_messageLabel, ok ? brandGreen() : failureRed());
    m_messageLabel->setVisible(message.has_value());
}
