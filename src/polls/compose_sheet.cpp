#include "polls/compose_sheet.h"

#include "polls/poll_style.h"
#include "ui/spinner.h"
#include "ui/elided_label.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ComposeSheet::ComposeSheet(const QString &title, const QString &sendTitle, int errorLines, int resultLines,
                           QSize minimum, QWidget *parent)
    : QDialog(parent)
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

QWidget *ComposeSheet::guidanceGroup(const QString &hint, int editorHeight, const QString &buttonTitle,
                                     QPlainTextEdit **editor, QPushButton **aiButton, Spinner **aiIndicator)
{
    QVBoxLayout *column = nullptr;
    QWidget *group = PollStyle::titledBox(QStringLiteral("sparkles"), QStringLiteral("Guidance for AI (optional)"),
                                          &column, 6, this);
    auto *hintLabel = PollStyle::label(hint, TypeScale::caption(), PollStyle::secondary(palette()), group);
    hintLabel->setWordWrap(true);
    column->addWidget(hintLabel);
    *editor = textEditor(editorHeight, group);
    (*editor)->setMaximumHeight(qMax(editorHeight, 90));
    column->addWidget(*editor);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    *aiButton = PollStyle::button(buttonTitle, group);
    (*aiButton)->setIcon(QIcon(Symbols::icon(QStringLiteral("wand.and.stars"), palette().color(QPalette::ButtonText))));
    row->addWidget(*aiButton);
    *aiIndicator = new Spinner(14, group);
    (*aiIndicator)->hide();
    row->addWidget(*aiIndicator);
    row->addStretch(1);
    column->addLayout(row);
    return group;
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
