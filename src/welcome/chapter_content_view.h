#pragma once

#include "welcome/chapter_content.h"
#include "welcome/welcome_chapter.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;

// The page of one tour chapter: eyebrow, title, lede, the sections with their call-outs and
// bullets, the call-to-action button and the links to documentation pages. Texts are shown as
// they stand (no markup, no entity decoding). The call-to-action is handed to the tour window
// through onCTA; a link opens its page in the browser by itself.
class ChapterContentView : public QWidget {
    Q_OBJECT
public:
    using OnCTA = std::function<void(const ChapterContent::CTA::Action &)>;

    ChapterContentView(WelcomeChapter chapter, OnCTA onCTA, QWidget *parent = nullptr);

    // The eyebrow as shown: upper case with the full mapping ("ß" gives "SS").
    static QString eyebrowText(const QString &eyebrow);

    WelcomeChapter chapter() const { return m_chapter; }
    QLabel *eyebrowLabel() const { return m_eyebrow; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *ledeLabel() const { return m_lede; }
    // Null when the page has no call to action.
    QPushButton *ctaButton() const { return m_cta; }
    const QList<QAbstractButton *> &linkButtons() const { return m_links; }
    // The line under the links that tells why a page could not be opened; hidden otherwise.
    QLabel *openErrorLabel() const { return m_openError; }

    // Opens a URL text in the browser when it forms an absolute URL; when the opener refuses or
    // fails, its reason shows under the links until the next open succeeds.
    void openAddress(const QString &text);

private:
    QWidget *sectionBlock(const ChapterContent::Section &section);

    WelcomeChapter m_chapter;
    OnCTA m_onCTA;
    QLabel *m_eyebrow;
    QLabel *m_title;
    QLabel *m_lede;
    QPushButton *m_cta = nullptr;
    QList<QAbstractButton *> m_links;
    QLabel *m_openError;
};
