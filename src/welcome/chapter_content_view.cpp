/*
 * Builds a chapter's page once, in the constructor, as a single column of labels, section blocks,
 * a button and links, and keeps no copy of the content. What a press needs later is copied into
 * its handler. A press on the main button goes out through the callback given by the owner, while
 * a press on a link goes to openAddress, which starts the browser and reports failure in a line at
 * the bottom of the column. The column order is the order of the addWidget calls.
 */
#include "welcome/chapter_content_view.h"

#include "platform/url_opener.h"
#include "ui/brand.h"
#include "ui/rounded_box.h"
#include "ui/type_scale.h"
#include "welcome/tour_style.h"
#include "welcome/wrapping_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

QString ChapterContentView::eyebrowText(const QString &eyebrow)
{
    return eyebrow.toUpper();
}

// The page is fixed for the widget's lifetime: nothing here reacts to a later change of chapter,
// so another chapter needs another view. Pointers to optional parts keep their defaults when the
// page lacks them, so m_cta stays null and m_links stays empty.
ChapterContentView::ChapterContentView(WelcomeChapter chapter, OnCTA onCTA, QWidget *parent)
    : QWidget(parent)
    , m_chapter(chapter)
    , m_onCTA(std::move(onCTA))
{
    const ChapterContent page = ChapterContentBuilder::content(chapter);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    QFont eyebrowFont = TypeScale::caption(QFont::DemiBold);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_eyebrow = TourStyle::label(eyebrowText(page.eyebrow), eyebrowFont, brandTealText(palette()), this, true);
    m_eyebrow->setObjectName(QStringLiteral("eyebrow"));
    column->addWidget(m_eyebrow);

    m_title = TourStyle::label(page.title, TypeScale::font(26, QFont::Bold), QColor(), this, true);
    m_title->setObjectName(QStringLiteral("title"));
    column->addWidget(m_title);

    m_lede = TourStyle::label(page.lede, TypeScale::callout(), TourStyle::secondary(this), this, true);
    m_lede->setObjectName(QStringLiteral("lede"));
    column->addWidget(m_lede);

    // The block brings its own top margin of 12, which adds to the column spacing of 14, so a
    // section starts 26 pixels below what precedes it.
    for (const ChapterContent::Section &section : page.sections)
        column->addWidget(sectionBlock(section));

    if (page.primaryCTA) {
        const ChapterContent::CTA cta = *page.primaryCTA;
        column->addSpacing(12);
        m_cta = new QPushButton(TourStyle::buttonTitle(cta.label), this);
        m_cta->setObjectName(QStringLiteral("cta"));
        BrandPrimaryButtonStyle::apply(m_cta);
        m_cta->setMaximumWidth(320);
        // Inside a QDialog a push button is auto-default unless told otherwise, and Return could
        // then press it while the focus is elsewhere.
        m_cta->setAutoDefault(false);
        // The action is captured by value because the page and its copy of the CTA are gone once
        // the constructor returns. The test matters since calling an empty std::function throws.
        connect(m_cta, &QPushButton::clicked, this, [this, action = cta.action] {
            if (m_onCTA)
                m_onCTA(action);
        });
        // The alignment keeps the button at its preferred width; without it the layout would
        // stretch it towards the maximum of 320.
        column->addWidget(m_cta, 0, Qt::AlignLeft);
    }

    if (!page.secondaryLinks.isEmpty()) {
        auto *links = new QVBoxLayout;
        links->setSpacing(4);
        links->setContentsMargins(0, 4, 0, 0);
        for (const ChapterContent::SecondaryLink &link : page.secondaryLinks) {
            auto *button = new RoundedButton(0, this);
            button->setObjectName(QStringLiteral("link"));
            TourStyle::growWithContent(button);
            // The visible text sits in a child label and the button has no text of its own, so
            // assistive tools need the name set here.
            button->setAccessibleName(link.label);
            button->setToolTip(link.url);
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(5);
            QLabel *arrow = TourStyle::symbol(QStringLiteral("arrow.up.right.square"), 11, brandTealText(palette()), button);
            QLabel *text = TourStyle::label(link.label, TypeScale::caption(), brandTealText(palette()), button, true);
            text->setObjectName(QStringLiteral("linkLabel"));
            button->adopt(arrow);
            button->adopt(text);
            row->addWidget(arrow, 0, Qt::AlignTop);
            row->addWidget(text, 1);
            connect(button, &QAbstractButton::clicked, this, [this, url = link.url] { openAddress(url); });
            links->addWidget(button, 0, Qt::AlignLeft);
            m_links.append(button);
        }
        column->addLayout(links);
    }

    // Made even for a page without links, because openAddress is public and writes to this label
    // unconditionally. Being added last puts it under everything else.
    m_openError = TourStyle::label(QString(), TypeScale::caption(), errorTextColor(palette()), this, true);
    m_openError->setObjectName(QStringLiteral("openError"));
    m_openError->hide();
    column->addWidget(m_openError);
}

// A text that is malformed or relative is dropped before the opener is asked, and an error already
// on screen then stays as it was. For example, "/docs/start" has no scheme, counts as relative and
// ends here.
void ChapterContentView::openAddress(const QString &text)
{
    // Strict mode rejects a malformed text instead of letting QUrl repair it into some other
    // address.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    // Without a browser the press would otherwise do nothing at all. The opener may fail only
    // after it has started.
    const auto show = [this](const std::optional<QString> &error) {
        // No error means an empty text and a hidden label, so the same helper both shows a reason
        // and clears an old one.
        m_openError->setText(error.value_or(QString()));
        m_openError->setVisible(error.has_value());
    };
    // The callback holds its own copy of the helper, since it may run after this method has
    // returned. It passes on failures alone; clearing the line is left to the immediate result
    // below.
    const std::optional<QString> error = UrlOpener::open(url, this, [show](const std::optional<QString> &failure) {
        if (failure)
            show(failure);
    });
    show(error);
}

// The block is a child of this view, which therefore owns it; the caller just has to place it in
// the column.
QWidget *ChapterContentView::sectionBlock(const ChapterContent::Section &section)
{
    auto *block = new QWidget(this);
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 12, 0, 0);
    stack->setSpacing(6);

    QLabel *heading = TourStyle::label(section.heading, TypeScale::font(15, QFont::DemiBold), QColor(), block, true);
    heading->setObjectName(QStringLiteral("heading"));
    if (section.callout) {
        // Beside the heading while both fit on one line; below it otherwise, so the heading keeps
        // the page's width instead of breaking into short lines.
        auto *pill = new RoundedBox(9, block);
        pill->setObjectName(QStringLiteral("callout"));
        pill->setFill(withAlpha(brandGold(), 0.30));
        auto *pillLayout = new QHBoxLayout(pill);
        pillLayout->setContentsMargins(6, 2, 6, 2);
        QLabel *text = TourStyle::label(*section.callout, TypeScale::font(10, QFont::Bold), QColor(), pill, true);
        text->setObjectName(QStringLiteral("calloutText"));
        pillLayout->addWidget(text);
        stack->addWidget(new WrappingRow(heading, pill, WrappingRow::Second::Follows, 8, 4, block));
    } else {
        stack->addWidget(heading);
    }

    const QColor bodyColor = TourStyle::primary(this, 0.85);
    QLabel *body = TourStyle::label(section.body, TypeScale::callout(), bodyColor, block, true);
    body->setObjectName(QStringLiteral("body"));
    stack->addWidget(body);

    if (!section.bullets.isEmpty()) {
        auto *bullets = new QVBoxLayout;
        bullets->setSpacing(3);
        bullets->setContentsMargins(4, 0, 0, 0);
        for (const QString &bullet : section.bullets) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            // The dot takes no stretch and the text takes all of it, so the wrapped lines of a
            // long bullet start under its first word and not under the dot. Top alignment keeps
            // the dot on the first line.
            row->addWidget(TourStyle::label(QStringLiteral("\u00B7"), TypeScale::callout(), brandTeal(), block), 0,
                           Qt::AlignTop);
            QLabel *text = TourStyle::label(bullet, TypeScale::callout(), bodyColor, block, true);
            text->setObjectName(QStringLiteral("bullet"));
            row->addWidget(text, 1, Qt::AlignTop);
            bullets->addLayout(row);
        }
        stack->addLayout(bullets);
    }
    return block;
}
