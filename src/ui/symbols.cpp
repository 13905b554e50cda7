#include "ui/symbols.h"

#include "ui/drawn_icon_engine.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

// The drawings live in a static library, whose resources are registered only when asked for.
static void ensureResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(ui);
        return true;
    }();
    Q_UNUSED(loaded);
}

namespace Symbols {

namespace {

struct Entry {
    QString svg;       // resource path of our own drawing, preferred
    QString themeName; // freedesktop icon-theme name, used when there is no drawing
};

const QHash<QString, Entry> &table()
{
    static const QHash<QString, Entry> entries = {
        {QStringLiteral("calendar.badge.clock"),
         {QStringLiteral(":/symbols/calendar-badge-clock.svg"), QStringLiteral("appointment-soon")}},
        {QStringLiteral("calendar.badge.exclamationmark"),
         {QStringLiteral(":/symbols/calendar-badge-exclamationmark.svg"), QStringLiteral("appointment-missed")}},
        {QStringLiteral("calendar"), {QStringLiteral(":/symbols/calendar.svg"), QStringLiteral("x-office-calendar")}},
        {QStringLiteral("arrow.clockwise"), {QStringLiteral(":/symbols/arrow-clockwise.svg"), QStringLiteral("view-refresh")}},
        {QStringLiteral("doc.on.doc"), {QString(), QStringLiteral("edit-copy")}},
        {QStringLiteral("gearshape"), {QString(), QStringLiteral("preferences-system")}},
        {QStringLiteral("exclamationmark.triangle.fill"),
         {QStringLiteral(":/symbols/exclamationmark-triangle-fill.svg"), QStringLiteral("dialog-warning")}},
        {QStringLiteral("checkmark.seal.fill"),
         {QStringLiteral(":/symbols/checkmark-seal-fill.svg"), QStringLiteral("emblem-default")}},
        {QStringLiteral("checkmark.circle.fill"),
         {QStringLiteral(":/symbols/checkmark-circle-fill.svg"), QStringLiteral("emblem-default")}},
        {QStringLiteral("xmark"), {QString(), QStringLiteral("window-close")}},
        {QStringLiteral("plus"), {QStringLiteral(":/symbols/plus.svg"), QStringLiteral("list-add")}},
        {QStringLiteral("trash"), {QStringLiteral(":/symbols/trash.svg"), QStringLiteral("edit-delete")}},
        {QStringLiteral("chevron.right"), {QStringLiteral(":/symbols/chevron-right.svg"), QStringLiteral("go-next")}},
        {QStringLiteral("chevron.left"), {QStringLiteral(":/symbols/chevron-left.svg"), QStringLiteral("go-previous")}},
        {QStringLiteral("minus.circle"), {QStringLiteral(":/symbols/minus-circle.svg"), QStringLiteral("list-remove")}},
        {QStringLiteral("cube.box"), {QStringLiteral(":/symbols/cube-box.svg"), QStringLiteral("package-x-generic")}},
        {QStringLiteral("chart.bar"), {QStringLiteral(":/symbols/chart-bar.svg"), QStringLiteral("x-office-spreadsheet")}},
        {QStringLiteral("doc.on.clipboard"),
         {QStringLiteral(":/symbols/doc-on-clipboard.svg"), QStringLiteral("edit-paste")}},
        {QStringLiteral("person.crop.circle.fill"),
         {QStringLiteral(":/symbols/person-crop-circle-fill.svg"), QStringLiteral("avatar-default")}},
        {QStringLiteral("person.crop.circle.badge.exclamationmark"),
         {QStringLiteral(":/symbols/person-crop-circle-badge-exclamationmark.svg"), QStringLiteral("dialog-warning")}},
        // The poll window and its sheets.
        {QStringLiteral("circle"), {QStringLiteral(":/symbols/circle.svg"), QStringLiteral("")}},
        {QStringLiteral("largecircle.fill.circle"), {QStringLiteral(":/symbols/largecircle-fill-circle.svg"), QStringLiteral("radio-checked")}},
        {QStringLiteral("minus"), {QStringLiteral(":/symbols/minus.svg"), QStringLiteral("list-remove")}},
        {QStringLiteral("plus.circle"), {QStringLiteral(":/symbols/plus-circle.svg"), QStringLiteral("list-add")}},
        {QStringLiteral("calendar.badge.plus"), {QStringLiteral(":/symbols/calendar-badge-plus.svg"), QStringLiteral("appointment-new")}},
        {QStringLiteral("calendar.badge.checkmark"), {QStringLiteral(":/symbols/calendar-badge-checkmark.svg"), QStringLiteral("x-office-calendar")}},
        {QStringLiteral("megaphone"), {QStringLiteral(":/symbols/megaphone.svg"), QStringLiteral("audio-volume-high")}},
        {QStringLiteral("pencil"), {QStringLiteral(":/symbols/pencil.svg"), QStringLiteral("document-edit")}},
        {QStringLiteral("doc.text.fill"), {QStringLiteral(":/symbols/doc-text-fill.svg"), QStringLiteral("x-office-document")}},
        {QStringLiteral("doc.text"), {QStringLiteral(":/symbols/doc-text.svg"), QStringLiteral("x-office-document")}},
        {QStringLiteral("wand.and.stars"), {QStringLiteral(":/symbols/wand-and-stars.svg"), QStringLiteral("tools-wizard")}},
        {QStringLiteral("envelope"), {QStringLiteral(":/symbols/envelope.svg"), QStringLiteral("mail-message")}},
        // The tour's sidebar, pages and concierge.
        {QStringLiteral("hand.wave"), {QStringLiteral(":/symbols/hand-wave.svg"), QString()}},
        {QStringLiteral("person.crop.circle.badge.plus"), {QStringLiteral(":/symbols/person-crop-circle-badge-plus.svg"), QString()}},
        {QStringLiteral("person.2"), {QStringLiteral(":/symbols/person-2.svg"), QString()}},
        {QStringLiteral("list.bullet.rectangle"), {QStringLiteral(":/symbols/list-bullet-rectangle.svg"), QString()}},
        {QStringLiteral("shield.lefthalf.filled"), {QStringLiteral(":/symbols/shield-lefthalf-filled.svg"), QString()}},
        {QStringLiteral("square.stack.3d.up"), {QStringLiteral(":/symbols/square-stack-3d-up.svg"), QString()}},
        {QStringLiteral("link"), {QStringLiteral(":/symbols/link.svg"), QStringLiteral("insert-link")}},
        {QStringLiteral("paperplane"), {QStringLiteral(":/symbols/paperplane.svg"), QStringLiteral("mail-send")}},
        {QStringLiteral("signpost.right"), {QStringLiteral(":/symbols/signpost-right.svg"), QString()}},
        {QStringLiteral("sparkles"), {QStringLiteral(":/symbols/sparkles.svg"), QString()}},
        {QStringLiteral("creditcard"), {QStringLiteral(":/symbols/creditcard.svg"), QString()}},
        {QStringLiteral("questionmark.circle"), {QStringLiteral(":/symbols/questionmark-circle.svg"), QStringLiteral("help-about")}},
        {QStringLiteral("checkmark.seal"), {QStringLiteral(":/symbols/checkmark-seal.svg"), QString()}},
        {QStringLiteral("checkmark"), {QStringLiteral(":/symbols/checkmark.svg"), QString()}},
        {QStringLiteral("arrow.up.right.square"), {QStringLiteral(":/symbols/arrow-up-right-square.svg"), QString()}},
        {QStringLiteral("arrow.up.circle.fill"), {QStringLiteral(":/symbols/arrow-up-circle-fill.svg"), QString()}},
    };
    return entries;
}

// Each drawing is parsed once; the panel alone draws dozens of symbols at start-up.
QSvgRenderer &renderer(const QString &path)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    std::shared_ptr<QSvgRenderer> &slot = renderers[path];
    if (!slot) {
        ensureResources();
        slot = std::make_shared<QSvgRenderer>(path);
    }
    return *slot;
}

// Keeps the shape's alpha and paints it in one colour.
QImage tinted(QImage image, const QColor &color)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

bool isKnown(const QString &name)
{
    return table().contains(name);
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    const auto it = table().constFind(name);
    if (it != table().constEnd()) {
        if (!it->svg.isEmpty()) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer(it->svg).render(&painter, QRectF(0, 0, device, device));
        } else {
            const QIcon themed = QIcon::fromTheme(it->themeName);
            if (!themed.isNull()) {
                QPainter painter(&image);
                themed.paint(&painter, QRect(0, 0, device, device));
            }
        }
        image = tinted(image, color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon icon(const QString &name, const QColor &color)
{
    // The same symbol in the same colour is the same icon: each size drawn once, when first shown.
    static QHash<QPair<QString, QRgb>, QIcon> icons;
    QIcon &result = icons[qMakePair(name, color.rgba())];
    if (result.isNull())
        result = DrawnIconEngine::icon([name, color](int side) { return pixmap(name, side, color); }, {16, 22, 24, 32, 48, 64});
    return result;
}

} // namespace Symbols
