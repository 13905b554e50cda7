#include "polls/compose_sheet.h"

#include "polls/poll_style.h"
#include "ui/spinner.h"
#include "ui/elided_label.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ComposeSheet::ComposeSheet(const QString &title, const QString &sendTitle, int errorLines, int resultLines,
                           QSize minimum, std::function<void()> onSent, QWidget *parent)
    : QDialog(parent),
      m_onSent(std::move(onSent))
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(minimum);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // 1. Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    m_title = PollStyle::label(title, TypeScale::headline(), {}, this);
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1);
    m_cancel = PollStyle::button(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &ComposeSheet::reject);
    header->addWidget(m_cancel);
    root->addLayout(header);
    root->addWidget(PollStyle::divider(this));

    // 3. The scrolling column.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(14);
    m_error = new ElidedLabel(QString(), errorLines, content);
    m_error->setFont(TypeScale::caption());
    m_error->setColor(PollStyle::red());
    m_error->hide();
    m_result = new ElidedLabel(QString(), resultLines, content);
    m_result->setFont(TypeScale::caption());
    m_result->setColor(PollStyle::green());
    m_result->hide();
    m_column->addWidget(m_error);
    m_column->addWidget(m_result);
    m_column->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    root->addWidget(PollStyle::divider(this));

    // 5. Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    m_footerNote = PollStyle::label(QString(), TypeScale::caption(), PollStyle::secondary(palette()), this);
    m_footerNote->setWordWrap(true);
    footer->addWidget(m_footerNote, 1);
    m_send = PollStyle::button(sendTitle, this);
    // Return sends, unless a multi-line editor has the focus (it takes Return as a new line).
    m_send->setDefault(true);
    footer->addWidget(m_send);
    m_sendIndicator = new Spinner(14, this);
    m_sendIndicator->hide();
    footer->addWidget(m_sendIndicator);
    root->addLayout(footer);
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_send->isEnabled())
            send();
    });

    m_closeTimer.setSingleShot(true);
    m_closeTimer.setTimerType(Qt::PreciseTimer);
    m_closeTimer.setInterval(closeDelay);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        done(QDialog::Accepted);
        m_sending = false;
    });
}

void ComposeSheet::addSection(QWidget *section)
{
    // Above the error line, the result line and the closing stretch.
    m_column->insertWidget(m_column->count() - 3, section);
}

QPlainTextEdit *ComposeSheet::textEditor(int minHeight, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setFont(TypeScale::callout());
    editor->setMinimumHeight(minHeight);
    editor->setTabChangesFocus(true);
    return editor;
}

QWidget *ComposeSheet::guidanceGroup(const QString &hint, int editorHeight, const QString &buttonTitle)
{
    QVBoxLayout *column = nullptr;
    QWidget *group = PollStyle::titledBox(QStringLiteral("sparkles"), QStringLiteral("Guidance for AI (optional)"),
                                          &column, 6, this);
    auto *hintLabel = PollStyle::label(hint, TypeScale::caption(), PollStyle::secondary(palette()), group);
    hintLabel->setWordWrap(true);
    column->addWidget(hintLabel);
    m_guidance = textEditor(editorHeight, group);
    m_guidance->setMaximumHeight(qMax(editorHeight, 90));
    column->addWidget(m_guidance);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_aiButton = PollStyle::button(buttonTitle, group);
    m_aiButton->setIcon(QIcon(Symbols::icon(QStringLiteral("wand.and.stars"), palette().color(QPalette::ButtonText))));
    row->addWidget(m_aiButton);
    m_aiIndicator = new Spinner(14, group);
    m_aiIndicator->hide();
    row->addWidget(m_aiIndicator);
    row->addStretch(1);
    column->addLayout(row);
    connect(m_aiButton, &QPushButton::clicked, this, [this] {
        if (m_aiButton->isEnabled())
            generate();
    });
    return group;
}

QWidget *ComposeSheet::emailGroup(const QString &bodyCaption, const QString &note)
{
    const QColor secondary = PollStyle::secondary(palette());
    QVBoxLayout *email = nullptr;
    QWidget *emailBox = PollStyle::titledBox(QStringLiteral("envelope"), QStringLiteral("Email"), &email, 6, this);
    email->addWidget(PollStyle::label(QStringLiteral("Subject"), TypeScale::caption(), secondary, emailBox));
    email->addWidget(makeSubjectField(emailBox));
    email->addWidget(PollStyle::label(bodyCaption, TypeScale::caption(), secondary, emailBox));
    email->addWidget(makeBodyEditor(180, emailBox));
    if (!note.isEmpty())
        email->addWidget(PollStyle::label(note, TypeScale::caption2(), secondary, emailBox));
    return emailBox;
}

QLineEdit *ComposeSheet::makeSubjectField(QWidget *parent)
{
    m_subject = new QLineEdit(parent);
    m_subject->setPlaceholderText(QStringLiteral("Subject line"));
    return m_subject;
}

QPlainTextEdit *ComposeSheet::makeBodyEditor(int minHeight, QWidget *parent)
{
    m_body = textEditor(minHeight, parent);
    return m_body;
}

void ComposeSheet::showState(bool aiAllowed, const QString &sendTitle, bool sendAllowed, const QString &footer)
{
    m_aiButton->setEnabled(!m_generating && !m_sending && aiAllowed);
    m_aiIndicator->setVisible(m_generating);
    m_send->setText(sendTitle);
    m_send->setEnabled(!m_sending && sendAllowed);
    m_cancel->setEnabled(!m_sending);
    m_footerNote->setText(footer);
    setError(m_errorText);
    setResult(m_resultText);
}

void ComposeSheet::takeDraft(const QString &subject, const QString &body)
{
    if (!subject.isEmpty())
        m_subject->setText(subject);
    if (!body.isEmpty())
        m_body->setPlainText(body);
}

bool ComposeSheet::sendIndicatorShown() const
{
    return !m_sendIndicator->isHidden();
}

void ComposeSheet::setSending(bool sending)
{
    m_sending = sending;
    m_sendIndicator->setVisible(sending);
}

void ComposeSheet::setError(const std::optional<QString> &error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void ComposeSheet::setResult(const std::optional<QString> &result)
{
    m_result->setText(result.value_or(QString()));
    m_result->setVisible(result.has_value());
}

void ComposeSheet::closeSoon()
{
    m_closeTimer.start();
}

void ComposeSheet::reject()
{
    // Esc and the window's close button land here too: wait for the send, as Cancel does.
    if (m_sending)
        return;
    QDialog::reject();
}

void ComposeSheet::done(int result)
{
    m_finished = true;
    m_closeTimer.stop();
    QDialog::done(result);
}
