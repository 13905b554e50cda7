#include "shell/sync_banner_view.h"

#include "calendar/sync_coordinator.h"
#include "core/relative_time.h"
#include "shell/menu_style.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/spinner.h"
#include "ui/type_scale.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString middleDot = QStringLiteral(" \u00B7 ");

// A number and the word after it stay on one line ("0 imported", "2 min ago").
QString keepNumbersWithUnits(QString text)
{
    static const QRegularExpression numberThenWord(QStringLiteral("(\\d) (?=\\p{L})"));
    return text.replace(numberThenWord, QStringLiteral("\\1\u00A0"));
}

} // namespace

SyncBannerView::State SyncBannerView::stateFor(const std::optional<QString> &lastSyncError,
                                               const std::optional<QDateTime> &lastSyncAt)
{
    if (lastSyncError)
        return State::Error;
    return lastSyncAt ? State::Synced : State::FirstSync;
}

QString SyncBannerView::syncedDetail(int windowCount, const std::optional<QDateTime> &lastSyncAt, int importedCount,
                                     const QDateTime &now)
{
    QStringList parts;
    parts << QString::number(windowCount) + QStringLiteral(" windows");
    if (lastSyncAt)
        parts << QStringLiteral("updated ") + RelativeTime::describe(*lastSyncAt, now);
    parts << QString::number(importedCount) + QStringLiteral(" imported");
    return keepNumbersWithUnits(parts.join(middleDot));
}

SyncBannerView::Content SyncBannerView::contentFor(const std::optional<QString> &lastSyncError,
                                                   const std::optional<QDateTime> &lastSyncAt, int windowCount,
                                                   int importedCount, const QDateTime &now)
{
    Content c;
    c.state = stateFor(lastSyncError, lastSyncAt);
    switch (c.state) {
    case State::Error:
        c.icon = QStringLiteral("exclamationmark.triangle.fill");
        c.tint = MenuStyle::systemRed();
        c.title = QStringLiteral("Sync error");
        c.detail = *lastSyncError;
        c.resync = true;
        break;
    case State::Synced:
        c.icon = QStringLiteral("checkmark.circle.fill");
        c.tint = brandGreen();
        c.title = QStringLiteral("Everything's synced");
        c.detail = syncedDetail(windowCount, lastSyncAt, importedCount, now);
        c.resync = true;
        break;
    case State::FirstSync:
        c.tint = brandTeal();
        c.title = QStringLiteral("Syncing your calendars\u2026");
        c.detail = QStringLiteral("First sync can take a moment");
        c.resync = false;
        break;
    }
    return c;
}

SyncBannerView::SyncBannerView(SyncCoordinator &coordinator, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new RoundedBackground(9, this);
    outer->addWidget(m_card);

    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(9);

    m_icon = new QLabel(m_card);
    m_icon->setFixedSize(16, 16);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_spinner = new Spinner(16, m_card);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = MenuStyle::label(QString(), TypeScale::caption(QFont::DemiBold), QColor(), m_card);
    texts->addWidget(m_title);
    m_detail = new ElidedLabel(QString(), 2, m_card);
    m_detail->setFont(TypeScale::caption2());
    m_detail->setColor(MenuStyle::secondary(palette()));
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    m_resync = MenuStyle::symbolButton(QStringLiteral("arrow.clockwise"), 12, palette().color(QPalette::WindowText), m_card);
    m_resync->setToolTip(QStringLiteral("Sync now"));
    m_resync->setAccessibleName(QStringLiteral("Sync now"));
    row->addWidget(m_resync, 0, Qt::AlignVCenter);
    connect(m_resync, &QAbstractButton::clicked, this, &SyncBannerView::resync);

    for (auto signal : {&SyncCoordinator::lastSyncAtChanged, &SyncCoordinator::lastSyncWindowCountChanged,
                        &SyncCoordinator::lastSyncErrorChanged, &SyncCoordinator::importedCountChanged})
        connect(&m_coordinator, signal, this, &SyncBannerView::refresh);
    refresh();
}

void SyncBannerView::refresh()
{
    m_content = contentFor(m_coordinator.lastSyncError(), m_coordinator.lastSyncAt(), m_coordinator.lastSyncWindowCount(),
                           m_coordinator.importedCount(), QDateTime::currentDateTimeUtc());
    const bool waiting = m_content.state == State::FirstSync;
    m_card->setFill(MenuStyle::withAlpha(m_content.tint, 0.1));
    m_icon->setVisible(!waiting);
    if (!waiting)
        MenuStyle::setSymbol(m_icon, m_content.icon, 16, m_content.tint);
    m_spinner->setVisible(waiting);
    m_title->setText(m_content.title);
    MenuStyle::setTextColor(m_title, waiting ? brandTealText(palette()) : palette().color(QPalette::WindowText));
    m_detail->setText(m_content.detail);
    // Only the waiting card's fixed line may take what it needs; status texts are cut after two.
    m_detail->setMaxLines(waiting ? 0 : 2);
    m_resync->setVisible(m_content.resync);
}

void SyncBannerView::showEvent(QShowEvent *event)
{
    // The relative time is as of the moment the banner comes on screen.
    refresh();
    QWidget::showEvent(event);
}

void SyncBannerView::resync()
{
    // Runs on its own; the banner follows the outcome through the coordinator's status.
    m_coordinator.syncNow();
}
