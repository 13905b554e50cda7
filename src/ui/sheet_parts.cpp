#include "ui/sheet_parts.h"

#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/sheet_header.h"
#include "ui/spinner.h"
#include "ui/type_scale.h"
#include "ui/window_host.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SheetParts {

void setUp(QDialog *sheet, const QString &title, const QString &objectName, QSize minimum, QSize size)
{
    sheet->setWindowTitle(title);
    sheet->setObjectName(objectName);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(minimum);
    sheet->resize(size);
    applyBrandTint(sheet);
}

QVBoxLayout *addHeader(QDialog *sheet, const QString &title, const QString &buttonTitle, QPushButton **button)
{
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new SheetHeader(title, sheet);
    header->setContentsMargins(12, 12, 12, 12);
    *button = SheetParts::button(buttonTitle, header);
    header->addTrailingWidget(*button);
    column->addWidget(header);
    column->addWidget(divider(sheet));
    return column;
}

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QPushButton *button(const QString &title, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setAutoDefault(false);
    return b;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

ElidedLabel *errorLine(int maxLines, QWidget *parent)
{
    auto *label = new ElidedLabel(QString(), maxLines, parent);
    label->setFont(TypeScale::caption());
    // Red that reads on the sheet, light or dark.
    label->setColor(errorTextColor(parent ? parent->palette() : QPalette()));
    return label;
}

QWidget *progressRow(const QString &text, const QFont &font, QLabel **label, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new Spinner(14, row));
    *label = textLabel(text, font, secondaryTextColor(row->palette()), row);
    layout->addWidget(*label);
    return row;
}

} // namespace SheetParts
